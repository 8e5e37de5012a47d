// The records of the car spawner, the race player creation, the race start, the HUD display, the
// script sync and the script link, and what they do without any vehicle type or video device: round
// trips in both byte orders, the fields older data versions lack, the slot a creation's name stands
// for, the two records it sends and what they change, a display without a menu. The cars, drivers
// and the countdown are tests/race/race_start_test.cpp's.
#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "foundation/name_hash.h"
#include "mission/actions/car_spawner.h"
#include "mission/objects/create_hud.h"
#include "mission/objects/logic_triggers.h"
#include "mission/objects/rush_create_player.h"
#include "mission/objects/rush_start.h"
#include "mission/objects/script_link.h"
#include "mission/objects/script_sync.h"
#include "tests/log_capture.h"
#include "tests/mission/object_fixture.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace mission_test;

namespace {

using Ids = std::vector<int32_t>;

class RacePlayersTest : public ObjectTest {
protected:
    qzCreateCar* Spawner() {
        auto* spawner = Add<qzCreateCar>();
        spawner->carTypeName = u"Nothing";
        return spawner;
    }
    qzPlayerSlot& AddSlot(const char16_t* name, int32_t number, uint8_t ai) {
        qzPlayerSlot& slot = AddPlayerSlot(game.slots, qzPlayerSlot());
        slot.name = name;
        slot.slotNumber = number;
        slot.aiFlag = ai;
        return slot;
    }
};

TEST_F(RacePlayersTest, TheSpawnerKeepsEverySettingThroughAScriptInBothByteOrders) {
    qzCreateCar* spawner = Spawner();
    spawner->position = {1.0f, 2.0f, 3.0f};
    spawner->rotation = {0.0f, 0.6f, 0.0f, 0.8f};
    spawner->velocity = {0.0f, 0.0f, 100.0f};
    spawner->health = 250.0f;
    spawner->maxHealth = 500.0f;
    spawner->horn = 1;
    spawner->lights = 1;
    spawner->driver = u"Figure";
    spawner->priority = 0.25f;
    spawner->setup.skinIndex = 3;
    spawner->setup.plateText[0] = u'Q';
    spawner->setup.decalVariants[31] = 7;
    spawner->setup.engineLevel = 4;  // past the dressing: not saved
    spawner->allowSpot = 1;
    spawner->boost = 0.5f;
    qzCreateCar* copy = RoundTrip(spawner);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->carTypeName.View(), u"Nothing");
    EXPECT_EQ(copy->rotation.y, 0.6f);
    EXPECT_EQ(copy->velocity.z, 100.0f);
    EXPECT_EQ(copy->maxHealth, 500.0f);
    EXPECT_EQ(copy->horn, 1);
    EXPECT_EQ(copy->driver.View(), u"Figure");
    EXPECT_EQ(copy->priority, 0.25f);
    EXPECT_EQ(copy->setup.skinIndex, 3);
    EXPECT_EQ(copy->setup.plateText[0], u'Q');
    EXPECT_EQ(copy->setup.decalVariants[31], 7);
    EXPECT_EQ(copy->setup.engineLevel, 0);
    EXPECT_EQ(copy->allowSpot, 1);
    EXPECT_EQ(copy->boost, 0.5f);
    const Bytes little = DumpRoots(manager, {spawner->GetEntityId()}, false);
    const Bytes big = DumpRoots(manager, {spawner->GetEntityId()}, true);
    // The dressing is raw bytes: the big-endian copy holds them in the same order (at 102: the
    // empty record's 89 and the 13 characters of the two names).
    EXPECT_TRUE(std::equal(little.begin() + 102, little.begin() + 418, big.begin() + 102));
    EXPECT_NE(little[98], big[98]);  // the priority before it is swapped
    EXPECT_EQ(little[102], 3);
}

TEST_F(RacePlayersTest, OlderSpawnerRecordsLeaveOutTheFieldsTheirVersionLacks) {
    // The newest record with an empty type and driver: header 19, reference 8, type 4,
    // position 12, rotation 16, velocity 12, health 8, horn and lights 2, driver 4, priority 4:
    // the set-up at 89 to 405, allow spot at 405, boost at 406 to 410.
    struct Case {
        int32_t version;
        std::vector<std::pair<int, int>> cut;  // byte ranges the version lacks, last first
        int32_t skin;
        char16_t plate;     // set-up byte 152 on: not in versions 59 and 60
        int32_t decal31;    // set-up byte 312: from version 60
        uint8_t allowSpot;  // from 28
        float boost;        // from 30
    };
    const Case cases[] = {
        {25, {{89, 410}}, 0, 0, 0, 0, 1.0f},
        {27, {{405, 410}, {93, 405}}, 9, 0, 0, 0, 1.0f},
        {29, {{406, 410}, {93, 405}}, 9, 0, 0, 1, 1.0f},
        {59, {{241, 405}}, 9, 0, 0, 1, 0.5f},
        {60, {{241, 273}}, 9, 0, 6, 1, 0.5f},
        {61, {}, 9, u'Z', 6, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        qzCreateCar* spawner = Add<qzCreateCar>();
        spawner->setup.skinIndex = 9;
        spawner->setup.plateText[0] = u'Z';
        spawner->setup.decalVariants[31] = 6;
        spawner->allowSpot = 1;
        spawner->boost = 0.5f;
        Bytes bytes = DumpRoots(manager, {spawner->GetEntityId()}, false, c.version);
        for (const auto& [from, to] : c.cut) {
            bytes.erase(bytes.begin() + from, bytes.begin() + to);
        }
        Manager* fresh = new Manager;
        bool whole = false;
        const Ids roots = ReadWithFactory(fresh, bytes, &game, &whole);
        EXPECT_TRUE(whole);
        auto* copy = dynamic_cast<qzCreateCar*>(fresh->GetEntity(roots.at(0)));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->setup.skinIndex, c.skin);
        EXPECT_EQ(copy->setup.plateText[0], c.plate);
        EXPECT_EQ(copy->setup.decalVariants[31], c.decal31);
        EXPECT_EQ(copy->allowSpot, c.allowSpot);
        EXPECT_EQ(copy->boost, c.boost);
        fresh->Release();
    }
}

TEST_F(RacePlayersTest, WithoutVehicleTypesASpawnerSaysSoOnceAndStillFiresWhileEnabled) {
    qzCreateCar* spawner = Spawner();
    spawner->position = {5.0f, 6.0f, 7.0f};
    Probe* after = Add<Probe>("after");
    spawner->Targets() = {after->GetEntityId()};
    LogCapture log;
    Pulse(spawner, 0);
    Pulse(spawner, 0);
    EXPECT_EQ(log.Count(u"qzCreateCar: no vehicle type is loaded, so no car is built"), 1u);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"after pulse " + std::to_string(spawner->GetEntityId()),
                                        "after pulse " + std::to_string(spawner->GetEntityId())}));
    EXPECT_TRUE(TargetsOf(spawner).empty());
    // Disabled, it ignores pulses.
    spawner->Disable();
    Pulse(spawner, 0);
    EXPECT_EQ(Log().size(), 2u);
    qzTriggerOrientation place;
    SendMessageTo(spawner, qzMessages::qzTriggerOrientation, &place);
    EXPECT_EQ(place.position.y, 6.0f);
}

TEST_F(RacePlayersTest, ACreatorsNameChoosesItsSlot) {
    const struct {
        const char16_t* name;
        int32_t slot;
    } cases[] = {{u"Player 3", 2}, {u"Player 10", 9}, {u"Player 12345", 1233},
                 {u"Player ", -1}, {u"Player", -1},   {u"Player x", -1}};
    qzRushCreatePlayer creator;
    for (const auto& c : cases) {
        creator.name = c.name;
        EXPECT_EQ(creator.SlotIndex(), c.slot) << creator.name.NewNarrow().get();
    }
}

TEST_F(RacePlayersTest, TheCreatorKeepsItsFieldsAndVersion23LacksCarSelectAndAIName) {
    auto* creator = Add<qzRushCreatePlayer>();
    creator->name = u"Player 4";
    creator->allowAI = 0;
    creator->allowCarSelect = 0;
    creator->aiName = 12;
    qzRushCreatePlayer* copy = RoundTrip(creator);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name.View(), u"Player 4");
    EXPECT_EQ(copy->allowAI, 0);
    EXPECT_EQ(copy->allowCarSelect, 0);
    EXPECT_EQ(copy->aiName, 12);

    // Header 19, reference 8, name 4 + 8, allow AI 1: car select at 40, AI name at 41 to 45.
    Bytes bytes = DumpRoots(manager, {creator->GetEntityId()}, false, 23);
    bytes.erase(bytes.begin() + 40, bytes.begin() + 45);
    Manager* fresh = new Manager;
    const Ids roots = ReadWithFactory(fresh, bytes, &game);
    auto* old = dynamic_cast<qzRushCreatePlayer*>(fresh->GetEntity(roots.at(0)));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->name.View(), u"Player 4");
    EXPECT_EQ(old->allowCarSelect, 1);
    EXPECT_EQ(old->aiName, 0);
    fresh->Release();
}

TEST_F(RacePlayersTest, TheFirstRecordDressesTheSpawnersAsTheSlotAndCarSelectAllow) {
    // (allow car select, AI slot) -> whether the spawner takes the slot's dressing.
    const struct {
        uint8_t carSelect;
        uint8_t ai;
        bool dressed;
    } cases[] = {{1, 0, true}, {1, 1, true}, {0, 1, true}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.carSelect) << int(c.ai));
        game.slots.clear();
        AddSlot(u"Tavi", 0, c.ai).carName = u"NoSuchCar";
        auto* creator = Add<qzRushCreatePlayer>();
        creator->allowCarSelect = c.carSelect;
        qzCreateCar* spawner = Spawner();
        Probe* other = Add<Probe>("other");
        creator->Targets() = {other->GetEntityId(), spawner->GetEntityId()};
        qzRushCreatePlayer1Record record;
        record.carNameId = static_cast<int32_t>(HashString(u"NoSuchCar"));
        record.dressing[0] = 4;  // skin index 4
        record.aiFlag = c.ai;
        SendMessageTo(creator, qzMessages::qzRushCreatePlayer1, &record);
        EXPECT_EQ(spawner->setup.skinIndex, c.dressed ? 4 : 0);
        // A type the catalogue does not know leaves the spawner's type and the slot's name.
        EXPECT_EQ(spawner->carTypeName.View(), u"Nothing");
        EXPECT_EQ(game.slots[0].carName.View(), u"NoSuchCar");
    }
}

TEST_F(RacePlayersTest, APulseSendsBothRecordsToItselfAndEveryClientAndABadSlotNothing) {
    AddSlot(u"Tavi", 0, 0);
    qzPlayerSlot& computer = AddSlot(
        u"A very long computer name that goes on past sixty-three "
        u"characters",
        1, 1);
    computer.setup[0] = 2;
    computer.factors[5] = 7.0f;
    auto* creator = Add<qzRushCreatePlayer>();
    creator->name = u"Player 2";
    qzCreateCar* spawner = Spawner();
    creator->Targets() = {spawner->GetEntityId()};
    game.server = true;
    Pulse(creator, 0);
    // The pulse itself is not mirrored; the two records go to every connection, in order.
    ASSERT_EQ(game.sent.size(), 2u);
    EXPECT_EQ(game.sent[0].message, qzMessages::qzRushCreatePlayer1.Id());
    EXPECT_EQ(game.sent[0].size, 324);
    EXPECT_EQ(game.sent[0].connection, 0);
    EXPECT_EQ(game.sent[1].message, qzMessages::qzRushCreatePlayer2.Id());
    EXPECT_EQ(game.sent[1].size, 616);
    EXPECT_EQ(game.payloads[0][321], 1);  // the AI flag
    qzRushCreatePlayer2Record second;
    std::memcpy(&second, game.payloads[1].data(), sizeof(second));
    EXPECT_EQ(std::u16string(second.name).size(), 63u);
    EXPECT_EQ(second.slotNumber, 1);
    EXPECT_EQ(second.setup[0], 2);
    EXPECT_EQ(second.factors[5], 7.0f);
    // The spawner made no car: the creator stands for none, the slot has none.
    EXPECT_TRUE(TargetsOf(creator).empty());
    EXPECT_EQ(computer.carId, 0);

    // A slot number beyond the slots, a name too short, or a disabled creator: nothing is sent.
    for (const char16_t* name : {u"Player 3", u"Player", u"Player 0"}) {
        creator->name = name;
        Pulse(creator, 0);
    }
    creator->name = u"Player 1";
    creator->Disable();
    Pulse(creator, 0);
    EXPECT_EQ(game.sent.size(), 2u);
}

TEST_F(RacePlayersTest, TheSecondRecordReplacesTheSlotsSetUpEvenWithoutACar) {
    AddSlot(u"Tavi", 0, 0).setup[0] = 1;
    auto* creator = Add<qzRushCreatePlayer>();
    qzRushCreatePlayer2Record record;
    record.setup[0] = 5;
    SendMessageTo(creator, qzMessages::qzRushCreatePlayer2, &record);
    EXPECT_EQ(game.slots[0].setup[0], 5);
    EXPECT_EQ(creator->carId, 0);
}

}  // namespace

namespace {

TEST_F(RacePlayersTest, TheRaceStartKeepsItsSubjectsAndTheHUDDisplayItsSettings) {
    auto* first = Add<qzRushCreatePlayer>();
    auto* second = Add<qzRushCreatePlayer>();
    second->name = u"Player 2";
    auto* start = Add<qzRushStart>();
    start->subjects = {first->GetEntityId(), second->GetEntityId()};
    qzRushStart* copy = RoundTrip(start);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->subjects.size(), 2u);
    auto* secondCopy = dynamic_cast<qzRushCreatePlayer*>(copies->GetEntity(copy->subjects[1]));
    ASSERT_NE(secondCopy, nullptr);
    EXPECT_EQ(secondCopy->name.View(), u"Player 2");
    EXPECT_EQ(copy->countdown, -1.0f);

    auto* hud = Add<qzCreateHUD>();
    hud->menuFile = u"Menu\\Countdown.qzMenu";
    hud->textKey = 3;
    hud->imageKey = 4;
    hud->activeTime = 2.5f;
    hud->removeTime = 0.5f;
    hud->cache = 1;
    qzCreateHUD* hudCopy = RoundTrip(hud);
    ASSERT_NE(hudCopy, nullptr);
    EXPECT_EQ(hudCopy->menuFile.View(), u"Menu\\Countdown.qzMenu");
    EXPECT_EQ(hudCopy->imageKey, 4);
    EXPECT_EQ(hudCopy->activeTime, 2.5f);
    EXPECT_EQ(hudCopy->cache, 1);

    // Version 66 has no cache byte: header 19, reference 8, name 4 + 21, keys 8, times 8 = 68.
    Bytes bytes = DumpRoots(manager, {hud->GetEntityId()}, false, 66);
    bytes.erase(bytes.begin() + 68);
    Manager* fresh = new Manager;
    const Ids roots = ReadWithFactory(fresh, bytes, &game);
    auto* old = dynamic_cast<qzCreateHUD*>(fresh->GetEntity(roots.at(0)));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->removeTime, 0.5f);
    EXPECT_EQ(old->cache, 0);
    fresh->Release();
}

TEST_F(RacePlayersTest, AHUDDisplayWithoutAMenuFiresAtTheFirstUpdateAndAResetShortensIt) {
    auto* hud = Add<qzCreateHUD>();
    Probe* after = Add<Probe>("after");
    hud->Targets() = {after->GetEntityId()};
    hud->Disable();  // a disabled display still shows
    Pulse(hud, 0);
    EXPECT_EQ(hud->remaining, 11.0f);
    EXPECT_TRUE(Log().empty());
    float dt = 0.1f;
    SendMessageTo(hud, qzMessages::qzUpdate, &dt);
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(hud->remaining, 0.0f);
    // A reset while shown goes to the removal phase: the remove time at most.
    hud->remaining = 7.0f;
    uint8_t unused = 0;
    SendMessageTo(hud, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(hud->remaining, 1.0f);
}

}  // namespace

namespace {

TEST_F(RacePlayersTest, AScriptSyncCountsItsTimeDownAndFiresOnceNeverAtThePulse) {
    auto* sync = Add<qzScriptSync>();
    sync->time = 0.5f;
    qzScriptSync* copy = RoundTrip(sync);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->time, 0.5f);

    Probe* after = Add<Probe>("after");
    sync->Targets() = {after->GetEntityId()};
    auto update = [sync](float dt) { SendMessageTo(sync, qzMessages::qzUpdate, &dt); };
    // (time, updates before the firing) : a time of 0 fires at the first update.
    const struct {
        float time;
        int updates;
    } cases[] = {{0.0f, 1}, {0.5f, 2}, {1.0f, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        Log().clear();
        sync->time = c.time;
        Pulse(sync, 0);
        EXPECT_TRUE(Log().empty());
        for (int i = 1; i <= 6; ++i) {
            update(0.25f);
            EXPECT_EQ(Log().size(), i >= c.updates ? 1u : 0u) << i;
        }
    }
    // A reset stops it without firing; disabled, a pulse does not start it.
    Log().clear();
    Pulse(sync, 0);
    uint8_t unused = 0;
    SendMessageTo(sync, qzMessages::qzTriggerReset, &unused);
    update(1.0f);
    sync->Disable();
    Pulse(sync, 0);
    update(1.0f);
    EXPECT_TRUE(Log().empty());
}

}  // namespace

namespace {

class ScriptLinkTest : public RacePlayersTest {
protected:
    void SetUp() override {
        RacePlayersTest::SetUp();
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_script_link_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "Levels" / "City");
        std::filesystem::current_path(folder_);
        MountFileSystem(&source_, true);
    }
    void TearDown() override {
        UnmountFileSystem(&source_);
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
        RacePlayersTest::TearDown();
    }

    // "Levels/City/Bonus.qzScript": three counters as its roots.
    void WriteBonusScript() {
        Manager* scratch = new Manager;
        std::vector<int32_t> ids;
        for (int i = 0; i < 3; ++i) {
            ids.push_back(scratch->AddEntity(new qzCountTrigger));
        }
        const Bytes bytes = DumpRoots(scratch, ids, false);
        scratch->Release();
        std::ofstream((folder_ / "Levels" / "City" / "Bonus.qzScript").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
    qzDirectoryFS source_{u""};
};

TEST_F(ScriptLinkTest, AKeptScriptIsReadBesideTheLevelsAndItsRootsGetEachPulse) {
    WriteBonusScript();
    game.scriptPath = u"Levels\\City\\Main.qzScript";
    auto* link = Add<qzScriptLink>();
    link->scriptName = u"Bonus";
    link->cleanOldScript = 0;
    Probe* own = Add<Probe>("own");
    link->Targets() = {own->GetEntityId()};
    EXPECT_EQ(link->LinkedScriptPath().View(), u"Levels\\City\\Bonus.qzScript");
    uint8_t unused = 0;
    SendMessageTo(link, qzMessages::qzTriggerPreCache, &unused);
    ASSERT_EQ(link->roots.size(), 3u);
    manager->DestroyEntityById(link->roots[1], 1);
    Pulse(link, 77);
    for (size_t i : {size_t{0}, size_t{2}}) {
        auto* counter = dynamic_cast<qzCountTrigger*>(manager->GetEntity(link->roots[i]));
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->count, 1);
    }
    EXPECT_TRUE(Log().empty());  // its own targets never fire
    EXPECT_TRUE(game.switches.empty());
    link->Disable();
    Pulse(link, 77);
    EXPECT_EQ(dynamic_cast<qzCountTrigger*>(manager->GetEntity(link->roots[0]))->count, 1);
}

TEST_F(ScriptLinkTest, ACleaningLinkAsksForTheScriptsSwitchAndVersion47KeepsTheFlag) {
    auto* link = Add<qzScriptLink>();
    link->scriptName = u"Bonus";
    uint8_t unused = 0;
    SendMessageTo(link, qzMessages::qzTriggerPreCache, &unused);
    EXPECT_TRUE(link->roots.empty());
    Pulse(link, 0);
    EXPECT_EQ(game.switches, std::vector<std::string>{"Scripts\\Bonus.qzScript"});

    link->cleanOldScript = 0;
    qzScriptLink* copy = RoundTrip(link);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->scriptName.View(), u"Bonus");
    EXPECT_EQ(copy->cleanOldScript, 0);
    // Header 19, reference 8, name 4 + 5: the flag at 36.
    Bytes bytes = DumpRoots(manager, {link->GetEntityId()}, false, 47);
    bytes.erase(bytes.begin() + 36);
    Manager* fresh = new Manager;
    const Ids roots = ReadWithFactory(fresh, bytes, &game);
    auto* old = dynamic_cast<qzScriptLink*>(fresh->GetEntity(roots.at(0)));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->cleanOldScript, 1);
    fresh->Release();
}

}  // namespace
