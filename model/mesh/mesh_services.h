// What meshes ask of the engine and the video device that those do not offer yet.
//
// - The current video device: the device that start-up creates, which mesh data binds at
//   construction. Start-up (program/run_engine.cpp) sets it; tests set it to their own device.
//   Null means no drawing: mesh data then keeps its records and makes no buffers or effects.
// - Effect loading: a material's effect is a `qzShaderInstance` the mesh owns, made by the
//   device (`qzVideo::CreateShaderInstance`, null on a device without effect files); it stays
//   out of the device's refresh list, since the mesh, not the device, deletes it.
// - Texture loading: material textures come from the device's texture cache
//   (`qzVideo::LoadTexture`), so meshes naming one file share one texture object.
// - The frame number is `g_Engine.FrameCounter()` (app/engine.h).
#pragma once

#include "foundation/shared_string.h"
#include "model/named_entry.h"

#include <vector>

class qzVideo;
class qzShaderInstance;

qzVideo* CurrentVideoDevice();
void SetCurrentVideoDevice(qzVideo* video);

// A new instance of the effect with empty parameters, or null on a device without effects.
qzShaderInstance* LoadMeshEffect(qzVideo* video, const qzSharedString& effectName);

// Sets the material's texture variables into the effect: each texture parameter's file (or its
// "<base><suffix>.QZT" when that exists), and "Tex1" from a "<base>_S.QZT" companion.
void LoadMaterialTextures(qzShaderInstance* effect, qzVideo* video,
                          const std::vector<qzNamedEntry>& parameters,
                          const qzSharedString& suffix);

// The engine's frame number, which advances once per rendered frame.
int32_t EngineFrameNumber();
