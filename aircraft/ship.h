// The ship: a surface vessel that a mission puts into the level with the ship spawner
// (`qzCreateShip`, mission/objects/spawning_actions.h), built from a ship type
// (aircraft/plane_ship_types.h).
//
// Every update it moves along its bow (the hull's -Z) at a speed that eases toward 250 times its
// type's speed times the throttle, and turns about its own vertical by the type's steer times
// the steer input, more sharply the faster it goes (0.1 a second at a standstill, 0.9 at 1000
// units a second). Its controls are its own `qzShipInput` {throttle, steer, fire}, sent to
// itself:
// - an AI controller sends `qzAITarget` {target id, shoot flag} each frame; the ship then steers
//   toward the target, probes 0.8 radians to either side of its bow with a ray that looks twice
//   its size plus 2000 units ahead, turns away from what the ray meets (and backs off for two
//   seconds when that is within twice its size plus 500 units), and, when allowed to shoot at a
//   target within 10000 units, fires salvoes of mask 4 between bursts of mask 1;
// - a player's driver sends `qzHumanInput`: forward and reverse set the throttle, left and right
//   the steer, the mouse turns the camera's aim, the keys 1, 2 and 3 choose the weapon mask 1, 2
//   or 4, and the first fire key ("FireKeys[0]", the one that fires a car's first weapon) fires
//   it while held.
// Firing sends `qzTurretFire` to the ship itself, which relays it to the turret of that mask that
// has waited longest. Damage comes off the health unscaled; at zero the ship tells its listeners
// it was killed, then sinks: it tips bow-down or bow-up (chosen at random when it is built),
// settles ever faster, sets off explosions round its hull ("FX\Explosion.xml", fewer as it goes
// down, none for a type whose "ExplodeWhileSinking" is 0), and after 60 seconds is neither
// updated nor drawn. A type-5 hit leaves an explosion where it struck. Its hull ramming a
// helicopter damages the helicopter by the ship's maximum health.
//
//     qzShip* ship = qzShip::Create(level, spawnData);  // null: no ship type
//     manager->AddEntity(ship);                         // hull and probe join the physics world
//     qzAITargetInfo ai{carId, 1};
//     SendMessageTo(ship, qzMessages::qzAITarget, &ai);
//
// The body model ("<type folder>\Body.QZM") is a mesh entity owned by the ship, drawn with the
// effect style "Underwater" where its effects have one (the demo's effects have none, so the
// call changes nothing there). As for the airplane, the turrets its nodes name ("ENTITY
// qzTurret", weapons/turret.h) join the ship's manager with it and make its turret list; the
// demo's ships carry none, so their fire reaches no one. Hull, camera, target and listener
// handling live in aircraft/vehicle_hull.h, shared with the airplane.
//
// Decisions:
// - A player fires with the first fire key ("FireKeys[0]"), the key that fires a car's first
//   weapon, so one binding fires whatever the player drives; it fires the mask chosen with 1, 2
//   or 3 on every update while held.
// - The turret list is filled as the airplane's is, from the body's turret nodes when the ship
//   joins its manager.
// - A ship plays no engine sound: the type names an "Engine.WAV", and nothing plays it.
// - With no turret the salvo has no length: each mask-4 shot ends its salvo, so the AI asks for
//   one every four seconds.
// - The probe keeps a length of at least one unit, and a rotation that has lost its length is
//   reset to the last good one rather than spread NaN into the hull.
// - Listeners are told once, at the death (the list is then emptied: a sinking ship takes no
//   more damage and cannot die again).
// Main thread only.
#pragma once

#include "aircraft/plane_ship_types.h"
#include "aircraft/vehicle_hull.h"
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

// The ship's own controls (12 bytes), sent to itself by its AI step and its player's input.
struct qzShipInputInfo {
    float throttle = 0.0f;  // -1 to 1
    float steer = 0.0f;     // -1 to 1
    int32_t fire = 0;       // low byte 1: fire
};
static_assert(sizeof(qzShipInputInfo) == 12);

namespace qzMessages {
inline constexpr qzMessageKind<qzShipInputInfo> qzShipInput{"qzShipInput"};
}  // namespace qzMessages

class qzShip : public qzEntity {
    QZ_CLASS(qzShip, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzRespawnMessage, OnRespawn),
             QZ_ON(qzMessages::qzHumanInput, OnHumanInput),
             QZ_ON(qzMessages::qzHumanRender, OnHumanRender),
             QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzCamOrientation, OnCamOrientation),
             QZ_ON(qzMessages::qzCamModeOverride, OnCamModeOverride),
             QZ_ON(qzMessages::qzCamMode, OnCamMode), QZ_ON(qzMessages::qzCamEdit, OnCamEdit),
             QZ_ON(qzMessages::qzCamSave, OnCamSave), QZ_ON(qzMessages::qzShipInput, OnShipInput),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzAITarget, OnAITarget),
             QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage),
             QZ_ON(qzMessages::qzTurretFire, OnTurretFire), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzDamageMessage, OnDamage),
             QZ_ON(qzMessages::qzAddEntityListener, OnAddEntityListener),
             QZ_ON(qzMessages::qzDelEntityListener, OnDelEntityListener))
public:
    static constexpr const char16_t* kExplosion = u"FX\\Explosion.xml";
    // Seconds after the death at which the ship is gone.
    static constexpr float kSunkTime = 60.0f;
    // The deepest it settles: 0.02 more each update.
    static constexpr float kMaxSink = 60.0f;

    // The ship of the record's type (the first type when the name matches none), or null with
    // one console line when no ship type exists. The level gives the physics world and the
    // scene's shader variables (null: none; the ship then collides with nothing).
    static qzShip* Create(qzLevelMLP* level, const qzVehicleSpawnData& data);
    qzShip(qzLevelMLP* level, const qzVehicleSpawnData& data, qzShipType* type);
    ~qzShip() override;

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
    void OnShipInput(qzShipInputInfo* input);
    void OnSceneAdd(uint8_t*);
    void OnSceneDel(uint8_t*);
    void OnUpdate(float* elapsed);
    void OnAITarget(qzAITargetInfo* info);
    void OnTargetMessage(qzTargetMessageInfo* record);
    void OnTurretFire(qzTurretFireInfo* fire);
    void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message);
    void OnContact(qzContactInfo* contact);
    void OnDamage(qzDamageMessageInfo* damage);
    void OnAddEntityListener(int32_t* id);
    void OnDelEntityListener(int32_t* id);

    // The AI's steering and firing for this update; always ends by sending `qzShipInput` (all
    // zero once the health has run out).
    void UpdateAI(float dt);
    // Twice the length of the hull's half extents plus 2000: how far the probe looks.
    float ProbeLength() const;

    qzLevelMLP* owner = nullptr;
    qzShipType* type = nullptr;
    std::unique_ptr<qzAdvancedMesh> model;
    float throttle = 0.0f;
    float steer = 0.0f;
    int32_t fire = 0;
    int32_t weaponMask = 1;
    qzQuaternion aimRotation;  // the camera's turn from the hull, by the player's mouse
    qzVehicleHull hull{this};
    std::vector<qzEntity*> turrets;
    qzVector3 velocity;  // in the hull's frame; the bow is -Z
    float smoothSteer = 0.0f;
    float heldSteer = 0.0f;
    float reverseClock = 0.0f;
    float salvoCount = 0.0f;
    float salvoClock = 0.0f;
    float gunClock = 0.0f;
    float sinkAmount = 0.0f;
    float sunkTime = 0.0f;
    float sinkRollSpeed = 0.0f;
    std::unique_ptr<qzRayGeometry> probe;
    float obstacleFlag = 0.0f;
    float health = 0.0f;
    float maxHealth = 0.0f;
    qzVector3 hullCentre;
    qzVector3 hullHalfExtents;
    int32_t targetId = 0;
    int32_t shootFlag = 0;

private:
    // Casts the probe from the hull along the Z axis of the rotation; true when it met something
    // (the contact sets the obstacle flag to 1).
    bool Probe(const qzQuaternion& direction);
    qzPhysicsWorld* World() const;
    void AddExplosion(const qzVector3& where, int32_t attacker);
    void PlaceModel();
};

// Enters the ship's messages in the message-name map, once.
void RegisterShipNames();
