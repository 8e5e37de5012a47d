#include "model/mesh/mesh_services.h"

#include "app/engine.h"
#include "foundation/decoder_factory.h"
#include "video/d3d9/d3d9_video.h"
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
    auto* device = dynamic_cast<qzD3D9Video*>(video);
    if (!device) {
        return nullptr;
    }
    return new qzShaderInstance(device, effectName, qzPropertyList());
}

void LoadMaterialTextures(qzShaderInstance* effect, qzVideo* video,
                          const std::vector<qzNamedEntry>& parameters,
                          const qzSharedString& suffix) {
    if (!effect) {
        return;
    }
    std::vector<qzMaterialParameter> plain;
    plain.reserve(parameters.size());
    for (const qzNamedEntry& parameter : parameters) {
        plain.push_back({parameter.name, parameter.kind,
                         std::string_view(reinterpret_cast<const char*>(parameter.data.data),
                                          parameter.data.count)});
    }
    DeclareMaterialTextures(
        *effect, PlanMaterialTextures(plain, suffix, g_TextureFactory),
        [video](const qzSharedString& file) -> void* {
            qzSharedString path;
            if (!video || !g_TextureFactory.FindFile(path, file, true)) {
                return nullptr;
            }
            qzDecoder* decoder = g_TextureFactory.FindDecoder(path);
            return decoder ? decoder->Decode(path, HashResourceName(path), video) : nullptr;
        });
}

int32_t EngineFrameNumber() {
    return g_Engine.FrameCounter();
}
