// qzFastLighting: the deferred lighting renderer of a client world.
//
// The client world creates one when "LightingQuality" is non-zero and the device has pixel
// shader 2.0 (else the forward renderer draws), adds it to the level's entity manager and so
// hands it every `qzRender` pass of the scene's views:
//
//     auto* lighting = new qzFastLighting(video, level, &sceneVariables, scene);
//     level->entityManager->AddEntity(lighting);
//
// A frame, on the passes of a message without technique override:
// - pass 0: the water colour, the record's size from the viewport;
// - pass 1: the buffer fill: the scene's passes 0 to 2 drawn again with a "GenLighting"
//   technique into a colour target, a normal target (normal and view depth; 16-bit float with
//   high quality) and, with the reflection quality, a material target, all at once where the
//   device takes multiple targets and there is no anti-aliasing, else one pass per target;
// - pass 3: the light pass: every lit light's volume (full screen, sphere or cone box) added
//   into a light target with the light's own shader variant, batched where lights share a
//   volume kind and a shader; with local shadows the light's shadow map first;
// - pass 5: the composition ("qzFinalRender.QZS") of the buffers, the lights, the ambient
//   colour and the fog into the final target (the output itself unless an off-screen stage
//   needs its own); the normal target (with the view depth) is kept until pass 10, so that
//   what draws over the composed image in between (the cars' ground shadows, pass 9) can find
//   the scene's surface under each pixel;
// - passes 10, 13, 15: the same for the second layer, blended over the first;
// - pass 20: the anti-aliased image resolved, the video frame saved while recording, the
//   bloom, and an off-screen final image drawn onto the output.
// Every screen-sized buffer is taken from the device's pools for the frame and given back by
// pass 20; the renderer keeps none between frames.
//
// The base record of the settings stack follows the quality variables ("VideoMode",
// "PixelDoubling", "LightingQuality", "ShadowQuality", "LocalShadowQuality",
// "ReflectionQuality", "FSAA", "PostFX", "MotionBlur"), which the renderer watches while it has
// an owner. Views that draw through it into their own target push a record of their own
// (render/pipeline/render_settings.h).
//
// Decisions:
// - The renderer reaches the scene through `qzSceneRenderer` (it sits below the world). An
//   instance without owner (garage, performance test) sends its passes to the scene target.
// - Until a mission's lighting settings set them, the lighting parameters start from values that
//   suit a level without any: a sky ambient, the forward renderer's fog and bloom.
// - Divisions by a range guard their empty ranges: equal fog near and far, equal bloom start and
//   end and an empty camera range give an inverse of 0; a bloom of fewer than 4 pixels a side is
//   left out.
// - With anti-aliasing the multisampled depth-stencil stays pushed and held until pass 20, where
//   it is popped and given back, so no other acquisition can take it while the second layer
//   still draws with it.
// - The entity listener is removed from the manager when the renderer goes, and the variable
//   watchers with it.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_listener.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "render/frame_hook.h"
#include "render/lights/shadow_context.h"
#include "render/pipeline/render_settings.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "video/camera.h"
#include "video/shader_var_set.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzEntityManager;
class qzFastLight;
class qzIndexBuffer;
class qzLevelMLP;
class qzSceneRenderer;
class qzShaderInstance;
class qzTexture;
class qzVertexBuffer;
class qzVertexFormat;
class qzVideo;
class qzCamera;
class qzConsoleCommand;

class qzFastLighting : public qzEntity,
                       public qzEntityListener,
                       public qzVariableListener,
                       public qzShadowContext {
    QZ_CLASS(qzFastLighting, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kInstanceCapacity = 2048;
    static constexpr int32_t kInstanceBytes = 160;

    // Both shader lists of the techniques: the four multiple-target fills, the separate-pass
    // fills (colour, normal, material; low and high quality) and the light-pass techniques.
    enum Technique : int32_t {
        kGen3MrtLow,
        kGen3MrtHigh,
        kGen2MrtLow,
        kGen2MrtHigh,
        kGen0Low,
        kGen0High,
        kGen1Low,
        kGen1High,
        kGen2Low,
        kGen2High,
        kDefault,
        kCompatibleDiffuse,
        kSingle,
        kInstanced,
        kTechniqueCount
    };

    // The owner is the level whose entity manager holds the lights and whose scene draws the
    // passes; null for an instance without owner, which sends its passes to `sceneTarget`.
    qzFastLighting(qzVideo* video, qzLevelMLP* owner, qzShaderVarSet* sceneVariables,
                   qzSceneRenderer* scene);
    ~qzFastLighting() override;

    void OnGameReset(int32_t* unused) { (void)unused; }
    void OnRender(qzRender* message);

    // Lights and shadow casters of the owner's entity manager.
    void OnEntityAdded(qzEntity* entity) override;
    void OnEntityRemoved(qzEntity* entity) override;
    void OnEntityDestroyed(qzEntity* entity) override;
    void Reset() override;

    // The quality reader: an empty name reads every variable as it stands.
    bool OnChanged(const qzSharedString& name, const qzSharedString& text) override;

    // "SCREENCAP": one size x size image of the view through this renderer, written as the next
    // "ScreenCap%04d.TGA"; false (with a line) when the device cannot make the targets or the
    // file cannot be written.
    bool ScreenCapture(int32_t size);
    static constexpr int32_t kCaptureSize = 3072;
    int32_t captureSize = kCaptureSize;  // what the command captures

    // Replaces the bloom shaders and reloads the blur and depth-of-field shaders.
    void LoadPostShaders(const qzSharedString& horizontal, const qzSharedString& vertical,
                         const qzSharedString& final);
    // The index of the buffer-fill technique: with multiple targets, or of target t in separate
    // passes.
    static int32_t MultipleTargetTechnique(bool highQuality, bool thirdTarget);
    static int32_t SeparatePassTechnique(int32_t target, bool highQuality);

    // The base record and any pushed views' records; the top one draws.
    qzRenderSettingsStack settings;
    std::vector<qzFastLight*> lights;      // not owned
    std::vector<qzEntity*> shadowCasters;  // not owned
    qzEntity* sceneTarget = nullptr;       // receives the passes without an owner
    // Called at pass 20 with motion blur on; the renderer's own video recorder unless replaced.
    qzFrameHook* frameHook = nullptr;
    uint32_t techniques[kTechniqueCount] = {};  // HashResourceName of each technique

    // Lighting parameters (the lighting settings write them).
    float ambient[4] = {0.42f, 0.46f, 0.52f, 1.0f};
    float bloomStart = 0.8f;
    float bloomEnd = 1.0f;
    int32_t bloomBlurPasses = 2;
    int32_t bloomRepeatY = 1;
    float bloomColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fogNear = 20000.0f;
    float fogFar = 60000.0f;
    float fogColour[4] = {0.62f, 0.76f, 0.9f, 1.0f};
    float lerpFogColour[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    float reflectionColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colourMultiplier[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float lightIntensity = 1.0f;
    float waterColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    // What the last frame did, for tests and the statistics.
    struct FrameCounts {
        int32_t singleLights = 0;
        int32_t fullScreenBatches = 0;
        int32_t instancedBatches = 0;
        int32_t fills = 0;
        int32_t compositions = 0;
        int32_t blooms = 0;
    } counts;

    // What the lights' shadow passes reach through the renderer.
    qzVideo* ShadowVideo() override { return video_; }
    qzSceneRenderer* ShadowScene() override { return scene_; }
    qzRenderSettingsStack& SettingsStack() override { return settings; }
    const std::vector<qzEntity*>& ShadowCasterList() override { return shadowCasters; }
    qzShaderVarSet* SceneVariableSet() override { return sceneVariables_; }
    void DrawScreenQuad(qzShaderInstance* shader) override;

    qzShaderVarSet& Variables() { return variables_; }
    // The composition shader of (high quality, third target).
    qzShaderInstance* CompositionShader(int32_t highQuality, int32_t thirdTarget) const {
        return composition_[highQuality & 1][thirdTarget & 1].get();
    }
    qzTexture* FinalCopy() const { return finalCopy_.get(); }
    // The guarded 1 / (b - a): 0 for an empty range.
    static float InverseRange(float a, float b);

private:
    struct Range {
        int32_t firstVertex = 0;
        int32_t vertexCount = 0;
        int32_t firstIndex = 0;
        int32_t indexCount = 0;
    };

    void DeclareVariables();
    void BuildCompositionShaders();
    void BuildLightVolumes();
    void RebuildFinalCopy();
    void WatchQualityVariables(bool watch);

    void SendPass(qzRender* received, int32_t pass, uint32_t technique);
    qzTexture* TakeTexture(int32_t format, bool renderTarget = false, int32_t multisample = 0);
    void Give(qzTexture*& texture);
    void FillBuffers(qzRender* message, int32_t firstPass, uint32_t clearFlags, uint32_t stencil);
    void MultipleTargetFill(qzRender* message, int32_t firstPass, uint32_t clearFlags,
                            uint32_t stencil);
    void SeparatePassFill(qzRender* message, int32_t firstPass, uint32_t clearFlags,
                          uint32_t stencil);
    void SetRangeVariables(const qzCamera& camera);
    void AccumulateLights(qzRender* message, int32_t layer);
    void LightPass(qzRender* message, int32_t layer);
    void CompatibleLightPass(qzRender* message);
    int32_t DrawSingleLight(qzFastLight* light, int32_t layer);
    int32_t DrawFullScreenBatch(qzFastLight* const* batch, int32_t count);
    int32_t DrawInstancedBatch(qzFastLight* const* batch, int32_t count);
    void DrawRange(const Range& range);
    void Compose(int32_t layer);
    void Bloom();
    void Output(qzRender* message);
    void GiveBufferTargets(bool keepNormal = false);

    qzVideo* video_;
    qzLevelMLP* owner_;
    qzEntityManager* manager_ = nullptr;
    qzShaderVarSet* sceneVariables_;
    qzSceneRenderer* scene_;
    qzShaderVarSet variables_;
    std::unique_ptr<qzConsoleCommand> screenCapture_;
    std::unique_ptr<qzFrameHook> recorder_;
    qzCameraState lastView_;  // the pose of the last frame's camera, for the capture
    bool hasLastView_ = false;
    bool watching_ = false;

    std::unique_ptr<qzTexture> finalCopy_;
    std::unique_ptr<qzTexture> blurMask_;
    std::unique_ptr<qzShaderInstance> composition_[2][2];
    std::unique_ptr<qzShaderInstance> compatibleComposition_;
    std::unique_ptr<qzShaderInstance> reflection_;
    std::unique_ptr<qzShaderInstance> downScale_;
    std::unique_ptr<qzShaderInstance> bloomHorizontal_;
    std::unique_ptr<qzShaderInstance> bloomVertical_;
    std::unique_ptr<qzShaderInstance> bloomFinal_;
    std::unique_ptr<qzShaderInstance> motionBlur_;
    std::unique_ptr<qzShaderInstance> radialBlur_;
    std::unique_ptr<qzShaderInstance> depthOfField_;

    // Shader variable ids.
    int32_t ambientId_ = 0, texScaleId_ = 0;
    int32_t fogNearId_ = 0, invFogRangeId_ = 0, zNearId_ = 0, zRangeId_ = 0, invZRangeId_ = 0;
    int32_t fogColourId_ = 0, lerpFogColourId_ = 0, reflectionColourId_ = 0, colourMultId_ = 0;
    int32_t waterColourId_ = 0;
    int32_t renderTexId_ = 0, diffuseTexId_ = 0, normalTexId_ = 0, materialTexId_ = 0;
    int32_t lightTexId_ = 0, shadowId_ = 0, shadowPosId_ = 0;
    int32_t invViewProjId_ = 0, normalMatrixId_ = 0, fogMatrixId_ = 0;
    int32_t lightTransformId_ = 0, worldId_ = 0, lightsId_ = 0;
    int32_t lightDirId_ = 0, lightColourId_ = 0, fixedLightDirId_ = 0;
    int32_t bloomStartId_ = 0, invBloomRangeId_ = 0, invTexSizeId_ = 0;
    int32_t zoomFactorId_ = 0, blurAlphaId_ = 0;

    // The light volumes: one vertex and one index buffer, the quad, the box and the sphere.
    std::unique_ptr<qzVertexBuffer> volumeVertices_;
    std::unique_ptr<qzIndexBuffer> volumeIndices_;
    std::unique_ptr<qzVertexFormat> positionFormat_;
    std::unique_ptr<qzVertexFormat> instancedFormat_;
    std::unique_ptr<qzVertexBuffer> instanceStream_;
    int32_t instanceFill_ = 0;
    Range quad_, box_, sphere_;

    qzMatrix inverseViewProjection_;
    const qzCamera* viewCamera_ = nullptr;  // the light pass's view
    std::vector<uint8_t> lightDone_;
    std::vector<qzFastLight*> batch_;
    float texScale_[2] = {1.0f, 1.0f};
    float lightBlock_[2048 / 4] = {};  // the "Lights" array of a full-screen batch
};
