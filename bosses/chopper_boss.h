// The helicopter boss: a large target that a mission releases with the boss-spawning action
// (kind "Chopper", mission_actions/boss_spawn.h). It is a model ("Models\ChopperBoss.QZM") with
// a box-shaped collision geometry sized from the model's bounds, a looping rotor sound
// ("Heli.WAV"), `kHealth` points of health and listeners told when it dies. It neither moves nor
// attacks by itself: `qzChopperData` sets its pose from outside and `qzChopperRocket` plays its
// rocket launch sound.
//
//     auto* boss = new qzChopperBoss(level);
//     boss->Place(*manager, position, rotation, spawnList, id);  // phase 1, rotor running
//     SendMessageTo(boss, qzMessages::qzDamageMessage, &damage);  // car row of the damage table
//
// Damage is scaled with the damage table's car row (class 6), a tenth of it for kind 2; at
// health 0 the boss is destroyed (phase 3) and sends `qzEntityKilled` {attacker, own id} to its
// listeners in the order they were added (each once). A destroyed boss is still drawn and still
// answers target queries (priority 1, health 0); further damage changes nothing. A game reset
// deletes it.
//
// Decisions:
// - The collision box (category 0x8004, collide bits 4, the active flag) joins the level's
//   physics world when the boss is placed, so that shots find it; a level without a physics
//   world keeps it out of any.
// - The boss is always visible: it answers the visibility test with visible and render set.
// Main thread only.
#pragma once

#include "audio/sound.h"
#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/mesh/advanced_mesh.h"
#include "model/physics/geometry.h"
#include "scene/frame_messages.h"
#include "scene/level.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"
#include "world/objects/damage_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

// The boss's pose and state word, from whoever drives it (32 bytes).
struct qzChopperDataRecord {
    qzVector3 position;
    qzQuaternion rotation;
    int32_t state = 0;
};
static_assert(sizeof(qzChopperDataRecord) == 32);

namespace qzMessages {
inline constexpr qzMessageKind<qzChopperDataRecord> qzChopperData{"qzChopperData"};
inline constexpr qzMessageKind<qzVector3> qzChopperRocket{"qzChopperRocket"};
}  // namespace qzMessages

class qzChopperBoss : public qzEntity {
    QZ_CLASS(qzChopperBoss, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzGetGeometry, OnGetGeometry),
             QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzDamageMessage, OnDamage),
             QZ_ON(qzMessages::qzAddEntityListener, OnAddEntityListener),
             QZ_ON(qzMessages::qzDelEntityListener, OnDelEntityListener),
             QZ_ON(qzMessages::qzChopperData, OnChopperData),
             QZ_ON(qzMessages::qzChopperRocket, OnChopperRocket))
public:
    static constexpr float kHealth = 4000.0f;
    static constexpr int32_t kDamageClass = 6;
    static constexpr const char16_t* kModelFile = u"Models\\ChopperBoss.QZM";
    static constexpr const char16_t* kRotorSound = u"Heli.WAV";
    static constexpr const char16_t* kRocketSound = u"Rocket_Start.WAV";
    enum Phase : int32_t { kUnplaced = 0, kPlaced = 1, kDestroyed = 3 };

    // Loads the model, sizes the box from its bounds and makes the rotor sound (silent until
    // placed); the level gives the physics world and scene variables (null: none).
    explicit qzChopperBoss(qzLevelMLP* level);
    ~qzChopperBoss() override;

    // Poses the box, keeps the spawn list, starts the rotor and adds the boss to the manager
    // under the id.
    void Place(qzEntityManager& manager, const qzVector3& position, const qzQuaternion& rotation,
               const std::vector<int32_t>& spawns, int32_t entityId);

    void OnGameReset(int32_t*);
    void OnOrientation(qzCarPlacement* request);
    void OnGetGeometry(qzGeometry** out);
    void OnTargetMessage(qzTargetMessageInfo* record);
    void OnUpdate(float*) {}
    void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message);
    void OnDamage(qzDamageMessageInfo* damage);
    void OnAddEntityListener(int32_t* id);
    void OnDelEntityListener(int32_t* id);
    void OnChopperData(qzChopperDataRecord* record);
    void OnChopperRocket(qzVector3* position);

    std::unique_ptr<qzAdvancedMesh> model;
    float health = kHealth;
    float maxHealth = kHealth;
    std::vector<int32_t> listeners;
    std::unique_ptr<qzBoxGeometry> box;
    std::vector<int32_t> spawnList;
    int32_t externalState = 0;
    int32_t phase = kUnplaced;
    qzSound* rotorSound = nullptr;

private:
    qzPhysicsWorld* world_ = nullptr;
};

// Enters the boss's messages in the message-name map, once.
void RegisterChopperBossNames();
