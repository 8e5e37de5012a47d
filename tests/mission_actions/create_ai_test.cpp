// The AI spawner actions: which vehicles get a controller, what the controllers are given, the
// records with their data-version gates (whole and damaged), the editor-only helicopter AI, the
// game's reset and the demo's airplane wiring.
#include "mission_actions/create_ai.h"
#include "aircraft/ai_controller.h"
#include "effects/world/view_ray.h"
#include "fuzz/mission_script_fuzz_entries.h"
#include "mission/objects/spawning_actions.h"
#include "tests/log_capture.h"
#include "tests/mission_actions/action_fixture.h"
#include "tools/demo_missions.h"

namespace actions_test {
namespace {

// A spawned vehicle: says where it is and writes down the orders of its controller.
class Craft : public qzEntity {
    // Messages without an entry here are not handled by the craft itself. The target query is one
    // of them, which is why a craft named directly as a source yields no vehicle.
    QZ_CLASS_NAMED(Craft, qzEntity, "qzTestAICraft",
                   QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
                   QZ_ON(qzMessages::qzAITarget, OnAITarget))
public:
    // Fills in the position alone; the rest of the placement stays as the asker set it.
    void OnOrientation(qzCarPlacement* placement) { placement->position = position; }
    // Keeps a copy, as the order belongs to the sender and may not outlive the call.
    void OnAITarget(qzAITargetInfo* order) { orders.push_back(*order); }

    qzVector3 position;
    std::vector<qzAITargetInfo> orders;
};

// What the controllers hunt: a target of priority 1 with no line-of-sight object.
class Quarry : public qzEntity {
    QZ_CLASS_NAMED(Quarry, qzEntity, "qzTestAIQuarry",
                   QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage))
public:
    void OnTargetMessage(qzTargetMessageInfo* answer) {
        // Position and priority are all the quarry supplies; the other fields, health among them,
        // keep what the asker put there.
        answer->position = {0.0f, 0.0f, 50.0f};
        answer->priority = 1.0f;
    }
};

// Stands in for the real makers of both vehicle kinds, so that the spawner actions run their own
// code but produce a light recording craft. The makers ignore the spawn data and keep no pointer
// to what they return.
class CraftMaker : public qzSpawnedEntityMaker {
public:
    qzEntity* MakeChopper(const qzChopperSpawnData&, qzLevelMLP*, qzEntityManager*) override {
        return new Craft;
    }
    qzEntity* MakeAirplane(const qzVehicleSpawnData&, qzLevelMLP*, qzEntityManager*) override {
        return new Craft;
    }
};

class CreateAITest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        // The registration is global and holds a plain pointer to this fixture's member.
        SetSpawnedEntityMaker(qzSpawnKind::kChopper, &maker);
        SetSpawnedEntityMaker(qzSpawnKind::kAirplane, &maker);
    }
    void TearDown() override {
        // Without this the global registration would still point into the destroyed fixture when
        // the next test spawns something.
        SetSpawnedEntityMaker(qzSpawnKind::kChopper, nullptr);
        SetSpawnedEntityMaker(qzSpawnKind::kAirplane, nullptr);
        ActionTest::TearDown();
        // The view ray is shared state outside the fixture, so it is let go here, after the base's
        // teardown, to keep it from reaching the next test.
        qzViewRay::Release();
    }

    std::vector<qzAI*> Controllers() const {
        std::vector<qzEntity*> found;
        // The search is by type id, which is what makes the static casts below valid. The tests
        // also rely on the order: the controller created later comes later in the list.
        manager->GetEntitiesOfType(found, qzAI::kTypeId);
        std::vector<qzAI*> controllers;
        for (qzEntity* entity : found) {
            controllers.push_back(static_cast<qzAI*>(entity));
        }
        return controllers;
    }
    // A helicopter spawner that has spawned `count` vehicles.
    qzCreateChopper* SpawnerWith(int count) {
        // The spawner has no targets at this point, so its pulses create vehicles and no
        // controllers. Its spawned list runs from oldest to newest.
        auto* spawner = Add<qzCreateChopper>();
        for (int i = 0; i < count; ++i) {
            Pulse(spawner, 0);
        }
        return spawner;
    }

    CraftMaker maker;
};

TEST_F(CreateAITest, FiredByASpawnerItGivesTheNewestVehicleAController) {
    auto* ai = Add<qzCreateAI>();
    auto* quarry = new Quarry;
    manager->AddEntity(quarry);
    // The subjects are what the controller will hunt. The target list stays empty, so the vehicle
    // has to come from the sender of the pulse, here the spawner.
    ai->subjectList = {quarry->GetEntityId()};
    ai->shoot = 0;
    auto* spawner = Add<qzCreateChopper>();
    // The spawner fires its targets with the new vehicle already in its list; otherwise the action
    // would find nothing to control on the first pulse.
    spawner->Targets() = {ai->GetEntityId()};
    Pulse(spawner, 0);
    ASSERT_EQ(spawner->spawned.size(), 1u);
    std::vector<qzAI*> controllers = Controllers();
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(controllers[0]->controlled, spawner->spawned[0]);
    EXPECT_EQ(controllers[0]->candidates, ai->subjectList);
    EXPECT_EQ(controllers[0]->shoot, 0);

    Pulse(spawner, 0);  // the second helicopter gets a controller of its own
    controllers = Controllers();
    ASSERT_EQ(controllers.size(), 2u);
    EXPECT_EQ(controllers[1]->controlled, spawner->spawned[1]);

    // Each controller orders its own vehicle to the quarry, without shooting.
    float dt = 0.02f;
    // A broadcast, so both controllers take one step from the same message.
    manager->BroadcastMessage(qzMessages::qzUpdate.Id(), &dt, sizeof(dt), 0);
    for (int32_t id : spawner->spawned) {
        const auto& orders = static_cast<Craft*>(manager->GetEntity(id))->orders;
        // Exactly one order per craft: a controller that steered the wrong vehicle would leave one
        // craft with two and the other with none.
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(orders[0].target, quarry->GetEntityId());
        EXPECT_EQ(orders[0].shoot, 0);
    }
}

TEST_F(CreateAITest, EachSourceGivesOneControllerForItsLastVehicleAndTheTargetsFireRegardless) {
    auto* three = SpawnerWith(3);
    auto* empty = SpawnerWith(0);
    auto* craft = new Craft;  // named directly: it does not say what it stands for
    manager->AddEntity(craft);
    Probe* after = Add<Probe>("after");
    for (bool enabled : {true, false}) {  // a disabled action acts all the same
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        auto* ai = Add<qzCreateAI>();
        if (!enabled) {
            ai->Disable();
        }
        // Four kinds of source: a spawner of three vehicles, a spawner of none, an entity that
        // gives no answer and an id of nobody. The first alone yields a controller, for its newest
        // vehicle, spawned[2].
        ai->targetList = {three->GetEntityId(), empty->GetEntityId(), craft->GetEntityId(), 0x7777};
        ai->Targets() = {after->GetEntityId()};
        Log().clear();
        Pulse(ai, 0);
        std::vector<qzAI*> controllers = Controllers();
        ASSERT_EQ(controllers.size(), 1u);
        EXPECT_EQ(controllers[0]->controlled, three->spawned[2]);
        // The target hears one pulse under the action's own id, although three of the four sources
        // gave nothing.
        EXPECT_EQ(Log(),
                  (std::vector<std::string>{"after pulse " + std::to_string(ai->GetEntityId())}));
        // Both are removed so that the disabled pass counts its controllers from zero again.
        controllers[0]->Destroy(1);
        ai->Destroy();
    }
}

TEST_F(CreateAITest, TheGameResetDeletesTheControllersAndNotTheAction) {
    auto* ai = Add<qzCreateAI>();
    // Three vehicles but two sources, hence two controllers: the count goes by source.
    ai->targetList = {SpawnerWith(1)->GetEntityId(), SpawnerWith(2)->GetEntityId()};
    Pulse(ai, 0);
    ASSERT_EQ(Controllers().size(), 2u);
    int32_t reset = 0;
    manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    EXPECT_TRUE(Controllers().empty());
    EXPECT_EQ(manager->GetEntity(ai->GetEntityId()), ai);
}

TEST_F(CreateAITest, TheChopperAIPassesItsPulseOnAndCreatesNothing) {
    auto* chopperAI = Add<qzCreateChopperAI>();
    // A source that would give the plain AI action a controller, so an empty result is due to the
    // action and not to its input.
    chopperAI->targetList = {SpawnerWith(2)->GetEntityId()};
    chopperAI->Targets() = {Add<Probe>("next")->GetEntityId()};
    Log().clear();
    Pulse(chopperAI, 0);
    EXPECT_TRUE(Controllers().empty());
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"next pulse " + std::to_string(chopperAI->GetEntityId())}));
    // Neither action stands for anything.
    EXPECT_TRUE(TargetsOf(chopperAI).empty());
    EXPECT_TRUE(TargetsOf(Add<qzCreateAI>()).empty());
}

TEST_F(CreateAITest, TheDemoAirplaneGetsAControllerHuntingThePlayersCar) {
    auto* airplane = Add<qzCreateAirplane>();
    auto* quarry = new Quarry;
    manager->AddEntity(quarry);
    // The quarry is named through a stand, as the player's car is through its spawner. The order
    // below must carry the quarry's own id, not the stand's.
    Stand* player = AddStand({quarry->GetEntityId()});
    const int32_t id = AddVehicleAI(manager, airplane->GetEntityId(), {player->GetEntityId()});
    // This action comes from the demo tool and not from Add, so its owner is set by hand before
    // the first pulse.
    static_cast<qzTrigger*>(manager->GetEntity(id))->SetOwner(&game);
    // Only the airplane spawner is pulsed; that a controller appears shows that the tool linked
    // the spawner to the action.
    Pulse(airplane, 0);
    ASSERT_EQ(airplane->spawned.size(), 1u);
    const std::vector<qzAI*> controllers = Controllers();
    ASSERT_EQ(controllers.size(), 1u);
    float dt = 0.02f;
    SendMessageTo(controllers[0], qzMessages::qzUpdate, &dt);
    const auto& orders = static_cast<Craft*>(manager->GetEntity(airplane->spawned[0]))->orders;
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].target, quarry->GetEntityId());
    // The tool leaves shooting on, unlike the first test, which switched it off.
    EXPECT_EQ(orders[0].shoot, 1);
}

// Writes a record as a file of a data version holds it, under the real class's id.
class CreateAIWriter : public qzTrigger {
    QZ_CLASS_NAMED(CreateAIWriter, qzTrigger, "qzCreateAI")
public:
    void Save(qzSerializeSave* writer) override {
        // The order is the file's: both lists, the shoot value, three weapon bytes, then the
        // base's part. The two flags decide which of the middle fields exist, so the test and not
        // the class under test says what a version holds.
        SaveIdList(writer, targetList);
        SaveIdList(writer, subjectList);
        if (withShoot) {
            // Zero is the opposite of the default 1, so a value that was read can be told from one
            // that was skipped.
            writer->WriteInt32(0);
        }
        if (withWeapons) {
            writer->WriteByte(0);
            // The middle byte differs from its neighbours, so reading the weapons one byte off
            // would show.
            writer->WriteByte(1);
            writer->WriteByte(0);
        }
        // Comes last, so a reader that takes too many or too few bytes above starts the base's
        // part at the wrong place and loses its target.
        qzTrigger::Save(writer);
    }
    std::vector<int32_t> targetList, subjectList;
    bool withShoot = false;
    bool withWeapons = false;
};

class CreateAIRecordTest : public ActionTest {};

TEST_F(CreateAIRecordTest, ShootAndTheWeaponsAreReadOnlyInsideTheirDataVersions) {
    struct Case {
        int32_t version;
        bool shoot;
        bool weapons;
    };
    // The versions sit on both sides of each change: shoot is missing at 48 and present at 49,
    // both parts are present at 59, gone at 60, still gone at 64 and back at 65.
    for (const Case& c : {Case{48, false, false}, Case{49, true, false}, Case{55, true, true},
                          Case{59, true, true}, Case{60, false, false}, Case{62, false, false},
                          Case{64, false, false}, Case{65, true, true}, Case{75, true, true}}) {
        SCOPED_TRACE(c.version);
        auto* written = Add<CreateAIWriter>();
        written->targetList = {Add<Probe>()->GetEntityId()};
        // Two subjects against one target, so swapped lists would be noticed.
        written->subjectList = {Add<Probe>()->GetEntityId(), Add<Probe>()->GetEntityId()};
        written->withShoot = c.shoot;
        written->withWeapons = c.weapons;
        written->Targets() = {Add<Probe>()->GetEntityId()};
        Manager* fresh = nullptr;
        // Written by the writer above but read as the real class, since both go by the same class
        // name. The entities land in a manager of their own, handed back through the last argument
        // and released at the end of the pass.
        auto* copy = ReadRoot<qzCreateAI>(
            DumpRoots(manager, {written->GetEntityId()}, false, c.version), &game, fresh);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->targetList.size(), 1u);
        EXPECT_EQ(copy->subjectList.size(), 2u);
        EXPECT_EQ(copy->shoot, c.shoot ? 0 : 1);  // not in the file: may shoot
        EXPECT_EQ(copy->cannon, c.weapons ? 0 : 1);
        // Proves little alone, as the byte in the file and the default are both 1; the cannon and
        // the missiles tell the cases apart.
        EXPECT_EQ(copy->rockets, 1);
        EXPECT_EQ(copy->missiles, c.weapons ? 0 : 1);
        EXPECT_EQ(copy->Targets().size(), 1u);  // the base's part follows whole
        fresh->Release();
    }
}

TEST_F(CreateAIRecordTest, ARecordSavedForAnyDataVersionReadsBackWhole) {
    auto* ai = Add<qzCreateAI>();
    ai->targetList = {Add<Probe>()->GetEntityId()};
    ai->shoot = 0;  // "Move (dont shoot)"
    ai->missiles = 0;
    ai->Targets() = {Add<Probe>()->GetEntityId()};
    auto* copy = RoundTrip(ai);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->targetList.size(), 1u);
    EXPECT_EQ(copy->shoot, 0);
    EXPECT_EQ(copy->missiles, 0);
    // Shoot is the int32 after the two lists (one reference, then none).
    const Bytes bytes = DumpRoots(manager, {ai->GetEntityId()}, false);
    // The first list takes 8 bytes, a count and one id, and the empty second list takes 4 for its
    // count, so shoot starts 12 bytes into the record.
    const size_t shootAt = kOwnRecordStart + 4 + 4 + 4;
    // Keeps the slice below inside the buffer.
    ASSERT_GT(bytes.size(), shootAt + 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + shootAt, bytes.begin() + shootAt + 4),
              (std::vector<uint8_t>{0, 0, 0, 0}));

    // Here the real class writes as well as reads. The expected value comes from its own version
    // rule, so the loop checks that both directions agree; the literal versions are pinned by the
    // test before.
    for (int32_t version : {48, 49, 55, 62, 75}) {
        SCOPED_TRACE(version);
        Manager* fresh = nullptr;
        auto* again = ReadRoot<qzCreateAI>(DumpRoots(manager, {ai->GetEntityId()}, false, version),
                                           &game, fresh);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->shoot, qzCreateAI::HasShoot(version) ? 0 : 1);
        EXPECT_EQ(again->Targets().size(), 1u);
        fresh->Release();
    }
}

TEST_F(CreateAIRecordTest, TheChopperAIIsReadByNoGameCreatorAndKeepsItsSettings) {
    auto* chopperAI = Add<qzCreateChopperAI>();
    chopperAI->targetList = {Add<Probe>()->GetEntityId()};
    chopperAI->subjectList = {Add<Probe>()->GetEntityId()};
    chopperAI->moveOnly = 1;
    chopperAI->rockets = 0;
    chopperAI->throttle = 0.5f;
    chopperAI->velocity = 300.0f;
    chopperAI->constrainYRotate = 1;
    chopperAI->constrainUD = 1;
    chopperAI->Targets() = {Add<Probe>()->GetEntityId()};
    {
        LogCapture console;
        // Starts as true, so the false below must have come from the reader.
        bool whole = true;
        ReadWithFactory(copies, DumpRoots(manager, {chopperAI->GetEntityId()}, false), &game,
                        &whole);
        EXPECT_FALSE(whole);
        EXPECT_EQ(console.Count(u"Unknown ClassID while reading Test.qzScript"), 1u);
    }
    // The editor's reader: every field at the newest version; no constraints before 34.
    for (int32_t version : {kNewestDataVersion, 34, 33}) {
        SCOPED_TRACE(version);
        const Bytes bytes = DumpRoots(manager, {chopperAI->GetEntityId()}, false, version);
        auto* editor = new Manager;
        qzSerializeLoad reader;
        RegisterTestCreators(reader);
        // The one creator that the game's set lacks. It has to be registered before the dump is
        // read, or the record would be unknown here too.
        reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<qzCreateChopperAI>>());
        reader.SetEntityManager(editor);
        reader.SetOwner(&game);
        qzMemoryInputStream in(bytes, u"ChopperAI.qzScript");
        std::vector<int32_t> roots;
        ASSERT_TRUE(reader.ReadDumpFrom(in, roots, true));
        // at() throws on an empty root list, where an index would read past its end.
        auto* copy = dynamic_cast<qzCreateChopperAI*>(editor->GetEntity(roots.at(0)));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->targetList.size(), 1u);
        EXPECT_EQ(copy->subjectList.size(), 1u);
        EXPECT_EQ(copy->moveOnly, 1);
        // Not set above, so this is the default 1 coming back.
        EXPECT_EQ(copy->cannon, 1);
        EXPECT_EQ(copy->rockets, 0);
        EXPECT_FLOAT_EQ(copy->throttle, 0.5f);
        EXPECT_FLOAT_EQ(copy->velocity, 300.0f);
        // The source has 1, so a 0 at version 33 means that the field was left out of the record
        // and the default remained.
        EXPECT_EQ(copy->constrainYRotate, version > 33 ? 1 : 0);
        EXPECT_EQ(copy->constrainUD, version > 33 ? 1 : 0);
        EXPECT_EQ(copy->Targets().size(), 1u);
        editor->Release();
    }
}

TEST_F(CreateAIRecordTest, DamagedRecordsReadSafely) {
    auto* ai = Add<qzCreateAI>();
    ai->targetList = {Add<Probe>()->GetEntityId(), Add<Probe>()->GetEntityId()};
    ai->subjectList = {Add<Probe>()->GetEntityId()};
    ai->Targets() = {Add<Probe>()->GetEntityId()};
    const Bytes seed = DumpRoots(manager, {ai->GetEntityId()}, false);
    // Runs the bytes through the fuzz entry. Nothing is compared: the test passes if every damaged
    // input is read to an end without a crash.
    auto run = [](const Bytes& bytes) { mission_fuzz::MissionScript(bytes.data(), bytes.size()); };
    LogCapture quiet;
    run(seed);
    // Every prefix, from no bytes at all to one byte short of the whole record.
    for (size_t cut = 0; cut < seed.size(); ++cut) {
        run(Bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    // As signed numbers these are -1, the largest int32, the smallest int32 and 1. The last is a
    // believable count or id that is wrong in most places.
    for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 1u}) {
        // Steps by single bytes, so the value also lands across two fields. Adding 4 to the
        // offset, instead of taking it from the size, cannot wrap around on a short seed.
        for (size_t at = kOwnRecordStart; at + 4 <= seed.size(); ++at) {
            Bytes bytes = seed;
            for (int i = 0; i < 4; ++i) {
                // Lowest byte first: 0x80000000 is laid down as 00 00 00 80.
                bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(absurd >> (8 * i));
            }
            run(bytes);
        }
    }
}

}  // namespace
}  // namespace actions_test
