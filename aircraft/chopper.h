// The helicopter that missions place in a level: `qzChopper`, a target and a camera subject.
//
// A helicopter spawner (`qzCreateChopper`, mission/objects/spawning_actions.h) builds it through
// the maker that `RegisterAircraft` installs, from the level and the spawner's record:
//
//     qzChopper* chopper = MakeChopper(level, record);   // null when no helicopter type exists
//     int32_t id = manager->AddEntity(chopper);          // joins the physics world, rotor sounds
//     SendMessageTo(chopper, qzMessages::qzDamageMessage, &damage);
//
// It shows its type's body "<type folder>\Body.QZM" and plays the type's "EngineBase.WAV" as a
// looping 3D sound (heard from 575 to 5750 units, with the game's time scale). It has no flight
// of its own: it stands at its last placement (the spawn, then each `qzRespawnMessage`) with no
// velocity, and ignores steering and updates. It answers the vehicles' shared queries: position
// (`qzOrientation`), target (`qzTargetMessage`, priority 1 while alive and -1 once destroyed),
// the entity camera's questions from its type's camera list (`qzCamOrientation`, `qzCamMode`,
// `qzCamEdit`, `qzCamSave`, and `qzCamModeOverride`, which turns the camera to the
// destroyed-vehicle mode 9 once it is down), kill listeners, the AI controller's target (kept
// only), and a game reset, which deletes it.
//
// Body nodes: every node whose name begins with "CHOPPER" widens the collision box; the nodes
// "Heli blades [main]" and "Heli blades [back]" are marked as the main and tail rotor (node
// kinds 3 and 4 in the submesh's user tag; names without regard to case). The collision box sits
// at the centre of the "CHOPPER" nodes' bounds with their size, three times as long along z (the
// rotor's sweep); category 0x10004, collide bits 0x25, the active flag. It joins the physics world
// through the game object of the entity manager (`qzGeometryAdd`) or, without one, the level's
// own physics world, so that bullets, rockets and shells find it.
//
// Damage is scaled by the difficulty (variable "Game_Difficulty", 1 when not set: at 0 player 0's
// own helicopter takes 0.8 and any other 1.25 times the amount, at 2 the other way round), then
// by the damage table's aircraft row. Bullets (kind 3) play one of three impact sounds; rockets
// and shells (kind 5) play "Rocket_Explosion1.wav" with an explosion. At 0 health it explodes
// ("FX\Explosion.xml"), tells its listeners `qzEntityKilled` {attacker, own id} in the order
// they were added, drops out of collisions and is still drawn where it stands; further damage
// changes nothing. A respawn brings it back with full health.
//
// Decisions:
// - With no helicopter type at all `MakeChopper` says so once (aircraft/chopper_type.h) and
//   builds nothing; an unknown type name takes the first type.
// - A body without "CHOPPER" nodes takes the collision box from the whole model's bounds, and a
//   model without any bounds a 20-unit cube round its origin; every half extent is at least one
//   unit, sizes the physics library always takes.
// - `qzCamMode` and `qzCamEdit` for a camera the type does not have leave the request as the
//   camera sent it (its defaults, no record).
// - A respawn also moves the engine sound to the new place.
// Main thread only.
#pragma once

#include "aircraft/chopper_type.h"
#include "audio/sound.h"
#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "mission/objects/spawning_actions.h"
#include "model/mesh/mesh.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/level.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/types/camera_messages.h"
#include "world/objects/damage_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qzMessages {
// A player's or a computer's steering of a helicopter; this helicopter does not fly.
inline constexpr qzMessageKind<void> qzChopperInput{"qzChopperInput"};
}  // namespace qzMessages

class qzChopper : public qzEntity {
    QZ_CLASS(qzChopper, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzRespawnMessage, OnRespawn),
             QZ_ON(qzMessages::qzHumanInput, OnHumanInput),
             QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzCamOrientation, OnCamOrientation),
             QZ_ON(qzMessages::qzCamModeOverride, OnCamModeOverride),
             QZ_ON(qzMessages::qzCamMode, OnCamMode), QZ_ON(qzMessages::qzCamEdit, OnCamEdit),
             QZ_ON(qzMessages::qzCamSave, OnCamSave),
             QZ_ON(qzMessages::qzChopperInput, OnChopperInput),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzAITarget, OnAITarget),
             QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage),
             QZ_ON(qzMessages::qzDamageMessage, OnDamage), QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzVisTest, OnVisTest), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzAddEntityListener, OnAddEntityListener),
             QZ_ON(qzMessages::qzDelEntityListener, OnDelEntityListener),
             QZ_ON(qzMessages::qzGetGeometry, OnGetGeometry),
             QZ_ON(qzMessages::qzCollision, OnCollision))
public:
    static constexpr int32_t kMainRotorKind = 3;
    static constexpr int32_t kTailRotorKind = 4;
    static constexpr int32_t kDestroyedCameraMode = 9;
    static constexpr uint32_t kCategoryBits = 0x10004;
    static constexpr uint32_t kCollideBits = 0x25;
    static constexpr const char16_t* kExplosionEffect = u"FX\\Explosion.xml";
    static constexpr const char16_t* kRocketHitSound = u"Rocket_Explosion1.wav";
    static constexpr const char16_t* kHitSounds[3] = {
        u"bullethit_impact1.wav", u"bullethit_impact2.wav", u"bullethit_impact3.wav"};

    // `type` is never null (MakeChopper finds it); the level (null: none) gives the physics
    // world, the scene's shared variables and player 0's entity.
    qzChopper(qzLevelMLP* level, const qzChopperSpawnData& record, qzChopperType* type);
    ~qzChopper() override;

    void OnGameReset(int32_t*);
    void OnRespawn(qzRespawnRequest* request);
    void OnHumanInput(qzHumanInputInfo*) {}
    void OnOrientation(qzCarPlacement* answer);
    void OnCamOrientation(qzCamOrientationRequest* request);
    void OnCamModeOverride(qzCamModeOverrideRequest* request);
    void OnCamMode(qzCamMode* record);
    void OnCamEdit(qzCamEditRequest* request);
    void OnCamSave(uint8_t*);
    void OnChopperInput() {}
    void OnSceneAdd(uint8_t*);
    void OnSceneDel(uint8_t*);
    void OnUpdate(float*) {}
    void OnAITarget(qzAITargetInfo* target);
    void OnTargetMessage(qzTargetMessageInfo* record);
    void OnDamage(qzDamageMessageInfo* damage);
    void OnContact(qzContactInfo*) {}
    void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* request);
    void OnAddEntityListener(int32_t* id);
    void OnDelEntityListener(int32_t* id);
    void OnGetGeometry(qzGeometry** out);
    void OnCollision(qzCollisionInfo*) {}

    // Rotation applied to the local velocity, plus the world velocity (zero while it stands).
    qzVector3 ReportedVelocity() const;

    qzLevelMLP* owner = nullptr;
    qzChopperType* type = nullptr;
    std::unique_ptr<qzStaticMesh> model;
    qzSound* engineSound = nullptr;
    std::vector<int32_t> listeners;
    std::unique_ptr<qzBoxGeometry> box;
    qzVector3 position;
    qzQuaternion rotation;
    qzVector3 localVelocity;
    qzVector3 worldVelocity;
    float health = 0.0f;
    float maxHealth = 0.0f;
    int32_t ammo[3] = {0, 0, 0};  // kept from the record; this helicopter has no weapons
    qzAITargetInfo aiTarget;

private:
    // The physics world the box joined directly (null: none, or the game object holds it).
    qzPhysicsWorld* joined_ = nullptr;
};

// A helicopter of the record's type (the first type for an unknown name), placed as the record
// says; null when no helicopter type exists.
qzChopper* MakeChopper(qzLevelMLP* level, const qzChopperSpawnData& record);

// Enters the helicopter's own message and the damage messages in the message-name map (once).
void RegisterChopperNames();

// The helicopter spawners' maker, installed by `RegisterAircraft` (aircraft/registration.h).
class qzChopperMaker : public qzSpawnedEntityMaker {
public:
    qzEntity* MakeChopper(const qzChopperSpawnData& record, qzLevelMLP* owner,
                          qzEntityManager* manager) override;
};
