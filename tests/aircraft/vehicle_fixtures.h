// What the airplane and ship tests share: an entity manager handing out level ids, a target that
// answers where it is, a kill listener, a turret that records the requests it gets, and a fixture
// with a physics world, a level and a manager, run from the demo data folder.
#pragma once

#include "foundation/entity_manager.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "scene/level.h"
#include "weapons/explosion.h"
#include "world/objects/damage_messages.h"
#include "world/objects/turret_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace aircraft_test {

class Manager : public qzEntityManager {
public:
    Manager() { SetNextId(0x20000); }
    int32_t NewId() override { return TakeNextId(); }
};

// Something to steer at: answers where it is.
class Beacon : public qzEntity {
    QZ_CLASS_NAMED(Beacon, qzEntity, "qzTestVehicleBeacon",
                   QZ_ON(qzMessages::qzTargetMessage, OnTarget))
public:
    void OnTarget(qzTargetMessageInfo* record) {
        record->position = position;
        record->health = 1.0f;
        record->priority = 1.0f;
    }
    qzVector3 position;
};

// A kill listener.
class Mourner : public qzEntity {
    QZ_CLASS_NAMED(Mourner, qzEntity, "qzTestVehicleMourner",
                   QZ_ON(qzMessages::qzEntityKilled, OnKilled))
public:
    void OnKilled(qzEntityKilledInfo* kill) { kills.push_back(*kill); }
    std::vector<qzEntityKilledInfo> kills;
};

// A turret as a carrier sees one: records the requests; answers a find for its mask.
class FakeTurret : public qzEntity {
    QZ_CLASS_NAMED(FakeTurret, qzEntity, "qzTestVehicleTurret",
                   QZ_ON(qzMessages::qzTurretFire, OnFire), QZ_ON(qzMessages::qzTurretFind, OnFind),
                   QZ_ON(qzMessages::qzTurretAim, OnAim),
                   QZ_ON(qzMessages::qzTurretTarget, OnTarget))
public:
    explicit FakeTurret(uint32_t mask) : mask(mask) {}
    void OnFire(qzTurretFireInfo* fire) {
        fired.push_back(fire->mask);
        fire->fired = 1;
    }
    void OnFind(qzTurretFindInfo* find) {
        if ((find->mask & mask) != 0 && find->bestIdle < 1.0f) {
            find->bestId = GetEntityId();
            find->bestIdle = 1.0f;
        }
    }
    void OnAim(qzTurretAimInfo* aim) { lastAim = aim->aim; }
    void OnTarget(qzTurretTargetInfo* target) { lastTarget = target->target; }
    uint32_t mask;
    std::vector<uint32_t> fired;
    qzVector3 lastAim;
    int32_t lastTarget = -1;
};

// A level with a physics world and a manager, in the demo data folder.
class VehicleTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterPhysics();
        FillDamageScale();
        physics = std::make_unique<qzPhysicsWorld>();
        physics->CreateSpace();
        level.physicsWorld = physics.get();
        manager = new Manager;
        level.entityManager = manager;
    }
    void TearDown() override {
        manager->Release();
        physics.reset();
        ShutdownPhysics();
        std::filesystem::current_path(previous_);
    }

    Beacon* BeaconAt(const qzVector3& at) {
        auto* beacon = new Beacon;
        beacon->position = at;
        manager->AddEntity(beacon);
        return beacon;
    }
    Mourner* Listener(qzEntity* vehicle) {
        auto* mourner = new Mourner;
        manager->AddEntity(mourner);
        int32_t id = mourner->GetEntityId();
        SendMessageTo(vehicle, qzMessages::qzAddEntityListener, &id);
        return mourner;
    }
    template <typename Vehicle>
    static void Update(Vehicle* vehicle, float dt, int times = 1) {
        for (int i = 0; i < times; ++i) {
            SendMessageTo(vehicle, qzMessages::qzUpdate, &dt);
        }
    }
    template <typename Vehicle>
    static void Aim(Vehicle* vehicle, int32_t target, int32_t shoot) {
        qzAITargetInfo ai{target, shoot};
        SendMessageTo(vehicle, qzMessages::qzAITarget, &ai);
    }
    std::vector<qzEntity*> Explosions() const {
        std::vector<qzEntity*> found;
        manager->GetEntitiesOfType(found, qzNewExplosion::kTypeId);
        return found;
    }

    qzLevelMLP level;
    std::unique_ptr<qzPhysicsWorld> physics;
    Manager* manager = nullptr;

private:
    std::filesystem::path previous_;
};

}  // namespace aircraft_test
