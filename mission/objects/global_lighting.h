// `qzGlobalLighting`: the level's global light as a mission object: an ambient colour with its
// intensity, three diffuse lights (position, orientation, colour with intensity, direction) and
// one light camera (shadow resolution, field of view, aspect, near, far, depth scale and bias).
//
// At precache (where a video device exists) it declares the global-light variables in the
// scene's variable set ("GlobalLightAmbient", "GlobalLightDiffuse[0..2]", "GlobalLightDir[0..2]",
// "ZNear", "ZFar", "InvZFar", "LightAdjustment", "LightMatrix", "LightAdjustment4[0..3]",
// "LightShadow", "LightAdjustmentInvView") and has the scene fill its render queue's material
// table. Firing it makes it the level's current global lighting (the last fired is current;
// deleting the current one clears it). While its debug view is on it draws the frusta of its
// three lights on the mission objects' pass (25): near edges green, far edges red, the sides in
// the light's colour.
//
//     auto* global = new qzGlobalLighting;
//     manager->AddEntity(global);
//     SendMessageTo(global, qzMessages::qzTriggerPreCache, &unused);
//     SendMessageTo(global, qzMessages::qzTriggerMessage, &sender);   // now Current()
//     global->Bake(*scene, u"Demo");                                  // the shadow bake
//
// The shadow bake renders the static world seen from the first diffuse light (pass 0, technique
// "SpotLight_GenShadow") into a shadow texture of the shadow resolution that the object keeps
// and publishes as "LightShadow"; it remembers the light's placement and the level's name, so
// `IsBakeStale` says when the placement, the level or a device reset calls for a new one. Only
// "ZNear", "ZFar" and "InvZFar" get values here (in the bake); the rest are there for the
// level's shaders.
//
// The object listens to the video device only while it has a baked texture (Attach); a
// trigger reset, a destroy or its deletion unregisters it, so no listener outlives it or is
// registered twice. A device reset forgets the bake's level name (the bake is then stale).
//
// Record, in order: ambient (4 floats); three times position (3), orientation (4), colour (4),
// direction (3); an integer setting; shadow width and height (int32); field of view, aspect,
// near, far; from data version 38 depth scale and depth bias; then the base fields. Every word
// is swapped in the big-endian copy. Values the camera divides by (field of view, aspect, the
// near-far range, the shadow size) are clamped where the bake reads them. Main thread only.
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_messages.h"
#include "mission/core/trigger_payloads.h"
#include "render/pipeline/render_queue.h"
#include "video/camera.h"
#include "video/video.h"

#include <cstdint>
#include <memory>

class qzSceneRenderer;
class qzShaderVarSet;
class qzTexture;

struct qzGlobalDiffuseLight {
    qzVector3 position;
    qzQuaternion orientation;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // colour, intensity
    qzVector3 direction;                         // the Z axis of the placement, kept by the editor
};

class qzGlobalLighting : public qzTrigger, public qzVideoListener {
    QZ_CLASS(qzGlobalLighting, qzTrigger, QZ_ON(qzMessages::qzTriggerPreCache, OnPreCache),
             QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzTriggerRender, OnTriggerRender),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    static constexpr int32_t kLights = 3;
    static constexpr int32_t kDebugPass = 25;

    qzGlobalLighting();
    ~qzGlobalLighting() override;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void Destroy() override;
    void OnPreCache(uint8_t* unused);
    void OnReset(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);
    void OnTriggerRender(qzTriggerRenderRequest* request);

    void OnDeviceLost(qzVideo*) override {}
    void OnDeviceReset(qzVideo*) override { bakedLevel_ = qzSharedString(); }
    // Registration with the video device, kept in step with IsAttached.
    void Attach();
    void Detach();
    bool IsAttached() const { return owner != nullptr; }

    // The level's current global lighting (the last fired), or null.
    static qzGlobalLighting* Current();

    // Declares the variables in the set; the ids stay valid for the set.
    void DeclareVariables(qzShaderVarSet& variables);
    // The first diffuse light's camera, with the lens clamped to what a projection takes.
    void UpdateLightCamera();
    // Renders the static world from the first diffuse light into the shadow texture.
    void Bake(qzSceneRenderer& scene, const qzSharedString& levelName);
    // Whether the first light moved, the level changed or the device was reset since the bake.
    bool IsBakeStale(const qzSharedString& levelName) const;
    qzTexture* ShadowTexture() const { return shadow_.get(); }

    float ambient[4] = {1.0f, 1.0f, 1.0f, 0.25f};
    qzGlobalDiffuseLight diffuse[kLights];
    int32_t setting = 1;
    int32_t shadowWidth = 2048;
    int32_t shadowHeight = 2048;
    float fieldOfView = 1.5707964f;  // radians
    float aspect = 1.0f;
    float nearDistance = 1.0f;
    float farDistance = 1000.0f;
    float depthScale = 0.9999f;
    float depthBias = 0.0f;
    int32_t selectedLight = 0;  // the light editor placement acts on (not saved)
    uint8_t debugView = 0;
    qzCamera lightCamera;

    // The variable ids of the last DeclareVariables, in declaration order.
    struct VariableIds {
        int32_t ambient = 0;
        int32_t diffuse[kLights] = {};
        int32_t direction[kLights] = {};
        int32_t zNear = 0;
        int32_t zFar = 0;
        int32_t invZFar = 0;
        int32_t lightAdjustment = 0;
        int32_t lightMatrix = 0;
        int32_t lightAdjustment4[4] = {};
        int32_t lightShadow = 0;
        int32_t lightAdjustmentInvView = 0;
    } ids;

private:
    qzShaderVarSet* Variables() const;
    qzSceneRenderer* Scene() const;

    qzRenderQueue renderQueue_;
    uint32_t shadowTechnique_ = 0;
    std::unique_ptr<qzTexture> shadow_;
    std::unique_ptr<qzTexture> shadowDepth_;
    // The bake's cache: the first light's placement and the level's name at bake time.
    qzVector3 bakedPosition_;
    qzQuaternion bakedOrientation_;
    qzSharedString bakedLevel_;
};
