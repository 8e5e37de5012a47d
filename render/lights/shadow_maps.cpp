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

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "foundation/timer.h"
#include "render/lights/shadow_context.h"
#include "render/pipeline/render_target_desc.h"
#include "render/pipeline/scene_renderer.h"
#include "video/formats/pixel_convert.h"
#include "video/shader_instance.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kAddressClamp = 3;

constexpr uint32_t kAddressBorder = 4;
// The caster's own map: a square of kObjectShadowExtent units across, looking at the caster
// from that far towards the light, kObjectShadowDepth deep.
constexpr int32_t kObjectShadowMapSize = 512;
constexpr float kObjectShadowExtent = 50.0f;
constexpr float kObjectShadowDepth = 200.0f;

uint32_t ObjectShadowTechnique() {
    static const uint32_t id = HashResourceName(u"GenShadow_Diff");
    return id;
}

// The position target of the bounds, reduced to one texel.
constexpr int32_t kBoundsTargetSize = 1024;

// The one texel of a 1 x 1 float target as four floats. A device without 32-bit float
// textures makes the reduction's targets with 16-bit floats: those are widened here.
bool ReadTexel(qzVideo& video, qzTexture* texture, float (&texel)[4]) {
    if (texture == nullptr) {
        return false;
    }
    if (texture->GetFormat() == kTextureA16B16G16R16F) {
        uint16_t half[4] = {0, 0, 0, 0};
        if (!video.ReadRenderTarget(texture, half, sizeof(half))) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            texel[i] = HalfToFloat(half[i]);
        }
        return true;
    }
    return video.ReadRenderTarget(texture, texel, sizeof(texel));
}

uint32_t PositionTechnique() {
    static const uint32_t id = HashResourceName(u"RenderPos");
    return id;
}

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

bool qzFastLight::BakeStaticShadow(qzShadowContext& context) {
    qzSceneRenderer* scene = context.ShadowScene();
    std::vector<qzEntity*>* candidates = scene != nullptr ? scene->SceneCandidates() : nullptr;
    if (cachedShadow == nullptr || candidates == nullptr || candidates->empty()) {
        return false;
    }
    if (boundsComputed == 0) {
        boundsComputed = 1;
        ComputeSceneBounds(context);
    }
    return RenderStaticShadow(context);
}

bool qzFastLight::BakePendingStaticShadow(qzShadowContext& context) {
    if (staticShadowPending_) {
        staticShadowPending_ = !BakeStaticShadow(context);
    }
    return !staticShadowPending_;
}

void qzFastLight::ComputeSceneBounds(qzShadowContext& context) {
    qzVideo* video = context.ShadowVideo();
    qzSceneRenderer* scene = context.ShadowScene();
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    std::vector<qzEntity*>* candidates = scene != nullptr ? scene->SceneCandidates() : nullptr;
    if (positional != 0 || video == nullptr || scene == nullptr || sprites == nullptr ||
        candidates == nullptr) {
        return;
    }
    qzTimer timer;
    timer.Start();
    scene->CollectVisible(&shadowCamera, 0, 32, &renderQueue, candidates, true);
    renderQueue.renderEntities.clear();
    renderQueue.partListEntities.clear();

    std::unique_ptr<qzShaderInstance> reduction(
        video->LoadShader(u"qzMinMax2x.QZS", qzPropertyList()));
    qzTexture* depth = video->AcquireTempDepthStencil({kBoundsTargetSize, kBoundsTargetSize},
                                                      kTextureD24S8, false, 0, 0);
    std::unique_ptr<qzTexture> positions(video->CreateTexture(
        RenderTextureDesc(kBoundsTargetSize, kBoundsTargetSize, kTextureA16B16G16R16F), 0));
    if (!reduction || depth == nullptr || !positions) {
        ConsolePrintf(&g_Console,
                      "The shadow bounds could not be measured: the device cannot "
                      "make their targets or their shader");
        if (depth != nullptr)
            video->ReleaseTempBuffer(depth);
        return;
    }
    // The sprite renderer's variables (its "World" and offsets) place the quads.
    reduction->SetParent(sprites);
    const int32_t minId = reduction->Declare(u"MinTex", kShaderVarObject, true, false);
    const int32_t maxId = reduction->Declare(u"MaxTex", kShaderVarObject, true, false);
    const int32_t sizeId = reduction->Declare(u"InvTexSize", kShaderVarBlock, true, true);
    positions->SetFilter(false, 0);
    const qzFloatRect viewport = video->viewport;

    video->PushRenderTarget(positions.get(), 0);
    video->SetRenderTarget(nullptr, 1);
    video->PushDepthStencil(depth, 0);
    video->Clear(kClearColour | kClearDepth | kClearStencil, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    qzRender message;
    message.camera = &shadowCamera;
    message.pass = 0;
    message.passMask = RenderPassMask(0);
    message.techniqueOverride = static_cast<int32_t>(PositionTechnique());
    scene->RenderScene(message, renderQueue);

    // Each step halves the side: the minimum of every 2 x 2 block into target 0, the maximum
    // into target 1, until one texel holds each.
    std::unique_ptr<qzTexture> minimum;
    std::unique_ptr<qzTexture> maximum;
    qzTexture* minSource = positions.get();
    qzTexture* maxSource = positions.get();
    bool complete = true;
    for (int32_t n = kBoundsTargetSize / 2; n >= 1; n /= 2) {
        const qzTextureDesc desc = RenderTextureDesc(n, n, kTextureA32B32G32R32F);
        std::unique_ptr<qzTexture> nextMin(video->CreateTexture(desc, 0));
        std::unique_ptr<qzTexture> nextMax(video->CreateTexture(desc, 0));
        if (!nextMin || !nextMax) {
            complete = false;
            break;
        }
        nextMin->SetFilter(false, 0);
        nextMax->SetFilter(false, 0);
        video->SetRenderTarget(nextMin.get(), 0);
        video->SetRenderTarget(nextMax.get(), 1);
        const float side = static_cast<float>(n);
        const float invTexSize[2] = {2.0f / side, 2.0f / side};
        reduction->SetPointer(minId, minSource);
        reduction->SetPointer(maxId, maxSource);
        reduction->SetBytes(sizeId, invTexSize, sizeof(invTexSize));
        sprites->SetViewport(0, {0.0f, 0.0f, side, side}, 0.0f, 1.0f);
        sprites->DrawSprite(minSource, {0.0f, 0.0f, 2.0f * side, 2.0f * side},
                            {0.0f, 0.0f, side, side}, {1.0f, 1.0f, 1.0f, 1.0f}, reduction.get());
        minimum = std::move(nextMin);
        maximum = std::move(nextMax);
        minSource = minimum.get();
        maxSource = maximum.get();
    }
    video->SetRenderTarget(nullptr, 1);
    video->PopDepthStencil();
    video->PopRenderTarget();
    video->ReleaseTempBuffer(depth);
    sprites->SetViewport(0, viewport, 0.0f, 1.0f);

    float low[4] = {0, 0, 0, 0};
    float high[4] = {0, 0, 0, 0};
    if (!complete || !ReadTexel(*video, minimum.get(), low) ||
        !ReadTexel(*video, maximum.get(), high)) {
        ConsolePrintf(&g_Console, "The shadow bounds could not be read back");
        return;
    }
    boundsMinimum = {low[0], low[1], low[2]};
    boundsMaximum = {high[0], high[1], high[2]};
    ConsolePrintf(&g_Console, "Min = %.2f, %.2f, %.2f", low[0], low[1], low[2]);
    ConsolePrintf(&g_Console, "Max = %.2f, %.2f, %.2f", high[0], high[1], high[2]);
    ConsolePrintf(&g_Console, "ShadowCalc took %.2fms", timer.Lap() * 1000.0f);
    FitShadowCameraToBounds();
}

void qzFastLight::FitShadowCameraToBounds() {
    // A texel of the position target either side: what its pixel centres missed at the edges.
    // Positions are stored as 16-bit floats, a few units apart at the track's distances.
    const float marginX = orthoWidth / static_cast<float>(kBoundsTargetSize);
    const float marginY = orthoHeight / static_cast<float>(kBoundsTargetSize);
    const qzVector3 centre = (boundsMaximum + boundsMinimum) * 0.5f;
    const qzVector3 half = boundsMaximum - centre;
    orthoWidth = std::max(2.0f * half.x + 2.0f * marginX, 1.0f);
    orthoHeight = std::max(2.0f * half.y + 2.0f * marginY, 1.0f);
    nearDistance = 0.0f;
    // The positions are 16-bit floats: the far end keeps a hundredth of the depth in hand.
    farDistance = std::max(2.0f * half.z * 1.01f, 1.0f);
    const qzVector3 nearCentre = centre - qzVector3{0.0f, 0.0f, half.z};
    position = MatrixTransformPoint(MatrixInverseRigid(shadowCamera.view), nearCentre, 1.0f);
    UpdateParameters();
}

void qzFastLight::RenderObjectShadows(const qzCamera& view, qzShadowContext& context) {
    if (objectShadows == 0) {
        return;
    }
    objectShadowsThisFrame = 0;
    qzVideo* video = context.ShadowVideo();
    if (video == nullptr) {
        return;
    }
    qzTexture* map = video->AcquireTempTexture(
        RenderTextureDesc(kObjectShadowMapSize, kObjectShadowMapSize, kTextureA16B16G16R16F));
    qzTexture* depth = video->AcquireTempDepthStencil({kObjectShadowMapSize, kObjectShadowMapSize},
                                                      kTextureD24S8, false, 0, 0);
    qzSceneRenderer* scene = context.ShadowScene();
    qzSceneGraph* graph = scene != nullptr ? scene->VisibilityScene() : nullptr;
    // The receivers only read the camera; a view made for one car keeps its type, so that car
    // still hides itself from it.
    auto* camera = const_cast<qzCamera*>(&view);
    if (map != nullptr && depth != nullptr) {
        // A copy: a caster may leave the scene while it draws.
        const std::vector<qzEntity*> casters = context.ShadowCasterList();
        for (qzEntity* caster : casters) {
            qzComputeShadow request(this);
            request.mapWidth = static_cast<float>(kObjectShadowMapSize);
            request.mapHeight = static_cast<float>(kObjectShadowMapSize);
            caster->Dispatch(qzMessages::qzComputeShadow.Id(), &request, sizeof(request), 0);
            if (request.goOn == 0) {
                continue;
            }
            qzVisTest test;
            test.camera = camera;
            test.firstPass = 0;
            test.passCount = 32;
            test.visible = 0;
            test.render = 1;
            test.scene = graph;
            test.callerWord = 0;
            caster->Dispatch(qzMessages::qzVisTest.Id(), &test, sizeof(test), 0);
            if (test.visible == 0) {
                continue;
            }
            if (positional != 0) {
                // Omni lights give no object shadows; a cone asks once more.
                if (volume != kCone) {
                    continue;
                }
                qzVisTest again;
                again.camera = camera;
                again.passCount = 32;
                again.scene = graph;
                if (SendVisTest(caster, again) == 0) {
                    continue;
                }
            }
            if (objectShadowsThisFrame == 0) {
                qzTexture* mask = TopRenderSettings(context.SettingsStack()).frame.lightMask;
                if (mask == nullptr) {
                    break;  // no light-mask target this frame: nothing to project into
                }
                objectShadowsThisFrame = 1;
                video->PushRenderTarget(mask, 0);
                video->Clear(kClearColour, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
            }
            RenderObjectShadow(context, caster, request, map, depth);
        }
        if (objectShadowsThisFrame != 0) {
            video->PopRenderTarget();
        }
    }
    if (map != nullptr)
        video->ReleaseTempBuffer(map);
    if (depth != nullptr)
        video->ReleaseTempBuffer(depth);
}

void qzFastLight::RenderObjectShadow(qzShadowContext& context, qzEntity* caster,
                                     const qzComputeShadow& request, qzTexture* map,
                                     qzTexture* depth) {
    qzVideo* video = context.ShadowVideo();
    video->PushRenderTarget(map, 0);
    video->PushDepthStencil(depth, 0);
    video->Clear(kClearColour | kClearDepth | kClearStencil, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    const qzVector3 towardsLight = constants.direction * -1.0f;
    qzCamera camera;
    if (positional == 0) {
        camera.SetOrthographic(true);
        camera.orthoWidth = kObjectShadowExtent;
        camera.orthoHeight = kObjectShadowExtent;
        camera.SetAspectRatio(1.0f);
        camera.SetNearPlane(0.0f);
        camera.SetFarPlane(kObjectShadowDepth);
        camera.orientation = shadowCamera.orientation;
        camera.SetPosition(request.position + towardsLight * kObjectShadowExtent);
        camera.Update();
    } else {
        camera = shadowCamera;
    }
    qzShaderVarSet* variables = context.SceneVariableSet();
    int32_t ids[4] = {0, 0, 0, 0};
    if (variables != nullptr) {
        const qzMatrix viewProj = MatrixMultiply(camera.view, camera.projection);
        const qzVector3& eye = camera.GetPosition();
        const float position[3] = {eye.x, eye.y, eye.z};
        ids[0] = variables->Declare(u"View", kShaderVarMatrix, true, true);
        ids[1] = variables->Declare(u"Proj", kShaderVarMatrix, true, true);
        ids[2] = variables->Declare(u"ViewProj", kShaderVarMatrix, false, true);
        ids[3] = variables->Declare(u"CamPos", kShaderVarMatrix, true, true);
        variables->SetMatrixRetaining(ids[0], camera.view.m);
        variables->SetMatrixRetaining(ids[1], camera.projection.m);
        variables->SetMatrixRetaining(ids[2], viewProj.m);
        variables->SetBytesRetaining(ids[3], position, sizeof(position));
    }
    for (int32_t pass = 0; pass < 2; ++pass) {
        qzRender message;
        message.camera = &camera;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        message.techniqueOverride = static_cast<int32_t>(ObjectShadowTechnique());
        caster->Dispatch(qzMessages::qzRender.Id(), &message, sizeof(message), 0);
    }
    if (variables != nullptr) {
        for (int32_t i = 3; i >= 0; --i) {
            variables->RestoreRetained(ids[i]);
        }
    }
    video->PopRenderTarget();
    video->PopDepthStencil();
    map->SetFilter(true, 0);
    map->SetAddressU(kAddressBorder);
    map->SetAddressV(kAddressBorder);
    map->SetAddressW(kAddressBorder);
    if (carShadowShader == nullptr) {
        return;
    }
    const qzMatrix projection =
        camera.GetTextureProjection(kObjectShadowMapSize, kObjectShadowMapSize, 1.0f, 0.0f);
    const qzVector3& eye = camera.GetPosition();
    const float position[3] = {eye.x, eye.y, eye.z};
    carShadowShader->SetMatrix(carShadowVariableIds[2], projection.m);
    carShadowShader->SetBytes(carShadowVariableIds[1], position, sizeof(position));
    carShadowShader->SetPointer(carShadowVariableIds[0], map);
    context.DrawScreenQuad(carShadowShader);
}

int32_t qzFastLight::SendVisTest(qzEntity* entity, qzVisTest& test) {
    test.visible = 0;
    test.render = 1;
    entity->Dispatch(qzMessages::qzVisTest.Id(), &test, sizeof(test), 0);
    return test.visible;
}
