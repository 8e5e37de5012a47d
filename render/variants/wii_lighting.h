// qzWiiLighting: the bloom renderer variant. It draws nothing of the scene itself: once a frame
// it publishes the lighting and fog state in the scene's variable set, and after the scene is
// drawn it post-processes the image with a bloom and, while the camera moves, a radial blur.
//
//     auto* lighting = new qzWiiLighting(level, sceneVariables, true);  // with post effects
//     level->entityManager->AddEntity(lighting);
//     // the lighting-settings values are written straight into its fields:
//     lighting->bloomStart = 0.6f;
//     lighting->bloomEnd = 1.0f;
//
// - Pass 0 (no technique override): "LightData" (ambient x 0.5 and where the light records
//   are), "FogData", "FogData2", "ZFogMatrix", "FogColor", "LerpFogColor", "WaterColor".
// - Pass 10 (no technique override, post effects on): the bloom. The viewport is copied aside
//   ("OrgBuffer"), scaled down through a half-size and a quarter-size buffer ("BlurBuffer4",
//   "BlurBuffer16") using the top-left corner of the screen as scratch space, thresholded by
//   "Bloom" in "qzBlurPass0.QZS", blurred twice with the seven taps of "qzBlurPass1.QZS"
//   (horizontally, then vertically), and added back over the restored picture with the bloom
//   colour. Then, while the camera moves, the radial blur ("qzRadialBlur.QZS",
//   "qzRadialBlurFinal.QZS" with the mask "MotionBlurMask.QZT").
// - The post buffers follow the level's player count on the first message with a camera:
//   640 x 456 for one player, 320 x 456 for two, 320 x 228 for three or four; other counts make
//   none and the post-processing is skipped. A viewport larger than the buffers is skipped too.
// - The light list keeps every `qzFastLight` the level's entity manager holds, in the order
//   they were added.
//
// Decisions:
// - The radial blur switches on for a camera that reports its smoothed speed (`qzMovingCamera`,
//   which the game's entity camera implements) when that speed is at least 0.01.
// - "LightData" is 16 bytes of ambient colour and a 24-byte reference to the light records:
//   their address (8 bytes), their count and 12 reserved bytes; the records are 44 bytes each
//   (direction towards the light, diffuse and specular colour, premultiplied and halved).
// - Fog near and far, and bloom start and end, start as 0 / 1000 and 0.8 / 1 until the
//   lighting-settings trigger writes them; their reciprocals (and that of the camera's range)
//   are taken with SafeReciprocal (render/lights/fast_light.h), so equal limits give 1e6 in
//   place of an infinity.
// - The back buffer is read back with `qzVideo::StretchRect` from a null source.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_listener.h"
#include "foundation/math/colour.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzFastLight;
class qzLevelMLP;
class qzShaderInstance;
class qzShaderVarSet;
class qzTexture;
class qzVideo;

// A camera that knows how fast it moves (the game's entity camera); the bloom renderer reads
// the smoothed speed as the strength of its radial blur.
class qzMovingCamera {
public:
    virtual ~qzMovingCamera() = default;
    virtual float SmoothedSpeed() const = 0;
};

// One light as the bloom renderer's shaders see it (44 bytes).
struct qzWiiLightRecord {
    qzVector3 direction;  // towards the light
    qzColour diffuse;     // (r a, g a, b a, a a) x 0.5
    qzColour specular;
};
static_assert(sizeof(qzWiiLightRecord) == 44);

// "LightData" (40 bytes).
struct qzWiiLightData {
    qzColour ambient{1, 1, 1, 1};
    const qzWiiLightRecord* records = nullptr;
    int32_t count = 0;
    int32_t reserved[3] = {0, 0, 0};
};
static_assert(sizeof(qzWiiLightData) == 40);

// "FogData" (36 bytes).
struct qzWiiFogData {
    float fogNear = 0.0f;
    float fogFar = 0.0f;
    qzColour lerpFogColour;
    float cameraNear = 0.0f;
    float cameraFar = 0.0f;
    float inverseCameraRange = 0.0f;
};
static_assert(sizeof(qzWiiFogData) == 36);

// The tap offsets of the seven-tap blur, in texels.
inline constexpr float kWiiBlurOffsets[7] = {-5.1264f, -3.2084f, -1.3436f, 0.0f,
                                             1.3436f,  3.2084f,  5.1264f};

// The fog matrix: its first row maps a view-space point to (d - near) / (far - near), d = -z.
qzMatrix WiiFogMatrix(float fogNear, float fogFar);

class qzWiiLighting : public qzEntity, public qzEntityListener {
    QZ_CLASS(qzWiiLighting, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    qzWiiLighting(qzLevelMLP* level, qzShaderVarSet* sceneVariables, bool postEffects);
    ~qzWiiLighting() override;

    void OnRender(qzRender* message);
    // The four post buffers for a picture of w x h (no-op when made already or w, h < 4).
    void CreateBuffers(int32_t width, int32_t height);

    void OnEntityAdded(qzEntity* entity) override;
    void OnEntityRemoved(qzEntity* entity) override;
    void OnEntityDestroyed(qzEntity* entity) override;
    void Reset() override;

    const std::vector<qzFastLight*>& Lights() const { return lights_; }
    const std::vector<qzWiiLightRecord>& LightRecords() const { return lightRecords_; }
    const qzWiiLightData& LightData() const { return lightData_; }
    const qzWiiFogData& FogData() const { return fogData_; }
    const qzWiiFogData& FogData2() const { return fogData2_; }
    const qzMatrix& FogMatrix() const { return fogMatrix_; }
    qzTexture* OrgBuffer() const { return orgBuffer_.get(); }
    qzTexture* BlurBuffer4() const { return blurBuffer4_.get(); }
    qzTexture* BlurBuffer16() const { return blurBuffer16_.get(); }
    bool RadialBlurOn() const { return radialBlur_; }
    const qzMatrix& TapMatrix(int32_t direction, int32_t tap) const {
        return tapMatrices_[direction][tap];
    }

    // Written by the lighting-settings values.
    qzColour bloomThreshold{1, 1, 1, 1};  // "Bloom", as last sent
    qzColour ambientColour{0, 0, 0, 1};
    float bloomStart = 0.8f;
    float bloomEnd = 1.0f;
    qzColour bloomColour{1, 1, 1, 1};
    float fogNear = 0.0f;
    float fogFar = 1000.0f;
    qzColour fogColour{1, 1, 1, 1};
    qzColour lerpFogColour{1, 1, 1, 1};
    qzColour waterColour{1, 1, 1, 1};

private:
    void PublishLighting(const qzRender& message);
    void PostProcess(qzVideo& video);
    void RadialBlur(qzVideo& video, int32_t width, int32_t height);

    qzLevelMLP* level_ = nullptr;
    qzShaderVarSet* sceneVariables_ = nullptr;
    bool postEffects_ = false;
    bool buffersDecided_ = false;
    bool radialBlur_ = false;
    float radialStrength_ = 0.0f;

    qzWiiLightData lightData_;
    std::vector<qzWiiLightRecord> lightRecords_;
    qzWiiFogData fogData_;
    qzWiiFogData fogData2_;
    qzMatrix fogMatrix_ = kIdentityMatrix;
    qzMatrix maskMatrix_ = kIdentityMatrix;
    qzMatrix tapMatrices_[2][7];

    std::unique_ptr<qzTexture> orgBuffer_;
    std::unique_ptr<qzTexture> radialBlurBuffer_;
    std::unique_ptr<qzTexture> blurBuffer4_;
    std::unique_ptr<qzTexture> blurBuffer16_;
    std::unique_ptr<qzTexture> mask_;
    std::unique_ptr<qzShaderInstance> radialBlurShader_;
    std::unique_ptr<qzShaderInstance> radialFinalShader_;
    std::unique_ptr<qzShaderInstance> blurPass0_;
    std::unique_ptr<qzShaderInstance> blurPass1_;

    int32_t lightDataId_ = 0;
    int32_t fogDataId_ = 0;
    int32_t fogData2Id_ = 0;
    int32_t fogColourId_ = 0;
    int32_t lerpFogColourId_ = 0;
    int32_t waterColourId_ = 0;
    int32_t fogMatrixId_ = 0;
    int32_t bloomId_ = 0;
    int32_t maskMatrixId_ = 0;
    int32_t texMatrixIds_[7] = {};

    std::vector<qzFastLight*> lights_;
};
