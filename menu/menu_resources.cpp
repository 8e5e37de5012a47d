#include "menu/menu_resources.h"

#include "app/engine.h"
#include "foundation/decoder_factory.h"
#include "foundation/property_list.h"
#include "video/shader_instance.h"
#include "video/sprite_renderer.h"
#include "video/video.h"

qzSpriteRenderer* MenuSpriteRenderer() {
    return g_Engine.spriteRenderer;
}

qzTexture* LoadMenuTexture(const qzSharedString& name) {
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    qzSharedString path;
    if (!renderer || !g_TextureFactory.FindFile(path, name, true)) {
        return nullptr;
    }
    qzDecoder* decoder = g_TextureFactory.FindDecoder(path);
    if (!decoder) {
        return nullptr;
    }
    return static_cast<qzTexture*>(
        decoder->Decode(path, HashResourceName(path), renderer->GetVideo()));
}

qzShaderInstance* LoadMenuShader(const qzSharedString& name) {
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    if (!renderer) {
        return nullptr;
    }
    qzShaderInstance* shader = renderer->GetVideo()->LoadShader(name, qzPropertyList());
    if (shader) {
        shader->SetParent(renderer);
    }
    return shader;
}
