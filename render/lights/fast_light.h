// qzFastLight: a dynamic light of the scene (directional, omni or spot), with the shadow camera
// it sees the scene through and the block of shader constants its light passes read.
//
// Creators (the client world's static lights, car lamps, effects, the light trigger) make a
// light, write its fields directly, pick its kind, add it and switch it on:
//
//     auto* light = new qzFastLight();
//     light->position = {0, 50, 0};
//     light->diffuseColour = {1.0f, 0.9f, 0.7f};
//     light->SetLightType(qzFastLight::kSpot);   // volume, positional flag, shader name
//     light->persistent = 1;
//     manager->AddEntity(light);
//     light->TurnOn();
//
// The lighting renderers notice every light that enters the entity manager; code that changes
// the fields of a running light calls UpdateParameters, which rebuilds the shadow camera and
// `constants` from the fields. SetLightType never does: preparing the light does.
//
// Decisions:
// - A light is a plain engine object of its own (no world object): the render pipeline owns it,
//   and it reaches the level only through the pointer the lighting renderer gives it.
// - The shadow-map size is a texture size: UpdateParameters clamps the width and the height to
//   at least 1 and at most the video device's largest texture (16384 without a device), so a
//   size read from a level file can never ask for an empty or impossible texture, and the
//   reciprocals in the constants stay finite.
// - The angle and range reciprocals of the constants (1 / ((outer - inner) / 2), 1 / (far -
//   near)) are taken with SafeReciprocal: equal angles give a hard cone edge of slope 1e6 in
//   place of an infinity, equal near and far a range factor of 1e6.
// - Prepare (render/lights/light_preparation.cpp) builds every shader variant the light may need
//   when it enters a lighting renderer's scene; `shaderVariants` owns them and `variantTable`
//   indexes them by [quality][specular][shadow][object shadow][light count - 1].
// - A level adds its static lights before its objects are in the scene: a static bake that finds
//   the scene empty waits (StaticShadowPending), and the lighting renderer bakes it at the
//   start of its next frame, so the cached shadow never stays empty for the light's life. A
//   directional light's bounds are measured then too, before its first bake.
// - The fitted shadow camera keeps a texel of the position target round the bounds on each
//   side (the rasterised positions stop up to a texel short of the scene's edge).
// - Object shadows: every caster the view sees is drawn alone into a 512 x 512 map by a small
//   orthographic camera (50 units across, 200 deep) placed 50 units from the caster towards
//   the light (a directional light), or by the light's own shadow camera (a spot light); the
//   car-shadow shader then multiplies the frame's light mask by what the map hides, and the
//   light's "LIGHTTEX" variants multiply their light by that mask. Omni lights cast none.
// - A copy (the copy constructor) takes every field, the shadow camera, the constants and the
//   render queue, never the shader variants, the car-shadow shader or the cached shadow.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "render/pipeline/render_queue.h"
#include "scene/frame_messages.h"
#include "video/camera.h"

#include <cstdint>
#include <vector>

class qzLevelMLP;
class qzShaderInstance;
class qzShaderVarSet;
class qzShadowContext;
class qzVideo;
struct qzComputeShadow;
struct qzRenderSettings;
struct qzVisTest;
class qzTexture;
struct qzPlane;

// The 240 bytes the light's shaders read: the first ten float4 registers, then the volume
// matrix and the volume scale.
struct qzFastLightConstants {
    qzVector3 position;                     // bytes 0-11
    float halfInnerAngle = 0.0f;            // 12: inner angle x 0.5
    qzVector3 direction;                    // 16-27
    float inverseHalfAngleRange = 0.0f;     // 28: 1 / ((outer - inner) x 0.5)
    qzVector3 diffuse{1, 1, 1};             // 32-43: colour x intensity
    float nearDistance = 1.0f;              // 44
    qzVector3 specular{1, 1, 1};            // 48-59: colour x intensity
    float inverseRange = 1.0f;              // 60: 1 / (far - near)
    float fogIntensity = 0.0f;              // 64
    float fogFalloff = 0.0f;                // 68
    float reserved[2] = {0.0f, 0.0f};       // 72-79, never written
    qzMatrix shadowMatrix;                  // 80-143
    float shadowMapSize[4] = {0, 0, 0, 0};  // 144: width, height, 1 / width, 1 / height
    qzMatrix volumeMatrix;                  // 160-223
    float volumeScale[4] = {0, 0, 0, 1};    // 224-239
};
static_assert(sizeof(qzFastLightConstants) == 240);

// The fields every creator writes; a copy of a light copies all of them.
struct qzFastLightFields {
    qzLevelMLP* level = nullptr;  // given when the lighting renderer prepares the light
    int32_t lightType = 1;        // qzFastLight::Type
    int32_t volume = 2;           // qzFastLight::Volume
    qzSharedString shaderName = u"qzOmniLight.QZS";
    int32_t shadowVariableIds[3] = {0, 0, 0};  // "ShadowMatrix", "ShadowPos", "Shadow"
    qzVector3 position;
    qzQuaternion orientation;
    qzVector3 diffuseColour{1, 1, 1};
    float diffuseIntensity = 1.0f;
    qzVector3 specularColour{1, 1, 1};
    float specularIntensity = 1.0f;
    int32_t shadows = 0;        // 0 none, 1 static (cached), 2 dynamic
    int32_t objectShadows = 0;  // 1: casters get shadows of their own from this light
    int32_t shadowMapWidth = 512;
    int32_t shadowMapHeight = 512;
    int32_t positional = 1;         // 1 perspective shadow camera, 0 orthographic
    float innerAngle = 0.6108653f;  // radians (35 degrees)
    float outerAngle = 0.7853982f;  // radians (45 degrees)
    float nearDistance = 1.0f;
    float farDistance = 1000.0f;  // the light's range
    float fogIntensity = 0.0f;
    float fogFalloff = 1.0f;
    float orthoWidth = 10000.0f;
    float orthoHeight = 10000.0f;
    float depthScale = 1.0f;
    float depthBias = 0.0f;  // subtracted from the shadow depth
    qzCamera shadowCamera;
    qzFastLightConstants constants;
    qzRenderQueue renderQueue;  // what the light's shadow passes collect
    int32_t volumeResult = 0;   // the last volume test against the view
    uint8_t on = 0;
    uint64_t stamp = 0;  // identity across copies
    qzVector3 boundsMinimum;
    qzVector3 boundsMaximum;
    int32_t objectShadowsThisFrame = 0;
    uint8_t persistent = 0;  // survives qzGameReset
    uint8_t boundsComputed = 0;
};

class qzFastLight : public qzEntity, public qzFastLightFields {
    QZ_CLASS(qzFastLight, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset))
public:
    enum Type : int32_t { kNone = -1, kDirectional = 0, kOmni = 1, kSpot = 2 };
    enum Volume : int32_t { kNoVolume = 0, kFullScreen = 1, kSphere = 2, kCone = 3 };

    // Off, not persistent, an omni light of range 1000 with a 512 x 512 shadow map.
    qzFastLight();
    // A copy of every field; the shader variants, the car-shadow shader and the cached shadow
    // are the other light's and are not taken (see the header).
    qzFastLight(const qzFastLight& other);
    qzFastLight& operator=(const qzFastLight&) = delete;
    ~qzFastLight() override;

    // Stores the type; for the four known types also the volume, the positional flag and the
    // shader name. Any other value is stored alone.
    void SetLightType(int32_t type);
    void TurnOn() { on = 1; }
    void TurnOff() { on = 0; }
    // On, and one of the diffuse, specular and fog intensities above 0.001.
    bool IsLit() const;

    // Rebuilds the shadow camera, the shadow matrix and the constants from the fields (and
    // clamps the shadow-map size first, see the header).
    void UpdateParameters();
    void UpdateShadowMatrix();
    void UpdateColourConstants();
    // Takes the other light's parameters (not its type), switches on and updates.
    void CopyParameters(const qzFastLight& other);

    // Destroys the light through its manager unless it is persistent.
    void OnGameReset(int32_t* unused);

    // Frees the light's shader variants and car-shadow shader.
    void ReleaseShaderVariants();

    // Builds the shader variants (their parent is the renderer's variable set) and the
    // car-shadow shader, and updates the parameters. The variants come from the given device,
    // or from the engine's when none is given.
    // With a shadow context the light's queue takes the scene's materials and a light with
    // static shadows bakes them (when "ShadowQuality" is set).
    void Prepare(qzLevelMLP* levelRuntime, qzShaderVarSet* variables, qzVideo* video = nullptr,
                 qzShadowContext* context = nullptr);
    // The variants for a settings record: by its high-quality, third-target and global-shadows
    // flags and this frame's object shadows, each falling back to 0 where not built. Empty
    // before Prepare.
    const std::vector<qzShaderInstance*>& GetShaderVariants(const qzRenderSettings& record) const;
    // The variant at index modulo the list's length; null for an empty list.
    qzShaderInstance* GetShaderVariant(const qzRenderSettings& record, int32_t index) const;
    // How the view sees the light: kNoVolume (skip), kFullScreen, kSphere or kCone.
    int32_t TestVolume(const qzCamera& view) const;

    // The shadow texture the light's shader reads (render/lights/shadow_maps.cpp): the cached
    // shadow for static shadows, a freshly rendered one for dynamic shadows, else null.
    qzTexture* GetShadowTexture(qzShadowContext& context);
    // Renders the light's queue from its shadow camera into the current target.
    void RenderDynamicShadow(qzShadowContext& context);
    // Bakes the static scene into the cached shadow; false when there was nothing to bake yet
    // (no cached shadow, or a scene that lists no objects yet).
    bool RenderStaticShadow(qzShadowContext& context);
    // A directional light's shadow camera fitted to the static scene it sees: the scene's
    // view-space positions reduced on the device to their minimum and maximum, then
    // FitShadowCameraToBounds. Nothing for a positional light.
    void ComputeSceneBounds(qzShadowContext& context);
    // Ortho width and height, near 0, far and position from the bounds; UpdateParameters.
    void FitShadowCameraToBounds();
    // The bounds (once per light) and the static bake; false while the scene lists nothing.
    bool BakeStaticShadow(qzShadowContext& context);
    // Set by Prepare while the cached shadow waits for its bake.
    bool StaticShadowPending() const { return staticShadowPending_; }
    // Bakes a waiting cached shadow inside a scene; true once it is baked.
    bool BakePendingStaticShadow(qzShadowContext& context);
    // The shadows of the casters the view sees, drawn into the frame's light-mask target.
    void RenderObjectShadows(const qzCamera& view, qzShadowContext& context);
    // One caster alone into the map, from a small camera on the light's side of it, then the
    // map projected over the screen into the current target (the light mask).
    void RenderObjectShadow(qzShadowContext& context, qzEntity* caster,
                            const qzComputeShadow& request, qzTexture* map, qzTexture* depth);
    // Asks the entity whether the test's camera sees it; its `visible` answer.
    static int32_t SendVisTest(qzEntity* entity, qzVisTest& test);

    std::vector<qzShaderInstance*> shaderVariants;  // owned
    using VariantList = std::vector<qzShaderInstance*>;
    std::vector<std::vector<std::vector<std::vector<VariantList>>>> variantTable;
    int32_t carShadowVariableIds[3] = {0, 0, 0};  // "Shadow", "ShadowPos", "ShadowMatrix"
    qzShaderInstance* carShadowShader = nullptr;  // owned
    qzTexture* cachedShadow = nullptr;            // owned

private:
    bool staticShadowPending_ = false;
};

// The largest texture side a shadow map may have on the current video device (16384 without
// one), and a size clamped into 1..that.
int32_t ShadowMapSizeLimit();
int32_t ClampShadowMapSize(int32_t size, int32_t limit);

// 1 / x, or +-1e6 (the sign of x, + for 0) where |x| is below 1e-6: the divisions of the light
// and fog constants stay finite when two limits coincide.
float SafeReciprocal(float x);

// The vector that stands for "no point": every component the largest float.
inline constexpr qzVector3 kNoPointVector{3.402823466e38f, 3.402823466e38f, 3.402823466e38f};

// Where the ray meets the plane {normal, d} (n . p = d); kNoPointVector when the ray runs
// parallel to the plane or the plane lies behind its origin.
qzVector3 RayPlaneIntersection(const qzPlane& plane, const qzVector3& origin,
                               const qzVector3& direction);
