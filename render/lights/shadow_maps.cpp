// The shadow maps of dynamic lights: the static shadow baked once into the light's cached
// texture, the dynamic shadow rendered at each light pass that asks for it, and the object
// shadows of the casters the view sees.
//
// Every shadow map is a 32-bit float texture holding, per texel, 1 - the depth of the nearest
// surface in the shadow camera's clip space (technique "GenShadow"), so that a map cleared to 0
// reads as "nothing in the way" where no surface was drawn. Near 1 a perspective depth keeps
// few bits; its complement keeps them all. The static bake is read back as floats and loaded
// into the cached texture as they are.
#include "render/lights/fast_light.h"

#include "foundation/console.h"
#include "render/lights/shadow_context.h"
#include "render/pipeline/render_target_desc.h"
#include "render/pipeline/scene_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"

#include <vector>

namespace {

constexpr uint32_t kAddressClamp = 3;

uint32_t ShadowTechnique() {
    static const uint32_t id = HashResourceName(u"GenShadow");
    return id;
}

void RenderShadowPasses(qzFastLight& light, qzSceneRenderer& scene) {
    for (int32_t pass = 0; pass < 2; ++pass) {
        qzRender message;
        message.camera = &light.shadowCamera;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        message.techniqueOverride = static_cast<int32_t>(ShadowTechnique());
        scene.RenderScene(message, light.renderQueue);
    }
}

}  // namespace

qzTexture* qzFastLight::GetShadowTexture(qzShadowContext& context) {
    if (shadows == 1) {
        return cachedShadow;
    }
    qzVideo* video = context.ShadowVideo();
    qzSceneRenderer* scene = context.ShadowScene();
    if (shadows != 2 || video == nullptr || scene == nullptr) {
        return nullptr;
    }
    scene->CollectVisibleInRegion(&shadowCamera, 0, 32, 0, &renderQueue);
    const qzTextureDesc desc = RenderTextureDesc(shadowMapWidth, shadowMapHeight, kTextureR32F);
    qzTexture* map = video->AcquireTempTexture(desc);
    qzTexture* depth = video->AcquireTempDepthStencil({shadowMapWidth, shadowMapHeight},
                                                      kTextureD24S8, false, 0, 0);
    if (map == nullptr || depth == nullptr) {
        if (map != nullptr)
            video->ReleaseTempBuffer(map);
        if (depth != nullptr)
            video->ReleaseTempBuffer(depth);
        return nullptr;
    }
    map->SetFilter(false, 0);
    map->SetAddressU(kAddressClamp);
    map->SetAddressV(kAddressClamp);
    video->PushRenderTarget(map, 0);
    video->PushDepthStencil(depth, 0);
    RenderDynamicShadow(context);
    video->PopRenderTarget();
    video->PopDepthStencil();
    // The pool keeps the contents until it hands the texture out again, after this light.
    video->ReleaseTempBuffer(map);
    video->ReleaseTempBuffer(depth);
    return map;
}

void qzFastLight::RenderDynamicShadow(qzShadowContext& context) {
    qzVideo* video = context.ShadowVideo();
    qzSceneRenderer* scene = context.ShadowScene();
    if (video == nullptr || scene == nullptr) {
        return;
    }
    LogPrintfVerbose(&g_Console, "Rendering dynamic shadow");
    video->Clear(kClearColour | kClearDepth | kClearStencil, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    RenderShadowPasses(*this, *scene);
}

bool qzFastLight::RenderStaticShadow(qzShadowContext& context) {
    qzVideo* video = context.ShadowVideo();
    qzSceneRenderer* scene = context.ShadowScene();
    if (video == nullptr || scene == nullptr || cachedShadow == nullptr) {
        return false;
    }
    // A level adds its static lights before its objects: until the scene lists them there is
    // nothing to bake, and the lighting renderer asks again at its next frame.
    std::vector<qzEntity*>* candidates = scene->SceneCandidates();
    if (candidates == nullptr || candidates->empty()) {
        return false;
    }
    ConsolePrintf(&g_Console, "Rendering static shadow");
    scene->CollectVisible(&shadowCamera, 0, 32, &renderQueue, candidates, true);
    // The bake holds the static world only: the queue keeps its material table.
    renderQueue.renderEntities.clear();
    renderQueue.partListEntities.clear();
    qzTextureDesc desc = RenderTextureDesc(shadowMapWidth, shadowMapHeight, kTextureR32F);
    desc.kind = kTextureKindRenderTarget;
    qzTexture* target = video->AcquireTempRenderTarget(desc, 0, 0);
    qzTexture* depth = video->AcquireTempDepthStencil({shadowMapWidth, shadowMapHeight},
                                                      kTextureD24S8, false, 0, 0);
    if (target != nullptr && depth != nullptr) {
        video->PushRenderTarget(target, 0);
        video->PushDepthStencil(depth, 0);
        video->Clear(kClearColour | kClearDepth | kClearStencil, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
        RenderShadowPasses(*this, *scene);
        video->PopRenderTarget();
        video->PopDepthStencil();
        std::vector<float> texels(static_cast<size_t>(shadowMapWidth) *
                                  static_cast<size_t>(shadowMapHeight));
        if (video->ReadRenderTarget(target, texels.data(),
                                    static_cast<uint32_t>(texels.size() * sizeof(float)))) {
            cachedShadow->LoadFromMemory({0, 0, shadowMapWidth, shadowMapHeight}, 0,
                                         {texels.data(), shadowMapWidth * 4}, kTextureR32F);
        } else {
            ConsolePrintf(&g_Console, "The static shadow could not be read back");
        }
    }
    if (target != nullptr)
        video->ReleaseTempBuffer(target);
    if (depth != nullptr)
        video->ReleaseTempBuffer(depth);
    return true;
}

bool qzFastLight::BakePendingStaticShadow(qzShadowContext& context) {
    if (staticShadowPending_) {
        staticShadowPending_ = !RenderStaticShadow(context);
    }
    return !staticShadowPending_;
}

void qzFastLight::RenderObjectShadows(const qzCamera& view, qzShadowContext& context) {
    (void)view, (void)context;
    // Casters draw their own shadow maps with the technique "GenShadow_Diff"; no caster of the
    // game has one yet, so no light-mask is drawn.
    objectShadowsThisFrame = 0;
}
