// The demo track loaded from the data folder as a level with its own entity manager and
// physics world, with the demo cars' catalogue: the fixture of the car tests that need a road.
#pragma once

#include "foundation/entity_manager.h"
#include "model/physics/physics_library.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "tools/demo_worlds.h"
#include "vehicles/car/car.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"
#include "world/load/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

class DemoTrackManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class DemoTrackContext : public qzGameContext {
public:
    qzEntityManager* GetEntityManager() override { return manager; }
    qzEntityManager* manager = new DemoTrackManager;
};

class DemoTrackCarTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterPhysics();
        LoadCarTypes();
        level.gameContext = &context;
        level.worldPath = u"Maps\\Demo.QZW";
        world = std::make_unique<qzWorld>(&level);
        world->SetUpEntities(false);
        qzWorldLoading loading;
        for (int i = 0; i < 100 && !loading.Loaded(); ++i) {
            loading.Advance(*world);
        }
        ASSERT_TRUE(loading.Loaded());
        ASSERT_NE(level.physicsWorld, nullptr);
    }
    void TearDown() override {
        context.manager->Release();
        world.reset();
        ShutdownPhysics();
        std::filesystem::current_path(previous_);
    }

    qzCarType* Type(const char16_t* name) { return CarTypeAt(FindCarTypeIndexByName(name, false)); }

    // A car of the type standing at the start line, facing along the road.
    qzCar* SpawnAtStart(const char16_t* typeName) {
        qzCarSetup setup;
        auto* car = new qzCar(&level, Type(typeName), setup);
        const TrackPoint start = DemoTrackPoint(0.0f);
        qzCar::Spawn(car, start.position, Heading(start.forward), kZeroVector3, 0);
        return car;
    }

    // The turn about y that points the car's forward axis (-z) along the direction.
    static qzQuaternion Heading(const qzVector3& forward) {
        return QuaternionFromAxisAngle(kWorldUp, std::atan2(-forward.x, -forward.z));
    }

    std::filesystem::path previous_;
    DemoTrackContext context;
    qzLevelMLP level;
    std::unique_ptr<qzWorld> world;
};
