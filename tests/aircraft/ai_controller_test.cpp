// The AI controller's choice of target: priority, distance, list order, line of sight past the
// static world, spawners standing for their vehicles, a controlled vehicle that is gone, and the
// game's reset.
#include "aircraft/ai_controller.h"

#include "effects/world/view_ray.h"
#include "foundation/entity_manager.h"
#include "mission/core/trigger_payloads.h"
#include "mission/objects/spawning_actions.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_library.h"
#include "race/camera/entity_camera.h"
#include "scene/level.h"
#include "world/objects/damage_messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Manager final : public qzEntityManager {
public:
    Manager() { SetNextId(0x20000); }
    int32_t NewId() override { return TakeNextId(); }
};

// A level whose static world is one wall across the x axis at x = 100, as tall as a house.
class WallLevel : public qzLevelMLP, public qzCameraOwner {
public:
    int32_t PlayerCount() const override { return 0; }
    int32_t PlayerIndexOf(const qzEntityCamera*) const override { return -1; }
    bool CameraEditOn() const override { return false; }
    qzGeometry* StaticWorld() const override { return wallUp ? wall.get() : nullptr; }

    std::unique_ptr<qzBoxGeometry> wall;
    bool wallUp = true;
};

// The vehicle under control: says where it is and writes down every order it is given.
class Vehicle : public qzEntity {
    QZ_CLASS_NAMED(Vehicle, qzEntity, "qzTestAIVehicle",
                   QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
                   QZ_ON(qzMessages::qzAITarget, OnAITarget))
public:
    void OnOrientation(qzCarPlacement* placement) { placement->position = position; }
    void OnAITarget(qzAITargetInfo* order) { orders.push_back(*order); }

    qzVector3 position;
    std::vector<qzAITargetInfo> orders;
};

// A target: answers where it is, its priority and, when it has one, its line-of-sight object;
// counts the questions.
class Target : public qzEntity {
    QZ_CLASS_NAMED(Target, qzEntity, "qzTestAITarget",
                   QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage))
public:
    void OnTargetMessage(qzTargetMessageInfo* answer) {
        ++asked;
        answer->position = position;
        answer->priority = priority;
        answer->geometry = sight;
        answer->health = 100.0f;
        answer->maxHealth = 100.0f;
    }

    qzVector3 position;
    float priority = 1.0f;
    qzGeometry* sight = nullptr;
    int32_t asked = 0;
};

// The helicopters of a spawning action in this test are plain targets where the record places
// them.
class TargetMaker : public qzSpawnedEntityMaker {
public:
    qzEntity* MakeChopper(const qzChopperSpawnData& data, qzLevelMLP*, qzEntityManager*) override {
        auto* target = new Target;
        target->position = data.position;
        return target;
    }
};

class AIControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPhysics();
        level.wall = std::make_unique<qzBoxGeometry>(qzVector3{5.0f, 100.0f, 100.0f});
        level.wall->SetPosition({100.0f, 0.0f, 0.0f});
        level.entityManager = manager;
        vehicle = new Vehicle;
        manager->AddEntity(vehicle);
        ai = new qzAI(&level);
        ai->controlled = vehicle->GetEntityId();
        manager->AddEntity(ai);
    }
    void TearDown() override {
        SetSpawnedEntityMaker(qzSpawnKind::kChopper, nullptr);
        manager->Release();
        qzViewRay::Release();
        level.wall.reset();
        ShutdownPhysics();
    }

    Target* AddTarget(qzVector3 position, float priority = 1.0f) {
        auto* target = new Target;
        target->position = position;
        target->priority = priority;
        manager->AddEntity(target);
        return target;
    }
    // One update; the order it gave.
    qzAITargetInfo Update() {
        float dt = 0.02f;
        SendMessageTo(ai, qzMessages::qzUpdate, &dt);
        return vehicle->orders.empty() ? qzAITargetInfo{-1, -1} : vehicle->orders.back();
    }

    Manager* manager = new Manager;
    WallLevel level;
    Vehicle* vehicle = nullptr;
    qzAI* ai = nullptr;
};

TEST_F(AIControllerTest, WithoutCandidatesEveryUpdateOrdersNoTargetWithTheShootFlag) {
    for (int32_t shoot : {1, 0}) {
        ai->shoot = shoot;
        const qzAITargetInfo order = Update();
        EXPECT_EQ(order.target, 0);
        EXPECT_EQ(order.shoot, shoot);
    }
    EXPECT_EQ(vehicle->orders.size(), 2u);
}

TEST_F(AIControllerTest, PriorityThenDistanceThenListOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> targets;  // x (on the open side), priority
        int chosen;                                    // index, -1 for none
    };
    const std::vector<Case> cases = {
        {"equal priority: the nearer", {{-300.0f, 1.0f}, {-200.0f, 1.0f}}, 1},
        {"higher priority beats nearer", {{-300.0f, 2.0f}, {-50.0f, 1.0f}}, 0},
        {"equal distance: the first listed", {{-200.0f, 1.0f}, {-200.0f, 1.0f}}, 0},
        {"a wreck (-1) is never taken", {{-50.0f, -1.0f}}, -1},
        {"a wreck beside a target far away", {{-50.0f, -1.0f}, {-900.0f, 0.5f}}, 1},
        {"priority 0 is no target", {{-50.0f, 0.0f}, {-900.0f, 1.0f}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Target*> targets;
        ai->candidates.clear();
        for (const auto& [x, priority] : c.targets) {
            targets.push_back(AddTarget({x, 0.0f, 0.0f}, priority));
            ai->candidates.push_back(targets.back()->GetEntityId());
        }
        EXPECT_EQ(Update().target, c.chosen < 0 ? 0 : targets[c.chosen]->GetEntityId());
        for (Target* target : targets) {
            target->Destroy(1);
        }
    }
}

TEST_F(AIControllerTest, ATargetHiddenBehindTheWallLosesToAFartherOneInSight) {
    qzBoxGeometry hiddenBox{{5.0f, 5.0f, 5.0f}};
    hiddenBox.SetPosition({200.0f, 20.0f, 0.0f});
    qzBoxGeometry openBox{{5.0f, 5.0f, 5.0f}};
    openBox.SetPosition({-300.0f, 20.0f, 0.0f});
    Target* hidden = AddTarget({200.0f, 20.0f, 0.0f});
    hidden->sight = &hiddenBox;
    Target* open = AddTarget({-300.0f, 20.0f, 0.0f});
    open->sight = &openBox;
    ai->candidates = {hidden->GetEntityId(), open->GetEntityId()};
    EXPECT_EQ(Update().target, open->GetEntityId());

    level.wallUp = false;  // nothing in between: the nearer again
    EXPECT_EQ(Update().target, hidden->GetEntityId());

    // Behind the wall but without a line-of-sight object: nothing to look for, it is taken.
    level.wallUp = true;
    hidden->sight = nullptr;
    EXPECT_EQ(Update().target, hidden->GetEntityId());
}

TEST_F(AIControllerTest, ASpawnerStandsForEachOfItsVehicles) {
    TargetMaker maker;
    SetSpawnedEntityMaker(qzSpawnKind::kChopper, &maker);
    auto* spawner = new qzCreateChopper;
    manager->AddEntity(spawner);
    for (float x : {-500.0f, -100.0f, -300.0f}) {
        spawner->data.position = {x, 0.0f, 0.0f};
        int32_t sender = 0;
        SendMessageTo(spawner, qzMessages::qzTriggerMessage, &sender);
    }
    ASSERT_EQ(spawner->spawned.size(), 3u);
    // Beside the spawner, an entity named directly, which stands for itself.
    Target* direct = AddTarget({-400.0f, 0.0f, 0.0f});
    ai->candidates = {spawner->GetEntityId(), direct->GetEntityId()};
    const int32_t chosen = Update().target;
    EXPECT_EQ(chosen, spawner->spawned[1]);
    for (int32_t id : spawner->spawned) {
        EXPECT_EQ(static_cast<Target*>(manager->GetEntity(id))->asked, 1);
    }
    EXPECT_EQ(direct->asked, 1);

    // A candidate that is gone is passed over; the others are still chosen among.
    const int32_t nearest = spawner->spawned[1];
    manager->DestroyEntityById(nearest, 1);
    ai->candidates.insert(ai->candidates.begin(), nearest);
    const int32_t second = Update().target;
    ASSERT_EQ(spawner->spawned.size(), 2u);
    EXPECT_EQ(second, spawner->spawned[1]);  // the one at -300
}

TEST_F(AIControllerTest, AVehicleThatIsGoneLooksFromTheOriginAndIsToldNothing) {
    Target* near = AddTarget({-100.0f, 0.0f, 0.0f});
    Target* far = AddTarget({-400.0f, 0.0f, 0.0f});
    ai->candidates = {near->GetEntityId(), far->GetEntityId()};
    vehicle->position = {-450.0f, 0.0f, 0.0f};
    EXPECT_EQ(Update().target, far->GetEntityId());

    manager->DestroyEntityById(vehicle->GetEntityId(), 1);
    vehicle = nullptr;
    EXPECT_EQ(ai->ChooseTarget({}), near->GetEntityId());
    float dt = 0.02f;
    EXPECT_EQ(SendMessageTo(ai, qzMessages::qzUpdate, &dt), 1);  // and the order goes nowhere
}

TEST_F(AIControllerTest, TheGameResetDeletesTheController) {
    const int32_t id = ai->GetEntityId();
    int32_t reset = 0;
    manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    EXPECT_EQ(manager->GetEntity(id), nullptr);
    EXPECT_NE(manager->GetEntity(vehicle->GetEntityId()), nullptr);
}

}  // namespace
