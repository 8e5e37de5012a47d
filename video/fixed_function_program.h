// Fixed-function programs: vertex and pixel programs described by small `.QZLS` XML files
// instead of HLSL. A vertex program sets the transforms, texture-coordinate generation,
// texture matrices and material from the instance's variables; a pixel program sets the
// texture-stage blending and binds the stage textures. The layer carries both out with GLSL
// generated from the current stage states: before each draw the device hands the layer the
// program generated for the current transforms, material, lights, fog, render states, stage
// states and bound texture kinds (made once per shape of state), and a side with an HLSL
// program keeps it, so fixed and translated stages mix. Applying one after a mode set switches
// lighting off unless the device is known to have it off already, since a new device starts
// with lighting on.
#pragma once

#include "foundation/shared_string.h"
#include "platform/d3d/fixed_function.h"
#include "video/shader_program.h"

#include <array>

// Null when the file gives no usable program (a pixel program must pass its validity check).
qzVertexProgram* CreateFixedVertexProgram(qzD3D9Video* video, const qzSharedString& path);
qzPixelProgram* CreateFixedPixelProgram(qzD3D9Video* video, const qzSharedString& path);

// Forgets the remembered transforms and material so the next application sets them all, and
// clears the light table; the device calls it on every mode set.
void ResetFixedFunctionState();
// The process-wide light table the generated programs light with (while lighting is on).
std::array<qz::platform::d3d::Light, qz::platform::d3d::kFixedLights>& FixedFunctionLights();

// The keywords of the program files besides the blending ones (video/shader_keywords.h): the
// texture-coordinate source (a leading number plus a generation mode) and the light type
// (0x7FFFFFFF outside its table, without a message).
uint32_t ParseTexCoordSource(const qzSharedString& value);
uint32_t ParseLightType(const qzSharedString& value);
