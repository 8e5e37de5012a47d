// The simple forward renderer: the scene lighting of levels drawn without the deferred renderer
// ("LightingQuality" 0, or a device without pixel shader 2.0).
//
// The client world creates one with the scene it draws (render/pipeline/scene_renderer.h) and
// adds it to the level's entity manager; the scene then sends it every pass's `qzRender`. On
// pass 0 without a technique override it clears the target; on pass 1 without one it draws the
// whole frame: ten passes of the scene with the technique "SimpleRender" into a pooled
// screen-sized texture (cleared to the fog colour first: a pooled texture holds whatever its
// last user drew), then (with "PostFX" set) a bloom, then the texture onto the back buffer.
// Every other message is ignored, so its own derived passes never start it again.
//
// Directional lights the level's entity manager holds light the scene (at most three). The
// lighting reaches the "SimpleRender" techniques as two blocks of the scene variables:
// "Lighting" (44 floats: fog near, 1 / (fog far - fog near), two unused, fog colour, lerp fog
// colour and ambient colour premultiplied by their alpha, three light records of 8 floats, a
// fourth colour) and "Lights" (the 96 bytes of the light records inside it). A light record is
// a direction, an unused float, the diffuse colour times its intensity and the near distance;
// a record without a light holds direction 0 and (1, 1, 1, 1).
//
// The bloom: the scene texture is thresholded into a quarter-size texture ("BloomStart",
// "InvBloomRange" in "qzDownScale4x.QZS"), blurred `bloomRepeatX` times with the two blur
// shaders and added back onto the scene texture with the bloom colour. Settings come from the
// lighting settings of a mission; until a mission sets them the renderer starts from values of
// its own (fog from 20,000 to 60,000 units in a sky blue, bloom from 0.8 to 1.0, two blur rounds,
// the default blur and compose shaders). Equal fog near and far, or bloom start and end, would
// divide by zero: their inverse range is then 0 (no fog, no bloom ramp).
//
// Main thread only. The renderer owns its shader instances and variable set; the scene, the
// entity manager and the textures of the device's pool are not its own.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_listener.h"
#include "foundation/math/vector3.h"
#include "scene/render_messages.h"
#include "video/shader_var_set.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzEntityManager;
class qzFastLight;
class qzSceneRenderer;
class qzShaderInstance;
class qzTexture;
class qzVideo;

// What a light gives the forward renderer: its direction and its diffuse colour times its
// intensity with its near distance (the light's constant block, bytes 16-27 and 32-47).
struct qzSimpleLightRecord {
    float direction[3] = {0.0f, 0.0f, 0.0f};
    float reserved = 0.0f;
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(qzSimpleLightRecord) == 32);

class qzSimpleLighting : public qzEntity, public qzEntityListener {
    QZ_CLASS(qzSimpleLighting, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kMaxLights = 3;
    static constexpr int32_t kLightingFloats = 44;
    static constexpr int32_t kPassCount = 10;

    qzSimpleLighting(qzVideo* video, qzEntityManager* manager, qzShaderVarSet* sceneVariables,
                     qzSceneRenderer* scene);
    ~qzSimpleLighting() override;

    void OnRender(qzRender* message);
    // Replaces the two blur shaders and the compose shader (empty names: none).
    void SetPostShaders(const qzSharedString& firstBlur, const qzSharedString& secondBlur,
                        const qzSharedString& compose);

    // Light tracking on the level's entity manager: a `qzFastLight` that is not positional
    // (a directional light, or one of no type) is listed when it is added, after it has
    // computed its parameters; what happens to it later does not change the list.
    void OnEntityAdded(qzEntity* entity) override;
    void OnEntityRemoved(qzEntity* entity) override;
    void OnEntityDestroyed(qzEntity* entity) override;
    void Reset() override { lights.clear(); }

    // The listed lights, in the order they were added; the first three light the scene.
    std::vector<qzFastLight*> lights;  // not owned

    float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fogNear = 20000.0f;
    float fogFar = 60000.0f;
    float fogColour[4] = {0.62f, 0.76f, 0.9f, 1.0f};  // a clear afternoon sky
    float lerpFogColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fourthColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float bloomStart = 0.8f;
    float bloomEnd = 1.0f;
    int32_t bloomRepeatX = 2;
    int32_t bloomRepeatY = 2;
    float bloomColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    // The block as the last frame built it.
    const float* LightingBlock() const { return lighting_; }
    // Fills the block from the fields and the first three lights.
    void BuildLightingBlock();

private:
    void Bloom(qzTexture* scene, int32_t width, int32_t height);

    qzVideo* video_;
    qzShaderVarSet* sceneVariables_;
    qzSceneRenderer* scene_;
    qzShaderVarSet variables_;
    float lighting_[kLightingFloats] = {};
    int32_t lightingId_ = 0;
    int32_t lightsId_ = 0;
    int32_t bloomStartId_ = 0;
    int32_t invBloomRangeId_ = 0;
    int32_t invTexSizeId_ = 0;
    uint32_t simpleRenderId_ = 0;
    std::unique_ptr<qzShaderInstance> downScale_;
    std::unique_ptr<qzShaderInstance> firstBlur_;
    std::unique_ptr<qzShaderInstance> secondBlur_;
    std::unique_ptr<qzShaderInstance> compose_;
};
