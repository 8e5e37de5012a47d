/*
 * Looks up the engine's sprite renderer on each call and loads menu textures and shader instances
 * through that renderer's video device.
 */
#include "menu/menu_resources.h"

#include "app/engine.h"
#include "foundation/property_list.h"
#include "video/shader_instance.h"
#include "video/sprite_renderer.h"
#include "video/video.h"

qzSpriteRenderer* MenuSpriteRenderer() {
    return g_Engine.spriteRenderer;
}

qzTexture* LoadMenuTexture(const qzSharedString& name) {
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    // An element without a picture name has no picture: the fallback is for files not found.
    if (!renderer || name.IsEmpty()) {
        return nullptr;
    }
    return renderer->GetVideo()->LoadTexture(name);
}

qzShaderInstance* LoadMenuShader(const qzSharedString& name) {
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    if (!renderer) {
        return nullptr;
    }
    qzShaderInstance* shader = renderer->GetVideo()->LoadShader(name, qzPropertyList());
    // The parent is set only on a shader that was made; a null result goes back to the caller, who
    // has to expect it.
    if (shader) {
        shader->SetParent(renderer);
    }
    return shader;
}
