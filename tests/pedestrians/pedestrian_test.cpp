#include "pedestrians/pedestrian.h"
#include "foundation/math/matrix.h"
#include "model/physics/physics_library.h"
#include "pedestrians/ped_type.h"
#include "tests/mission/object_fixture.h"
#include "tests/pedestrians/ped_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace ped_test;
using namespace mission_test;

// ---- behaviour

// A target: answers what a pedestrian asks of the entity it watches.
class Target : public qzEntity {
    QZ_CLASS_NAMED(Target, qzEntity, "qzTestPedTarget",
                   QZ_ON(qzMessages::qzTargetMessage, OnTarget),
                   QZ_ON(qzMessages::qzOrientationQuery, OnOrientation))
public:
    void OnTarget(qzTargetMessageInfo* record) {
        record->geometry = geometry;
        record->position = position;
        record->health = health;
        record->maxHealth = maxHealth;
    }
    void OnOrientation(qzCarPlacement* placement) { placement->position = position; }

    qzGeometry* geometry = nullptr;
    qzVector3 position;
    float health = 100.0f;
    float maxHealth = 100.0f;
};

// The demo walker's type, with bounds as a body would give them (there is no video device).
class PedBehaviour : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        ReleasePedTypes();
        data_.WriteWalker("Walker");
        LoadPedTypes();
        ASSERT_EQ(PedTypes().size(), 1u);
        type = PedTypes().front();
        type->boundsCentre = {0.0f, 2.0f, 0.0f};
        type->boundsSize = {10.0f, 24.0f, 6.0f};
        game.entityManager = manager;
        RegisterPhysics();
        FillDamageScale();
        RegisterPedestrianNames();
    }
    void TearDown() override {
        MissionTest::TearDown();
        ReleasePedTypes();
    }

    qzScriptPed* MakePed(const qzVector3& at = {}) {
        auto* ped = new qzScriptPed(&game, type);
        ped->Place(at, qzQuaternion());
        return ped;
    }
    static void Script(qzEntity* ped, uint8_t setMode, int32_t mode) {
        qzPedScriptInfo script;
        script.setMode = setMode;
        script.mode = mode;
        SendMessageTo(ped, qzMessages::qzPedScript, &script);
    }
    static void Update(qzEntity* ped, float dt) { SendMessageTo(ped, qzMessages::qzUpdate, &dt); }

    DataFolder data_;
    qzPedType* type = nullptr;
};

TEST_F(PedBehaviour, PlacementLiftsTheBoxAndTheFigureAnswersAsATarget) {
    qzScriptPed* ped = MakePed({100.0f, 5.0f, -40.0f});
    EXPECT_NE(ped->GetEntityId(), 0);
    EXPECT_EQ(ped->animationState, qzSmartPed::kIdle);
    EXPECT_EQ(ped->health, 50.0f);  // a scripted pedestrian's maximum, given back when added
    EXPECT_EQ(ped->box.GetHalfExtents().y, 24.0f * 1.61f / 2.0f);
    EXPECT_FLOAT_EQ(ped->box.GetPosition().y, 5.0f + (2.0f + 10.0f) * 1.61f);
    qzCarPlacement placement;
    SendMessageTo(ped, qzMessages::qzOrientationQuery, &placement);
    EXPECT_FLOAT_EQ(placement.position.y, 5.0f);
    qzTargetMessageInfo record;
    SendMessageTo(ped, qzMessages::qzTargetMessage, &record);
    EXPECT_EQ(record.geometry, &ped->box);
    EXPECT_FLOAT_EQ(record.position.y, 15.0f);  // the aim point
    EXPECT_EQ(record.radius, 0.5f);
    EXPECT_FLOAT_EQ(record.priority, 0.1f);
    qzGeometry* geometry = nullptr;
    SendMessageTo(ped, qzMessages::qzGetGeometry, &geometry);
    EXPECT_EQ(geometry, &ped->box);
    // Listeners once each; a car's collision is refused.
    int32_t listener = 7;
    SendMessageTo(ped, qzMessages::qzAddEntityListener, &listener);
    SendMessageTo(ped, qzMessages::qzAddEntityListener, &listener);
    EXPECT_EQ(ped->listeners, std::vector<int32_t>{7});
    SendMessageTo(ped, qzMessages::qzDelEntityListener, &listener);
    EXPECT_TRUE(ped->listeners.empty());
    qzCollisionInfo collision;
    SendMessageTo(ped, qzMessages::qzCollision, &collision);
    EXPECT_EQ(collision.keep, 0);
}

TEST_F(PedBehaviour, ScriptModesLeadToIdleOrDeadAndHealthIsSetApart) {
    struct Step {
        uint8_t setMode;
        int32_t mode;
        int32_t state;
        float health;
    };
    // One pedestrian through the commands in order.
    const Step steps[] = {
        {1, 1, qzSmartPed::kIdle, 50.0f},  // "Walk" stands in Idle
        {1, 3, qzSmartPed::kDead, 0.0f},   // "Dead" kills
        {0, 0, qzSmartPed::kDead, 0.0f},   // no set-mode: stays dead
        {1, 0, qzSmartPed::kIdle, 0.0f},   // Idle again, health stays 0
        {1, 9, qzSmartPed::kIdle, 0.0f},   // "Pray" too stands
    };
    qzScriptPed* ped = MakePed();
    for (const Step& step : steps) {
        Script(ped, step.setMode, step.mode);
        EXPECT_EQ(ped->animationState, step.state) << step.mode;
        EXPECT_EQ(ped->health, step.health) << step.mode;
        EXPECT_EQ(ped->falling, 0) << "a scripted death does not drop the figure";
    }
    // Health set to 0 by script does not kill.
    qzScriptPed* other = MakePed();
    qzPedScriptInfo script;
    script.setHealth = 1;
    script.health = 0.0f;
    script.setMaxHealth = 1;
    script.maxHealth = 80.0f;
    SendMessageTo(other, qzMessages::qzPedScript, &script);
    EXPECT_EQ(other->animationState, qzSmartPed::kIdle);
    EXPECT_EQ(other->maxHealth, 80.0f);
    // Added to the scene again it has its maximum back.
    uint8_t unused = 0;
    SendMessageTo(other, qzMessages::qzSceneAdd, &unused);
    EXPECT_EQ(other->health, 80.0f);
}

TEST_F(PedBehaviour, DamageKillsAPlainPedestrianOnceAndOnlyOneDieSoundStartsInAFrame) {
    auto* first = new qzSmartPed(&game, type);
    first->Place({}, qzQuaternion());
    auto* second = new qzSmartPed(&game, type);
    second->Place({50.0f, 0.0f, 0.0f}, qzQuaternion());
    EXPECT_EQ(first->health, 25.0f);
    qzSmartPed::SoundTimer() = -1.0f;

    qzDamageMessageInfo damage;
    damage.amount = 10.0f;
    damage.kind = 2;  // taken in full
    SendMessageTo(first, qzMessages::qzDamageMessage, &damage);
    EXPECT_EQ(first->health, 15.0f);
    EXPECT_EQ(first->animationState, qzSmartPed::kIdle);
    damage.amount = 100.0f;
    SendMessageTo(first, qzMessages::qzDamageMessage, &damage);
    EXPECT_EQ(first->health, 0.0f);
    EXPECT_EQ(first->animationState, qzSmartPed::kDead);
    EXPECT_EQ(first->falling, 1);  // a figure killed by a blow drops to the ground
    const float timer = qzSmartPed::SoundTimer();
    EXPECT_GE(timer, 0.1f);
    EXPECT_LE(timer, 0.5f);
    // Dead stays dead: more damage changes nothing.
    SendMessageTo(first, qzMessages::qzDamageMessage, &damage);
    EXPECT_EQ(first->health, 0.0f);

    // The second dies by a hit from the side in the same frame: it falls across the hit,
    // without a sound of its own.
    qzExtDamageMessageInfo hit;
    hit.damage.amount = 100.0f;
    hit.damage.kind = kDamageKindImpact;  // an eighth: 12.5 of 25
    hit.contactNormal = {1.0f, 0.0f, 0.0f};
    SendMessageTo(second, qzMessages::qzExtDamageMessage, &hit);
    EXPECT_EQ(second->health, 12.5f);
    SendMessageTo(second, qzMessages::qzExtDamageMessage, &hit);
    EXPECT_EQ(second->animationState, qzSmartPed::kDead);
    EXPECT_EQ(qzSmartPed::SoundTimer(), timer);
    const qzVector3 forward = MatrixAxisZ(QuaternionToMatrix(second->GetRotation()));
    EXPECT_NEAR(std::fabs(forward.z), 1.0f, 1e-4f);

    // A scripted pedestrian takes no damage at all.
    qzScriptPed* scripted = MakePed();
    SendMessageTo(scripted, qzMessages::qzDamageMessage, &damage);
    SendMessageTo(scripted, qzMessages::qzExtDamageMessage, &hit);
    EXPECT_EQ(scripted->health, 50.0f);
}

TEST_F(PedBehaviour, ContactsFromCarsAndTheWorldCollectPlanesAndSensorsAreIgnored) {
    qzScriptPed* ped = MakePed();
    qzBoxGeometry car({1.0f, 1.0f, 1.0f});
    car.SetCategoryBits(0x10204);
    qzBoxGeometry sensor({1.0f, 1.0f, 1.0f});
    sensor.SetCategoryBits(0x10);
    auto contact = [ped](qzGeometry* other, qzVector3 normal, float depth) {
        qzContactInfo info;
        info.otherGeometry = other;
        info.normal = normal;
        info.position = {0.0f, 0.0f, 0.0f};
        info.depth = depth;
        SendMessageTo(ped, qzMessages::qzContact, &info);
        return info;
    };
    qzContactInfo info = contact(&sensor, {1.0f, 0.0f, 0.0f}, 2.0f);
    EXPECT_EQ(info.keep, 0);
    EXPECT_EQ(info.ignoreResponse, 1);
    EXPECT_EQ(ped->falling, 0);
    contact(&car, {1.0f, 0.0f, 0.0f}, 0.0f);  // touching only
    EXPECT_EQ(ped->falling, 0);
    contact(&car, {1.0f, 0.0f, 0.0f}, 2.0f);
    EXPECT_EQ(ped->falling, 1);
    contact(&car, {1.0f, 0.0f, 0.0f}, 3.0f);  // the same plane, deeper
    contact(&car, {1.0f, 0.0f, 0.0f}, 1.0f);
    ASSERT_EQ(ped->contactPlanes.size(), 1u);
    EXPECT_EQ(ped->contactPlanes[0].depth, 3.0f);
    contact(&car, {0.0f, 1.0f, 0.0f}, 1.0f);  // a floor
    EXPECT_EQ(ped->contactPlanes.size(), 2u);
    EXPECT_EQ(ped->fallSpeed, 10.0f);
    // Falling without a world to land on: down by the fall speed.
    Update(ped, 0.1f);
    EXPECT_FLOAT_EQ(ped->fallSpeed, 10.0f + 27.5f);
    EXPECT_NEAR(ped->GetPosition().y, -3.75f, 1e-4f);
}

TEST_F(PedBehaviour, TheFigureWatchesItsTargetWhileItCanSeeIt) {
    qzScriptPed* ped = MakePed();
    auto* target = new Target;
    manager->AddEntity(target);
    qzSphereGeometry body(5.0f);
    body.SetPosition({100.0f, 10.0f, 0.0f});
    target->position = {100.0f, 10.0f, 0.0f};
    target->geometry = &body;

    // A target id that names nothing leaves the sight as it was.
    qzPedScriptInfo script;
    script.targetId = 0x7FFF;
    SendMessageTo(ped, qzMessages::qzPedScript, &script);
    Update(ped, 0.1f);
    EXPECT_EQ(ped->seesTarget, 0);

    script.targetId = target->GetEntityId();
    SendMessageTo(ped, qzMessages::qzPedScript, &script);
    EXPECT_EQ(ped->nextNode, &ped->spareB);
    Update(ped, 0.1f);
    EXPECT_EQ(ped->seesTarget, 1);  // the ray meets the target's body
    for (int i = 0; i < 30; ++i) {
        Update(ped, 0.1f);
    }
    const qzVector3 forward = MatrixAxisZ(QuaternionToMatrix(ped->GetRotation()));
    EXPECT_GT(forward.x, 0.99f);  // turned to face it

    // Dead targets are not watched; a target without health (maximum 0) is always seen.
    target->health = 0.0f;
    Update(ped, 0.1f);
    EXPECT_EQ(ped->seesTarget, 0);
    target->maxHealth = 0.0f;
    Update(ped, 0.1f);
    EXPECT_EQ(ped->seesTarget, 1);
    // A dead pedestrian looks no more.
    Script(ped, 1, 3);
    target->maxHealth = 100.0f;
    target->health = 0.0f;
    Update(ped, 0.1f);
    EXPECT_EQ(ped->seesTarget, 1);
}

}  // namespace
