// Ambient traffic on the demo track, headless: the traffic driver's rules with a demo car on the
// traffic lanes, and the spawner's pool, placements, removals, parked cars, record, replication
// and replay messages, with a visibility node made by hand for the player's car.
#include "traffic/spawn_traffic.h"
#include "traffic/traffic_driver.h"

#include "foundation/math/matrix.h"
#include "foundation/memory_stream.h"
#include "foundation/property_list.h"
#include "mission/core/mission_factory.h"
#include "model/physics/physics_library.h"
#include "tests/log_capture.h"
#include "tools/demo_worlds.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/drivers/player_slot.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"
#include "world/load/world.h"
#include "world/roads/car_net.h"
#include "world/visibility/racing_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// What the spawner sends through the network host and records into the replay.
struct SentMessage {
    int32_t target = 0;
    int32_t message = 0;
    std::vector<uint8_t> payload;
    float time = 0.0f;
};

class TestHost : public qzGameNetHost {
public:
    void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
              int32_t) override {
        const auto* bytes = static_cast<const uint8_t*>(payload);
        sent.push_back({targetId, messageId, {bytes, bytes + size}, 0.0f});
    }
    std::vector<SentMessage> sent;
};

class TestRecorder : public qzReplayRecording {
public:
    void Advance(float step) override { clock += step; }
    float Time() const override { return clock; }
    int32_t RecordEventAt(float time, int32_t receiverId, int32_t messageId, const void* payload,
                          int32_t length, int32_t) override {
        const auto* bytes = static_cast<const uint8_t*>(payload);
        recorded.push_back({receiverId, messageId, {bytes, bytes + length}, time});
        return 1;
    }
    float clock = 12.5f;
    std::vector<SentMessage> recorded;
};

class TestPlayer : public qzReplayClock {
public:
    void Advance(float) override {}
};

// The game the level runs in: a local game by default; a host, a client or a replay on demand.
class TestContext : public qzGameContext {
public:
    qzEntityManager* GetEntityManager() override { return manager; }
    qzGameNetHost* GetServerManager() override { return hosting ? &host : nullptr; }
    qzEntityManager* GetClientManager() override { return client ? manager : nullptr; }
    qzReplayClock* ReplayPlayer() override { return playing ? &player : nullptr; }
    qzReplayRecording* ReplayRecorder() override { return recording ? &recorder : nullptr; }
    std::vector<qzPlayerSlot>* PlayerSlots() override { return &slots; }

    qzEntityManager* manager = nullptr;
    bool hosting = false;
    bool client = false;
    bool playing = false;
    bool recording = true;
    TestHost host;
    TestRecorder recorder;
    TestPlayer player;
    std::vector<qzPlayerSlot> slots;
};

// The spawner with the demo world's markers (a test level is no level runtime).
class TestSpawner : public qzSpawnTraffic {
public:
    explicit TestSpawner(const std::vector<qzWorldMarker>* markers) : markers_(markers) {}

protected:
    const std::vector<qzWorldMarker>* WorldMarkers() const override { return markers_; }

private:
    const std::vector<qzWorldMarker>* markers_;
};

// Hears of deaths.
class KillListener : public qzEntity {
    QZ_CLASS(KillListener, qzEntity, QZ_ON(qzMessages::qzEntityKilled, OnKilled))
public:
    void OnKilled(qzEntityKilledInfo* info) { heard.push_back(info->victim); }
    std::vector<int32_t> heard;
};

qzQuaternion Facing(const qzVector3& from, const qzVector3& towards) {
    const qzVector3 d = towards - from;
    return QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, std::atan2(-d.x, -d.z));
}

class TrafficTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterPhysics();
        LoadCarTypes();
        RegisterTraffic();
        drive_ = std::make_unique<qzCarTestDrive>(u"Maps\\Demo.QZW");
        context_.manager = Level().entityManager;
        Level().gameContext = &context_;
        // A world without a device keeps no markers: the demo world's own, as the client
        // world keeps them.
        for (const TestMarker& marker : DemoRaceTrackWorld().markers) {
            markers_.push_back(
                {qzSharedString::FromNarrow(marker.name.c_str()), marker.a, marker.b});
        }
    }
    void TearDown() override {
        drive_.reset();
        ShutdownPhysics();
        std::filesystem::current_path(previous_);
    }

    qzLevelMLP& Level() { return drive_->Level(); }
    qzEntityManager& Manager() { return *Level().entityManager; }
    qzCarNet& Traffic() { return *Level().roadNetworks[0]; }
    qzRoadNode& Node(int32_t i) { return Traffic().nodes.data[i]; }

    // A Runner standing on node `from`, facing node `to`, raised a little above the road.
    qzCar* CarOnNode(int32_t from, int32_t to, float lift = 10.0f) {
        const qzVector3 at = Node(from).position + qzVector3{0.0f, lift, 0.0f};
        return drive_->AddCar(u"Runner", at, Facing(Node(from).position, Node(to).position));
    }

    qzTrafficDriver* DriverFor(qzCar* car, int32_t previous, int32_t next) {
        auto* driver = new qzTrafficDriver(&Level());
        driver->carId = car->GetEntityId();
        driver->Spawn(&Traffic(), &Node(previous), &Node(next), 0, 0);
        car->driverId = driver->GetEntityId();
        return driver;
    }

    void Run(float seconds) {
        const auto steps = static_cast<int32_t>(seconds / drive_->StepLength());
        for (int32_t i = 0; i < steps; ++i) {
            drive_->Step();
        }
    }

    // The one player: a human slot with a car, a visibility node at the car that sees itself and
    // lists the given traffic nodes as its border, each out of its sight.
    qzCar* AddPlayer(int32_t node, const std::vector<int32_t>& border) {
        qzCar* car = CarOnNode(node, (node + 1) % 96);
        qzPlayerSlot slot;
        slot.carId = car->GetEntityId();
        context_.slots.push_back(slot);
        if (scene_ == nullptr) {
            scene_ = new qzRacingScene(&Level());
            Manager().AddEntity(scene_);
        }
        auto visNode = std::make_unique<qzVisNode>();
        visNode->position = car->GetPosition();
        for (int32_t i : border) {
            visNode->trafficNodes.push_back(&Node(i));
            visNode->trafficRegions.push_back(visNode.get());
        }
        visNode->GetOrAddRecord(0).nodes.push_back(visNode.get());
        scene_->visNodes.push_back(std::move(visNode));
        // Out of the player's sight: a node of its own at every border node, which the player's
        // node does not see.
        for (int32_t i : border) {
            auto hidden = std::make_unique<qzVisNode>();
            hidden->position = Node(i).position;
            scene_->visNodes.push_back(std::move(hidden));
        }
        return car;
    }

    TestSpawner* AddSpawner(int32_t count) {
        auto* spawner = new TestSpawner(&markers_);
        spawner->SetOwner(&Level());
        spawner->count = count;
        Manager().AddEntity(spawner);
        uint8_t flag = 0;
        SendMessageTo(spawner, qzMessages::qzTriggerPreCache, &flag);
        return spawner;
    }

    static void Pulse(qzEntity* object) {
        int32_t sender = 0;
        SendMessageTo(object, qzMessages::qzTriggerMessage, &sender);
    }
    static void Update(qzEntity* object, float dt) {
        SendMessageTo(object, qzMessages::qzUpdate, &dt);
    }

    // A car standing on its wheels on the lane, its gearbox in first: the driver's rules can
    // then be run update by update without physics steps, the car staying where it is.
    qzCar* SettledCarOnNode(int32_t from, int32_t to) {
        qzCar* car = CarOnNode(from, to);
        Run(1.0f);
        car->gear = 1;
        return car;
    }

    TestContext context_;
    std::vector<qzWorldMarker> markers_;
    qzRacingScene* scene_ = nullptr;
    std::unique_ptr<qzCarTestDrive> drive_;

private:
    std::filesystem::path previous_;
};

// --- The traffic driver ---

TEST_F(TrafficTest, DriverFollowsTheLaneFromNodeToNode) {
    qzCar* car = CarOnNode(10, 11);
    ASSERT_NE(car, nullptr);
    qzTrafficDriver* driver = DriverFor(car, 10, 11);
    Run(8.0f);
    // Along the one-way lane, node after node, never far from it.
    const int32_t reached = Traffic().NodeIndex(driver->previousNode);
    EXPECT_GE(reached, 13);
    EXPECT_LT(reached, 40);
    EXPECT_EQ(driver->nextNode, static_cast<qzRoadNode*>(driver->previousNode->links[0]));
    qzRoadNode* a = nullptr;
    qzRoadNode* b = nullptr;
    const float t = Traffic().FindNearestLink(car->GetPosition(), a, b);
    ASSERT_NE(a, nullptr);
    const qzVector3 off = car->GetPosition() - (a->position + (b->position - a->position) * t);
    EXPECT_LT(std::sqrt(off.x * off.x + off.z * off.z), 60.0f);
    EXPECT_GT(Vector3Length(car->GetLinearVel()), 40.0f);
}

TEST_F(TrafficTest, DriverSlowsForTurnsBeyondFullLockOnlyAboveCorneringSpeed) {
    qzCar* car = SettledCarOnNode(20, 21);
    qzTrafficDriver* driver = DriverFor(car, 20, 21);
    // A next node at an angle to the right of the car's heading: beyond full lock by `over`
    // (the steering ratio is the angle over the car's grip).
    qzRoadNode turn;
    auto aimBeyondLock = [&](float over) {
        const qzMatrix rotation = QuaternionToMatrix(car->GetQuaternion());
        const float angle = (1.0f + over) * car->grip;
        const qzVector3 direction =
            -MatrixGetColumn0(rotation) * std::sin(angle) - MatrixAxisZ(rotation) * std::cos(angle);
        turn.position = car->GetPosition() + direction * 300.0f;
        driver->previousNode = &Node(20);
        driver->nextNode = &turn;
    };
    const qzVector3 ahead = -MatrixAxisZ(QuaternionToMatrix(car->GetQuaternion()));
    // Updates of no time without physics steps: nothing moves, the rule alone acts.
    const struct {
        float speed;
        float over;
        float throttle;
        float brake;
    } kCases[] = {
        {20.0f, 0.5f, 1.0f, 0.0f},         // below cornering speed: full throttle whatever the turn
        {60.0f, 0.0f, 1.0f, 0.0f},         // within lock
        {60.0f, 1.0f / 6.0f, 0.0f, 0.0f},  // 1/6 beyond: no throttle, no brake
        {60.0f, 2.0f / 6.0f, 0.0f, 1.0f},  // 2/6 beyond: full brake
        {150.0f, 0.0f, 0.0f, 0.0f},        // at the speed limit: coasting
    };
    for (const auto& c : kCases) {
        aimBeyondLock(c.over);
        car->Body().SetLinearVel(ahead * c.speed);
        Update(driver, 0.0f);
        EXPECT_NEAR(car->throttle, c.throttle, 1e-3f) << c.speed << " " << c.over;
        EXPECT_NEAR(car->brake, c.brake, 1e-3f) << c.speed << " " << c.over;
        EXPECT_FLOAT_EQ(std::fabs(car->steering), c.over > 0.0f ? 1.0f : std::fabs(car->steering));
    }
}

TEST_F(TrafficTest, DriverBrakesForOneSecondWhenItsProbeTouchesAnotherCar) {
    qzCar* car = CarOnNode(30, 31);
    qzCar* other = CarOnNode(31, 32);
    qzTrafficDriver* driver = DriverFor(car, 30, 31);

    // Its own car is no obstacle.
    qzCollisionInfo own{&driver->probe, &car->ChassisBox(), 1};
    SendMessageTo(driver, qzMessages::qzCollision, &own);
    EXPECT_EQ(own.keep, 0);
    EXPECT_FLOAT_EQ(driver->brakeTime, 0.0f);

    qzCollisionInfo touch{&driver->probe, &other->ChassisBox(), 1};
    SendMessageTo(driver, qzMessages::qzCollision, &touch);
    EXPECT_EQ(touch.keep, 0);  // the probe never pushes
    EXPECT_FLOAT_EQ(driver->brakeTime, 1.0f);
    for (int i = 0; i < 9; ++i) {
        Update(driver, 0.1f);
        EXPECT_FLOAT_EQ(car->brake, 1.0f) << i;
        EXPECT_FLOAT_EQ(car->throttle, 0.0f) << i;
    }
    Update(driver, 0.11f);  // the second is over
    EXPECT_FLOAT_EQ(car->brake, 0.0f);
    EXPECT_FLOAT_EQ(car->throttle, 1.0f);
}

TEST_F(TrafficTest, DriverStopsBehindACarStandingOnTheLane) {
    qzCar* car = CarOnNode(40, 41);
    qzCar* blocker = CarOnNode(42, 43);
    DriverFor(car, 40, 41);
    Run(6.0f);
    const float gap = Vector3Length(blocker->GetPosition() - car->GetPosition());
    EXPECT_GT(gap, 30.0f);  // it stopped short instead of ramming through
    EXPECT_LT(Vector3Length(car->GetLinearVel()), 40.0f);
}

TEST_F(TrafficTest, DriverBacksUpForThreeSecondsAfterThreeSecondsStuck) {
    qzCar* car = SettledCarOnNode(50, 51);
    qzTrafficDriver* driver = DriverFor(car, 50, 51);
    // Updates without physics steps: the car stays where it is, below walking pace.
    for (int i = 0; i < 30; ++i) {
        Update(driver, 0.1f);
        EXPECT_NE(car->gear, -1) << i;
        EXPECT_FLOAT_EQ(driver->reverseTime, 0.0f) << i;
    }
    Update(driver, 0.15f);  // over 3 s stuck
    EXPECT_FLOAT_EQ(driver->reverseTime, 3.0f);
    for (int i = 0; i < 30; ++i) {
        Update(driver, i < 29 ? 0.1f : 0.15f);
        EXPECT_EQ(car->gear, -1) << i;
        EXPECT_FLOAT_EQ(car->throttle, 1.0f) << i;
        EXPECT_FLOAT_EQ(car->brake, 0.0f) << i;
    }
    Update(driver, 0.1f);
    EXPECT_GT(car->gear, 0);  // forward again
}

TEST_F(TrafficTest, DriverAimsAtTheSegmentWhenFarFromItAndSwitchesNodesEarly) {
    qzCar* car = CarOnNode(60, 61);
    qzTrafficDriver* driver = DriverFor(car, 60, 61);
    Update(driver, 0.0f);
    EXPECT_EQ(driver->steeringTarget, Node(61).position);

    // 100 units to the side of the segment: the nearest point of the segment.
    const qzVector3 a = Node(60).position;
    const qzVector3 s = Node(61).position - a;
    const qzVector3 side = Vector3Normalized(Vector3Cross(s, {0.0f, 1.0f, 0.0f}));
    const qzVector3 middle = a + s * 0.5f;
    car->PlaceBody(middle + side * 100.0f, car->GetQuaternion());
    Update(driver, 0.0f);
    EXPECT_LT(Vector3Length(driver->steeringTarget - middle), 1.0f);

    // At rest the switch comes within 50 units of the next node.
    car->PlaceBody(Node(61).position - Vector3Normalized(s) * 52.0f, car->GetQuaternion());
    Update(driver, 0.0f);
    EXPECT_EQ(driver->nextNode, &Node(61));
    car->PlaceBody(Node(61).position - Vector3Normalized(s) * 48.0f, car->GetQuaternion());
    Update(driver, 0.0f);
    EXPECT_EQ(driver->previousNode, &Node(61));
    EXPECT_EQ(driver->nextNode, &Node(62));
}

TEST_F(TrafficTest, SwerveHoldsTheCarHalfASecondMoreEachTimeUpToTwo) {
    qzCar* car = CarOnNode(70, 71);
    qzTrafficDriver* driver = DriverFor(car, 70, 71);
    car->steering = 0.3f;
    driver->OnNoArguments();
    EXPECT_FLOAT_EQ(driver->holdTime, 0.5f);
    EXPECT_FLOAT_EQ(car->steering, 1.0f);
    EXPECT_FLOAT_EQ(car->wheelAngleLeft, car->Type()->steeringAngle);
    car->steering = 0.0f;
    for (int i = 0; i < 6; ++i) {
        driver->Swerve();
    }
    EXPECT_FLOAT_EQ(driver->holdTime, 2.0f);
    EXPECT_FLOAT_EQ(car->steering, -1.0f);
    // While held the driver lets go of the car's inputs.
    car->throttle = 0.25f;
    Update(driver, 0.5f);
    EXPECT_FLOAT_EQ(car->throttle, 0.0f);
    EXPECT_FLOAT_EQ(driver->holdTime, 1.5f);

    // A driver taken out of the scene forgets its car and does nothing.
    Manager().RemoveEntity(driver, 1);
    EXPECT_EQ(driver->carId, 0);
    driver->holdTime = 0.0f;
    car->throttle = 0.25f;
    Update(driver, 0.1f);
    EXPECT_FLOAT_EQ(car->throttle, 0.25f);
    delete driver;
}

// --- The spawner ---

TEST_F(TrafficTest, PoolHoldsHalfAgainTheTargetAndParkedSlotsFollowTheMarkers) {
    EXPECT_EQ(qzSpawnTraffic::PoolSize(64), 96);
    EXPECT_EQ(qzSpawnTraffic::PoolSize(1), 2);
    EXPECT_EQ(qzSpawnTraffic::PoolSize(4), 6);
    EXPECT_EQ(qzSpawnTraffic::PoolSize(0), 0);

    TestSpawner* spawner = AddSpawner(4);
    ASSERT_EQ(spawner->pool.size(), 6u);
    for (qzCar* car : spawner->pool) {
        EXPECT_TRUE(car->trafficCar);
        EXPECT_EQ(car->GetManager(), nullptr);  // out of the scene
        ASSERT_EQ(car->Listeners().size(), 1u);
        EXPECT_EQ(car->Listeners()[0], spawner->GetEntityId());
    }
    // The demo world's three "PARKED" markers, in order, without lights.
    ASSERT_EQ(spawner->parked.size(), 3u);
    for (const qzParkedCar& slot : spawner->parked) {
        EXPECT_FALSE(slot.car->headlights);
        EXPECT_TRUE(slot.car->trafficCar);
        EXPECT_EQ(slot.inScene, 0);
    }
    // Every machine builds the same pool: types and skins from the seed 0.
    TestSpawner* again = AddSpawner(4);
    for (size_t i = 0; i < spawner->pool.size(); ++i) {
        EXPECT_EQ(again->pool[i]->Type(), spawner->pool[i]->Type()) << i;
        EXPECT_EQ(again->pool[i]->setup.skinIndex, spawner->pool[i]->setup.skinIndex) << i;
    }
    // The targets: the cars on the road, then the pool.
    qzGetTriggerTarget query;
    SendMessageTo(spawner, qzMessages::qzGetTriggerTarget, &query);
    EXPECT_EQ(query.ids.size(), 6u);
}

TEST_F(TrafficTest, ANeverPulsedSpawnerPlacesNothing) {
    AddPlayer(0, {30, 31, 32});
    TestSpawner* spawner = AddSpawner(4);
    for (int i = 0; i < 10; ++i) {
        Update(spawner, 0.1f);
    }
    EXPECT_TRUE(spawner->onRoad.empty());
    EXPECT_TRUE(context_.recorder.recorded.empty());
}

TEST_F(TrafficTest, OneCarAFrameGoesOnABorderNodeWithADriverUpToTheTarget) {
    AddPlayer(0, {30, 40, 50});
    TestSpawner* spawner = AddSpawner(2);
    Pulse(spawner);
    Update(spawner, 0.01f);
    ASSERT_EQ(spawner->onRoad.size(), 1u);
    qzCar* car = spawner->onRoad[0].car;
    EXPECT_EQ(spawner->pool.size(), 2u);
    EXPECT_NE(car->GetManager(), nullptr);
    EXPECT_FLOAT_EQ(car->health, car->maxHealth);
    EXPECT_TRUE(car->headlights);
    const int32_t node = Traffic().FindNearestNode(car->GetPosition(), false);
    EXPECT_TRUE(node == 30 || node == 40 || node == 50) << node;
    auto* driver = dynamic_cast<qzTrafficDriver*>(car->GetDriver());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->carId, car->GetEntityId());
    EXPECT_EQ(Traffic().NodeIndex(driver->previousNode), node);
    EXPECT_EQ(Traffic().NodeIndex(driver->nextNode), node + 1);  // the lane's one link
    // The change is in the replay: the 16 bytes of the choice at the recorder's time.
    ASSERT_EQ(context_.recorder.recorded.size(), 1u);
    const SentMessage& event = context_.recorder.recorded[0];
    EXPECT_EQ(event.message, qzMessages::qzAddCarMessage.Id());
    EXPECT_EQ(event.target, spawner->GetEntityId());
    ASSERT_EQ(event.payload.size(), 16u);
    qzTrafficAddRecord add;
    std::memcpy(&add, event.payload.data(), sizeof(add));
    EXPECT_FLOAT_EQ(add.time, 12.5f);
    EXPECT_FLOAT_EQ(event.time, 12.5f);
    EXPECT_EQ(add.nodeIndex, node);
    EXPECT_EQ(add.seed, 0);

    // The second car elsewhere (the first stands on its node), then no more: the target is 2.
    for (int i = 0; i < 20 && spawner->onRoad.size() < 2; ++i) {
        Update(spawner, 0.01f);
    }
    EXPECT_EQ(spawner->onRoad.size(), 2u);
    for (int i = 0; i < 5; ++i) {
        Update(spawner, 0.01f);
    }
    EXPECT_EQ(spawner->onRoad.size(), 2u);
    EXPECT_EQ(spawner->pool.size(), 1u);
}

TEST_F(TrafficTest, APlacementWhoseNodeIsTakenWaitsForAnotherFrame) {
    AddPlayer(0, {30});
    CarOnNode(30, 31, 0.0f);  // a car standing on the only border node
    TestSpawner* spawner = AddSpawner(2);
    Pulse(spawner);
    for (int i = 0; i < 5; ++i) {
        Update(spawner, 0.01f);
    }
    EXPECT_TRUE(spawner->onRoad.empty());
}

TEST_F(TrafficTest, ACarUnseenForFiveSecondsGoesBackToThePoolOneAFrame) {
    AddPlayer(0, {30, 50, 70});
    TestSpawner* spawner = AddSpawner(3);
    Pulse(spawner);
    for (int i = 0; i < 40 && spawner->onRoad.size() < 3; ++i) {
        Update(spawner, 0.01f);
    }
    ASSERT_EQ(spawner->onRoad.size(), 3u);
    context_.hosting = true;
    // Seen cars stay.
    for (const auto& entry : spawner->onRoad) {
        entry.car->visible = true;
    }
    Update(spawner, 6.0f);
    EXPECT_EQ(spawner->onRoad.size(), 3u);
    spawner->count = 0;  // no new car comes meanwhile
    // Unseen: all three are due after one long frame, but only one leaves a frame.
    for (const auto& entry : spawner->onRoad) {
        entry.car->visible = false;
    }
    Update(spawner, 4.0f);
    EXPECT_EQ(spawner->onRoad.size(), 3u);
    qzCar* first = spawner->onRoad[0].car;
    const int32_t driverId = first->driverId;
    Update(spawner, 1.5f);  // the first is due and goes; the loop stops there
    ASSERT_EQ(spawner->onRoad.size(), 2u);
    EXPECT_EQ(first->GetManager(), nullptr);
    EXPECT_EQ(spawner->pool.back(), first);
    EXPECT_EQ(Manager().GetEntity(driverId), nullptr);  // its driver is gone
    // The host tells the clients, the replay keeps it.
    ASSERT_FALSE(context_.host.sent.empty());
    const SentMessage& told = context_.host.sent.back();
    EXPECT_EQ(told.message, qzMessages::qzDelCarMessage.Id());
    ASSERT_EQ(told.payload.size(), 8u);
    EXPECT_EQ(context_.recorder.recorded.back().message, qzMessages::qzDelCarMessage.Id());
    Update(spawner, 1.5f);
    EXPECT_EQ(spawner->onRoad.size(), 1u);
    Update(spawner, 1.5f);
    EXPECT_TRUE(spawner->onRoad.empty());
}

TEST_F(TrafficTest, ACarInThePlayersNodesSightStaysThoughTheLastViewClearedItsFlag) {
    qzCar* player = AddPlayer(0, {30});
    TestSpawner* spawner = AddSpawner(1);
    Pulse(spawner);
    Update(spawner, 0.01f);
    ASSERT_EQ(spawner->onRoad.size(), 1u);
    qzCar* car = spawner->onRoad[0].car;
    // Just ahead of the player, where the player's own node sees it; the mirror's view, which
    // tested it last, did not.
    car->PlaceBody(player->GetPosition() + qzVector3{200.0f, 0.0f, 0.0f}, car->GetQuaternion());
    car->visible = false;
    for (int i = 0; i < 10; ++i) {
        Update(spawner, 1.0f);
    }
    EXPECT_EQ(spawner->onRoad.size(), 1u);
    EXPECT_FLOAT_EQ(spawner->onRoad[0].unseen, 0.0f);
}

TEST_F(TrafficTest, ParkedCarsAppearNearTheFirstPlayerAndVanishFarAway) {
    TestSpawner* spawner = AddSpawner(0);
    ASSERT_EQ(spawner->parked.size(), 3u);
    qzCar* player = AddPlayer(0, {});
    Pulse(spawner);
    const qzParkedCar& slot = spawner->parked[0];
    qzCar* parkedCar = slot.car;
    // Far away: nothing.
    player->PlaceBody(slot.position + qzVector3{1500.0f, 20.0f, 0.0f}, player->GetQuaternion());
    Update(spawner, 0.01f);
    EXPECT_EQ(slot.inScene, 0);
    // Closer than "Spawn Out": it stands at its marker, under a fresh id.
    player->PlaceBody(slot.position + qzVector3{900.0f, 20.0f, 0.0f}, player->GetQuaternion());
    Update(spawner, 0.01f);
    ASSERT_EQ(slot.inScene, 1);
    EXPECT_NE(parkedCar->GetManager(), nullptr);
    EXPECT_LT(Vector3Length(parkedCar->GetPosition() - slot.position), 40.0f);
    EXPECT_EQ(parkedCar->GetDriver(), nullptr);
    ASSERT_FALSE(context_.recorder.recorded.empty());
    EXPECT_EQ(context_.recorder.recorded.back().message, qzMessages::qzAddParked.Id());
    EXPECT_EQ(context_.recorder.recorded.back().payload.size(), 12u);
    // Between the two distances it stays; beyond "Remove" it goes, and comes back the same car.
    player->PlaceBody(slot.position + qzVector3{1800.0f, 20.0f, 0.0f}, player->GetQuaternion());
    Update(spawner, 0.01f);
    EXPECT_EQ(slot.inScene, 1);
    player->PlaceBody(slot.position + qzVector3{2200.0f, 20.0f, 0.0f}, player->GetQuaternion());
    Update(spawner, 0.01f);
    EXPECT_EQ(slot.inScene, 0);
    EXPECT_EQ(parkedCar->GetManager(), nullptr);
    EXPECT_EQ(context_.recorder.recorded.back().message, qzMessages::qzDelParked.Id());
    player->PlaceBody(slot.position + qzVector3{500.0f, 20.0f, 0.0f}, player->GetQuaternion());
    Update(spawner, 0.01f);
    EXPECT_EQ(slot.inScene, 1);
    EXPECT_EQ(slot.car, parkedCar);
}

TEST_F(TrafficTest, TwoGamesWithTheSameEventsPlaceTheSameCarsOnTheSameNodes) {
    auto play = [this]() {
        TestSpawner* spawner = AddSpawner(3);
        Pulse(spawner);
        for (int i = 0; i < 10; ++i) {
            Update(spawner, 0.01f);
        }
        std::vector<std::pair<const qzCarType*, int32_t>> placed;
        for (const auto& entry : spawner->onRoad) {
            placed.emplace_back(entry.car->Type(),
                                Traffic().FindNearestNode(entry.car->GetPosition(), false));
        }
        spawner->count = 0;
        for (const auto& entry : spawner->onRoad) {
            entry.car->visible = false;
        }
        for (int i = 0; i < 10; ++i) {
            Update(spawner, 6.0f);  // all back in the pool, out of the way
        }
        EXPECT_TRUE(spawner->onRoad.empty());
        return placed;
    };
    AddPlayer(0, {20, 35, 50, 65, 80});
    const auto first = play();
    const auto second = play();
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(first, second);
}

TEST_F(TrafficTest, AClientAppliesTheHostsMessagesWithoutDriversAndRefusesBadOnes) {
    context_.client = true;
    TestSpawner* spawner = AddSpawner(2);
    const int32_t id = 0x40100;
    qzTrafficRemoteAddRecord remote{{1.0f, 1, 12, 0}, id};
    SendMessageTo(spawner, qzMessages::qzRemoteAddCarMessage, &remote);
    ASSERT_EQ(spawner->onRoad.size(), 1u);
    qzCar* car = spawner->onRoad[0].car;
    EXPECT_EQ(car->GetEntityId(), id);
    EXPECT_EQ(car->GetDriver(), nullptr);  // the host drives it
    EXPECT_EQ(Traffic().FindNearestNode(car->GetPosition(), false), 12);

    LogCapture log;
    const size_t pool = spawner->pool.size();
    qzTrafficRemoteAddRecord badPool{{1.0f, 99, 12, 0}, id + 1};
    qzTrafficRemoteAddRecord badNode{{1.0f, 0, 100000, 0}, id + 2};
    qzTrafficRemoteAddRecord takenId{{1.0f, 0, 13, 0}, id};
    qzTrafficDelRecord badRoad{1.0f, 5};
    qzTrafficParkedRecord badSlot{0.0f, -1, id + 3};
    for (auto* record : {&badPool, &badNode, &takenId}) {
        SendMessageTo(spawner, qzMessages::qzRemoteAddCarMessage, record);
    }
    SendMessageTo(spawner, qzMessages::qzDelCarMessage, &badRoad);
    SendMessageTo(spawner, qzMessages::qzAddParked, &badSlot);
    EXPECT_EQ(spawner->onRoad.size(), 1u);
    EXPECT_EQ(spawner->pool.size(), pool);
    EXPECT_FALSE(log.Lines().empty());

    qzTrafficDelRecord del{2.0f, 0};
    SendMessageTo(spawner, qzMessages::qzDelCarMessage, &del);
    EXPECT_TRUE(spawner->onRoad.empty());
    EXPECT_EQ(spawner->pool.size(), pool + 1);
}

TEST_F(TrafficTest, DuringReplayPlaybackOnlyTheRecordedMessagesChangeTheTraffic) {
    AddPlayer(0, {30, 40, 50});
    context_.playing = true;
    context_.recording = false;
    TestSpawner* spawner = AddSpawner(2);
    Pulse(spawner);
    for (int i = 0; i < 10; ++i) {
        Update(spawner, 0.5f);
    }
    EXPECT_TRUE(spawner->onRoad.empty());
    // A recorded placement: the spawner takes a fresh id and drives the car itself.
    qzTrafficAddRecord add{3.0f, 0, 40, 0};
    SendMessageTo(spawner, qzMessages::qzAddCarMessage, &add);
    ASSERT_EQ(spawner->onRoad.size(), 1u);
    EXPECT_NE(spawner->onRoad[0].car->GetDriver(), nullptr);
    // Unseen for long, it stays until the recorded removal.
    for (int i = 0; i < 10; ++i) {
        Update(spawner, 1.0f);
    }
    EXPECT_EQ(spawner->onRoad.size(), 1u);
    qzTrafficDelRecord del{9.0f, 0};
    SendMessageTo(spawner, qzMessages::qzDelCarMessage, &del);
    EXPECT_TRUE(spawner->onRoad.empty());
    EXPECT_TRUE(context_.host.sent.empty());
}

TEST_F(TrafficTest, TheRecordKeepsItsSettingsButNotTheDistances) {
    auto* spawner = new qzSpawnTraffic;
    Manager().AddEntity(spawner);
    spawner->spawnIn = 10.0f;
    spawner->spawnOut = 20.0f;
    spawner->remove = 30.0f;
    spawner->count = 7;
    spawner->type = 3;
    spawner->fullStart = 0;
    spawner->instantEmpty = 0;
    spawner->lights = 0;
    auto dump = [&](int32_t version) {
        qzSerializeSave writer;
        writer.SetEntityManager(&Manager());
        writer.SetDataVersion(version);
        qzMemoryOutputStream out;
        EXPECT_TRUE(writer.WriteDumpTo(out, {spawner->GetEntityId()}));
        return out.TakeBytes();
    };
    auto read = [&](const std::vector<uint8_t>& bytes) -> qzSpawnTraffic* {
        qzSerializeLoad reader;
        AddMissionObjectCreators(reader);
        reader.SetEntityManager(&Manager());
        reader.SetOwner(&Level());
        qzMemoryInputStream in(bytes, u"Traffic.qzScript");
        std::vector<int32_t> roots;
        EXPECT_TRUE(reader.ReadDumpFrom(in, roots, true));
        return roots.size() == 1 ? dynamic_cast<qzSpawnTraffic*>(Manager().GetEntity(roots[0]))
                                 : nullptr;
    };
    std::vector<uint8_t> bytes = dump(kNewestDataVersion);
    qzSpawnTraffic* copy = read(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->spawnIn, 1500.0f);
    EXPECT_FLOAT_EQ(copy->spawnOut, 1000.0f);
    EXPECT_FLOAT_EQ(copy->remove, 2000.0f);
    EXPECT_EQ(copy->count, 7);
    EXPECT_EQ(copy->type, 3);
    EXPECT_EQ(copy->fullStart, 0);
    EXPECT_EQ(copy->instantEmpty, 0);
    EXPECT_EQ(copy->lights, 0);
    EXPECT_EQ(copy->GetOwner(), &Level());

    // Before data version 70 there is no "Lights" byte: it stays on.
    bytes = dump(69);
    copy = read(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->lights, 1);
    EXPECT_EQ(copy->count, 7);
}

TEST_F(TrafficTest, TheSwitchOfTheGameStopsTraffic) {
    AddPlayer(0, {30, 40, 50});
    TestSpawner* spawner = AddSpawner(2);
    Pulse(spawner);
    context_.trafficSwitch = 0;
    Update(spawner, 0.01f);
    EXPECT_TRUE(spawner->onRoad.empty());
    context_.trafficSwitch = 1;
    Update(spawner, 0.01f);
    EXPECT_EQ(spawner->onRoad.size(), 1u);
}

TEST_F(TrafficTest, ACarDestroyedByOthersIsForgottenAndDeathsReachTheListeners) {
    AddPlayer(0, {30});
    TestSpawner* spawner = AddSpawner(1);
    Pulse(spawner);
    Update(spawner, 0.01f);
    ASSERT_EQ(spawner->onRoad.size(), 1u);

    // A listener of the spawner hears of a traffic car's death.
    auto* listener = new KillListener;
    int32_t listenerId = Manager().AddEntity(listener);
    SendMessageTo(spawner, qzMessages::qzAddEntityListener, &listenerId);
    SendMessageTo(spawner, qzMessages::qzAddEntityListener, &listenerId);
    EXPECT_EQ(spawner->listeners.size(), 1u);
    qzEntityKilledInfo killed{0, spawner->onRoad[0].id};
    SendMessageTo(spawner, qzMessages::qzEntityKilled, &killed);
    EXPECT_EQ(listener->heard, std::vector<int32_t>{killed.victim});

    Manager().DestroyEntityById(spawner->onRoad[0].id, 1);
    spawner->count = 0;
    Update(spawner, 0.01f);
    EXPECT_TRUE(spawner->onRoad.empty());
}

}  // namespace
