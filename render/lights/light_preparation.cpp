// A light's shader variants, built once when it enters a lighting renderer's scene, and the
// test of its volume against a view.
#include "render/lights/fast_light.h"

#include "app/engine.h"
#include "foundation/math/sphere.h"
#include "foundation/property_list.h"
#include "render/lights/shadow_context.h"
#include "render/pipeline/render_settings.h"
#include "render/pipeline/scene_renderer.h"
#include "video/shader_instance.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"

#include <cmath>

namespace {

// How far past a light's own range the eye may be before the light is dropped: with a range of
// 500, an eye more than 10500 units away gets no volume.
constexpr float kVisibleMargin = 10000.0f;

// Plane normals point inward, so one plane with the whole sphere behind it is enough to reject.
// Touching counts as outside: at radius 10 a signed distance of -10 rejects and -9 does not. A
// sphere near a corner can pass although it misses the frustum, which costs a draw but loses no
// light.
bool SphereOutsideFrustum(const qzFrustum& frustum, const qzVector3& centre, float radius) {
    for (const qzFrustumPlane& plane : frustum.planes) {
        const float distance = plane.a * centre.x + plane.b * centre.y + plane.c * centre.z;
        if (distance - plane.d <= -radius) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Fills variantTable in the order quality, specular, shadow, object shadow, which
// GetShaderVariants must index in the same order. The loops only append, so the old variants are
// released first.
void qzFastLight::Prepare(qzLevelMLP* levelRuntime, qzShaderVarSet* variables, qzVideo* video,
                          qzShadowContext* context) {
    level = levelRuntime;
    const int32_t shadowQuality = g_Variables.Get(u"ShadowQuality").GetInt(0);
    ReleaseShaderVariants();
    staticShadowPending_ = false;
    if (video == nullptr) {
        video = EngineVideo();
    }
    const bool halfFloat = video != nullptr && (video->caps & kCapsFloat16Targets) != 0;
    // An axis has size 1 when its feature cannot apply. The lookup takes its index modulo that
    // size, so a request for the missing feature falls back to entry 0.
    const int32_t qualitySize = halfFloat ? 2 : 1;
    const int32_t specularSize = specularIntensity != 0.0f ? 2 : 1;
    const int32_t shadowSize = shadows != 0 && shadowQuality != 0 ? 2 : 1;
    const int32_t objectShadowSize = objectShadows != 0 ? 2 : 1;
    for (int32_t q = 0; q < qualitySize; ++q) {
        auto& byQuality = variantTable.emplace_back();
        for (int32_t s = 0; s < specularSize; ++s) {
            auto& bySpecular = byQuality.emplace_back();
            for (int32_t sh = 0; sh < shadowSize; ++sh) {
                auto& byShadow = bySpecular.emplace_back();
                for (int32_t o = 0; o < objectShadowSize; ++o) {
                    VariantList& list = byShadow.emplace_back();
                    // Without a video the empty list stays in the table, so no axis has size 0 and
                    // the lookup's modulo never divides by zero.
                    if (video == nullptr) {
                        continue;
                    }
                    qzPropertyList defines;
                    auto define = [&defines](const char16_t* name) { defines.Set(name, u"1"); };
                    if (q == 1)
                        define(u"HQ_POSNORMAL");
                    if (diffuseIntensity != 0.0f)
                        define(u"DIFFUSE");
                    if (s == 1)
                        define(u"SPECULAR");
                    if (fogIntensity != 0.0f)
                        define(u"FOGGING");
                    if (sh == 1) {
                        define(u"SHADOW");
                        define(u"SMOOTHSHADOW");
                    }
                    if (o == 1)
                        define(u"LIGHTTEX");
                    // Only variants without either shadow are built for up to three lights in one
                    // draw. Entry i of the list serves i + 1 lights, so a failed count ends the
                    // loop rather than leaving a gap.
                    const int32_t counts = sh == 0 && o == 0 ? 3 : 1;
                    for (int32_t count = 1; count <= counts; ++count) {
                        defines.Set(u"LightCount", FormatString(u"%d", count));
                        qzShaderInstance* instance = video->LoadShader(shaderName, defines);
                        if (instance == nullptr) {
                            break;
                        }
                        instance->SetParent(variables);
                        // The one-light instance is kept even without a valid technique; a larger
                        // count is dropped. If two lights fail, the list holds one entry and three
                        // is not tried.
                        if (count > 1 && instance->HasValidTechnique(false) == 0) {
                            delete instance;
                            break;
                        }
                        shaderVariants.push_back(instance);
                        list.push_back(instance);
                    }
                }
            }
        }
    }
    if (video != nullptr) {
        carShadowShader = video->LoadShader(u"qzRealCarShadow.QZS", qzPropertyList());
        if (carShadowShader != nullptr) {
            carShadowShader->SetParent(variables);
            // RenderObjectShadow sets its values by these positions: 0 the map, 1 the eye
            // position, 2 the projection.
            carShadowVariableIds[0] =
                carShadowShader->Declare(u"Shadow", kShaderVarObject, true, false);
            carShadowVariableIds[1] =
                carShadowShader->Declare(u"ShadowPos", kShaderVarVector, true, false);
            carShadowVariableIds[2] =
                carShadowShader->Declare(u"ShadowMatrix", kShaderVarMatrix, true, false);
        }
    }
    UpdateParameters();
    if (shadows != 0 && shadowQuality != 0 && context != nullptr && video != nullptr) {
        if (qzSceneRenderer* scene = context->ShadowScene()) {
            scene->PublishMaterials(&renderQueue.materialTable);
        }
        // Only mode 1 keeps a baked texture; mode 2 renders its map in GetShadowTexture at each
        // request.
        if (shadows == 1) {
            delete cachedShadow;
            qzTextureDesc desc;
            desc.format = kTextureR32F;
            desc.usedWidth = desc.width = static_cast<uint32_t>(shadowMapWidth);
            desc.usedHeight = desc.height = static_cast<uint32_t>(shadowMapHeight);
            desc.mipLevels = 1;
            cachedShadow = video->CreateTexture(desc, 0);
            if (cachedShadow != nullptr) {
                cachedShadow->SetName(u"CachedShadow");
                cachedShadow->SetMipFilter(false);
                cachedShadow->SetAddressU(3);
                cachedShadow->SetAddressV(3);
                cachedShadow->SetFilter(false, 0);
                video->BeginScene();
                // The bake returns false while the scene lists no candidates; the flag then lets
                // BakePendingStaticShadow try again.
                staticShadowPending_ = !BakeStaticShadow(*context);
                video->EndScene();
            }
        }
        return;
    }
    // Also reached with shadows on but no context or video; the cached texture is then kept.
    if (shadows == 0 || shadowQuality == 0) {
        delete cachedShadow;
        cachedShadow = nullptr;
    }
}

// The result refers into variantTable, so it must not be held across another Prepare.
const std::vector<qzShaderInstance*>& qzFastLight::GetShaderVariants(
    const qzRenderSettings& record) const {
    static const VariantList kEmpty;
    if (variantTable.empty()) {
        return kEmpty;
    }
    const auto& byQuality = variantTable[record.highQuality % variantTable.size()];
    const auto& bySpecular = byQuality[record.thirdTarget % byQuality.size()];
    const auto& byShadow = bySpecular[record.globalShadows % bySpecular.size()];
    // A negative count is clamped before the cast: -1 would become a huge odd number and pick
    // entry 1 of 2.
    const size_t objectShadow =
        static_cast<size_t>(objectShadowsThisFrame < 0 ? 0 : objectShadowsThisFrame);
    return byShadow[objectShadow % byShadow.size()];
}

qzShaderInstance* qzFastLight::GetShaderVariant(const qzRenderSettings& record,
                                                int32_t index) const {
    const VariantList& list = GetShaderVariants(record);
    if (list.empty()) {
        return nullptr;
    }
    const int32_t size = static_cast<int32_t>(list.size());
    // Wraps in both directions: with three entries, index 4 gives 1 and -1 gives 2.
    return list[static_cast<size_t>(((index % size) + size) % size)];
}

// Returns how to draw the light: its own shape when the eye is clear of it, the full screen when
// the eye is in or near it, or nothing when it is out of view. Cones are culled by the sphere of
// their range too.
int32_t qzFastLight::TestVolume(const qzCamera& view) const {
    if (volume == kFullScreen) {
        return kFullScreen;
    }
    if (volume != kSphere && volume != kCone) {
        return kNoVolume;
    }
    const float radius = farDistance;
    const qzVector3& eye = view.GetPosition();
    const float reach = radius + kVisibleMargin;
    if (Vector3LengthSquared(eye - position) > reach * reach) {
        return kNoVolume;
    }
    if (SphereOutsideFrustum(view.frustum, position, radius)) {
        return kNoVolume;
    }
    if (volume == kSphere) {
        const qzSphere light{position, radius};
        const qzSphere camera{eye, view.nearPlane};
        return light.IntersectsSphere(camera) ? kFullScreen : kSphere;
    }
    // Clearance for the near plane: a near distance of 10 gives about 15.6. The cone is widened on
    // a copy, a fov of 40 becoming 52, so shadowCamera stays unchanged.
    const float r = std::sqrt(2.0f * view.nearPlane * view.nearPlane) * 1.1f;
    qzCamera widened(shadowCamera);
    widened.SetFov(shadowCamera.fov * 1.3f);
    widened.Update();
    for (const qzFrustumPlane& plane : widened.frustum.planes) {
        const float distance = plane.a * eye.x + plane.b * eye.y + plane.c * eye.z - plane.d;
        if (distance <= -r) {
            return kCone;
        }
    }
    return kFullScreen;
}
