// The airplane: a fixed-wing aircraft that a mission puts into the level with the airplane
// spawner (`qzCreateAirplane`, mission/objects/spawning_actions.h), built from an airplane type
// (aircraft/plane_ship_types.h).
//
// Every update it moves along its nose (the hull's -Z) at a speed that eases toward its type's
// cruising speed times the throttle, and turns under one of two controls:
// - an AI controller sends `qzAITarget` {target id, shoot flag} each frame; the airplane then
//   steers toward the target, climbs while a look-ahead ray along its path meets something,
//   makes attack passes with break-off turns, and asks its turrets to fire (mask 1 guns, 4
//   rockets, 8 bombs) once a fire-line ray finds the way to the target clear;
// - a player's driver sends `qzHumanInput`, which the airplane turns into its own
//   `qzAirplaneInput` (number keys: throttle, forward/reverse: pitch, left/right: roll, comma and
//   full stop: rudder, the mouse buttons: fire).
// It takes damage (aircraft row of the damage table), falls when its health runs out, explodes
// when its hull box touches the world or a real object, and tells its listeners that it died.
//
//     qzAirplane* plane = qzAirplane::Create(level, spawnData);  // null: no airplane type
//     manager->AddEntity(plane);                                 // hull, rays and sound go live
//     qzAITargetInfo ai{carId, 1};
//     SendMessageTo(plane, qzMessages::qzAITarget, &ai);
//
// The body model is a mesh entity ("<type folder>\Body.QZM") owned by the airplane, so that the
// turrets its nodes name ("ENTITY qzTurret", weapons/turret.h) come to life: they join the
// airplane's manager with it and make its turret list. Hull, camera, target and listener handling
// live in aircraft/vehicle_hull.h, which the ship shares.
//
// Decisions:
// - The airplane starts in flight: throttle 1 and its velocity at the cruising speed along the
//   nose, so that one placed in the air with nobody steering it flies a straight course instead of
//   hanging still.
// - The flight maths never divides by zero: the look-ahead and fire-line rays keep a length of at
//   least one unit, a wing-levelling step is skipped while the nose points straight up or down
//   (no horizon to level against), and a rotation that has lost its length is reset to the last
//   good one rather than spread NaN into the hull.
// - A crash adds no secondary explosions: one explosion effect per crash.
// - Camera indices outside the type's ten records get no answer (aircraft/vehicle_hull.h).
// Main thread only.
#pragma once

#include "aircraft/plane_ship_types.h"
#include "aircraft/vehicle_hull.h"
#include "audio/sound.h"
#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/mesh/advanced_mesh.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/level.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/types/camera_messages.h"
#include "world/objects/damage_messages.h"
#include "world/objects/turret_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

// The airplane's own controls (40 bytes), sent to itself from the player's input.
struct qzAirplaneInputInfo {
    float throttle = 0.0f;  // 0: keep the current throttle
    float pitch = 0.0f;
    float turn = 0.0f;
    float rudder = 0.0f;
    int32_t controlMode = 0;  // 1: AI steering; else the player's
    float reserved[3] = {0.0f, 0.0f, 0.0f};
    int32_t reservedWord = 0;
    uint8_t fire[3] = {0, 0, 0};  // requests for masks 1, 4 and 8
    uint8_t padding = 0;
};
static_assert(sizeof(qzAirplaneInputInfo) == 40);

namespace qzMessages {
inline constexpr qzMessageKind<qzAirplaneInputInfo> qzAirplaneInput{"qzAirplaneInput"};
}  // namespace qzMessages

class qzAirplane : public qzEntity {
    QZ_CLASS(qzAirplane, qzEntity, QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage),
             QZ_ON(qzMessages::qzAITarget, OnAITarget), QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzRespawnMessage, OnRespawn),
             QZ_ON(qzMessages::qzHumanInput, OnHumanInput),
             QZ_ON(qzMessages::qzHumanRender, OnHumanRender),
             QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzCamOrientation, OnCamOrientation),
             QZ_ON(qzMessages::qzCamModeOverride, OnCamModeOverride),
             QZ_ON(qzMessages::qzCamMode, OnCamMode), QZ_ON(qzMessages::qzCamEdit, OnCamEdit),
             QZ_ON(qzMessages::qzCamSave, OnCamSave),
             QZ_ON(qzMessages::qzAirplaneInput, OnAirplaneInput),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzDamageMessage, OnDamage),
             QZ_ON(qzMessages::qzAddEntityListener, OnAddEntityListener),
             QZ_ON(qzMessages::qzDelEntityListener, OnDelEntityListener))
public:
    static constexpr const char16_t* kExplosion = u"FX\\Explosion.xml";

    // The airplane of the record's type (the first type when the name matches none), or null
    // with one console line when no airplane type exists. The level gives the physics world and
    // the scene's shader variables (null: none; the airplane then collides with nothing).
    static qzAirplane* Create(qzLevelMLP* level, const qzVehicleSpawnData& data);
    qzAirplane(qzLevelMLP* level, const qzVehicleSpawnData& data, qzAirPlaneType* type);
    ~qzAirplane() override;

    void OnTargetMessage(qzTargetMessageInfo* record);
    void OnAITarget(qzAITargetInfo* info);
    void OnGameReset(int32_t*);
    void OnRespawn(qzRespawnRequest* request);
    void OnHumanInput(qzHumanInputInfo*);
    void OnHumanRender() {}
    void OnOrientation(qzCarPlacement* answer);
    void OnCamOrientation(qzCamOrientationRequest* answer);
    void OnCamModeOverride(qzCamModeOverrideRequest*) {}
    void OnCamMode(qzCamMode* record);
    void OnCamEdit(qzCamEditRequest* request);
    void OnCamSave(uint8_t*);
    void OnAirplaneInput(qzAirplaneInputInfo* input);
    void OnSceneAdd(uint8_t*);
    void OnSceneDel(uint8_t*);
    void OnUpdate(float* elapsed);
    void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message);
    void OnContact(qzContactInfo* contact);
    void OnDamage(qzDamageMessageInfo* damage);
    void OnAddEntityListener(int32_t* id);
    void OnDelEntityListener(int32_t* id);

    // The crash: health 0, hull disabled, one explosion, listeners told (attacker 0).
    void Explode();

    qzLevelMLP* owner = nullptr;
    qzAirPlaneType* type = nullptr;
    std::unique_ptr<qzAdvancedMesh> model;
    qzSound* engineSound = nullptr;
    float throttle = 1.0f;
    float pitchInput = 0.0f;
    float turnInput = 0.0f;
    float rudderInput = 0.0f;
    int32_t controlMode = 0;
    uint8_t fireRequests[3] = {0, 0, 0};  // masks 1, 4, 8
    float smoothPitch = 0.0f;
    float smoothTurn = 0.0f;
    float smoothRudder = 0.0f;
    float deathClock = 0.0f;
    qzVehicleHull hull{this};
    std::vector<qzEntity*> turrets;
    std::unique_ptr<qzRayGeometry> lookAhead;
    float obstacleClock = 0.0f;
    std::unique_ptr<qzRayGeometry> fireLine;
    uint8_t fireLineClear = 0;
    float retargetClock = 0.0f;
    qzVector3 breakOffPoint;
    qzVector3 velocity;  // in the hull's frame; the nose is -Z
    float health = 0.0f;
    float maxHealth = 0.0f;
    uint8_t exploded = 0;
    float fallRate = 0.0f;
    float rocketClock = 0.0f;
    float attackTime = 0.0f;
    float bombClock = 0.0f;
    int32_t targetId = 0;
    int32_t shootFlag = 0;

    // The cruising velocity for the throttle, in the hull's frame.
    qzVector3 CruiseVelocity() const;

private:
    void SteerByAI(float dt, const qzMatrix& hullMatrix);
    void Fire();
    void FireOne(uint32_t mask);
    void Turn(qzQuaternion& q, float dt) const;
    qzPhysicsWorld* World() const;
    qzVector3 ExplosionPoint() const;
    void AddExplosion(const qzVector3& where, int32_t attacker);

    bool inScene_ = false;
};

// Enters the airplane's messages in the message-name map, once.
void RegisterAirplaneNames();
