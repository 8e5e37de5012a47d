/*
 * Draws a deferred frame: the scene is rendered into diffuse, normal, specular and motion
 * textures, full-screen passes light and combine them, and a motion blur writes the result to the
 * caller's render target. The constructor loads the shaders and publishes the textures in the
 * scene's variable set, while entity notifications keep the list of lights in step with the level.
 * OnRender starts Frame at pass 0 and, at pass 30, stores the view-projection matrix that the next
 * frame reads as its previous one. FillTarget sends the scene through the renderer again with a
 * technique set, and that technique is how OnRender tells these inner passes from the outer ones.
 */
#include "render/variants/fast_wii_lighting.h"

#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "foundation/math/quaternion.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "render/lights/fast_light.h"
#include "render/pipeline/render_target_desc.h"
#include "render/pipeline/scene_renderer.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kAddressMirror = 2;
constexpr uint32_t kAddressClamp = 3;
constexpr uint32_t kFormatTwoChannels = 18;  // A8L8
// Must come after pass 0 in the frame: the motion fill needs the old matrix, and this pass
// overwrites it.
constexpr int32_t kHistoryPass = 30;
constexpr int32_t kLookupSize = 256;  // the sphere map and the light textures

// What CreateTargets needs to make and name one target, and what FillTarget needs to clear it.
struct TargetRow {
    const char16_t* name;
    uint32_t format;
    uint32_t clearFlags;  // 0: not cleared
    qzColour clearColour;
};

// Indexed by Target, so the rows have to follow the order of that enum. Only the diffuse row
// clears depth and stencil, so the depth laid down by the diffuse fill is still there for the
// normal, specular and motion fills. The clear columns of the last two rows are not read, because
// Frame sets those targets up itself.
const TargetRow kTargetRows[qzFastWiiLighting::kTargetCount] = {
    {u"DiffuseTex", kTextureA8R8G8B8, kClearColour | kClearDepth | kClearStencil, {0, 0, 0, 0}},
    {u"NormalTex", kFormatTwoChannels, kClearColour, {0, 0, 0, 0}},
    {u"SpecularTex", kTextureA8R8G8B8, kClearColour, {0, 0, 0, 0}},
    {u"MotionTex", kFormatTwoChannels, kClearColour, {0.5f, 0.5f, 0.5f, 1.0f}},
    {u"LightingTex", kTextureA8R8G8B8, kClearColour, {0, 0, 0, 0}},
    {u"FinalTex", kTextureA8R8G8B8, 0, {0, 0, 0, 0}},
};

// Entry i is the technique for the target with index i, so this order is tied to the first four
// rows above.
const char16_t* const kTechniqueNames[4] = {u"OutputDiffuse", u"OutputNormal", u"OutputSpecular",
                                            u"OutputMotion"};

// The one static history matrix of the motion pass; the scene's variable points nowhere else.
qzMatrix g_PreviousViewProjection = kIdentityMatrix;

// Red = column, green = row: the motion shaders look a screen offset up in it.
std::unique_ptr<qzTexture> MakeMotionMap(qzVideo& video) {
    // One 32-bit texel per entry, stored row after row. The texel at row 2, column 3 lands at
    // index 515 and holds 0x00030200.
    std::vector<uint32_t> pixels(256 * 256);
    for (uint32_t row = 0; row < 256; ++row) {
        for (uint32_t column = 0; column < 256; ++column) {
            // Bytes in memory: blue 0, green = row, red = column, alpha 0.
            pixels[row * 256 + column] = (column << 16) | (row << 8);
        }
    }
    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    desc.usedWidth = desc.width = 256;
    desc.usedHeight = desc.height = 256;
    desc.mipLevels = 1;
    std::unique_ptr<qzTexture> map(video.CreateTexture(desc, 0));
    if (map) {
        // The pitch of 1024 bytes is 256 texels of 4 bytes each; it has to change with the width.
        map->LoadFromMemory({0, 0, 256, 256}, 0, {pixels.data(), 1024}, kTextureA8R8G8B8);
        map->SetAddressU(kAddressClamp);
        map->SetAddressV(kAddressClamp);
        map->SaveQueued(u"MotionMapTex.jpg", u"JPG.Immediate");
    }
    return map;
}

std::unique_ptr<qzTexture> MakeTexture(qzVideo& video, uint32_t format, int32_t width,
                                       int32_t height) {
    return std::unique_ptr<qzTexture>(
        video.CreateTexture(RenderTextureDesc(width, height, format), 0));
}

// Draw into a target without clearing it.
qzRenderSetup Into(qzTexture* target) {
    // The clear flags are left at the defaults of qzRenderSetup; only the target is filled in.
    qzRenderSetup setup;
    setup.target = target;
    return setup;
}

// A matrix that is zero but for elements 0 and 5.
qzMatrix ScaleXY(float value) {
    // Both callers feed the blur shader: MotionBlur passes the step between samples once and the
    // offset of the first sample for each pass.
    qzMatrix m(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    m.m[0] = value;
    m.m[5] = value;
    return m;
}

}  // namespace

// Splits the samples into passes of four. The defaults of 16 samples and factor 0.5 give a step of
// 0.5 / 15 = 0.0333, a weight of 1 / 4 = 0.25 and 4 passes.
qzMotionBlurPlan MotionBlurPlan(int32_t sampleCount, float factor) {
    qzMotionBlurPlan plan;
    // The minimum of 4 keeps both divisors below from reaching zero: sampleCount - 1 is at least
    // 3, and the integer division sampleCount / 4 is at least 1.
    plan.sampleCount = std::max(sampleCount, 4);
    plan.step = factor / static_cast<float>(plan.sampleCount - 1);
    plan.weight = 1.0f / static_cast<float>(plan.sampleCount / 4);
    // Rounds up, which matches the number of turns the loop in MotionBlur takes: 18 samples give
    // 21 / 4 = 5, for k = 0, 4, 8, 12 and 16.
    plan.passCount = (plan.sampleCount + 3) / 4;
    return plan;
}

// The order matters: the target ids are declared before CreateTargets publishes textures under
// them, and the video device is known before the entity listener is added, since replayed lights
// make their textures at once. A shader or texture that cannot be made stays null, and the drawing
// code tests for that.
qzFastWiiLighting::qzFastWiiLighting(qzLevelMLP* level, qzShaderVarSet* sceneVariables,
                                     qzSceneRenderer* scene)
    : level_(level), sceneVariables_(sceneVariables), scene_(scene), video_(CurrentVideoDevice()) {
    if (video_ == nullptr || sceneVariables_ == nullptr) {
        return;  // built empty: never draws
    }
    qzShaderVarSet& set = *sceneVariables_;
    // Four vertices of 12 bytes, three floats each. In strip order they form two triangles that
    // span -1 to 1 in x and y, with z at 0.
    quad_.reset(video_->CreateVertexBuffer(12, 4, false, true));
    if (quad_) {
        const float corners[12] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
        if (void* bytes = quad_->Lock({0, 4}, 0)) {
            std::memcpy(bytes, corners, sizeof(corners));
            quad_->Unlock();
        }
    }
    const qzVertexElement position{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0};
    quadFormat_.reset(video_->CreateVertexFormat(&position, 1));
    for (int32_t t = 0; t < kTargetCount; ++t) {
        targetIds_[t] = set.Declare(kTargetRows[t].name, kShaderVarObject, true, false);
    }
    video_->AddListener(this);
    CreateTargets();
    reflection_ = MakeTexture(*video_, kTextureA8R8G8B8, kLookupSize, kLookupSize);
    // The lookup textures are 256 texels square whatever the screen size, so they get a
    // depth-stencil of their own that Frame pushes while drawing them.
    lookupDepth_.reset(
        video_->CreateDepthStencil({kLookupSize, kLookupSize}, kTextureD24S8, true, nullptr, 0, 0));
    for (int32_t i = 0; i < 4; ++i) {
        techniques_[i] = HashResourceName(kTechniqueNames[i]);
    }
    // The render targets and the reflection texture are set on the scene's variables alone, so the
    // shaders reach them through this parent.
    auto load = [this](const char16_t* name) {
        std::unique_ptr<qzShaderInstance> shader(video_->LoadShader(name, qzPropertyList()));
        if (shader) {
            shader->SetParent(sceneVariables_);
        }
        return shader;
    };
    ambientShader_ = load(u"Wii\\qzAmbientLight.QZS");
    directionalShader_ = load(u"Wii\\qzDirectionalLight.QZS");
    finalShader_ = load(u"qzFinalCombine.QZS");
    lightTexShader_ = load(u"qzGenLightTex.QZS");
    reflectionShader_ = load(u"qzGenReflectionTex.QZS");
    // Values private to one shader are declared on that shader. If it failed to load, its ids stay
    // unset, and each later use sits behind the same null test.
    if (ambientShader_) {
        lightAmbientId_ = ambientShader_->Declare(u"LightAmbient", kShaderVarVector4, true, false);
    }
    if (directionalShader_) {
        lightTexId_ = directionalShader_->Declare(u"LightTex", kShaderVarObject, true, false);
        lightDiffuseId_ =
            directionalShader_->Declare(u"LightDiffuse", kShaderVarVector4, true, false);
        lightSpecularId_ =
            directionalShader_->Declare(u"LightSpecular", kShaderVarVector4, true, false);
    }
    if (lightTexShader_) {
        lightDirId_ = lightTexShader_->Declare(u"LightDir", kShaderVarVector, true, false);
    }
    set.SetPointer(set.Declare(u"SphereReflectionTex", kShaderVarObject, true, false),
                   reflection_.get());
    if (level_ != nullptr && level_->entityManager != nullptr) {
        level_->entityManager->AddListener(this);  // the lights already there are replayed
    }

    // The motion blur's set-up.
    prevViewProjId_ = set.Declare(u"PrevViewProj", kShaderVarMatrix, true, false);
    motionMap_ = MakeMotionMap(*video_);
    motionMapId_ = set.Declare(u"MotionMapTex", kShaderVarObject, true, false);
    set.SetPointer(motionMapId_, motionMap_.get());
    // Taken as rows of four applied to a position with w = 1, this maps -1..1 to 0..1 and turns y
    // over: x = -1 becomes 0 and x = 1 becomes 1, while y = 1 becomes 0 and y = -1 becomes 1.
    motionScaleBias_.m[0] = 0.5f;
    motionScaleBias_.m[5] = -0.5f;
    motionScaleBias_.m[3] = 0.5f;
    motionScaleBias_.m[7] = 0.5f;
    set.SetMatrix(set.Declare(u"MotionScaleBias", kShaderVarMatrix, true, false),
                  motionScaleBias_.m);
    blurShader_ = load(u"Wii\\qzMotionBlur_Iterative.QZS");
    if (blurShader_) {
        motionOffsetId_ =
            blurShader_->Declare(u"MotionOffsetMatrix", kShaderVarMatrix, true, false);
        motionMatrixId_ = blurShader_->Declare(u"MotionMatrix", kShaderVarMatrix, true, false);
        motionColourId_ = blurShader_->Declare(u"MotionColor", kShaderVarVector4, true, false);
    }
}

// Both listener registrations end here, since the manager and the device would otherwise go on
// calling a destroyed object. Each test covers a registration that did not take place, as after
// the early return in the constructor.
qzFastWiiLighting::~qzFastWiiLighting() {
    if (qzEntityListener::GetManager() != nullptr) {
        qzEntityListener::GetManager()->RemoveListener(this);
    }
    if (owner != nullptr) {
        owner->RemoveListener(this);
    }
    if (sceneVariables_ != nullptr) {
        // The textures go with the renderer: nothing may point at them afterwards.
        for (int32_t t = 0; t < kTargetCount; ++t) {
            sceneVariables_->SetPointer(targetIds_[t], nullptr);
        }
        sceneVariables_->SetPointer(motionMapId_, nullptr);
    }
}

// Only the viewport-sized targets are made again, so that they follow the new size; the reflection
// and light textures are fixed in size and stay as they are.
void qzFastWiiLighting::OnDeviceReset(qzVideo* video) {
    (void)video;
    CreateTargets();
}

// Runs at construction and after each device reset. A target that cannot be made is stored and
// published as null, and Frame then gives up before it fills the buffers.
void qzFastWiiLighting::CreateTargets() {
    if (video_ == nullptr) {
        return;
    }
    // The size comes from the viewport, not the whole screen: edges at 0 and 640 give a width of
    // 640, with a fraction cut off.
    const auto width = static_cast<int32_t>(video_->viewport.x1 - video_->viewport.x0);
    const auto height = static_cast<int32_t>(video_->viewport.y1 - video_->viewport.y0);
    for (int32_t t = 0; t < kTargetCount; ++t) {
        std::unique_ptr<qzTexture> made =
            MakeTexture(*video_, kTargetRows[t].format, width, height);
        if (made) {
            made->SetName(kTargetRows[t].name);
            made->SetAddressU(kAddressClamp);
            made->SetAddressV(kAddressClamp);
            // The buffers are read texel for texel; the lit image is blurred between texels.
            made->SetFilter(t == kFinal, 2);
        }
        targets_[t] = std::move(made);
        // Published again on each call because the old texture was destroyed by the move above,
        // and the scene's variable still held its address.
        sceneVariables_->SetPointer(targetIds_[t], targets_[t].get());
    }
}

// ---- Lights ---------------------------------------------------------------------------------

void qzFastWiiLighting::OnEntityAdded(qzEntity* entity) {
    // The type id is what makes the static_cast below valid, so it must be tested first. Other
    // kinds of entity are ignored.
    if (entity == nullptr || entity->GetTypeId() != qzFastLight::kTypeId || video_ == nullptr) {
        return;
    }
    LightEntry entry;
    entry.light = static_cast<qzFastLight*>(entity);
    entry.texture = MakeTexture(*video_, kTextureA8R8G8B8, kLookupSize, kLookupSize);
    if (entry.texture) {
        entry.texture->SetAddressU(kAddressMirror);
        entry.texture->SetAddressV(kAddressMirror);
    }
    // The entry is kept even without a texture; Frame skips it. It holds a plain pointer to the
    // light, which the level owns, so the entry has to go before the light does.
    lights_.push_back(std::move(entry));
}

void qzFastWiiLighting::OnEntityRemoved(qzEntity* entity) {
    if (entity != nullptr && entity->GetTypeId() == qzFastLight::kTypeId) {
        OnEntityDestroyed(entity);
    }
}

// Compares addresses only and does not ask the entity for its type, so it needs nothing from a
// light already being torn down. If OnEntityRemoved came first, nothing is found and the call does
// nothing.
void qzFastWiiLighting::OnEntityDestroyed(qzEntity* entity) {
    const auto found = std::find_if(lights_.begin(), lights_.end(),
                                    [entity](const LightEntry& e) { return e.light == entity; });
    if (found != lights_.end()) {
        lights_.erase(found);
    }
}

// Frees the light textures with their entries; the targets, shaders and listener registrations
// stay.
void qzFastWiiLighting::Reset() {
    lights_.clear();
}

// ---- The frame ------------------------------------------------------------------------------

void qzFastWiiLighting::OnRender(qzRender* message) {
    if (message == nullptr || message->techniqueOverride != 0 || video_ == nullptr ||
        message->camera == nullptr) {
        return;  // the G-buffer passes come back here with their technique: never recurse
    }
    if (message->pass == kHistoryPass) {
        const qzCamera& camera = *message->camera;
        // The product is copied into the static matrix before its address is handed over, so the
        // variable still has valid storage after this call.
        g_PreviousViewProjection = MatrixMultiply(camera.view, camera.projection);
        sceneVariables_->SetMatrix(prevViewProjId_, g_PreviousViewProjection.m);
        return;
    }
    if (message->pass == 0) {
        Frame(message);
    }
}

// Covers the bound target with one draw. The caller binds the target and sets the shader's
// variables first, as nothing here does so. With a null shader or quad it returns and leaves the
// target's contents alone.
void qzFastWiiLighting::FullScreenPass(qzShaderInstance* shader, int32_t style) {
    if (shader == nullptr || quad_ == nullptr || quadFormat_ == nullptr) {
        return;
    }
    video_->SetVertexFormat(quadFormat_.get());
    video_->SetStreamSource(0, quad_.get());
    // The strip is drawn straight from the four vertices, so an index buffer left by an earlier
    // draw is unbound.
    video_->SetIndexBuffer(nullptr);
    shader->SelectStyle(style);
    video_->SetShader(shader, 0, 0);
    video_->Draw({0, 4}, kPrimitiveTriangleStrip);
}

// The clear happens once, ahead of the eight passes, so that they build up one image. With four
// targets this comes to 32 scene traversals a frame.
void qzFastWiiLighting::FillTarget(qzRender* message, Target target, uint32_t technique) {
    const TargetRow& row = kTargetRows[target];
    video_->ApplyRenderSetup({targets_[target].get(), row.clearFlags, row.clearColour, 1.0f, 0});
    for (int32_t pass = 0; pass < 8; ++pass) {
        qzRender fill;
        fill.camera = message->camera;
        fill.pass = pass;
        fill.passMask = RenderPassMask(pass);
        // Has to be non-zero: OnRender returns early on it, and with zero pass 0 would start Frame
        // again from inside Frame.
        fill.techniqueOverride = static_cast<int32_t>(technique);
        fill.context = message->context;
        scene_->RenderScene(fill, scene_->SceneQueue());
        ++counts.sceneTraversals;
    }
}

// The lookup textures come first because the lighting passes sample them, then the scene fills,
// the lighting, the final combine and the blur. Each way out leaves the caller's render target
// bound again.
void qzFastWiiLighting::Frame(qzRender* message) {
    counts = FrameCounts();
    // Taken before the first setup replaces it; this is where the blur draws and what is restored
    // at the end.
    qzTexture* output = video_->GetRenderTarget();
    // Without a depth-stencil of their size the lookup textures are not drawn whole.
    const bool lookupsDrawn = lookupDepth_ != nullptr;
    if (lookupsDrawn) {
        video_->PushDepthStencil(lookupDepth_.get(), 0);
    }
    if (reflection_ != nullptr && lookupsDrawn) {
        video_->ApplyRenderSetup(Into(reflection_.get()));
        FullScreenPass(reflectionShader_.get(), 0);
    }
    for (LightEntry& entry : lights_) {
        if (entry.texture == nullptr || !lookupsDrawn) {
            continue;
        }
        video_->ApplyRenderSetup(Into(entry.texture.get()));
        qzMatrix rotation = kIdentityMatrix;
        // The conjugate of a unit quaternion is its inverse, so the direction is the z axis of the
        // inverse rotation. It is worked out each frame, which lets a light turn without any
        // notification.
        MatrixFromQuaternionRotation(rotation, QuaternionConjugate(entry.light->orientation));
        const qzVector3 direction = MatrixAxisZ(rotation);
        if (lightTexShader_) {
            lightTexShader_->SetBytes(lightDirId_, &direction, sizeof(direction));
        }
        FullScreenPass(lightTexShader_.get(), 0);
    }
    if (lookupsDrawn) {
        video_->PopDepthStencil();
    }
    // One missing target stops the frame here. The depth clear at the end is then skipped too, so
    // the forward passes that follow can still draw.
    const bool targetsMade = std::all_of(std::begin(targets_), std::end(targets_),
                                         [](const auto& target) { return target != nullptr; });
    if (!targetsMade || scene_ == nullptr) {
        video_->ApplyRenderSetup(Into(output));
        return;  // said nothing: the device reported what it could not make
    }
    for (int32_t t = kDiffuse; t <= kMotion; ++t) {
        FillTarget(message, static_cast<Target>(t), techniques_[t]);
    }
    // Cleared once before the ambient pass; the lights then draw into the same target one after
    // another, so a clear inside the loop would lose the earlier ones.
    video_->ApplyRenderSetup({targets_[kLighting].get(), kClearColour, {0, 0, 0, 0}, 1.0f, 0});
    if (ambientShader_) {
        ambientShader_->SetBytes(lightAmbientId_, &ambientColour, sizeof(ambientColour));
        FullScreenPass(ambientShader_.get(), 0);
    }
    for (LightEntry& entry : lights_) {
        if (entry.texture == nullptr || !directionalShader_) {
            continue;
        }
        const qzFastLight& light = *entry.light;
        const float a = light.diffuseIntensity;
        const float s = light.specularIntensity;
        // The intensity scales the colour and its square goes into the fourth component: a red of
        // 0.5 at intensity 2 gives 1.0, with 4.0 in the last place. The specular colour is built
        // the same way from its own intensity.
        const qzColour diffuse{light.diffuseColour.x * a, light.diffuseColour.y * a,
                               light.diffuseColour.z * a, a * a};
        const qzColour specular{light.specularColour.x * s, light.specularColour.y * s,
                                light.specularColour.z * s, s * s};
        directionalShader_->SetBytes(lightDiffuseId_, &diffuse, sizeof(diffuse));
        directionalShader_->SetBytes(lightSpecularId_, &specular, sizeof(specular));
        directionalShader_->SetPointer(lightTexId_, entry.texture.get());
        FullScreenPass(directionalShader_.get(), 0);
        ++counts.lightPasses;
    }
    video_->ApplyRenderSetup(Into(targets_[kFinal].get()));
    FullScreenPass(finalShader_.get(), 0);
    video_->ApplyRenderSetup(Into(output));
    MotionBlur();
    // The lit image is final: the forward styles of the passes that follow find no room.
    video_->Clear(kClearDepth, {0, 0, 0, 0}, 0.0f, 0);
}

// Expects the output target bound and FinalTex finished. These are the only draws Frame makes into
// the output. With ShowMotion set, the motion buffer is shown instead and no blur pass runs.
void qzFastWiiLighting::MotionBlur() {
    if (g_Variables.Get(u"ShowMotion").GetInt(0) != 0) {
        qzTexture* motion = targets_[kMotion].get();
        if (g_Engine.spriteRenderer != nullptr && SpriteShaderSolid != nullptr) {
            g_Engine.spriteRenderer->DrawSprite(
                motion, {0.0f, 0.0f, motion->GetUsedWidth(), motion->GetUsedHeight()},
                video_->viewport, {1, 1, 1, 1}, SpriteShaderSolid);
        }
        counts.showedMotion = true;
        return;
    }
    if (!blurShader_) {
        return;
    }
    const qzMotionBlurPlan plan = MotionBlurPlan(g_Variables.Get(u"BlurPassCount").GetInt(16),
                                                 g_Variables.Get(u"BlurFactor").GetFloat(0.5f));
    // The same step serves all passes, so it is set once outside the loop; only the offset changes
    // with k.
    const qzMatrix motionMatrix = ScaleXY(plan.step);
    blurShader_->SetMatrix(motionMatrixId_, motionMatrix.m);
    motionColour_ = {plan.weight, plan.weight, plan.weight, plan.weight};
    blurShader_->SetBytes(motionColourId_, &motionColour_, sizeof(motionColour_));
    // k is the index of the first sample in the pass. At the defaults the offsets are 0, 0.133,
    // 0.267 and 0.4, and the four weights of 0.25 add up to 1. The first pass uses style 0 and the
    // later ones style 1.
    for (int32_t k = 0; k < plan.sampleCount; k += 4) {
        const qzMatrix offset = ScaleXY(static_cast<float>(k) * plan.step);
        blurShader_->SetMatrix(motionOffsetId_, offset.m);
        FullScreenPass(blurShader_.get(), k == 0 ? 0 : 1);
        ++counts.blurPasses;
    }
}
