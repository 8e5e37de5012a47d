/*
 * Draws a frame by filling colour, normal and material buffers, summing lights into a light
 * buffer, composing both into a final image and sending that to the output. OnRender follows the
 * pass number: 0 prepares, 1 and 10 fill, 3 and 13 light, 5 and 15 compose, 20 outputs, so passes
 * must arrive in rising order and a frame begun at 1 has to reach 20. The steps share their
 * targets through the top settings record and as shader variables, taking them with TakeTexture
 * and returning them with Give. OnChanged turns the quality variables into the base record.
 */
#include "render/variants/fast_lighting.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/entity_manager.h"
#include "foundation/math/box.h"
#include "foundation/math/icosphere.h"
#include "render/capture/screen_capture.h"
#include "render/lights/fast_light.h"
#include "render/pipeline/render_target_desc.h"
#include "render/pipeline/scene_renderer.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kAddressClamp = 3;
constexpr int32_t kFormatPlain = qzRenderSettings::kFormatColour;
constexpr int32_t kFormatHalf = qzRenderSettings::kFormatHalfFloat;

// Indexed by QualityIndex, so the two lists must keep the same order and length. OnChanged looks
// values up by position and WatchQualityVariables listens to every entry.
const char16_t* const kQualityVariables[] = {u"VideoMode",
                                             u"PixelDoubling",
                                             u"LightingQuality",
                                             u"ShadowQuality",
                                             u"LocalShadowQuality",
                                             u"ReflectionQuality",
                                             u"FSAA",
                                             u"PostFX",
                                             u"MotionBlur"};
enum QualityIndex {
    kVideoMode,
    kPixelDoubling,
    kLightingQuality,
    kShadowQuality,
    kLocalShadowQuality,
    kReflectionQuality,
    kFsaa,
    kPostFx,
    kMotionBlur,
    kQualityCount
};

// The order is fixed by arithmetic: MultipleTargetTechnique yields 0 to 3 and
// SeparatePassTechnique 4 to 9. The repeated names fill the low and high quality slots of targets
// whose technique does not depend on quality, which keeps the formula regular.
const char16_t* const kTechniqueNames[qzFastLighting::kTechniqueCount] = {u"GenLighting3MRT_LQ",
                                                                          u"GenLighting3MRT_HQ",
                                                                          u"GenLighting2MRT_LQ",
                                                                          u"GenLighting2MRT_HQ",
                                                                          u"GenLighting0",
                                                                          u"GenLighting0",
                                                                          u"GenLighting1_LQ",
                                                                          u"GenLighting1_HQ",
                                                                          u"GenLighting2",
                                                                          u"GenLighting2",
                                                                          u"Default",
                                                                          u"Compatible_Diffuse",
                                                                          u"Single",
                                                                          u"Instanced"};

// "%dx%d@32": width and height; false when the text is not of that form.
bool ReadVideoMode(const qzSharedString& text, int32_t& width, int32_t& height) {
    // A text of 64 characters or more is refused, because the buffer also has to hold the
    // terminating zero.
    char narrow[64] = {};
    if (text.Length() >= static_cast<int32_t>(sizeof(narrow))) {
        return false;
    }
    text.CopyToNarrow(narrow);
    int w = 0;
    int h = 0;
    // The scan stops after the second number, so "1024x768@32" gives 1024 and 768 and the tail is
    // not checked. The outputs are written only after success, which lets a caller preset them
    // with its fallback size.
    if (std::sscanf(narrow, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

class ScreenCaptureCommand final : public qzConsoleCommand {
public:
    // Keeps a plain pointer to the renderer, so the command must be taken off the owner's list
    // before the renderer goes; the destructor does that.
    explicit ScreenCaptureCommand(qzFastLighting* lighting)
        : qzConsoleCommand(u"SCREENCAP"), lighting_(lighting) {}
    void Execute(const qzSharedString&) override {
        // The size is read when the command runs, so a change to captureSize applies to the next
        // capture. The command's argument text is ignored.
        lighting_->ScreenCapture(lighting_->captureSize);
    }

private:
    qzFastLighting* lighting_;
};

// Accepts null and answers false, which is why OnEntityRemoved can call it without a check of its
// own.
bool HasComputeShadow(qzEntity* entity) {
    return entity != nullptr && entity->HandlesMessage(qzMessages::qzComputeShadow.Id());
}

}  // namespace

// Gives the factor that maps a distance from a onto 0 to 1 at b: for 10 and 110 it is 0.01. Equal
// ends give 0 instead of a division by zero, so an empty range turns the scaled term off.
float qzFastLighting::InverseRange(float a, float b) {
    const float range = b - a;
    return range != 0.0f ? 1.0f / range : 0.0f;
}

// Index into the first four technique names: low quality with three targets is 0, high quality
// with three is 1, low with two is 2 and high with two is 3.
int32_t qzFastLighting::MultipleTargetTechnique(bool highQuality, bool thirdTarget) {
    return (highQuality ? 1 : 0) + 2 * (thirdTarget ? 0 : 1);
}

// Index for drawing one target at a time; target must be 0 to 2. The normal target (1) in high
// quality gives 4 + 2 + 1 = 7, which is GenLighting1_HQ.
int32_t qzFastLighting::SeparatePassTechnique(int32_t target, bool highQuality) {
    return 4 + 2 * target + (highQuality ? 1 : 0);
}

qzFastLighting::qzFastLighting(qzVideo* video, qzLevelMLP* owner, qzShaderVarSet* sceneVariables,
                               qzSceneRenderer* scene)
    : video_(video), owner_(owner), sceneVariables_(sceneVariables), scene_(scene) {
    if (video_ == nullptr) {
        // The settings stack is still empty here, and OnRender, OnChanged and ScreenCapture test
        // for a null device or an empty stack before doing anything.
        return;  // built empty: never rendered
    }
    recorder_ = std::make_unique<qzVideoRecorder>();
    frameHook = recorder_.get();
    if (owner_ != nullptr) {
        screenCapture_ = std::make_unique<ScreenCaptureCommand>(this);
        owner_->AddCommand(screenCapture_.get());
    }
    // The base record has to exist before the OnChanged call further down, which returns early on
    // an empty stack and would leave the quality unread.
    PushRenderSettings(settings, qzRenderSettings());
    manager_ = owner_ != nullptr ? owner_->entityManager : nullptr;
    if (manager_ != nullptr) {
        manager_->AddListener(this);  // the lights already there are replayed
    }
    // Names not found among the per-light variables are meant to resolve in the scene's set, and
    // the shaders in turn take variables_ as their parent, so one chain carries both light and
    // scene values.
    variables_.SetParent(sceneVariables_);
    DeclareVariables();
    for (int32_t i = 0; i < kTechniqueCount; ++i) {
        techniques[i] = HashResourceName(kTechniqueNames[i]);
    }
    reflection_.reset(video_->LoadShader(u"qzRenderReflection.QZS", qzPropertyList()));
    if (reflection_) {
        reflection_->SetParent(&variables_);
    }
    downScale_.reset(video_->LoadShader(u"qzDownScale4x.QZS", qzPropertyList()));
    if (downScale_) {
        downScale_->SetParent(g_Engine.spriteRenderer);
        bloomStartId_ = downScale_->Declare(u"BloomStart", kShaderVarFloat, true, false);
        invBloomRangeId_ = downScale_->Declare(u"InvBloomRange", kShaderVarFloat, true, false);
        invTexSizeId_ = downScale_->Declare(u"InvTexSize", kShaderVarBlock, false, true);
    }
    // Must be loaded before LoadPostShaders, which hands this texture to the blur shaders as their
    // mask.
    blurMask_.reset(video_->LoadTexture(u"MotionBlurMask.QZT"));
    BuildCompositionShaders();
    LoadPostShaders(u"qzGaussianBlur_H.QZS", u"qzGaussianBlur_V.QZS", u"qzSprite_Add.QZS");
    // An empty name matches no quality variable, so this call reads the current value of each one
    // and fills the base record for the first time.
    OnChanged(qzSharedString(), qzSharedString());
    BuildLightVolumes();
    // Without an owner the renderer does not listen, so its base record keeps the values read just
    // above.
    WatchQualityVariables(owner_ != nullptr);
}

qzFastLighting::~qzFastLighting() {
    // Listeners and the console command hold pointers to this object, so they are withdrawn before
    // its members are destroyed.
    WatchQualityVariables(false);
    if (manager_ != nullptr) {
        manager_->RemoveListener(this);
    }
    if (owner_ != nullptr && screenCapture_) {
        owner_->RemoveCommand(screenCapture_.get());
    }
}

void qzFastLighting::WatchQualityVariables(bool watch) {
    // Makes repeated calls harmless: a second request for the same state neither adds the
    // listeners twice nor removes them when they were not added.
    if (watch == watching_) {
        return;
    }
    for (const char16_t* name : kQualityVariables) {
        if (watch) {
            g_Variables.AddListener(name, this, u"");
        } else {
            g_Variables.RemoveListener(name, this);
        }
    }
    watching_ = watch;
}

// Declares the shader variables and keeps their ids for the setters used during the frame. Values
// shared with the scene's own shaders go into the scene set, while values that change from light
// to light go into variables_. Without a scene set those ids are not assigned, so each later use
// of them first tests sceneVariables_.
void qzFastLighting::DeclareVariables() {
    if (sceneVariables_ != nullptr) {
        qzShaderVarSet& scene = *sceneVariables_;
        ambientId_ = scene.Declare(u"Ambient", kShaderVarVector4, true, true);
        texScaleId_ = scene.Declare(u"TexScale", kShaderVarBlock, true, true);
        fogNearId_ = scene.Declare(u"FogNear", kShaderVarFloat, false, false);
        invFogRangeId_ = scene.Declare(u"InvFogRange", kShaderVarFloat, false, false);
        zNearId_ = scene.Declare(u"ZNear", kShaderVarFloat, false, false);
        zRangeId_ = scene.Declare(u"ZRange", kShaderVarFloat, false, false);
        invZRangeId_ = scene.Declare(u"InvZRange", kShaderVarFloat, false, false);
        fogColourId_ = scene.Declare(u"FogColor", kShaderVarVector4, false, false);
        lerpFogColourId_ = scene.Declare(u"LerpFogColor", kShaderVarVector4, false, false);
        reflectionColourId_ = scene.Declare(u"ReflectionColor", kShaderVarVector4, false, false);
        colourMultId_ = scene.Declare(u"ColorMult", kShaderVarVector4, false, false);
        waterColourId_ = scene.Declare(u"WaterColor", kShaderVarVector4, false, false);
        renderTexId_ = scene.Declare(u"RenderTex", kShaderVarObject, true, false);
        diffuseTexId_ = scene.Declare(u"DiffuseTex", kShaderVarObject, true, false);
        normalTexId_ = scene.Declare(u"NormalTex", kShaderVarObject, true, false);
        materialTexId_ = scene.Declare(u"MaterialTex", kShaderVarObject, true, false);
        lightTexId_ = scene.Declare(u"LightTex", kShaderVarObject, true, false);
        shadowId_ = scene.Declare(u"Shadow", kShaderVarObject, true, false);
        shadowPosId_ = scene.Declare(u"ShadowPos", kShaderVarVector, true, false);
        invViewProjId_ = scene.Declare(u"InvViewProj", kShaderVarMatrix, true, false);
        normalMatrixId_ = scene.Declare(u"FFNormalMatrix", kShaderVarMatrix, true, false);
        fogMatrixId_ = scene.Declare(u"FFFogMatrix", kShaderVarMatrix, true, false);
        scene.SetBytes(texScaleId_, texScale_, sizeof(texScale_));
    }
    lightTransformId_ = variables_.Declare(u"LightTransform", kShaderVarVector4, true, false);
    worldId_ = variables_.Declare(u"World", kShaderVarMatrix, true, false);
    lightsId_ = variables_.Declare(u"Lights", kShaderVarBlock, true, false);
    lightDirId_ = variables_.Declare(u"LightDir", kShaderVarVector, true, false);
    lightColourId_ = variables_.Declare(u"LightColor", kShaderVarVector, true, false);
    fixedLightDirId_ = variables_.Declare(u"FFLightDir", kShaderVarVector, true, false);
}

// ---- Light and shadow-caster lists ----------------------------------------------------------

void qzFastLighting::OnEntityAdded(qzEntity* entity) {
    if (entity == nullptr) {
        return;
    }
    if (entity->IsKindOf(qzFastLight::kTypeId)) {
        auto* light = static_cast<qzFastLight*>(entity);
        // Prepared before it is listed, so the frame code does not meet a light that lacks its
        // device and variable set.
        light->Prepare(owner_, &variables_, video_, this);
        lights.push_back(light);
    }
    if (HasComputeShadow(entity)) {
        shadowCasters.push_back(entity);
    }
}

void qzFastLighting::OnEntityRemoved(qzEntity* entity) {
    if (entity != nullptr && entity->IsKindOf(qzFastLight::kTypeId)) {
        lights.erase(std::remove(lights.begin(), lights.end(), entity), lights.end());
    }
    if (HasComputeShadow(entity)) {
        shadowCasters.erase(std::remove(shadowCasters.begin(), shadowCasters.end(), entity),
                            shadowCasters.end());
    }
}

// Compares addresses and calls nothing on the entity, whose derived parts may already be gone when
// this arrives. That is why it searches both lists instead of asking for the type as
// OnEntityRemoved does.
void qzFastLighting::OnEntityDestroyed(qzEntity* entity) {
    lights.erase(std::remove(lights.begin(), lights.end(), entity), lights.end());
    shadowCasters.erase(std::remove(shadowCasters.begin(), shadowCasters.end(), entity),
                        shadowCasters.end());
}

// Forgets the entities without destroying them; they belong to someone else.
void qzFastLighting::Reset() {
    lights.clear();
    shadowCasters.clear();
}

// ---- Quality ---------------------------------------------------------------------------------

bool qzFastLighting::OnChanged(const qzSharedString& name, const qzSharedString& text) {
    if (video_ == nullptr || settings.empty()) {
        return true;
    }
    int32_t values[kQualityCount] = {};
    qzSharedString videoMode = g_Variables.Get(kQualityVariables[kVideoMode]).Text();
    // Stays -1 when the name is empty or unknown; every variable is then read from the console.
    int32_t changed = -1;
    for (int32_t i = 0; i < kQualityCount; ++i) {
        if (!name.IsEmpty() && name.EqualsNoCase(kQualityVariables[i])) {
            changed = i;
        }
    }
    // Starts at 1 because entry 0, VideoMode, is text of the form "1024x768@32" and is parsed
    // separately.
    for (int32_t i = 1; i < kQualityCount; ++i) {
        if (i == changed) {
            // The new value comes from the argument, so the result does not depend on whether the
            // variable store has already been updated when the listener is called.
            values[i] = text.ToInt();
        } else {
            values[i] = g_Variables.Get(kQualityVariables[i]).GetInt(0);
        }
    }
    if (changed == kVideoMode) {
        videoMode = text;
    }
    // A device that cannot draw the quality refuses it: the variable is emptied again.
    if ((changed == kLightingQuality || changed == kShadowQuality ||
         changed == kLocalShadowQuality) &&
        values[changed] == 1 &&
        (video_->pixelShaderVersion < 20 || (video_->caps & kCapsFloat16Targets) == 0)) {
        // Returns before the base record is touched, so a refused setting leaves the present
        // quality in place. Only the value 1 is refused; other values go on to the code below.
        g_Variables.Set(kQualityVariables[changed], u"");
        return true;
    }
    // The flags and the anti-aliasing level are set before ConfigureTargets because it derives the
    // format list and the multiple-targets flag from them.
    qzRenderSettings& base = settings.front();
    const bool lighting = values[kLightingQuality] != 0;
    base.thirdTarget = values[kReflectionQuality] > 0 ? 1 : 0;
    // Kept equal to thirdTarget: SeparatePassFill reads a third entry of targetFormats when this
    // is set, and that entry exists only with a material target.
    base.thirdTargetInSeparatePasses = base.thirdTarget;
    base.highQuality = lighting ? 1 : 0;
    base.antiAliasing = values[kFsaa];
    base.ConfigureTargets(*video_);
    int32_t width = video_->screenWidth;
    int32_t height = video_->screenHeight;
    // Width and height already hold the screen size and stay so when the text cannot be parsed.
    // With pixel doubling, 1024 by 768 then becomes 512 by 384; an odd size rounds down.
    ReadVideoMode(videoMode, width, height);
    if (values[kPixelDoubling] != 0) {
        width /= 2;
        height /= 2;
    }
    base.width = width;
    base.height = height;
    // Both kinds of shadow need the lighting quality to be on as well, so with lighting at 0 the
    // shadow settings have no effect.
    base.localShadows = values[kLocalShadowQuality] != 0 && lighting ? 1 : 0;
    base.globalShadows = values[kShadowQuality] != 0 && lighting ? 1 : 0;
    base.postEffects = values[kPostFx] != 0 ? 1 : 0;
    base.motionBlur = values[kMotionBlur] != 0 ? 1 : 0;
    base.secondLayer = 1;
    // Comes after the size and the motion blur flag, which decide whether the copy exists and how
    // large it is.
    RebuildFinalCopy();
    // Sizes, formats and the multisample level may have changed, so pooled buffers made for the
    // previous settings may no longer match what the next frame asks for.
    video_->FreeTempBuffers(true);
    return true;
}

// ---- Shaders and geometry ---------------------------------------------------------------------

void qzFastLighting::BuildCompositionShaders() {
    for (int32_t h = 0; h < 2; ++h) {
        for (int32_t r = 0; r < 2; ++r) {
            qzPropertyList options;
            if (h == 1)
                options.Set(u"HQ_POSNORMAL", u"1");
            if (r == 1)
                options.Set(u"REFLECTION", u"1");
            if (fogColour[3] > 0.0f)
                options.Set(u"ADDFOG", u"1");
            if (lerpFogColour[3] > 0.0f)
                options.Set(u"LERPFOG", u"1");
            composition_[h][r].reset(video_->LoadShader(u"qzFinalRender.QZS", options));
            if (composition_[h][r]) {
                composition_[h][r]->SetParent(&variables_);
            }
            // The composition for older devices exists once, built with both options on, so
            // Compose uses it whatever the record's quality is.
            if (h == 1 && r == 1) {
                compatibleComposition_.reset(
                    video_->LoadShader(u"qzCompatibleFinalRender.QZS", options));
                if (compatibleComposition_) {
                    compatibleComposition_->SetParent(&variables_);
                }
            }
        }
    }
}

// Replaces the bloom and blur shaders. The old ones are dropped first, so an empty name or a
// failed load leaves that slot null, and Bloom skips itself when one of its shaders is missing.
void qzFastLighting::LoadPostShaders(const qzSharedString& horizontal,
                                     const qzSharedString& vertical, const qzSharedString& final) {
    bloomHorizontal_.reset();
    bloomVertical_.reset();
    bloomFinal_.reset();
    motionBlur_.reset();
    radialBlur_.reset();
    depthOfField_.reset();
    if (video_ == nullptr) {
        return;
    }
    auto load = [this](const qzSharedString& name) {
        std::unique_ptr<qzShaderInstance> shader;
        if (!name.IsEmpty()) {
            shader.reset(video_->LoadShader(name, qzPropertyList()));
            if (shader) {
                shader->SetParent(g_Engine.spriteRenderer);
            }
        }
        return shader;
    };
    bloomHorizontal_ = load(horizontal);
    bloomVertical_ = load(vertical);
    bloomFinal_ = load(final);
    motionBlur_ = load(u"qzMotionBlur.QZS");
    radialBlur_ = load(u"qzRadialBlur.QZS");
    depthOfField_ = load(u"qzDOF.QZS");
    // Both blurs share one mask texture, which is owned by blurMask_ and has to outlive its use by
    // them.
    for (qzShaderInstance* blur : {motionBlur_.get(), radialBlur_.get()}) {
        if (blur != nullptr) {
            blur->SetPointer(blur->Declare(u"BlurMask", kShaderVarObject, false, false),
                             blurMask_.get());
        }
    }
    if (radialBlur_) {
        zoomFactorId_ = radialBlur_->Declare(u"ZoomFactor", kShaderVarFloat, false, false);
        blurAlphaId_ = radialBlur_->Declare(u"BlurAlpha", kShaderVarFloat, false, false);
        // Zoom and alpha both start at 0, so the shader has defined values before anyone sets a
        // blur.
        radialBlur_->SetValue(zoomFactorId_, 0.0f);
        radialBlur_->SetValue(blurAlphaId_, 0.0f);
    }
    if (depthOfField_) {
        depthOfField_->Declare(u"PosTex", kShaderVarObject, true, false);
        depthOfField_->Declare(u"RenderTex", kShaderVarObject, true, false);
    }
}

// Packs a screen quad, a box and a sphere into one vertex and one index buffer, so that switching
// the shape of a light only changes the range drawn. The quad takes vertices 0 to 3, the box 4 to
// 11 and the sphere those from 12 on.
void qzFastLighting::BuildLightVolumes() {
    std::vector<qzVector3> vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
                                       {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
                                       {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    std::vector<uint16_t> indices = {0, 2, 1, 0, 3, 2};
    std::array<uint16_t, 36> box{};
    BoxTriangleIndices(box);
    for (uint16_t index : box) {
        // Indices count from the start of the shared buffer, so the box's corner 0 becomes 4 here,
        // and the sphere's vertex 0 becomes 12 below.
        indices.push_back(static_cast<uint16_t>(index + 4));
    }
    std::vector<qzVector3> sphereVertices;
    std::vector<int32_t> sphereIndices;
    BuildIcosphere(sphereVertices, sphereIndices, 1);
    for (int32_t index : sphereIndices) {
        indices.push_back(static_cast<uint16_t>(index + 12));
    }
    vertices.insert(vertices.end(), sphereVertices.begin(), sphereVertices.end());
    // Each range is first vertex, vertex count, first index and index count. The quad has 6
    // indices and the box 36, so the sphere's start at 42; adding or reordering a shape means
    // changing these numbers and the offsets added to the indices above.
    quad_ = {0, 4, 0, 6};
    box_ = {4, 8, 6, 36};
    sphere_ = {12, static_cast<int32_t>(sphereVertices.size()), 42,
               static_cast<int32_t>(sphereIndices.size())};

    const int32_t vertexCount = static_cast<int32_t>(vertices.size());
    const int32_t indexCount = static_cast<int32_t>(indices.size());
    // The stride of 12 bytes is three floats, the same layout the position element of the vertex
    // formats describes.
    volumeVertices_.reset(video_->CreateVertexBuffer(12, vertexCount, false, true));
    if (volumeVertices_) {
        if (void* bytes = volumeVertices_->Lock({0, vertexCount}, 0)) {
            std::memcpy(bytes, vertices.data(), vertices.size() * sizeof(qzVector3));
            volumeVertices_->Unlock();
        }
    }
    volumeIndices_.reset(video_->CreateIndexBuffer(indexCount, vertexCount, false, true));
    if (volumeIndices_ && volumeIndices_->Lock({0, indexCount}, 0) != nullptr) {
        for (int32_t i = 0; i < indexCount; ++i) {
            if (uint32_t* slot = volumeIndices_->IndexPointer(i)) {
                *slot = indices[static_cast<size_t>(i)];
            }
        }
        volumeIndices_->Unlock();
    }
    const qzVertexElement position{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0};
    positionFormat_.reset(video_->CreateVertexFormat(&position, 1));
    std::vector<qzVertexElement> instanced = {position};
    // Eight texture coordinates are all a vertex has: the last two rows of the record (the
    // volume matrix's last row and the volume scale) ride on the tangent and the binormal.
    for (uint8_t i = 0; i < 10; ++i) {
        const uint8_t usage = i < 8    ? kDeclUsageTexCoord
                              : i == 8 ? kDeclUsageTangent
                                       : kDeclUsageBinormal;
        // Stream 1 carries ten rows of four floats, 160 bytes per light. Row i starts at byte 16 *
        // i, so row 9, the volume scale, starts at 144. DrawInstancedBatch writes its records in
        // exactly this layout and must change together with it.
        instanced.push_back({1, static_cast<uint16_t>(16 * i), kDeclFloat4, 0, usage,
                             static_cast<uint8_t>(i < 8 ? i : 0)});
    }
    instancedFormat_.reset(
        video_->CreateVertexFormat(instanced.data(), static_cast<int32_t>(instanced.size())));
    // Without instancing the stream stays null, and LightPass then draws volume lights one at a
    // time.
    if ((video_->caps & kCapsInstancing) != 0) {
        instanceStream_.reset(
            video_->CreateVertexBuffer(kInstanceBytes, kInstanceCapacity, true, true));
    }
}

// The old copy is dropped before the test, so turning motion blur off also frees its texture.
void qzFastLighting::RebuildFinalCopy() {
    finalCopy_.reset();
    const qzRenderSettings& base = settings.front();
    if (base.motionBlur == 0 || base.width <= 0 || base.height <= 0) {
        return;
    }
    qzTextureDesc desc = RenderTextureDesc(base.width, base.height);
    desc.kind = kTextureKindRenderTarget;
    finalCopy_.reset(video_->CreateRenderTarget(desc, 0, 0));
    if (finalCopy_) {
        finalCopy_->SetName(u"FinalRT");
        finalCopy_->SetFilter(false, 0);
        finalCopy_->SetAddressU(kAddressClamp);
        finalCopy_->SetAddressV(kAddressClamp);
    }
}

// ---- The frame ----------------------------------------------------------------------------------

qzTexture* qzFastLighting::TakeTexture(int32_t format, bool renderTarget, int32_t multisample) {
    const qzRenderSettings& top = TopRenderSettings(settings);
    qzTextureDesc desc = RenderTextureDesc(top.width, top.height, static_cast<uint32_t>(format));
    qzTexture* texture = nullptr;
    if (renderTarget) {
        desc.kind = kTextureKindRenderTarget;
        texture = video_->AcquireTempRenderTarget(desc, static_cast<uint32_t>(multisample), 0);
    } else {
        texture = video_->AcquireTempTexture(desc);
    }
    if (texture != nullptr) {
        // Set on every take, so the sampling state does not depend on who used the pooled texture
        // before. Unfiltered reads keep neighbouring pixels of a buffer from being mixed, and
        // clamping keeps the edges from wrapping round.
        texture->SetFilter(false, 0);
        texture->SetAddressU(kAddressClamp);
        texture->SetAddressV(kAddressClamp);
    }
    return texture;
}

// Takes the pointer by reference and clears it, so giving the same field back twice does nothing
// the second time. OnRender relies on this for the normal target, which may be returned at pass 10
// and again at pass 20. Other copies of the pointer are not cleared.
void qzFastLighting::Give(qzTexture*& texture) {
    if (texture != nullptr) {
        video_->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
}

// Asks the scene to draw one of its passes with a chosen technique, through the scene interface
// when there is one and otherwise as a message to sceneTarget.
void qzFastLighting::SendPass(qzRender* received, int32_t pass, uint32_t technique) {
    qzRender derived;
    derived.camera = received->camera;
    derived.pass = pass;
    derived.passMask = RenderPassMask(pass);
    // The override also marks the message as the renderer's own: OnRender ignores messages that
    // carry one, so a pass sent while filling buffers cannot start another fill.
    derived.techniqueOverride = static_cast<int32_t>(technique);
    derived.context = received->context;
    if (owner_ != nullptr && scene_ != nullptr) {
        scene_->RenderScene(derived, scene_->SceneQueue());
    } else if (scene_ != nullptr) {
        scene_->RenderScene(derived, scene_->SceneQueue());
    } else if (sceneTarget != nullptr) {
        SendMessageTo(sceneTarget, qzMessages::qzRender, &derived);
    }
}

void qzFastLighting::OnRender(qzRender* message) {
    if (message == nullptr || message->techniqueOverride != 0 || video_ == nullptr ||
        settings.empty() || message->camera == nullptr) {
        return;
    }
    // The reference stays valid through the switch even if a light pushes and pops a record of its
    // own while its shadow is drawn.
    qzRenderSettings& top = TopRenderSettings(settings);
    switch (message->pass) {
        case 0: {
            // Remembered for ScreenCapture, which draws the same view again. The capture starts at
            // pass 1, so it does not replace this with its own square camera.
            lastView_ = *message->camera;
            hasLastView_ = true;
            if (sceneVariables_ != nullptr) {
                sceneVariables_->SetBytes(waterColourId_, waterColour, sizeof(waterColour));
            }
            // The player's record takes its size from the viewport at every frame. With pixel
            // doubling, a viewport 1280 wide is drawn 640 wide, and pass 1 sees the difference and
            // chooses an off-screen final target.
            top.viewport = video_->viewport;
            top.width = static_cast<int32_t>(video_->viewport.x1 - video_->viewport.x0);
            top.height = static_cast<int32_t>(video_->viewport.y1 - video_->viewport.y0);
            if (g_Variables.Get(u"PixelDoubling").GetInt(0) != 0) {
                top.width /= 2;
                top.height /= 2;
            }
            counts = FrameCounts();
            // Static shadows prepared while the level was still loading bake now.
            for (qzFastLight* light : lights) {
                if (light->StaticShadowPending()) {
                    light->BakePendingStaticShadow(*this);
                }
            }
            break;
        }
        case 1: {
            const int32_t viewportWidth =
                static_cast<int32_t>(video_->viewport.x1 - video_->viewport.x0);
            const int32_t viewportHeight =
                static_cast<int32_t>(video_->viewport.y1 - video_->viewport.y0);
            // The image needs a target of its own when something must read it afterwards: motion
            // blur, post effects, the multisample resolve or the stretch to a viewport of another
            // size. Otherwise composition draws straight into the output. The decision is stored
            // because passes 5 and 20 must agree on it.
            top.offScreenFinal =
                top.directOutput == 0 &&
                (top.motionBlur != 0 || top.postEffects != 0 || top.antiAliasing != 0 ||
                 viewportWidth != top.width || viewportHeight != top.height);
            // Kept before later steps bind other targets, since Output has to return to this one
            // at pass 20.
            top.frame.output = video_->GetRenderTarget();
            if (top.antiAliasing != 0) {
                top.frame.multisampledDepth = video_->AcquireTempDepthStencil(
                    {std::max(top.width, 1), std::max(top.height, 1)}, kTextureD24S8, false,
                    static_cast<uint32_t>(top.antiAliasing), 0);
                // Stays pushed across the whole frame and is popped in Output. Both sides test
                // antiAliasing, so that field must not change between pass 1 and pass 20.
                video_->PushDepthStencil(top.frame.multisampledDepth, 0);
            }
            // The first layer draws scene passes 0 to 2 with the depth cleared; the second, at
            // pass 10, draws 10 to 12 and leaves the depth clear out, so it is tested against the
            // depth already there.
            FillBuffers(message, 0, kClearColour | kClearDepth | kClearStencil, 0);
            break;
        }
        case 3:
            // Layer 2 lets positional lights and object shadows in, where the record's flags allow
            // them. The second layer at pass 13 uses 0, which admits neither.
            AccumulateLights(message, 2);
            break;
        case 5: {
            if (top.offScreenFinal != 0) {
                if (top.antiAliasing != 0) {
                    top.frame.final = TakeTexture(kFormatPlain, true, top.antiAliasing);
                } else {
                    top.frame.final = TakeTexture(kFormatPlain);
                    if (top.frame.final != nullptr) {
                        top.frame.final->SetFilter(
                            g_Variables.Get(u"PIXELFILTERING").GetInt(0) != 0, 0);
                    }
                }
            } else {
                top.frame.final = top.frame.output;
            }
            Compose(0);
            // The normal target's view depth stays for the passes drawn over the composed
            // image (the cars' ground shadows find the ground through it in pass 9).
            GiveBufferTargets(true);
            break;
        }
        case 10:
            // Returned before FillBuffers stores a new normal target in the same field, or the
            // first one would be lost to the pool.
            Give(top.frame.normal);
            if (top.secondLayer != 0) {
                FillBuffers(message, 10, kClearColour | kClearStencil, 255);
            }
            break;
        case 13:
            if (top.secondLayer != 0) {
                AccumulateLights(message, 0);
            }
            break;
        case 15:
            if (top.secondLayer != 0) {
                Compose(1);
                GiveBufferTargets();
            }
            break;
        case 20:
            Give(top.frame.normal);  // still held when pass 10 never came
            Output(message);
            break;
        default:
            break;
    }
}

// The light mask is not listed because AccumulateLights returns it itself. With keepNormal set,
// the caller takes on returning the normal target later.
void qzFastLighting::GiveBufferTargets(bool keepNormal) {
    qzRenderSettings::FrameResources& frame = TopRenderSettings(settings).frame;
    Give(frame.colour);
    if (!keepNormal) {
        Give(frame.normal);
    }
    Give(frame.material);
    Give(frame.light);
}

// Gives shaders the camera's near plane, its depth range and the inverse of that range. For near 1
// and far 1001 the range is 1000 and the inverse 0.001.
void qzFastLighting::SetRangeVariables(const qzCamera& camera) {
    if (sceneVariables_ == nullptr) {
        return;
    }
    sceneVariables_->SetValue(zNearId_, camera.nearPlane);
    sceneVariables_->SetValue(zRangeId_, camera.farPlane - camera.nearPlane);
    sceneVariables_->SetValue(invZRangeId_, InverseRange(camera.nearPlane, camera.farPlane));
}

// Takes the buffer targets of one layer, publishes them with the fog and colour values, and lets
// one of the two fill methods draw three scene passes from firstPass on. The targets stay in the
// frame record until GiveBufferTargets or pass 10 returns them.
void qzFastLighting::FillBuffers(qzRender* message, int32_t firstPass, uint32_t clearFlags,
                                 uint32_t stencil) {
    qzRenderSettings& top = TopRenderSettings(settings);
    // A record without at least the colour and normal formats is configured here, because both
    // entries are read just below.
    if (top.targetFormats.size() < 2) {
        top.ConfigureTargets(*video_);
    }
    const bool noFloatBlending = (video_->caps & kCapsFloat16Blending) == 0;
    int32_t colourFormat = top.targetFormats[0];
    // On a device that cannot blend 16-bit float targets, the colour buffer is 8-bit and
    // MultipleTargetFill draws into a float substitute that it then copies down. Both methods test
    // the same conditions and must be changed together.
    if (top.multipleTargets != 0 && top.highQuality != 0 && noFloatBlending) {
        colourFormat = kFormatPlain;
    }
    top.frame.colour = TakeTexture(colourFormat);
    top.frame.normal = TakeTexture(top.targetFormats[1]);
    top.frame.material = top.targetFormats.size() > 2 ? TakeTexture(top.targetFormats[2]) : nullptr;
    if (sceneVariables_ != nullptr) {
        qzShaderVarSet& scene = *sceneVariables_;
        scene.SetPointer(renderTexId_, top.frame.colour);
        scene.SetPointer(normalTexId_, top.frame.normal);
        scene.SetPointer(materialTexId_, top.frame.material);
        scene.SetValue(fogNearId_, fogNear);
        scene.SetValue(invFogRangeId_, InverseRange(fogNear, fogFar));
        scene.SetBytes(fogColourId_, fogColour, sizeof(fogColour));
        scene.SetBytes(lerpFogColourId_, lerpFogColour, sizeof(lerpFogColour));
        scene.SetBytes(reflectionColourId_, reflectionColour, sizeof(reflectionColour));
        scene.SetBytes(colourMultId_, colourMultiplier, sizeof(colourMultiplier));
    }
    if (top.multipleTargets != 0) {
        MultipleTargetFill(message, firstPass, clearFlags, stencil);
    } else {
        SeparatePassFill(message, firstPass, clearFlags, stencil);
    }
    ++counts.fills;
}

// Writes all targets in one go. Target 0 goes through the device's target stack, while 1 and 2 are
// bound directly.
void qzFastLighting::MultipleTargetFill(qzRender* message, int32_t firstPass, uint32_t clearFlags,
                                        uint32_t stencil) {
    qzRenderSettings& top = TopRenderSettings(settings);
    SetRangeVariables(*message->camera);
    const uint32_t technique =
        techniques[MultipleTargetTechnique(top.highQuality != 0, top.thirdTarget != 0)];
    qzTexture* substitute = nullptr;
    if (top.highQuality != 0 && (video_->caps & kCapsFloat16Blending) == 0) {
        substitute = TakeTexture(kFormatHalf, true);
    }
    qzTexture* first = substitute != nullptr ? substitute : top.frame.colour;
    video_->PushRenderTarget(first, 0);
    video_->SetRenderTarget(top.frame.normal, 1);
    video_->SetRenderTarget(top.frame.material, 2);
    video_->Clear(clearFlags, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, stencil);
    for (int32_t pass = firstPass; pass < firstPass + 3; ++pass) {
        SendPass(message, pass, technique);
    }
    // The pop below restores target 0 alone, so the other two have to be unbound by hand. Left
    // bound, they would still be written to while the lighting step samples them.
    video_->SetRenderTarget(nullptr, 1);
    video_->SetRenderTarget(nullptr, 2);
    video_->PopRenderTarget();
    if (substitute != nullptr) {
        // Copied after the pop, when the substitute is no longer the target being drawn into.
        video_->CopySurface(top.frame.colour, substitute);
        Give(substitute);
    }
}

// Draws the same three scene passes again for each target, for devices that cannot write them all
// at once or when anti-aliasing is on.
void qzFastLighting::SeparatePassFill(qzRender* message, int32_t firstPass, uint32_t clearFlags,
                                      uint32_t stencil) {
    qzRenderSettings& top = TopRenderSettings(settings);
    const qzCamera& camera = *message->camera;
    SetRangeVariables(camera);
    if (sceneVariables_ != nullptr) {
        qzMatrix normalMatrix = MatrixInverse(camera.view);
        // Elements 3, 7 and 11 hold the translation. Clearing them leaves the rotation from view
        // to world space, which is what a direction such as a normal needs.
        normalMatrix.m[3] = normalMatrix.m[7] = normalMatrix.m[11] = 0.0f;
        sceneVariables_->SetMatrix(normalMatrixId_, normalMatrix.m);
        sceneVariables_->SetMatrix(invViewProjId_, inverseViewProjection_.m);
        // The first output coordinate is (view depth - fog near) / (fog far - fog near).
        qzMatrix fogMatrix = kIdentityMatrix;
        // With fog from 10 to 110 the factor is 0.01, so a point at view depth 60 gives 0.6 - 0.1
        // = 0.5. If both ends are equal the factor is 0 and so is the whole row.
        const float inverse = InverseRange(fogNear, fogFar);
        for (int c = 0; c < 4; ++c) {
            fogMatrix.m[c] = camera.view.m[8 + c] * inverse;
        }
        fogMatrix.m[3] -= fogNear * inverse;
        sceneVariables_->SetMatrix(fogMatrixId_, fogMatrix.m);
    }
    qzTexture* targets[3] = {top.frame.colour, top.frame.normal, top.frame.material};
    const int32_t targetCount = top.thirdTargetInSeparatePasses != 0 ? 3 : 2;
    for (int32_t t = 0; t < targetCount; ++t) {
        qzTexture* drawInto = targets[t];
        qzTexture* multisampled = nullptr;
        if (top.antiAliasing != 0) {
            multisampled =
                TakeTexture(top.targetFormats[static_cast<size_t>(t)], true, top.antiAliasing);
            drawInto = multisampled;
        }
        video_->PushRenderTarget(drawInto, 0);
        // The depth is cleared with the first target at most; the later ones clear colour alone
        // and are drawn against the depth the first one left.
        video_->Clear(t == 0 ? clearFlags : kClearColour, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, stencil);
        const uint32_t technique = techniques[SeparatePassTechnique(t, top.highQuality != 0)];
        for (int32_t pass = firstPass; pass < firstPass + 3; ++pass) {
            SendPass(message, pass, technique);
        }
        video_->PopRenderTarget();
        if (multisampled != nullptr) {
            // A multisampled surface cannot be sampled like a plain texture here, so its image is
            // copied into the texture that was published to the shaders, and the surface goes back
            // before the next target takes one.
            video_->CopySurface(targets[t], multisampled);
            Give(multisampled);
        }
    }
}

// Fills the light buffer of one layer and publishes it as DiffuseTex for the composition. The
// light mask lives just for this step; the light buffer stays until GiveBufferTargets.
void qzFastLighting::AccumulateLights(qzRender* message, int32_t layer) {
    qzRenderSettings& top = TopRenderSettings(settings);
    if (top.localShadows != 0) {
        top.frame.lightMask = TakeTexture(kFormatPlain);
        if (sceneVariables_ != nullptr) {
            sceneVariables_->SetPointer(lightTexId_, top.frame.lightMask);
        }
    }
    qzTexture* multisampledLight = nullptr;
    if (top.antiAliasing != 0) {
        multisampledLight = TakeTexture(kFormatPlain, true, top.antiAliasing);
        // While lights are drawn the frame record names the multisampled surface. Once it has been
        // copied, the plain texture takes its place, and that is the one shaders get.
        top.frame.light = multisampledLight;
    } else {
        top.frame.light = TakeTexture(kFormatPlain);
        if (sceneVariables_ != nullptr) {
            sceneVariables_->SetPointer(diffuseTexId_, top.frame.light);
        }
    }
    video_->PushRenderTarget(top.frame.light, 0);
    if (video_->pixelShaderVersion < 14) {
        CompatibleLightPass(message);
    } else {
        LightPass(message, layer);
    }
    video_->PopRenderTarget();
    Give(top.frame.lightMask);
    if (multisampledLight != nullptr) {
        top.frame.light = TakeTexture(kFormatPlain);
        if (sceneVariables_ != nullptr) {
            sceneVariables_->SetPointer(diffuseTexId_, top.frame.light);
        }
        video_->CopySurface(top.frame.light, multisampledLight);
        Give(multisampledLight);
    }
}

// Draws the lights in as few calls as it can. Each round of the outer loop gathers one batch of
// lights that share a volume shape and a first shader variant, then draws it; the round that
// gathers nothing ends the loop.
void qzFastLighting::LightPass(qzRender* message, int32_t layer) {
    const qzRenderSettings& top = TopRenderSettings(settings);
    const qzCamera& camera = *message->camera;
    // Points at the message's camera, so it is meaningful only while this pass runs.
    // DrawSingleLight needs it for object shadows.
    viewCamera_ = &camera;
    video_->Clear(kClearColour, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    inverseViewProjection_ = MatrixInverse(MatrixMultiply(camera.view, camera.projection));
    if (sceneVariables_ != nullptr) {
        sceneVariables_->SetMatrix(invViewProjId_, inverseViewProjection_.m);
    }
    SetRangeVariables(camera);
    // One mark per light, by position in the list, so the list must not change during the pass.
    lightDone_.assign(lights.size(), 0);
    while (true) {
        batch_.clear();
        for (size_t i = 0; i < lights.size(); ++i) {
            if (lightDone_[i] != 0) {
                continue;
            }
            qzFastLight* light = lights[i];
            if (!light->IsLit() || light->volume == qzFastLight::kNoVolume) {
                lightDone_[i] = 1;
                continue;
            }
            // Lights without a position pass in both layers; positional ones need high quality and
            // a non-zero layer. The skipped ones are not marked done, but they do not enter a
            // batch either, so they cannot keep the loop going.
            if (!((top.highQuality != 0 && layer != 0) || light->positional == 0)) {
                continue;  // left alone this frame
            }
            light->volumeResult = light->TestVolume(camera);
            if (light->volumeResult == qzFastLight::kNoVolume) {
                lightDone_[i] = 1;
                continue;
            }
            const auto& variants = light->GetShaderVariants(top);
            // A light with at most one variant cannot be batched and is drawn at once.
            // DrawSingleLight is also the path that binds the shadow texture and renders object
            // shadows; the two batch methods do neither.
            if (variants.size() <= 1) {
                DrawSingleLight(light, layer);
                // The first batchable light sets the shape and shader of the round, and those that
                // do not match wait. With A and C as spheres and B as a cone sharing one shader,
                // the first round draws A with C, the second draws B and the third finds nothing.
                lightDone_[i] = 1;
            } else if (batch_.empty()) {
                batch_.push_back(light);
                lightDone_[i] = 1;
            } else if (batch_.back()->volumeResult == light->volumeResult &&
                       batch_.back()->GetShaderVariant(top, 0) == light->GetShaderVariant(top, 0)) {
                batch_.push_back(light);
                lightDone_[i] = 1;
            }
        }
        if (batch_.empty()) {
            break;
        }
        // A draw may take fewer lights than remain. Five full-screen lights with four variants go
        // as one batch of four and then a single light.
        size_t at = 0;
        while (at < batch_.size()) {
            const int32_t left = static_cast<int32_t>(batch_.size() - at);
            qzFastLight* first = batch_[at];
            int32_t drawn = 0;
            if (left == 1) {
                drawn = DrawSingleLight(first, layer);
            } else if (first->volumeResult == qzFastLight::kFullScreen &&
                       first->GetShaderVariants(top).size() >= 2) {
                drawn = DrawFullScreenBatch(&batch_[at], left);
            } else if (first->volumeResult != qzFastLight::kFullScreen &&
                       (video_->caps & kCapsInstancing) != 0 && instanceStream_) {
                drawn = DrawInstancedBatch(&batch_[at], left);
            } else {
                drawn = DrawSingleLight(first, layer);
            }
            // Advancing by at least 1 guarantees that the walk through the batch ends whatever a
            // draw method returns.
            at += static_cast<size_t>(std::max(drawn, 1));
        }
    }
}

void qzFastLighting::DrawScreenQuad(qzShaderInstance* shader) {
    if (shader == nullptr) {
        return;
    }
    video_->SetVertexFormat(positionFormat_.get());
    video_->SetStreamSource(0, volumeVertices_.get());
    video_->SetIndexBuffer(volumeIndices_.get());
    video_->SetShader(shader, 0, techniques[kDefault]);
    DrawRange(quad_);
}

void qzFastLighting::DrawRange(const Range& range) {
    video_->DrawIndexed({range.firstIndex, range.indexCount},
                        {range.firstVertex, range.vertexCount}, kPrimitiveTriangles);
}

// Draws one light over the shape that TestVolume found and returns 1, also when the shape is
// unknown and nothing is drawn, so that the batch loop moves on.
int32_t qzFastLighting::DrawSingleLight(qzFastLight* light, int32_t layer) {
    const qzRenderSettings& top = TopRenderSettings(settings);
    if (top.globalShadows != 0 && sceneVariables_ != nullptr) {
        sceneVariables_->SetPointer(shadowId_, light->GetShadowTexture(*this));
    }
    if (layer > 1 && top.localShadows != 0 && viewCamera_ != nullptr) {
        light->RenderObjectShadows(*viewCamera_, *this);
    } else {
        // Cleared so that a count from an earlier layer or frame is not taken for this one.
        light->objectShadowsThisFrame = 0;
    }
    // A single light uploads 160 bytes of its constants, while the full-screen batch packs just
    // the first 80 of each light.
    variables_.SetBytes(lightsId_, &light->constants, 160);
    variables_.SetBytes(lightTransformId_, light->constants.volumeScale, 16);
    variables_.SetMatrix(worldId_, light->constants.volumeMatrix.m);
    // Bound after the shadow work above, so that whatever it binds cannot carry over into this
    // draw.
    video_->SetVertexFormat(positionFormat_.get());
    video_->SetStreamSource(0, volumeVertices_.get());
    video_->SetIndexBuffer(volumeIndices_.get());
    const Range* range = nullptr;
    uint32_t technique = 0;
    qzShaderInstance* shader = light->GetShaderVariant(top, 0);
    switch (light->volumeResult) {
        case qzFastLight::kSphere:
            range = &sphere_;
            technique = techniques[kSingle];
            break;
        case qzFastLight::kCone:
            // A cone is drawn as the box, whose corners run from -1 to 1 across and from 0 to 1 in
            // depth; the volume matrix set above places it.
            range = &box_;
            technique = techniques[kSingle];
            break;
        case qzFastLight::kFullScreen:
            range = &quad_;
            technique = techniques[kDefault];
            break;
        default:
            return 1;
    }
    if (shader != nullptr) {
        video_->SetShader(shader, 0, technique);
    }
    DrawRange(*range);
    ++counts.singleLights;
    return 1;
}

int32_t qzFastLighting::DrawFullScreenBatch(qzFastLight* const* batch, int32_t count) {
    const qzRenderSettings& top = TopRenderSettings(settings);
    const auto& variants = batch[0]->GetShaderVariants(top);
    // There is one variant for each number of lights, so a draw can take as many lights as there
    // are variants. Three lights use entry 2.
    const int32_t n = std::min(count, static_cast<int32_t>(variants.size()));
    for (int32_t i = 0; i < n; ++i) {
        // Each light takes 20 elements, or 80 bytes, packed without gaps: the third one starts at
        // element 40. lightBlock_ must hold 20 elements for each variant a light can have.
        std::memcpy(&lightBlock_[20 * i], &batch[i]->constants, 80);
    }
    variables_.SetBytes(lightsId_, lightBlock_, n * 80);
    video_->SetVertexFormat(positionFormat_.get());
    video_->SetStreamSource(0, volumeVertices_.get());
    video_->SetIndexBuffer(volumeIndices_.get());
    video_->SetShader(
        variants[static_cast<size_t>((n - 1) % static_cast<int32_t>(variants.size()))], 0,
        techniques[kDefault]);
    DrawRange(quad_);
    ++counts.fullScreenBatches;
    return n;
}

// Draws up to kInstanceCapacity lights in one call. The instance buffer is used as a ring: records
// are appended behind those of earlier draws until the end is reached, then it starts again at 0.
int32_t qzFastLighting::DrawInstancedBatch(qzFastLight* const* batch, int32_t count) {
    const qzRenderSettings& top = TopRenderSettings(settings);
    const int32_t n = std::min(count, kInstanceCapacity);
    uint32_t flags = kLockNoOverwrite;
    // Appending promises the driver that records still waiting to be drawn are left alone, so it
    // need not wait. Starting over would break that promise, hence the discard, which provides
    // fresh memory. A batch that would exactly fill the buffer also starts over.
    if (instanceFill_ + n >= kInstanceCapacity) {
        instanceFill_ = 0;
        flags = kLockDiscard;
    }
    auto* locked = static_cast<uint8_t*>(instanceStream_->Lock({instanceFill_, n}, flags));
    if (locked == nullptr) {
        // Only the first light is drawn and 1 is returned, so LightPass offers the rest of the
        // batch again.
        return DrawSingleLight(batch[0], 2);
    }
    for (int32_t i = 0; i < n; ++i) {
        const qzFastLightConstants& constants = batch[i]->constants;
        uint8_t* record = locked + static_cast<size_t>(i) * kInstanceBytes;
        // 80 bytes of light constants, 64 of volume matrix and 16 of volume scale fill the 160
        // bytes that the instanced vertex format describes.
        std::memcpy(record, &constants, 80);
        std::memcpy(record + 80, constants.volumeMatrix.m, 64);
        std::memcpy(record + 144, constants.volumeScale, 16);
    }
    instanceStream_->Unlock();
    const int32_t start = instanceFill_;
    instanceFill_ += n;
    // The shape in stream 0 is repeated n times while stream 1 moves on one record per copy,
    // beginning at the first record written above.
    volumeVertices_->SetInstancing(kInstancingGeometry, static_cast<uint32_t>(n));
    instanceStream_->SetInstancing(kInstancingData, 1);
    instanceStream_->SetBaseVertex(start);
    video_->SetVertexFormat(instancedFormat_.get());
    video_->SetStreamSource(0, volumeVertices_.get());
    video_->SetStreamSource(1, instanceStream_.get());
    video_->SetIndexBuffer(volumeIndices_.get());
    if (qzShaderInstance* shader = batch[0]->GetShaderVariant(top, 0)) {
        video_->SetShader(shader, 0, techniques[kInstanced]);
    }
    const int32_t result = batch[0]->volumeResult;
    DrawRange(result == qzFastLight::kSphere ? sphere_
              : result == qzFastLight::kCone ? box_
                                             : quad_);
    // volumeVertices_ also serves the draws that are not instanced, so its repeat setting and the
    // second stream are undone here. Otherwise the next light or composition would be drawn as n
    // instances.
    video_->SetStreamSource(1, nullptr);
    volumeVertices_->SetInstancing(0, 1);
    ++counts.instancedBatches;
    return n;
}

// The light pass for devices below pixel shader version 14: it adds an optional reflection quad
// and then one full-screen quad per light. Lights with a position, or whose volume does not cover
// the screen, are left out.
void qzFastLighting::CompatibleLightPass(qzRender* message) {
    const qzRenderSettings& top = TopRenderSettings(settings);
    video_->Clear(kClearColour, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    video_->SetVertexFormat(positionFormat_.get());
    video_->SetStreamSource(0, volumeVertices_.get());
    video_->SetIndexBuffer(volumeIndices_.get());
    if (top.thirdTarget != 0 && reflection_) {
        video_->SetShader(reflection_.get(), 0, 0);
        DrawRange(quad_);
    }
    for (qzFastLight* light : lights) {
        if (!light->IsLit() || light->positional != 0 || light->volume == qzFastLight::kNoVolume) {
            continue;
        }
        light->volumeResult = light->TestVolume(*message->camera);
        if (light->volumeResult != qzFastLight::kFullScreen) {
            continue;
        }
        const qzVector3& direction = light->constants.direction;
        // Moves each component from the range -1 to 1 into 0 to 1, for shading stages that cannot
        // take negative inputs: -1 becomes 0, -0.5 becomes 0.25 and 1 stays 1.
        const float fixed[3] = {(direction.x + 1.0f) * 0.5f, (direction.y + 1.0f) * 0.5f,
                                (direction.z + 1.0f) * 0.5f};
        variables_.SetBytes(lightDirId_, &direction, 12);
        variables_.SetBytes(fixedLightDirId_, fixed, 12);
        variables_.SetBytes(lightColourId_, &light->constants.diffuse, 12);
        if (qzShaderInstance* shader = light->GetShaderVariant(top, 0)) {
            video_->SetShader(shader, 0, techniques[kCompatibleDiffuse]);
        }
        DrawRange(quad_);
        ++counts.singleLights;
    }
}

// Combines the buffers published by the fill and light steps into the final target. The target is
// bound directly and left bound, so the scene passes that follow draw on top of the composed
// image.
void qzFastLighting::Compose(int32_t layer) {
    const qzRenderSettings& top = TopRenderSettings(settings);
    if (sceneVariables_ != nullptr) {
        sceneVariables_->SetBytes(ambientId_, ambient, sizeof(ambient));
    }
    video_->SetRenderTarget(top.frame.final, 0);
    video_->SetVertexFormat(positionFormat_.get());
    video_->SetStreamSource(0, volumeVertices_.get());
    video_->SetIndexBuffer(volumeIndices_.get());
    qzShaderInstance* shader = nullptr;
    // The style tells the shader which layer it composes. Devices up to version 10 have just style
    // 0, so they skip the second layer altogether.
    int32_t style = layer;
    if (video_->pixelShaderVersion >= 14) {
        shader = composition_[top.highQuality & 1][top.thirdTarget & 1].get();
    } else {
        shader = compatibleComposition_.get();
        if (video_->pixelShaderVersion <= 10) {
            if (layer == 1) {
                return;
            }
            style = 0;
        }
    }
    if (shader == nullptr) {
        return;
    }
    shader->SelectStyle(style);
    video_->SetShader(shader, 0, 0);
    DrawRange(quad_);
    ++counts.compositions;
}

// Ends the frame: resolves the multisampled image, shows it to the frame hook, adds bloom and
// stretches it into the output that was current at pass 1. The order matters, since the hook and
// the bloom both need the resolved image, and the hook gets it before bloom is added.
void qzFastLighting::Output(qzRender* message) {
    qzRenderSettings& top = TopRenderSettings(settings);
    (void)message;
    if (top.antiAliasing != 0) {
        video_->PopDepthStencil();
        Give(top.frame.multisampledDepth);
        if (top.offScreenFinal != 0 && top.frame.final != nullptr) {
            // The sprite and bloom draws sample the final image, so it is first copied into a
            // plain texture, which then takes over both the record's field and the target binding.
            qzTexture* resolved = TakeTexture(kFormatPlain);
            video_->CopySurface(resolved, top.frame.final);
            Give(top.frame.final);
            top.frame.final = resolved;
            video_->SetRenderTarget(resolved, 0);
        }
    }
    if (top.motionBlur != 0 && frameHook != nullptr && top.frame.final != nullptr) {
        frameHook->OnFinalImage(*video_, top.frame.final);
    }
    if (top.postEffects != 0 && top.offScreenFinal != 0) {
        Bloom();
    }
    if (top.offScreenFinal != 0) {
        video_->SetRenderTarget(top.frame.output, 0);
        qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
        if (sprites != nullptr && top.frame.final != nullptr) {
            // The source is the used size of the final image and the destination the full
            // viewport, so an image drawn 640 wide under pixel doubling is stretched back to 1280.
            const qzFloatRect whole = top.viewport;
            const qzFloatRect texels{0.0f, 0.0f, top.frame.final->GetUsedWidth(),
                                     top.frame.final->GetUsedHeight()};
            sprites->SetViewport(0, whole, 0.0f, 1.0f);
            sprites->DrawSprite(top.frame.final, texels, whole, {1.0f, 1.0f, 1.0f, 1.0f},
                                SpriteShaderSolid);
        }
        // Returned only when it was taken from the pool. Without an off-screen target, final is
        // the output itself, which belongs to whoever bound it; its pointer is merely cleared
        // below.
        Give(top.frame.final);
    }
    top.frame.output = nullptr;
    top.frame.final = nullptr;
}

// Shrinks the final image to a quarter of its width and height, blurs it there and draws it back
// over the original. It also does nothing when bloomBlurPasses is 0 or below.
void qzFastLighting::Bloom() {
    const qzRenderSettings& top = TopRenderSettings(settings);
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    qzTexture* final = top.frame.final;
    // A bloom smaller than 4 pixels a side has no quarter-size buffer to work in.
    if (top.postEffects == 0 || bloomBlurPasses <= 0 || !bloomHorizontal_ || !bloomVertical_ ||
        !bloomFinal_ || !downScale_ || sprites == nullptr || final == nullptr || top.width < 4 ||
        top.height < 4) {
        return;
    }
    const float width = static_cast<float>(top.width);
    const float height = static_cast<float>(top.height);
    // The blur works in the quarter-size buffer, so its step is four times that of the full image:
    // at width 1280 it is 4/1280, or 1/320. The downscale reads the full image and gets the plain
    // 1/1280.
    bloomHorizontal_->SetValue(
        bloomHorizontal_->Declare(u"InvTexSize", kShaderVarFloat, false, false), 4.0f / width);
    bloomVertical_->SetValue(bloomVertical_->Declare(u"InvTexSize", kShaderVarFloat, false, false),
                             4.0f / height);
    const float texel[2] = {1.0f / width, 1.0f / height};
    downScale_->SetBytes(invTexSizeId_, texel, sizeof(texel));
    const qzTextureDesc desc = RenderTextureDesc(top.width / 4, top.height / 4);
    qzTexture* a = video_->AcquireTempTexture(desc);
    qzTexture* b = video_->AcquireTempTexture(desc);
    if (a == nullptr || b == nullptr) {
        // One of the two may have been acquired; Give skips the null one.
        Give(a);
        Give(b);
        return;
    }
    for (qzTexture* texture : {a, b}) {
        texture->SetAddressU(kAddressClamp);
        texture->SetAddressV(kAddressClamp);
    }
    downScale_->SetValue(bloomStartId_, bloomStart);
    downScale_->SetValue(invBloomRangeId_, InverseRange(bloomStart, bloomEnd));
    final->SetAddressU(kAddressClamp);
    final->SetAddressV(kAddressClamp);
    const qzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    const qzFloatRect quarter{0.0f, 0.0f, static_cast<float>(top.width / 4),
                              static_cast<float>(top.height / 4)};
    const qzFloatRect whole{0.0f, 0.0f, final->GetUsedWidth(), final->GetUsedHeight()};
    video_->PushRenderTarget(a, 0);
    sprites->SetViewport(0, quarter, 0.0f, 1.0f);
    sprites->DrawSprite(final, whole, quarter, white, downScale_.get());
    // Each round blurs a into b horizontally and b back into a vertically, so the result is in a
    // whatever the number of rounds.
    for (int32_t i = 0; i < bloomBlurPasses; ++i) {
        video_->SetRenderTarget(b, 0);
        sprites->DrawSpriteAt(a, quarter, {0.0f, 0.0f}, white, bloomHorizontal_.get());
        video_->SetRenderTarget(a, 0);
        sprites->DrawSpriteAt(b, quarter, {0.0f, 0.0f}, white, bloomVertical_.get());
    }
    video_->SetRenderTarget(final, 0);
    sprites->SetViewport(0, whole, 0.0f, 1.0f);
    sprites->DrawSprite(a, quarter, whole,
                        {bloomColour[0], bloomColour[1], bloomColour[2], bloomColour[3]},
                        bloomFinal_.get());
    // Undoes the push made for a. The targets bound since then replaced that entry without adding
    // to the stack.
    video_->PopRenderTarget();
    Give(b);
    Give(a);
    ++counts.blooms;
}

// ---- Screen capture -----------------------------------------------------------------------------

bool qzFastLighting::ScreenCapture(int32_t size) {
    if (video_ == nullptr || settings.empty()) {
        ConsolePrintf(&g_Console, "SCREENCAP: no video device to capture with");
        return false;
    }
    video_->FreeTempBuffers(true);
    // A capture needs its target and three 16-bit float buffers of its size: a device that
    // cannot make them refuses the capture instead of drawing into nothing.
    const bool tooLarge =
        size <= 0 || (video_->maxTextureWidth > 0 && size > video_->maxTextureWidth);
    qzTextureDesc desc = RenderTextureDesc(size, size);
    desc.kind = kTextureKindRenderTarget;
    qzTexture* target = tooLarge ? nullptr : video_->AcquireTempRenderTarget(desc, 0, 0);
    qzTexture* depth = target == nullptr ? nullptr
                                         : video_->AcquireTempDepthStencil(
                                               {size, size}, kTextureD24S8, false, 0, 0);
    std::vector<qzTexture*> buffers;
    if (depth != nullptr) {
        qzTextureDesc buffer = desc;
        buffer.kind = kTextureKind2D;
        buffer.format = kTextureA16B16G16R16F;
        for (int32_t i = 0; i < 3; ++i) {
            buffers.push_back(video_->AcquireTempTexture(buffer));
        }
    }
    // Tested before the loop below, because Give sets the entries to null and the list would then
    // look as if nothing had been made.
    const bool buffersMade =
        buffers.size() == 3 && std::find(buffers.begin(), buffers.end(), nullptr) == buffers.end();
    for (qzTexture*& buffer : buffers) {
        Give(buffer);  // the frame takes them again from the pool
    }
    if (target == nullptr || depth == nullptr || !buffersMade) {
        Give(target);
        Give(depth);
        video_->FreeTempBuffers(true);
        ConsolePrintf(&g_Console,
                      "SCREENCAP: the device cannot make a %d x %d capture with its buffers; "
                      "nothing was captured",
                      size, size);
        return false;
    }
    video_->PushRenderTarget(target, 0);
    video_->PushDepthStencil(depth, 0);
    // A full-quality record of the capture's own, so the player's settings in the base record are
    // untouched. Post effects being on and directOutput staying 0 also means the image goes
    // through an off-screen final target.
    qzRenderSettings& top = PushRenderSettings(settings, qzRenderSettings());
    top.width = size;
    top.height = size;
    top.viewport = {0.0f, 0.0f, static_cast<float>(size), static_cast<float>(size)};
    top.targetFormats = {kFormatHalf, kFormatHalf, kFormatHalf};
    // The capture uses three buffer targets, so one pass can write them only if the device takes
    // at least three at once.
    top.multipleTargets = video_->maxRenderTargets > 2 ? 1 : 0;
    top.localShadows = top.globalShadows = top.thirdTarget = top.highQuality = 1;
    top.thirdTargetInSeparatePasses = top.postEffects = 1;
    // Off so that the frame hook is not shown the capture as if it were a frame of the game.
    top.motionBlur = 0;
    top.antiAliasing = 0;
    top.secondLayer = 1;
    // The view the player sees, made square; the default camera where nothing was drawn yet.
    qzCamera camera;
    if (hasLastView_) {
        // Copies the view's state alone; the aspect ratio is then forced to 1 and Update called so
        // the camera reflects both changes.
        static_cast<qzCameraState&>(camera) = lastView_;
    }
    camera.SetAspectRatio(1.0f);
    camera.Update();
    video_->BeginScene();
    // Starts at 1 because pass 0 would replace lastView_ and overwrite the record's size and
    // viewport with those of the device.
    for (int32_t pass = 1; pass <= 20; ++pass) {
        qzRender message;
        message.camera = &camera;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        if (scene_ != nullptr) {
            scene_->RenderScene(message, scene_->SceneQueue());
        } else if (sceneTarget != nullptr) {
            SendMessageTo(sceneTarget, qzMessages::qzRender, &message);
        }
    }
    // Popped after pass 20, when Output has finished with the frame's targets. The target and
    // depth pushed before the record come off next.
    PopRenderSettings(settings);
    video_->PopRenderTarget();
    video_->PopDepthStencil();
    video_->EndScene();
    video_->FreeTempBuffers(false);
    // Four bytes per pixel: a capture of 1024 needs 4,194,304 bytes. The sides are widened before
    // multiplying, so the product is not computed in 32-bit signed arithmetic.
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    const bool read =
        video_->ReadRenderTarget(target, pixels.data(), static_cast<uint32_t>(pixels.size()));
    bool written = false;
    if (!read) {
        ConsolePrintf(&g_Console, "SCREENCAP: the capture could not be read back");
    } else {
        written = WriteScreenCapture(NextScreenCaptureName(), size, size, pixels);
    }
    video_->FreeTempBuffers(true);
    g_Engine.RestartFrameTimer();
    return written;
}
