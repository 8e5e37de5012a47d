/*
 * Holds the process-wide pointer to the current video device and forwards mesh requests for
 * effects, textures and the frame number to the device and the engine. The pointer is a plain
 * unowned global without a lock, null until it is set. Effect and texture loading use the device
 * passed in, not the global one, and give null results when that device is null.
 */
#include "model/mesh/mesh_services.h"

#include "app/engine.h"
#include "foundation/decoder_factory.h"
#include "video/material_textures.h"
#include "video/shader_instance.h"
#include "video/video.h"

#include <string_view>

namespace {
qzVideo* g_currentVideo = nullptr;
}  // namespace

qzVideo* CurrentVideoDevice() {
    return g_currentVideo;
}

void SetCurrentVideoDevice(qzVideo* video) {
    g_currentVideo = video;
}

qzShaderInstance* LoadMeshEffect(qzVideo* video, const qzSharedString& effectName) {
    return video ? video->CreateShaderInstance(effectName, qzPropertyList()) : nullptr;
}

void LoadMaterialTextures(qzShaderInstance* effect, qzVideo* video,
                          const std::vector<qzNamedEntry>& parameters,
                          const qzSharedString& suffix) {
    if (!effect) {
        return;
    }
    std::vector<qzMaterialParameter> plain;
    plain.reserve(parameters.size());
    // The entries hold views into the parameters' bytes, not copies, so the list must not change
    // or go away before the effect's textures are declared below.
    for (const qzNamedEntry& parameter : parameters) {
        plain.push_back({parameter.name, parameter.kind,
                         std::string_view(reinterpret_cast<const char*>(parameter.data.data),
                                          parameter.data.count)});
    }
    DeclareMaterialTextures(*effect, PlanMaterialTextures(plain, suffix, g_TextureFactory),
                            // The device's cache shares one object per file among every mesh naming
                            // it and gives a missing file its fallback.
                            [video](const qzSharedString& file) -> void* {
                                return video ? video->LoadTexture(file) : nullptr;
                            });
}

int32_t EngineFrameNumber() {
    return g_Engine.FrameCounter();
}
