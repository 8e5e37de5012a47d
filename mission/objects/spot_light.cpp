/*
 * Makes a mission's spotlight shine and lets other objects draw themselves in its light. Control
 * passes down a chain: the mission object creates the runtime spotlight at precache and forwards
 * pulses and resets to it, and the spotlight creates or destroys a dynamic light as it goes on or
 * off. Each link is an entity id looked up again at every use, so a vanished entity reads as null.
 * Precache must come before a pulse, otherwise the pulse fires the mission object's targets and
 * lights nothing.
 */
#include "mission/objects/spot_light.h"

#include "foundation/entity_manager.h"
#include "mission/objects/lighting_settings.h"
#include "render/lights/fast_light.h"
#include "render/lights/light_utility.h"
#include "video/video.h"

#include <algorithm>
#include <numbers>

namespace {

// In radians, like the field of view they bound: about 0.6 and 178 degrees.
constexpr float kSmallestFieldOfView = 0.01f;
constexpr float kLargestFieldOfView = 3.1f;  // below a half turn: the cone stays a cone
constexpr float kSmallestNear = 0.01f;

// Not-a-number reads as the low end.
float Clamped(float value, float low, float high) {
    return value >= low ? std::min(value, high) : low;
}

}  // namespace

// Null also when the id now names an entity of another type, as the cast then fails.
qzFastLight* qzSpotLight::Light() const {
    qzEntityManager* manager = GetManager();
    if (lightId_ == 0 || manager == nullptr) {
        return nullptr;
    }
    return dynamic_cast<qzFastLight*>(manager->GetEntity(lightId_));
}

void qzSpotLight::FillLight(qzFastLight& light) const {
    light.SetLightType(qzFastLight::kSpot);
    light.position = position;
    // The placement is a camera's, which looks along minus the third row of its turn; a dynamic
    // light shines along plus: turned half round, the light shines where the spotlight looks.
    light.orientation = orientation;
    QuaternionRotateWorldAxis(light.orientation, kWorldUp, std::numbers::pi_v<float>);
    // The first three floats are the colour and the fourth is the intensity.
    light.diffuseColour = {parameters.diffuse[0], parameters.diffuse[1], parameters.diffuse[2]};
    light.diffuseIntensity = parameters.diffuse[3];
    light.specularColour = {parameters.specular[0], parameters.specular[1], parameters.specular[2]};
    light.specularIntensity = parameters.specular[3];
    // Shadows 0 gives 0 whatever `dynamic` holds; shadows 1 gives 1 with dynamic 0 and 2 with
    // dynamic 1.
    light.shadows = parameters.shadows == 0 ? 0 : (parameters.dynamic != 0 ? 2 : 1);
    light.shadowMapWidth = parameters.shadowMapWidth;
    light.shadowMapHeight = parameters.shadowMapHeight;
    light.outerAngle = Clamped(parameters.fieldOfView, kSmallestFieldOfView, kLargestFieldOfView);
    // The inner angle is three quarters of the clamped outer one, so it stays smaller: the default
    // 1.571 gives about 1.178.
    light.innerAngle = light.outerAngle * 0.75f;
    light.nearDistance = Clamped(parameters.nearDistance, kSmallestNear, 1e30f);
    // The lower bound uses the clamped near distance, keeping the far one at least twice as large:
    // near 1 and far 1.5 give far 2.
    light.farDistance = Clamped(parameters.farDistance, light.nearDistance * 2.0f, 1e30f);
    // OnGameReset relies on this: it forgets the id without destroying the light.
    light.persistent = 0;
}

// Uses the same limits as FillLight, so the camera that objects are tested against covers the same
// angle and depth as the light. Update is called after all the values are set.
void qzSpotLight::UpdateLightCamera() {
    lightCamera.SetPosition(position);
    lightCamera.orientation = orientation;
    lightCamera.SetFov(Clamped(parameters.fieldOfView, kSmallestFieldOfView, kLargestFieldOfView));
    lightCamera.SetAspectRatio(Clamped(parameters.aspect, 0.01f, 100.0f));
    const float nearDistance = Clamped(parameters.nearDistance, kSmallestNear, 1e30f);
    lightCamera.SetNearPlane(nearDistance);
    lightCamera.SetFarPlane(Clamped(parameters.farDistance, nearDistance * 2.0f, 1e30f));
    lightCamera.Update();
}

void qzSpotLight::ReleaseGeometry() {
    litObjects_.clear();
}

// Works in two passes, first collecting the ids of the objects that report themselves lit, then
// asking those to draw. The camera is rebuilt first, so a change of placement or parameters takes
// effect on the next view.
void qzSpotLight::OnRender(qzRender* message) {
    qzEntityManager* manager = GetManager();
    if (active_ == 0 || message->pass != 0 || message->techniqueOverride != 0 ||
        manager == nullptr) {
        return;
    }
    UpdateLightCamera();
    litObjects_.clear();
    std::vector<qzEntity*> candidates;
    manager->CollectHandlers(candidates, qzMessages::qzLightTest.Id());
    for (qzEntity* candidate : candidates) {
        qzLightTest test;
        test.lightCamera = &lightCamera;
        test.light = this;
        // Taken from the camera, so it is the clamped far distance and not the raw parameter.
        test.range = lightCamera.farPlane;
        SendMessageTo(candidate, qzMessages::qzLightTest, &test);
        if (test.lit != 0) {
            litObjects_.push_back(candidate->GetEntityId());
        }
    }
    // An object may take itself or another out of the level while it is tested or drawn.
    for (int32_t id : std::vector<int32_t>(litObjects_)) {
        // The loop runs over a copy because a handler that fires or resets this spotlight clears
        // `litObjects_`. An object may answer the test without handling the draw message, hence
        // the second check.
        qzEntity* object = manager->GetEntity(id);
        if (object != nullptr && object->HandlesMessage(qzMessages::qzLightRender.Id())) {
            qzLightRender render;
            render.view = message;
            render.lightCamera = &lightCamera;
            render.light = this;
            SendMessageTo(object, qzMessages::qzLightRender, &render);
        }
    }
}

void qzSpotLight::Activate() {
    if (active_ != 0) {
        return;
    }
    // Set before the checks below, so without a video device the spotlight still counts as active
    // and OnRender still serves lit objects, though no dynamic light exists. Further calls do
    // nothing until it is switched off.
    active_ = 1;
    qzEntityManager* manager = GetManager();
    if (manager == nullptr || EngineVideo() == nullptr || Light() != nullptr) {
        return;
    }
    auto* light = new qzFastLight;
    FillLight(*light);
    lightId_ = manager->AddEntity(light);
    // Turned on only after it has joined the manager.
    light->TurnOn();
}

void qzSpotLight::Deactivate() {
    if (active_ == 0) {
        return;
    }
    active_ = 0;
    ReleaseGeometry();
    RemoveLight();
}

void qzSpotLight::RemoveLight() {
    qzEntityManager* manager = GetManager();
    // A light that was found implies a manager, so the pointer needs no check of its own. The id
    // is cleared even when the light has already gone.
    if (Light() != nullptr) {
        manager->DestroyEntityById(lightId_, 1);
    }
    lightId_ = 0;
}

void qzSpotLight::OnTriggerReset(uint8_t*) {
    Deactivate();
}

void qzSpotLight::OnTriggerMessage(int32_t*) {
    // Switched on before the targets fire, so they find the spotlight active. A pulse while it is
    // on makes no second light but fires the targets again.
    Activate();
    FireTargets(0);
    ReleaseGeometry();
}

void qzSpotLight::OnGameReset(int32_t*) {
    // The light removes itself on the same message; only its id is left to forget.
    active_ = 0;
    lightId_ = 0;
    ReleaseGeometry();
}

qzCreateSpotLight::qzCreateSpotLight() {
    Disable();
}

void qzCreateSpotLight::Save(qzSerializeSave* writer) {
    writer->WriteString(name);
    writer->WriteVec3(position);
    writer->WriteQuaternion(orientation);
    WriteFour(writer, parameters.ambient);
    WriteFour(writer, parameters.diffuse);
    WriteFour(writer, parameters.specular);
    writer->WriteInt32(parameters.shadows);
    // Load reads this pair back as two separate integers, width first.
    writer->WriteIntPair(parameters.shadowMapWidth, parameters.shadowMapHeight);
    writer->WriteInt32(parameters.dynamic);
    writer->WriteInt32(parameters.ambientInShadow);
    writer->WriteFloat(parameters.fieldOfView);
    writer->WriteFloat(parameters.aspect);
    writer->WriteString(parameters.xyFalloff);
    writer->WriteFloat(parameters.nearDistance);
    writer->WriteFloat(parameters.farDistance);
    writer->WriteString(parameters.zFalloff);
    writer->WriteString(parameters.flare);
    qzTrigger::Save(writer);
}

void qzCreateSpotLight::Load(qzSerializeLoad* reader) {
    name = reader->ReadString();
    position = reader->ReadVec3();
    orientation = reader->ReadQuaternion();
    ReadFour(reader, parameters.ambient);
    ReadFour(reader, parameters.diffuse);
    ReadFour(reader, parameters.specular);
    parameters.shadows = reader->ReadInt32();
    parameters.shadowMapWidth = reader->ReadInt32();
    parameters.shadowMapHeight = reader->ReadInt32();
    // A file of version 36 lacks both values, so the object keeps what it held, 1 and 1 when
    // fresh.
    if (reader->GetDataVersion() >= 37) {
        parameters.dynamic = reader->ReadInt32();
        parameters.ambientInShadow = reader->ReadInt32();
    }
    parameters.fieldOfView = reader->ReadFloat();
    parameters.aspect = reader->ReadFloat();
    parameters.xyFalloff = reader->ReadString();
    parameters.nearDistance = reader->ReadFloat();
    parameters.farDistance = reader->ReadFloat();
    parameters.zFalloff = reader->ReadString();
    parameters.flare = reader->ReadString();
    qzTrigger::Load(reader);
}

void qzCreateSpotLight::CopyToSpotLight(qzSpotLight& spot) const {
    spot.parameters = parameters;
}

qzSpotLight* qzCreateSpotLight::SpotLight() const {
    qzEntityManager* manager = GetManager();
    if (spotId_ == 0 || manager == nullptr) {
        return nullptr;
    }
    return dynamic_cast<qzSpotLight*>(manager->GetEntity(spotId_));
}

void qzCreateSpotLight::PreCache(uint8_t*) {
    qzEntityManager* manager = GetManager();
    // A repeated precache changes nothing while the spotlight exists, so later edits to the
    // parameters do not reach it; once it has been destroyed, a precache makes a new one.
    if (manager == nullptr || EngineVideo() == nullptr || SpotLight() != nullptr) {
        return;
    }
    auto* spot = new qzSpotLight;
    spot->name = name;
    spot->position = position;
    spot->orientation = orientation;
    CopyToSpotLight(*spot);
    // Owner and values are set before the spotlight joins the manager, so it is complete when it
    // becomes reachable there.
    spot->SetOwner(GetOwner());
    spotId_ = manager->AddEntity(spot);
}

void qzCreateSpotLight::OnTriggerMessage(int32_t* sender) {
    FireTargets(0);
    // Looked up after the targets have fired, since one of them may have destroyed the spotlight.
    if (qzSpotLight* spot = SpotLight()) {
        SendMessageTo(spot, qzMessages::qzTriggerMessage, sender);
    }
}

// Switches the spotlight off but leaves it in the manager, so a later pulse can light it again
// without another precache.
void qzCreateSpotLight::OnTriggerReset(uint8_t* unused) {
    if (qzSpotLight* spot = SpotLight()) {
        SendMessageTo(spot, qzMessages::qzTriggerReset, unused);
    }
}
