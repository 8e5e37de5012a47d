// The rolling boulder: a huge rock that a mission releases (the boss-spawning action with the
// kind "Rock", mission_actions/boss_spawn.h) and that then rolls under gravity and an extra
// downward push through the level, crushing cars without being pushed by them.
//
//     auto* rock = new qzRockBoss(level);          // body, sphere, mesh and roll sound
//     rock->Place(*manager, position, rotation, id); // same id on every machine
//
// `qzRockBoss` is a mesh entity ("Models\Boulder.QZM") carried by its own rigid body in the
// level's physics world: a sphere whose radius is the mesh's vertical half extent, mass
// `kMass`, category `Static` (0x2), colliding with `World`, `Static` and `Car` (0x203). Each
// update pushes the body down with `kDownForce` on top of gravity, moves the looping rumble
// ("RockRoll.WAV") with it and sets its volume, the loudness: it grows by 2 dt of the gap to 1
// while the boulder touched something in the last 0.1 s and rolls faster than `kLoudSpeed`, and
// fades by 0.5 dt of itself otherwise. A contact after at least 0.25 s without one (a landing)
// plays one of the crack sounds "Audio\RockContact*.WAV" (sorted; "RockContact.WAV" alone when
// none is there) at the contact point. Every contact grips hard (friction `kFriction`) and a
// car's contact moves only the car: the boulder keeps its course.
//
// On a network host the boulder sends its body's position and velocities to every client once
// a second (`qzRockData`, 36 bytes, to its own entity id); a client's boulder takes them over
// and keeps its own rotation. A game reset or the end of the mission (`qzTriggerDestroy`)
// destroys it.
//
// Decisions:
// - The boulder takes its physics world, scene variables and game context from the level it is
//   built for; without a physics world (a level that has none) it has no body and stays where
//   it was placed, without a sound device it is silent.
// - The rumble hangs under the game time scale, so that it stops with the game; a crack plays
//   only while that scale is above 0.
// Main thread only.
#pragma once

#include "audio/sound.h"
#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "mission/core/trigger_messages.h"
#include "model/mesh/advanced_mesh.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/level.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

// The host's correction of a client's boulder (36 bytes, little-endian on the wire).
struct qzRockDataRecord {
    qzVector3 position;
    qzVector3 linearVelocity;
    qzVector3 angularVelocity;
};
static_assert(sizeof(qzRockDataRecord) == 36);

namespace qzMessages {
inline constexpr qzMessageKind<qzRockDataRecord> qzRockData{"qzRockData"};
}

class qzRockBoss : public qzAdvancedMesh {
    QZ_CLASS(qzRockBoss, qzAdvancedMesh, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzRockData, OnRockData),
             QZ_ON(qzMessages::qzTriggerDestroy, OnTriggerDestroy))
public:
    static constexpr float kMass = 100.0f;
    static constexpr float kDownForce = 100000.0f;
    static constexpr float kLoudSpeed = 100.0f;
    static constexpr float kFriction = 100000.0f;
    static constexpr float kNetworkInterval = 1.0f;
    static constexpr const char16_t* kMeshFile = u"Models\\Boulder.QZM";
    static constexpr const char16_t* kRollSound = u"RockRoll.WAV";

    // Builds the body, the sphere, the mesh and the silent roll sound for the level (null: no
    // physics, no scene variables, no network).
    explicit qzRockBoss(qzLevelMLP* level);
    ~qzRockBoss() override;

    // Sets the body's pose and adds the boulder to the manager under the id.
    void Place(qzEntityManager& manager, const qzVector3& position, const qzQuaternion& rotation,
               int32_t entityId);

    void OnGameReset(int32_t*);
    void OnTriggerDestroy();
    void OnUpdate(float* dt);
    void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message) override;
    void OnContact(qzContactInfo* contact);
    void OnRockData(qzRockDataRecord* record);

    float timeSinceContact = 1.0f;
    qzSound* rollSound = nullptr;
    float loudness = 0.0f;
    std::vector<qzSharedString> contactSounds;
    float networkTimer = 0.0f;
    qzBody body;
    std::unique_ptr<qzSphereGeometry> geometry;  // leaves the world before the body goes

private:
    qzLevelMLP* level_ = nullptr;
    qzPhysicsWorld* world_ = nullptr;
};

// The loudness after one update of dt seconds: towards 1 while rolling loud (touching the
// ground and fast), towards 0 otherwise.
float RockLoudness(float loudness, bool rollingLoud, float dt);

// Enters the boulder's messages in the message-name map, once.
void RegisterRockBossNames();
