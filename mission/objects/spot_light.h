// Spotlights of a mission: `qzCreateSpotLight`, the mission object that holds a spotlight's
// parameters and travels in mission scripts, and `qzSpotLight`, the runtime spotlight it makes
// for the level.
//
// When the mission is precached on a machine with a video device, the mission object makes one
// runtime spotlight in its entity manager, with its name, placement and parameters
// (`CopyToSpotLight`). Firing the mission object fires its targets and switches its spotlight
// on; `qzTriggerReset` switches it off. A switched-on spotlight shines through a spot-type
// dynamic light (render/lights/fast_light.h) that the deferred renderer draws with its shadow
// map; the forward renderer, which lights only with directional lights, does not show it. The
// dynamic light is not persistent: a `qzGameReset` removes it and the spotlight, which keeps
// only its id, notices and forgets it. The mission object keeps only its spotlight's id too, so
// destroying either one first leaves nothing dangling; a spotlight destroyed while on leaves its
// light to the next game reset.
//
//     auto* spot = new qzCreateSpotLight;
//     spot->position = {...};
//     spot->orientation = ...;   // a camera's turn: the light shines where it looks
//     manager->AddEntity(spot);
//     SendMessageTo(spot, qzMessages::qzTriggerPreCache, &unused);   // makes the spotlight
//     SendMessageTo(spot, qzMessages::qzTriggerMessage, &sender);    // switches it on
//
// Record, in order: name, position, orientation, ambient, diffuse and specular colour with
// intensity (4 floats each), shadows, shadow-map width and height, from data version 37 dynamic
// and ambient in shadow, field of view, aspect, the XY falloff texture name, near, far, the Z
// falloff and the flare texture names; then the base fields. Every word is swapped in the
// big-endian copy. A new mission object starts disabled (which does not stop its firing).
//
// Objects reach the spotlight through the light-utility messages (render/lights/light_utility.h):
// on pass 0 of every view without a technique override, an active spotlight asks every entity
// that answers `qzLightTest` whether its light reaches it, keeps those that say so as its lit
// objects (by id, so an object gone in between is skipped) and sends each of them
// `qzLightRender` with the view and the light's camera (its placement, field of view, aspect,
// near and far). Firing the spotlight, a reset and switching it off empty the list.
//
// Values typed into the editor that the light divides by (field of view, aspect, near and far)
// are clamped where the spotlight makes its light. The falloff and flare textures, the
// spotlight's own shaders and its frustum lines belong to the mission editor and are kept as
// names only. Main thread only.
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_messages.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "video/camera.h"

#include <vector>

class qzFastLight;

// The parameters a spotlight shares with its mission object.
struct qzSpotLightParameters {
    float ambient[4] = {1.0f, 1.0f, 1.0f, 0.25f};
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t shadows = 1;
    int32_t shadowMapWidth = 512;
    int32_t shadowMapHeight = 512;
    int32_t dynamic = 1;
    int32_t ambientInShadow = 1;
    float fieldOfView = 1.5707964f;  // radians
    float aspect = 1.0f;
    qzSharedString xyFalloff = u"Lights\\Spot_XY.QZT";
    float nearDistance = 1.0f;
    float farDistance = 1000.0f;
    qzSharedString zFalloff = u"Lights\\Spot_Z.QZT";
    qzSharedString flare;
};

class qzSpotLight : public qzTrigger {
    QZ_CLASS(qzSpotLight, qzTrigger, QZ_ON(qzMessages::qzTriggerReset, OnTriggerReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGameReset, OnGameReset), QZ_ON(qzMessages::qzRender, OnRender))
public:
    void OnTriggerReset(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);
    void OnGameReset(int32_t* unused);
    // Pass 0 of a view without technique override: tests and draws the lit objects.
    void OnRender(qzRender* message);
    void Activate();
    void Deactivate();
    bool IsActive() const { return active_ != 0; }
    // The dynamic light shining while active (null when none).
    qzFastLight* Light() const;
    // The light's values from the spotlight's, with the divisors clamped.
    void FillLight(qzFastLight& light) const;
    // The light's camera from the placement and the lens, with the divisors clamped.
    void UpdateLightCamera();
    // Forgets the lit objects (they are found again on the next view).
    void ReleaseGeometry();
    // The ids of the objects the light reached on the latest view.
    const std::vector<int32_t>& LitObjects() const { return litObjects_; }

    qzSharedString name = u"SpotLight_1";
    qzVector3 position;
    qzQuaternion orientation;
    qzSpotLightParameters parameters;
    qzCamera lightCamera;

private:
    void RemoveLight();

    uint8_t active_ = 0;
    int32_t lightId_ = 0;
    std::vector<int32_t> litObjects_;
};

class qzCreateSpotLight : public qzTrigger {
    QZ_CLASS(qzCreateSpotLight, qzTrigger, QZ_ON(qzMessages::qzTriggerPreCache, PreCache),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzTriggerReset, OnTriggerReset),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    qzCreateSpotLight();

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void PreCache(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);
    void OnTriggerReset(uint8_t* unused);
    // The parameters, but not the name or the placement.
    void CopyToSpotLight(qzSpotLight& spot) const;
    // The runtime spotlight made at precache, if it still exists.
    qzSpotLight* SpotLight() const;

    qzSharedString name = u"SpotLight_1";
    qzVector3 position;
    qzQuaternion orientation;
    qzSpotLightParameters parameters;
    uint8_t showFrustum = 0;

private:
    int32_t spotId_ = 0;
};
