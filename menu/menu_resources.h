// What menus draw with: the 2D renderer, textures by name and sprite effects.
//
// Menus draw through the engine's one sprite renderer (`g_Engine.spriteRenderer`, made by
// start-up once a video device exists; tests set their own). Textures come from the texture
// cache of the renderer's device (`qzVideo::LoadTexture`), so elements naming one picture share
// one texture object; a name no folder holds gives the device's shared fallback. The caller
// owns the handle it gets and deletes it, which releases its use of the object. Effects are
// new instances made by the device, attached to the sprite renderer so they read its "World"
// and "Tex0", and owned by the caller as well.
// Every loader answers null when there is no renderer (and the texture loader for an empty
// name), and drawing with a null texture or effect draws nothing. Main thread only.
#pragma once

#include "foundation/shared_string.h"

class qzShaderInstance;
class qzSpriteRenderer;
class qzTexture;

qzSpriteRenderer* MenuSpriteRenderer();
qzTexture* LoadMenuTexture(const qzSharedString& name);
qzShaderInstance* LoadMenuShader(const qzSharedString& name);
