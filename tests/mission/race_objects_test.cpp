// The checkpoint (activation, crossing, pickups, road nodes, the player's message) and the race
// end object.
#include "foundation/property_list.h"
#include "mission/objects/checkpoint.h"
#include "mission/objects/race_end.h"
#include "model/mesh/advanced_mesh.h"
#include "tests/log_capture.h"
#include "tests/mission/object_fixture.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "world/roads/car_net.h"

using namespace mission_test;

namespace {

using Ids = std::vector<int32_t>;

// An entity that answers the placement question as a car does.
class Mover : public qzEntity {
    QZ_CLASS_NAMED(Mover, qzEntity, "qzTestMover",
                   QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
                   QZ_ON(qzMessages::qzAddCheckpoint, OnAdd),
                   QZ_ON(qzMessages::qzDelCheckpoint, OnDel))
public:
    void OnOrientation(qzCarPlacement* placement) {
        // Position and velocity are the only members filled in; the rest of the placement keeps
        // what the asker put there.
        placement->position = position;
        placement->velocity = velocity;
    }
    // The payload is the id of the checkpoint. Repeats are kept, so a double activation shows up
    // as two entries.
    void OnAdd(int32_t* id) { added.push_back(*id); }
    void OnDel(int32_t* id) { removed.push_back(*id); }

    qzVector3 position;
    qzVector3 velocity;
    Ids added;
    Ids removed;
};

// Stands for a list of entities, as a spawner does.
class Spawner : public qzTrigger {
    QZ_CLASS_NAMED(Spawner, qzTrigger, "qzTestSpawner",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTargets))
public:
    void OnGetTargets(qzGetTriggerTarget* query) {
        // Appends to the query instead of replacing it, so ids that are already in it stay, and an
        // empty list adds nothing.
        query->ids.insert(query->ids.end(), ids.begin(), ids.end());
    }
    Ids ids;
};

// Takes the per-player race messages as the race finish object does.
class FinishProbe : public qzEntity {
    // The class name is the finish object's, not a test name as for the two classes above. The
    // checkpoint is never given this entity's id by the tests.
    QZ_CLASS_NAMED(FinishProbe, qzEntity, "qzFinish", QZ_ON(qzMessages::qzRaceMessage, OnMessage))
public:
    void OnMessage(qzRaceMessageRecord* record) {
        // Both lists grow together, so the same index in `players` and `texts` belongs to one
        // message.
        players.push_back(record->playerIndex);
        texts.push_back(std::string(record->text.NewNarrow().get()));
    }
    Ids players;
    std::vector<std::string> texts;
};

// A checkpoint of radius 10 at the origin, a mover that tests place by writing its position, and a
// probe as the one target. The probe's entries in Log() show whether the checkpoint fired and for
// which sender.
class CheckpointTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // The variable is global and outlives the fixture. It is set here and again in TearDown so
        // that a case with "1" cannot change the result of another test.
        g_Variables.Set(u"SphereCheckpoints", u"0");
        checkpoint = new qzCheckpoint;
        checkpoint->SetOwner(&game);
        checkpoint->size = 10.0f;
        checkpoint->position = {0.0f, 0.0f, 0.0f};  // front: -z
        manager->AddEntity(checkpoint);
        mover = new Mover;
        manager->AddEntity(mover);
        probe = new Probe;
        probe->name = "target";
        manager->AddEntity(probe);
        checkpoint->Targets().push_back(probe->GetEntityId());
    }
    void TearDown() override {
        g_Variables.Set(u"SphereCheckpoints", u"0");
        ObjectTest::TearDown();
    }
    void Update() {
        // The message carries the address of the step, hence the local. No expectation depends on
        // its length, because the movers do not move by themselves.
        float dt = 0.01f;
        SendMessageTo(checkpoint, qzMessages::qzUpdate, &dt);
    }

    qzCheckpoint* checkpoint = nullptr;
    Mover* mover = nullptr;
    Probe* probe = nullptr;
};

// A pulse adds an entry without looking for an earlier one, and an update takes off one entry for
// the car. Two pulses therefore need two updates, and end in two removals and two firings.
TEST_F(CheckpointTest, APulseFromACarActivatesItTwiceListedPassesTwice) {
    Pulse(checkpoint, mover->GetEntityId());
    Pulse(checkpoint, mover->GetEntityId());
    EXPECT_EQ(checkpoint->pending, (Ids{mover->GetEntityId(), mover->GetEntityId()}));
    EXPECT_EQ(mover->added, (Ids{checkpoint->GetEntityId(), checkpoint->GetEntityId()}));

    mover->position = {0.0f, 0.0f, -5.0f};  // inside and in front
    Update();
    EXPECT_EQ(checkpoint->pending.size(), 1u);
    Update();
    EXPECT_TRUE(checkpoint->pending.empty());
    EXPECT_EQ(mover->removed.size(), 2u);
    // The pulse that reaches the target names the car as its sender, not the checkpoint.
    const std::string fired = "target pulse " + std::to_string(mover->GetEntityId());
    EXPECT_EQ(Log(), (std::vector<std::string>{fired, fired}));
}

// A sender that answers the target query is replaced by the ids it gives, so the spawner's own id
// never enters `pending`. The plain mover of the test above has no such answer and is entered
// itself.
TEST_F(CheckpointTest, APulseFromASpawnerActivatesEachOfItsCars) {
    auto* second = new Mover;
    manager->AddEntity(second);
    auto* spawner = new Spawner;
    spawner->ids = {mover->GetEntityId(), second->GetEntityId()};
    manager->AddEntity(spawner);
    Pulse(checkpoint, spawner->GetEntityId());
    EXPECT_EQ(checkpoint->pending, (Ids{mover->GetEntityId(), second->GetEntityId()}));

    // The alternate pulse takes them off silently.
    int32_t sender = spawner->GetEntityId();
    // The alternate pulse looks up the spawner's cars in the same way, then removes them and tells
    // them so, without firing the target.
    SendMessageTo(checkpoint, qzMessages::qzTriggerAlternateMessage, &sender);
    EXPECT_TRUE(checkpoint->pending.empty());
    EXPECT_EQ(second->removed, (Ids{checkpoint->GetEntityId()}));
    EXPECT_TRUE(Log().empty());
}

// Calls Passes directly, with nothing activated. With radius 10, z = -10 lies exactly on the
// sphere and passes, while (3, 0, 0) is well inside but has no distance in front of the plane z =
// 0.
TEST_F(CheckpointTest, CrossingNeedsTheSphereAndTheFrontSide) {
    struct Case {
        qzVector3 point;
        const char16_t* sphereOnly;
        bool passes;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, -5.0f}, u"0", true},    // inside, in front
        {{0.0f, 0.0f, 5.0f}, u"0", false},    // inside, behind
        {{0.0f, 0.0f, 5.0f}, u"1", true},     // sphere checkpoints ignore the plane
        {{0.0f, 0.0f, -10.0f}, u"0", true},   // on the surface counts as inside
        {{0.0f, 0.0f, -10.5f}, u"1", false},  // outside
        {{3.0f, 0.0f, 0.0f}, u"0", false},    // on the plane is not in front
    };
    for (const Case& c : cases) {
        // Passes receives nothing but the point, so the mode has to be in the variable before the
        // call.
        g_Variables.Set(u"SphereCheckpoints", c.sphereOnly);
        EXPECT_EQ(checkpoint->Passes(c.point), c.passes)
            << c.point.x << " " << c.point.y << " " << c.point.z;
    }
}

TEST_F(CheckpointTest, TheRadiusComesFromTheSizeOrTheModelBox) {
    qzAdvancedMesh model;
    model.bounds.centre = {2.0f, 0.5f, 1.5f};
    // The corner is centre plus half extents: 2 + 2 = 4, 0.5 + 0.5 = 1, 1.5 + 1.5 = 3. Its x and z
    // have the length 5, and the 15 expected below is three times that.
    model.bounds.halfExtents = {2.0f, 0.5f, 1.5f};  // maximum corner (4, 1, 3)
    EXPECT_FLOAT_EQ(checkpoint->GetRadius(&model), 10.0f);
    // A negative size hands the choice to the model box; with the size of 10 the box was ignored.
    checkpoint->size = -1.0f;
    EXPECT_FLOAT_EQ(checkpoint->GetRadius(&model), 15.0f);
}

// A pulse still lists the car on a client. An update with the car in a passing position leaves the
// entry, and the server's message takes it off and informs the car.
TEST_F(CheckpointTest, ANetworkClientDetectsNoCrossingButFollowsTheServer) {
    game.client = true;
    Pulse(checkpoint, mover->GetEntityId());
    mover->position = {0.0f, 0.0f, -5.0f};
    Update();
    EXPECT_EQ(checkpoint->pending.size(), 1u);
    qzCheckpointPass pass{mover->GetEntityId(), 11};
    SendMessageTo(checkpoint, qzMessages::qzTriggerDelCheckpoint, &pass);
    EXPECT_TRUE(checkpoint->pending.empty());
    EXPECT_EQ(mover->removed, (Ids{checkpoint->GetEntityId()}));
}

TEST_F(CheckpointTest, AServerSendsActivationAndPassingToItsClients) {
    game.server = true;
    Pulse(checkpoint, mover->GetEntityId());
    mover->position = {0.0f, 0.0f, -5.0f};
    Update();
    // An ASSERT, because the lines below index `sent` and must not run on a shorter list.
    ASSERT_EQ(game.sent.size(), 2u);
    EXPECT_EQ(game.sent[0].message, qzMessages::qzTriggerAddCheckpoint.Id());
    // Activation carries one 32-bit id, 4 bytes; passing carries the two 32-bit values of
    // qzCheckpointPass, 8 bytes. A change to either payload changes what goes to the clients.
    EXPECT_EQ(game.sent[0].size, 4);
    EXPECT_EQ(game.sent[1].message, qzMessages::qzTriggerDelCheckpoint.Id());
    EXPECT_EQ(game.sent[1].size, 8);
    EXPECT_EQ(game.sent[1].target, checkpoint->GetEntityId());
}

// The car is looked up among the game's players by entity id, and the message names its index
// there: the mover is the second entry, so 1. Nothing was activated before, so the message does
// not depend on a pending entry.
TEST_F(CheckpointTest, OnlyPlayersGetTheCheckpointMessage) {
    auto* finish = new FinishProbe;
    manager->AddEntity(finish);
    auto* computer = new Mover;
    manager->AddEntity(computer);
    game.players.push_back({nullptr, 77});
    game.players.push_back({nullptr, mover->GetEntityId()});
    qzCheckpointPass pass{computer->GetEntityId(), 5};
    SendMessageTo(checkpoint, qzMessages::qzTriggerDelCheckpoint, &pass);
    EXPECT_TRUE(finish->players.empty());
    pass.entityId = mover->GetEntityId();
    SendMessageTo(checkpoint, qzMessages::qzTriggerDelCheckpoint, &pass);
    EXPECT_EQ(finish->players, (Ids{1}));
    EXPECT_EQ(finish->texts.size(), 1u);
}

TEST_F(CheckpointTest, AModelIsVisibleOnlyForPlayersOrWhenAlwaysVisible) {
    qzHUDDataInfo record;
    // A marker value: if the checkpoint wrote to the record when it should stay out of it, 0.25
    // would be gone.
    record.colour[0] = 0.25f;
    Pulse(checkpoint, mover->GetEntityId());
    SendMessageTo(checkpoint, qzMessages::qzGetHUDData, &record);
    EXPECT_FLOAT_EQ(record.colour[0], 0.25f);  // no player has to pass: untouched
    // The mover was already pending; becoming a player is the one change between the two queries.
    game.players.push_back({nullptr, mover->GetEntityId()});
    SendMessageTo(checkpoint, qzMessages::qzGetHUDData, &record);
    EXPECT_FLOAT_EQ(record.colour[0], 1.0f);
    EXPECT_EQ(record.position, checkpoint->position);
}

// The argument is already the squared speed and loses its fraction: 1.9 counts as 1, not as 3.61.
TEST(CheckpointPickup, TheValueComesFromTheSquaredSpeed) {
    EXPECT_EQ(CheckpointPickupValue(0.0f), 1013904223);
    // 1 x 1664525 + 1013904223 stays positive.
    EXPECT_EQ(CheckpointPickupValue(1.9f), 1015568748);
    // A value that wraps negative is turned positive.
    const int32_t big = CheckpointPickupValue(2000.0f);
    // Unsigned arithmetic makes the overflow well defined: 2000 x 1664525 + 1013904223 =
    // 4342954223, less 2^32 leaves 47986927. The same sum in int32_t would be undefined behaviour.
    const int32_t wrapped = static_cast<int32_t>(2000u * 1664525u + 1013904223u);
    EXPECT_EQ(big, wrapped < 0 ? -wrapped : wrapped);
    // 1e30 is far outside int32_t, where a direct conversion from float has no defined result.
    // Only the sign is checked, since a negative value would give no pickup.
    EXPECT_GE(CheckpointPickupValue(1e30f), 0);  // absurd speeds do not overflow
}

TEST(CheckpointPickup, TheRemainderChoosesThePickupWithinTheCarsLimits) {
    // The amounts are fractions, not counts: 0.5 is enough to lift 80 rounds to the limit of 100,
    // and 0.25 to lift a health of 90 to 100.
    g_Variables.Set(u"CheckpointAmmo1", u"0.5");
    g_Variables.Set(u"CheckpointHealth", u"0.25");
    g_Variables.Set(u"CheckpointBoost", u"0.3");
    qzCar car;
    car.setup.maxAmmo[1] = 100;
    car.ammo[1] = 80;
    car.maxHealth = 100.0f;
    car.health = 90.0f;
    const float fuel = car.GetBoost() != nullptr ? car.GetBoost()->fuel : 0.0f;

    GiveCheckpointPickup(&car, 7);  // 7 mod 6 = 1: ammunition of kind 1, to the limit
    EXPECT_EQ(car.ammo[1], 100);
    EXPECT_FLOAT_EQ(car.pickupTimers[1], 1.0f);
    // 9 mod 6 = 3, and the timer that is set has the same index as the remainder; likewise 10 mod
    // 6 = 4 for the boost below.
    GiveCheckpointPickup(&car, 9);  // health, to the maximum
    EXPECT_FLOAT_EQ(car.health, 100.0f);
    EXPECT_FLOAT_EQ(car.pickupTimers[3], 1.0f);
    GiveCheckpointPickup(&car, 11);  // remainder 5: nothing
    EXPECT_FLOAT_EQ(car.pickupTimers[4], 0.0f);
    GiveCheckpointPickup(&car, 10);  // boost
    EXPECT_FLOAT_EQ(car.pickupTimers[4], 1.0f);
    if (car.GetBoost() != nullptr) {
        // The car may have no boost, hence the guards. The small tolerance means this checks that
        // no fuel was lost, not that some was gained.
        EXPECT_GT(car.GetBoost()->fuel, fuel - 1e-6f);
    }
    // The remainder keeps the sign in C++, so -3 % 6 is -3 and must not be used as a timer index.
    GiveCheckpointPickup(&car, -3);  // negative: nothing
    g_Variables.Set(u"CheckpointHealth", u"0");
    car.health = 50.0f;
    // The earlier health pickup left this timer at 1, so it is cleared to show that the next call
    // sets it again.
    car.pickupTimers[3] = 0.0f;
    GiveCheckpointPickup(&car, 3);  // unset amount: health unchanged, the timer still set
    EXPECT_FLOAT_EQ(car.health, 50.0f);
    EXPECT_FLOAT_EQ(car.pickupTimers[3], 1.0f);
    // There is no fixture here to restore the global variables, so the test sets them back itself.
    g_Variables.Set(u"CheckpointAmmo1", u"0");
    g_Variables.Set(u"CheckpointBoost", u"0");
}

// Adds a road network, owned by the fixture, whose nodes each test lays out before sending the
// pre-cache message.
class CheckpointRoadTest : public CheckpointTest {
protected:
    void SetUp() override {
        CheckpointTest::SetUp();
        net = new qzCarNet(qzBox{}, nullptr);
        game.roadNetworks[1] = net;
    }
    void TearDown() override {
        // The game lets go of the network before it is deleted, so the base TearDown cannot reach
        // it through the game.
        game.roadNetworks[1] = nullptr;
        delete net;
        CheckpointTest::TearDown();
    }
    void SetNodes(const std::vector<qzVector3>& points) {
        // The checkpoint's `closestAINode` points into this array, so PreCache has to follow a
        // call before that pointer is used again.
        net->nodes.Resize(static_cast<uint32_t>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            net->nodes[static_cast<uint32_t>(i)].position = points[i];
        }
    }
    void PreCache() {
        uint8_t unused = 0;
        SendMessageTo(checkpoint, qzMessages::qzTriggerPreCache, &unused);
    }

    qzCarNet* net = nullptr;
};

// Of the four nodes, z = -8 and z = -3 are kept, z = 3 is behind and z = -30 is too far. The
// nearest is the second in the network, so the choice does not follow the network's order.
TEST_F(CheckpointRoadTest, KeepsTheNodesInFrontWithinReachNearestFirst) {
    SetNodes({{0, 0, -8}, {0, 0, -3}, {0, 0, 3}, {0, 0, -30}});
    PreCache();
    ASSERT_EQ(checkpoint->aiNodes.size(), 2u);
    EXPECT_EQ(checkpoint->closestAINode, &net->nodes[1]);
}

TEST_F(CheckpointRoadTest, WithoutANodeInReachItWarnsAndTheRaceGoesOn) {
    LogCapture console;
    SetNodes({{0, 0, 40}, {0, 0, 60}});  // both behind and far
    PreCache();
    EXPECT_EQ(console.Count(u"Checkpoint has no closest node! AI will fail here"), 1u);
    // Even with no node in reach the pointer is set to one from the network. Node 0 is both the
    // first and the nearer of the two, so either rule would satisfy this.
    EXPECT_EQ(checkpoint->closestAINode, &net->nodes[0]);

    // A network without any node: the warning, no node, and the car still passes.
    console.Clear();
    SetNodes({});
    PreCache();
    EXPECT_EQ(console.Count(u"Checkpoint has no closest node! AI will fail here"), 1u);
    EXPECT_EQ(checkpoint->closestAINode, nullptr);
    Pulse(checkpoint, mover->GetEntityId());
    // Crossing is judged from the car's position alone, so a null `closestAINode` must not stop
    // it.
    mover->position = {0.0f, 0.0f, -1.0f};
    Update();
    EXPECT_TRUE(checkpoint->pending.empty());
}

TEST_F(CheckpointTest, TheRecordSurvivesARoundTrip) {
    checkpoint->size = 12.5f;
    checkpoint->visualImageName = u"Flag.QZT";
    checkpoint->alwaysVisible = 1;
    checkpoint->rotate = 0;
    checkpoint->planeFlag = 1;
    checkpoint->alternateTargets = {probe->GetEntityId()};
    // RoundTrip compares bytes, which would also match if a field were missing from both writing
    // and reading, so the values are checked one by one below.
    qzCheckpoint* copy = RoundTrip(checkpoint);
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->size, 12.5f);
    EXPECT_EQ(copy->visualImageName.View(), checkpoint->visualImageName.View());
    EXPECT_EQ(copy->rotate, 0);
    EXPECT_EQ(copy->planeFlag, 1);
    EXPECT_EQ(copy->alternateTargets.size(), 1u);
}

// Winning takes a car to earn, or money or respect as in the middle two cases. `contacts` and
// `carsToLose` are filled in every case, the lost one included, so they do not count as a win.
TEST_F(ObjectTest, TheRaceEndDecidesWhetherThePlayerWon) {
    struct Case {
        int32_t money;
        int32_t respect;
        bool earnsCar;
        bool won;
    };
    const Case cases[] = {
        {0, 0, false, false}, {-100, 5, false, true}, {100, 0, false, true}, {0, 0, true, true}};
    for (const Case& c : cases) {
        auto* end = new qzRushEndGame;
        end->SetOwner(&game);
        end->money = c.money;
        end->respect = c.respect;
        end->contacts = 3;
        end->carsToLose = {u"Demo"};
        if (c.earnsCar) {
            end->carsToEarn = {u"Racer"};
        }
        manager->AddEntity(end);
        // The counter runs on across cases and tests, so only its change can be checked.
        const int32_t before = ContinueAfterRaceCount();
        Pulse(end, 1);
        EXPECT_EQ(ContinueAfterRaceCount(), before + 1);
        EXPECT_EQ(LastContinueAfterRaceWon(), c.won);
    }
}

TEST_F(ObjectTest, TheRaceEndDoesNothingDuringAReplayAndFollowsADeadSequence) {
    auto* end = new qzRushEndGame;
    end->SetOwner(&game);
    end->carsToEarn = {u"One", u"Two"};
    manager->AddEntity(end);
    game.entityManager = manager;
    const int32_t before = ContinueAfterRaceCount();
    game.replay = true;
    Pulse(end, 1);
    EXPECT_EQ(ContinueAfterRaceCount(), before);
    game.replay = false;
    // The first value becomes the manager's next id, and the record then ends the race as a pulse
    // would.
    qzDeadSequenceRecord record{700, 7};
    SendMessageTo(end, qzMessages::qzDeadSequence, &record);
    EXPECT_EQ(manager->NextId(), 700);
    EXPECT_EQ(ContinueAfterRaceCount(), before + 1);

    qzRushEndGame* copy = RoundTrip(end);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->carsToEarn.size(), 2u);
}

}  // namespace
