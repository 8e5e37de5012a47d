// The race's start on the demo track, headless: the demo race puts the four players' cars on the
// start grid through its race player creations and car spawners, and binds them to their
// slots and the level's player list; the car spawner's own behaviour with real cars (placement,
// starting velocity, health, the list it stands for, a client's copy); the countdown's sounds,
// texts and release, and the drivers it gives the cars.
#include "app/engine.h"
#include "audio/audio.h"
#include "foundation/entity_manager.h"
#include "foundation/time_scale.h"
#include "menu/menu_function.h"
#include "menu/player_controls.h"
#include "mission/actions/car_spawner.h"
#include "mission/objects/checkpoint.h"
#include "mission/objects/key_trigger.h"
#include "mission/objects/rush_create_player.h"
#include "mission/objects/rush_start.h"
#include "mission_actions/registration.h"
#include "pedestrians/ped_spawner.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/log_capture.h"
#include "tests/race/race_fixture.h"
#include "tests/stub_audio.h"
#include "tests/vehicles/test_keys.h"
#include "tools/demo_language.h"
#include "tools/demo_race_rules.h"
#include "traffic/spawn_traffic.h"
#include "vehicles/car/car.h"
#include "vehicles/drivers/human_driver.h"
#include "vehicles/drivers/race_driver.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

namespace {

class RaceStartTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoDataWithCars();
        RegisterRaceCommands(g_Engine);
        RegisterRaceRules();       // the demo race's checkpoints and finish
        RegisterMissionActions();  // the demo race's hazard and wreck watch
        RegisterTraffic();         // the demo race's traffic
        RegisterPedestrians();     // the demo race's onlookers
        LoadCarTypes();
        ASSERT_GE(CarTypeCount(), 2);
    }

    // The demo race started, its fly-by skipped by a key as a player would, and its first frame
    // of the race start run.
    qzLevelRuntime* StartDemoRace() {
        RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
        qzGameRoot* root = CurrentGameRoot();
        qzLevelRuntime* level = root != nullptr ? root->Level() : nullptr;
        auto* skip = level != nullptr
                         ? static_cast<qzKeyTrigger*>(
                               level->entityManager->FindEntityOfType(qzKeyTrigger::kTypeId))
                         : nullptr;
        if (skip != nullptr) {
            skip->SendFire(0.0f);
            level->Update(1.0f / 60.0f);
        }
        return level;
    }

    static qzCar* CarOf(qzLevelRuntime* level, int32_t id) {
        return dynamic_cast<qzCar*>(level->entityManager->GetEntity(id));
    }

    // A spawner of the level, pulsed from nothing.
    static qzCreateCar* AddSpawner(qzLevelRuntime* level) {
        auto* spawner = new qzCreateCar;
        spawner->SetOwner(level);
        spawner->carTypeName = u"Runner";
        level->entityManager->AddEntity(spawner);
        return spawner;
    }
    static void Pulse(qzEntity* object) {
        int32_t sender = 0;
        SendMessageTo(object, qzMessages::qzTriggerMessage, &sender);
    }
    static std::vector<int32_t> TargetsOf(qzEntity* object) {
        qzGetTriggerTarget query;
        SendMessageTo(object, qzMessages::qzGetTriggerTarget, &query);
        return query.ids;
    }

    // The demo race of `laps` laps as a dedicated server runs it (no video device), with the
    // race driver at the player's wheel (TestAutoPilot) and, when `framesASecond` is not 0, the
    // display tests' fixed frame clock. The two variables go again at the end of the test.
    struct HeadlessRace {
        qzGameRoot* root = nullptr;
        qzLevelRuntime* level = nullptr;
        qzFinish* finish = nullptr;
        std::vector<qzCar*> cars;  // the cars of the player slots, in slot order
    };
    HeadlessRace StartHeadlessRace(int32_t laps, int framesASecond = 0) {
        g_Variables.Set(u"TestAutoPilot", u"1", true);
        if (framesASecond != 0) {
            g_Variables.Set(u"FrameClockFPS",
                            qzSharedString::FromNarrow(std::to_string(framesASecond).c_str()),
                            true);
        }
        RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
        HeadlessRace race;
        race.root = CurrentGameRoot();
        if (race.root == nullptr) {
            return race;
        }
        race.root->lapOverride = laps;
        race.level = race.root->Level();
        race.finish =
            static_cast<qzFinish*>(race.level->entityManager->FindEntityOfType(qzFinish::kTypeId));
        for (const auto& slot : race.root->players) {
            if (qzCar* car = CarOf(race.level, slot.carId)) {
                race.cars.push_back(car);
            }
        }
        return race;
    }
    void TearDown() override {
        g_Variables.Set(u"TestAutoPilot", u"", true);
        g_Variables.Set(u"FrameClockFPS", u"", true);
        RaceTest::TearDown();
    }
};

float Distance(const qzVector3& a, const qzVector3& b) {
    const qzVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST_F(RaceStartTest, TheDemoRacePutsFourCarsOnTheGridBoundToTheirSlots) {
    qzLevelRuntime* level = StartDemoRace();
    ASSERT_NE(level, nullptr);
    qzGameRoot* root = CurrentGameRoot();
    const char16_t* const types[] = {u"Runner", u"Runner", u"Hauler", u"Hauler"};
    std::vector<int32_t> ids;
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        const qzPlayerSlot& player = root->players[static_cast<size_t>(slot)];
        qzCar* car = CarOf(level, player.carId);
        ASSERT_NE(car, nullptr);
        ids.push_back(player.carId);
        EXPECT_EQ(car->Type()->name.View(), types[slot]);
        EXPECT_EQ(car->name.View(), slot == 0 ? u"Tavi" : u"AI");
        EXPECT_EQ(car->computerDriven, slot != 0);
        EXPECT_EQ(car->ownerConnection, 0);
        // On its grid place, the markers' "GRID<slot>", facing along the road (+x there).
        const TrackPoint grid = DemoGridPoint(slot);
        EXPECT_LT(Distance(car->GetPosition(), grid.position), 40.0f);
        const qzVector3 forward = RotateByQuaternion(car->GetQuaternion(), {0.0f, 0.0f, -1.0f});
        EXPECT_GT(forward.x, 0.99f);
    }
    // Four different cars; the rest of the slots have none.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(root->players[4].carId, 0);
    // The human's player entry is bound to the human's car; the computer cars have no entry.
    ASSERT_EQ(level->Players().size(), 1u);
    EXPECT_EQ(level->Players()[0].entityId, root->players[0].carId);
    EXPECT_EQ(level->players[0].entityId, root->players[0].carId);
    EXPECT_TRUE(level->IsPlayerEntityId(root->players[0].carId));
    // After a few seconds the cars still stand on the grid.
    for (int i = 0; i < 180; ++i) {
        level->Update(1.0f / 60.0f);
    }
    for (int slot = 0; slot < 4; ++slot) {
        const qzCar* car = CarOf(level, root->players[static_cast<size_t>(slot)].carId);
        ASSERT_NE(car, nullptr);
        EXPECT_LT(Distance(const_cast<qzCar*>(car)->GetPosition(), DemoGridPoint(slot).position),
                  40.0f)
            << slot;
    }
}

TEST_F(RaceStartTest, ASpawnerPlacesEachCarStartsItForwardAndStandsForThoseAlive) {
    qzLevelRuntime* level = StartDemoRace();
    ASSERT_NE(level, nullptr);
    qzCreateCar* spawner = AddSpawner(level);
    const TrackPoint grid = DemoGridPoint(0);
    spawner->position = grid.position + qzVector3{0.0f, 0.0f, 600.0f};
    spawner->rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, -0.5f * 3.14159265f);
    spawner->velocity = {0.0f, 0.0f, 100.0f};
    spawner->health = 200.0f;
    spawner->maxHealth = 400.0f;
    Pulse(spawner);
    Pulse(spawner);
    const std::vector<int32_t> made = TargetsOf(spawner);
    ASSERT_EQ(made.size(), 2u);
    qzCar* first = CarOf(level, made[0]);
    ASSERT_NE(first, nullptr);
    // 100 x 0.36 = 36 units a second along the car's forward (-z turned to +x).
    const qzVector3 velocity = first->GetLinearVel();
    EXPECT_NEAR(velocity.x, 36.0f, 0.5f);
    EXPECT_NEAR(velocity.z, 0.0f, 0.5f);
    // Health scaled by the type's hit-point scale.
    EXPECT_FLOAT_EQ(first->health, 200.0f * first->Type()->hitpointsScale);
    EXPECT_FLOAT_EQ(first->maxHealth, 400.0f * first->Type()->hitpointsScale);
    qzTriggerOrientation place;
    SendMessageTo(spawner, qzMessages::qzTriggerOrientation, &place);
    EXPECT_EQ(place.position.z, spawner->position.z);

    level->entityManager->DestroyEntityById(made[0], 1);
    level->entityManager->FlushDeletes();
    EXPECT_EQ(TargetsOf(spawner), std::vector<int32_t>{made[1]});
    EXPECT_EQ(spawner->cars, std::vector<int32_t>{made[1]});
    // Destroying the spawner takes its cars with it.
    spawner->Destroy();
    level->entityManager->FlushDeletes();
    EXPECT_EQ(CarOf(level, made[1]), nullptr);
}

TEST_F(RaceStartTest, AClientsCopyBuildsTheHostsCarUnderItsIdWithTheRawHealth) {
    qzLevelRuntime* level = StartDemoRace();
    ASSERT_NE(level, nullptr);
    qzCreateCar* spawner = AddSpawner(level);
    spawner->health = 300.0f;
    qzCreateCarRecord record{7, 0x21000};
    SendMessageTo(spawner, qzMessages::qzCreateCarMessage, &record);
    qzCar* car = CarOf(level, 0x21000);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->health, 300.0f);
    // A taken id, or 0, builds nothing.
    LogCapture log;
    SendMessageTo(spawner, qzMessages::qzCreateCarMessage, &record);
    record.carId = 0;
    SendMessageTo(spawner, qzMessages::qzCreateCarMessage, &record);
    EXPECT_EQ(spawner->cars.size(), 1u);
    EXPECT_EQ(log.Count(u"qzCreateCar: car id 0 cannot be used here"), 1u);
}

TEST_F(RaceStartTest, TheSlotsSetUpScalesTheCarsHealthAndNamesItsTypeForTheSpawner) {
    // Player 1's slot asks for a pickup in poor condition with doubled maximum health.
    RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    qzLevelRuntime* level = root->Level();
    qzPlayerSlot& human = root->players[0];
    human.carName = u"Hauler";
    qzCarSetup setup = human.CarSetup();
    setup.condition = 0.5f;
    setup.maxHealthFactor = 2.0f;
    human.SetCarSetup(setup);
    auto* creator = new qzRushCreatePlayer;
    creator->SetOwner(level);
    level->entityManager->AddEntity(creator);
    qzCreateCar* spawner = AddSpawner(level);
    creator->Targets() = {spawner->GetEntityId()};
    Pulse(creator);
    EXPECT_EQ(spawner->carTypeName.View(), u"Hauler");
    qzCar* car = CarOf(level, creator->carId);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(TargetsOf(creator), std::vector<int32_t>{creator->carId});
    const float scale = car->Type()->hitpointsScale;
    EXPECT_FLOAT_EQ(car->health, 1000.0f * scale * 0.5f);
    EXPECT_FLOAT_EQ(car->maxHealth, 1000.0f * scale * 2.0f);
    EXPECT_EQ(human.carId, creator->carId);
    EXPECT_EQ(level->Players()[0].entityId, creator->carId);
}

}  // namespace

namespace {

// Records the sounds played by name, with their volume.
class RecordingAudio final : public StubAudio {
public:
    void PlaySoundVolume(const qzSharedString& name, float volume, qzSoundHandle*) override {
        played.push_back(std::string(name.NewNarrow().get()));
        volumes.push_back(volume);
    }

    std::vector<std::string> played;
    std::vector<float> volumes;
};

// Counts the pulses it receives.
class PulseCounter : public qzTrigger {
    QZ_CLASS_NAMED(PulseCounter, qzTrigger, "qzTestPulseCounter",
                   QZ_ON(qzMessages::qzTriggerMessage, OnPulse))
public:
    void OnPulse(int32_t*) { ++pulses; }
    int pulses = 0;
};

// The demo race as the front menu starts it, over one lap: the player's keys, pressed by a
// pilot that aims along the loop, drive the car through every checkpoint to the finish line;
// the results come once the player's finish wait has run out, with every car placed (the
// computer cars race the same lap).
TEST_F(RaceStartTest, TheFrontMenuRaceRunsItsLapToTheResultsWithThePlayersKeys) {
    TestKeys keys;
    BindPlayerArrowKeys();
    StartFrontMenuRace(u"Scripts\\Demo.qzScript");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    root->lapOverride = 1;
    qzLevelRuntime* level = root->Level();
    auto* finish =
        static_cast<qzFinish*>(level->entityManager->FindEntityOfType(qzFinish::kTypeId));
    ASSERT_NE(finish, nullptr);
    qzCar* car = CarOf(level, root->players[0].carId);
    ASSERT_NE(car, nullptr);

    qzDemoLoopPilot pilot(DemoTrackLength() - 120.0f, 1.0f);
    float seconds = 0.0f;
    for (; seconds < 150.0f && finish->resultsDone == 0; seconds += 1.0f / 60.0f) {
        const qzCarInput wish = pilot.Next(*car);
        keys.NextFrame();
        for (const auto& [code, held] : {std::pair{kUp, wish.GetThrottle() > 0.6f},
                                         std::pair{kLeft, wish.GetSteering() < -0.15f},
                                         std::pair{kRight, wish.GetSteering() > 0.15f}}) {
            if (held) {
                keys.Press(code);
            } else {
                keys.Release(code);
            }
        }
        level->Update(1.0f / 60.0f);
    }
    UnbindPlayerArrowKeys();
    ASSERT_EQ(finish->resultsDone, 1) << "after " << seconds << " s";
    EXPECT_EQ(finish->lapCount, 1);
    ASSERT_EQ(finish->results.entries.size(), 4u);
    EXPECT_EQ(finish->results.entries[0].carId, car->GetEntityId());
    EXPECT_NE(std::string(finish->results.entries[0].time.NewNarrow().get()), "0:00.00");
    EXPECT_EQ(car->passedCheckpoints, kDemoCheckpointCount);
    // Finished: the player's keys drive it no more, a race driver of its own drives it on.
    EXPECT_NE(dynamic_cast<qzRaceDriver*>(car->GetDriver()), nullptr);
    std::set<int32_t> places;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(finish->results.entries[i].carId == car->GetEntityId(), i == 0) << i;
        places.insert(finish->results.entries[i].place);
    }
    EXPECT_EQ(places, (std::set<int32_t>{0, 1, 2, 3}));
}

// The demo race as a dedicated server runs it: no video device, no keys. The fly-by ends by
// itself, and the race drivers (the player's car's too, with TestAutoPilot) find their routes
// through the checkpoints' road nodes: every car leaves the grid and the race gives its results.
TEST_F(RaceStartTest, WithoutAVideoDeviceTheCarsLeaveTheGridAndTheRaceFinishes) {
    const auto [root, level, finish, cars] = StartHeadlessRace(1);
    ASSERT_NE(finish, nullptr);
    float seconds = 0.0f;
    for (; seconds < 200.0f && finish->resultsDone == 0; seconds += 1.0f / 60.0f) {
        level->Update(1.0f / 60.0f);
    }
    ASSERT_EQ(finish->resultsDone, 1) << "after " << seconds << " s";
    ASSERT_EQ(finish->racers.size(), 4u);
    for (const qzRacerState& racer : finish->racers) {
        const qzCar* car = finish->CarOf(racer);
        ASSERT_NE(car, nullptr);
        EXPECT_GT(car->passedCheckpoints, 0) << "car " << racer.carId << " never left the grid";
    }
    qzCar* player = CarOf(level, root->players[0].carId);
    ASSERT_NE(player, nullptr);
    // The lap's checkpoints, and any it passed driving on after its finish.
    EXPECT_GE(player->passedCheckpoints, kDemoCheckpointCount);
    EXPECT_GE(
        finish->racers[static_cast<size_t>(finish->FindRacerByCar(player->GetEntityId()))].place,
        0);
}

class CountdownTest : public RaceStartTest {
protected:
    void SetUp() override {
        RaceStartTest::SetUp();
        WriteFile("Misc\\English.QZL", DemoLanguageTable());
        g_Engine.SetLanguage(u"English");
        g_Engine.Attach(nullptr, &audio, nullptr);
    }
    void TearDown() override {
        g_Engine.Attach(nullptr, nullptr, nullptr);
        RaceStartTest::TearDown();
    }

    // A race start of the level with no subjects and one counting target.
    qzRushStart* AddStart(qzLevelRuntime* level) {
        auto* start = new qzRushStart;
        start->SetOwner(level);
        level->entityManager->AddEntity(start);
        counter = new PulseCounter;
        counter->SetOwner(level);
        level->entityManager->AddEntity(counter);
        start->Targets() = {counter->GetEntityId()};
        return start;
    }
    static std::string Text(qzRushStart* start) {
        qzMenuTextMsg request;
        request.text = u"unchanged";
        SendMessageTo(start, qzMessages::qzMenuText, &request);
        return std::string(request.text.NewNarrow().get());
    }

    RecordingAudio audio;
    PulseCounter* counter = nullptr;
};

TEST_F(CountdownTest, TheSoundsComeAsTheCountPassesEachSecondAndTheReleaseFires) {
    qzLevelRuntime* level = StartDemoRace();
    ASSERT_NE(level, nullptr);
    qzRushStart* start = AddStart(level);
    Pulse(start);
    EXPECT_EQ(start->countdown, 3.0f);
    audio.played.clear();
    // Updates of 0.5 s: "3.WAV" at the first, "2.WAV" at the third, "1.WAV" at the fifth, the
    // release with "0.WAV" at the sixth.
    const std::vector<std::vector<std::string>> expected = {{"3.WAV"}, {},        {"2.WAV"}, {},
                                                            {"1.WAV"}, {"0.WAV"}, {}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        audio.played.clear();
        float dt = 0.5f;
        SendMessageTo(start, qzMessages::qzUpdate, &dt);
        EXPECT_EQ(audio.played, expected[i]);
        EXPECT_EQ(counter->pulses, i >= 5 ? 1 : 0);
    }
    // The volume is the game time scale's.
    EXPECT_EQ(audio.volumes.back(), g_GameTimeScale.GetScale());
    // A frame longer than a second plays every number it passes, in falling order.
    Pulse(start);
    audio.played.clear();
    float longFrame = 2.5f;
    SendMessageTo(start, qzMessages::qzUpdate, &longFrame);
    EXPECT_EQ(audio.played, (std::vector<std::string>{"3.WAV", "2.WAV", "1.WAV"}));
    // Told 1.5 s are left, the next update past 1 plays "1.WAV".
    float left = 1.5f;
    SendMessageTo(start, qzMessages::qzRushStartMessage, &left);
    audio.played.clear();
    float dt = 0.6f;
    SendMessageTo(start, qzMessages::qzUpdate, &dt);
    EXPECT_EQ(audio.played, std::vector<std::string>{"1.WAV"});
}

TEST_F(CountdownTest, TheTextFollowsTheWholeSecondsLeftThenGoesThenNothing) {
    qzLevelRuntime* level = StartDemoRace();
    ASSERT_NE(level, nullptr);
    qzRushStart* start = AddStart(level);
    EXPECT_EQ(Text(start), "");  // waiting
    const struct {
        float countdown;
        const char* text;  // of the demo's language table
    } cases[] = {{3.0f, "3"},    {2.5f, "3"}, {1.5f, "2"}, {0.4f, "1"},
                 {-0.3f, "GO!"}, {-1.0f, ""}, {-1.2f, ""}};
    for (const auto& c : cases) {
        start->countdown = c.countdown;
        EXPECT_EQ(Text(start), c.text) << c.countdown;
    }
    // The demo race's own start, pulsed when the level started, is the menu function
    // "qzRushStart" (the first registration stays); destroyed, it is not.
    Pulse(start);
    auto* demoStart = level->entityManager->FindEntityOfType(qzRushStart::kTypeId);
    ASSERT_NE(demoStart, nullptr);
    EXPECT_EQ(FindMenuFunctionByName(u"qzRushStart"), demoStart);
    static_cast<qzRushStart*>(demoStart)->Destroy();
    EXPECT_EQ(FindMenuFunctionByName(u"qzRushStart"), nullptr);
}

TEST_F(CountdownTest, TheDemoRaceHoldsEveryCarUntilTheReleaseThenTheHumanDrives) {
    qzLevelRuntime* level = StartDemoRace();
    ASSERT_NE(level, nullptr);
    qzGameRoot* root = CurrentGameRoot();
    std::vector<qzDriver*> drivers;
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        qzCar* car = CarOf(level, root->players[static_cast<size_t>(slot)].carId);
        ASSERT_NE(car, nullptr);
        auto* driver = dynamic_cast<qzDriver*>(car->GetDriver());
        if (slot == 0) {
            // The human's car: a human driver bound to player 0, its camera following the car.
            ASSERT_NE(dynamic_cast<qzHumanDriver*>(car->GetDriver()), nullptr);
            EXPECT_EQ(level->GetPlayerCamera(0)->followedId, car->GetEntityId());
        }
        if (driver == nullptr) {
            // A computer car's stand-in driver is not the car's own; find it by its car id.
            std::vector<qzEntity*> all;
            level->entityManager->CollectHandlers(all, 0);
            for (qzEntity* entity : all) {
                auto* candidate = dynamic_cast<qzDriver*>(entity);
                if (candidate != nullptr && candidate->carId == car->GetEntityId()) {
                    driver = candidate;
                }
            }
        }
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->enabled, 0);
        drivers.push_back(driver);
    }
    // The level's start ran its first update: the count has passed 3.
    EXPECT_EQ(audio.played, std::vector<std::string>{"3.WAV"});
    for (int i = 0; i < 200; ++i) {
        level->Update(1.0f / 60.0f);
    }
    EXPECT_EQ(audio.played, (std::vector<std::string>{"3.WAV", "2.WAV", "1.WAV", "0.WAV"}));
    for (qzDriver* driver : drivers) {
        EXPECT_EQ(driver->enabled, 1);
    }
}

// The race clock the HUD shows passes 0 with "GO!": a second later the race time reads one
// second, not the countdown's zero.
TEST_F(CountdownTest, TheRaceClockReadsOneSecondASecondAfterGo) {
    qzLevelRuntime* level = StartDemoRace();
    ASSERT_NE(level, nullptr);
    auto* start =
        static_cast<qzRushStart*>(level->entityManager->FindEntityOfType(qzRushStart::kTypeId));
    auto* finish =
        static_cast<qzFinish*>(level->entityManager->FindEntityOfType(qzFinish::kTypeId));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(finish, nullptr);
    constexpr float kStep = 1.0f / 60.0f;
    for (int i = 0; i < 600 && start->countdown > 0.0f; ++i) {
        level->Update(kStep);
    }
    ASSERT_LE(start->countdown, 0.0f) << "no GO";
    EXPECT_NEAR(finish->raceClock, 0.0f, 2.5f * kStep);
    for (int i = 0; i < 60; ++i) {
        level->Update(kStep);
    }
    EXPECT_NEAR(finish->raceClock, 1.0f, 2.5f * kStep);
}

}  // namespace

// The start as a player meets it, headless: the fly-by skipped by a real key press, then the
// cars released with the player's car left standing.
class StartFaultTest : public RaceStartTest {
protected:
    static constexpr float kStep = 1.0f / 60.0f;
    static constexpr int32_t kSpace = 57;

    // The demo race loaded.
    qzLevelRuntime* LoadDemoRace() {
        RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
        qzGameRoot* root = CurrentGameRoot();
        return root != nullptr ? root->Level() : nullptr;
    }

    void Run(qzLevelRuntime* level, float seconds) {
        for (float t = 0.0f; t < seconds; t += kStep) {
            keys.NextFrame();
            level->Update(kStep);
        }
    }
    void Tap(qzLevelRuntime* level) {
        keys.Press(kSpace);
        level->Update(kStep);
        keys.Release(kSpace);
        keys.NextFrame();
    }

    TestKeys keys;
};

TEST_F(StartFaultTest, TheSkipKeyStartsTheCountdownOnceAndLaterKeysChangeNothing) {
    qzLevelRuntime* level = LoadDemoRace();
    ASSERT_NE(level, nullptr);
    auto* start =
        static_cast<qzRushStart*>(level->entityManager->FindEntityOfType(qzRushStart::kTypeId));
    ASSERT_NE(start, nullptr);
    Run(level, 1.0f);
    EXPECT_LT(start->countdown, 0.0f) << "counting before the fly-by ended";
    Tap(level);
    ASSERT_GT(start->countdown, 2.5f) << "the key did not skip the fly-by";
    // Further presses during the countdown, and after the release, restart nothing.
    float last = start->countdown;
    for (int press = 0; press < 8; ++press) {
        SCOPED_TRACE(press);
        Run(level, 0.5f);
        Tap(level);
        EXPECT_LT(start->countdown, last);
        last = start->countdown;
    }
    EXPECT_LT(start->countdown, -0.5f);
    EXPECT_EQ(start->drivers.size(), 4u);
    // The fly-by's own end, long after, starts nothing either.
    Run(level, 8.0f);
    EXPECT_LT(start->countdown, -5.0f);
    EXPECT_EQ(start->drivers.size(), 4u);
}

// Whether two cars' bodies, as boxes seen from above, overlap (or come within `margin`).
bool BodiesMeet(qzCar& a, qzCar& b, float margin) {
    struct Flat {
        float x, z, ax, az, halfAcross, halfAlong;
    };
    auto flat = [](qzCar& car) {
        const qzVector3 p = car.GetPosition();
        const qzVector3 along = RotateByQuaternion(car.GetQuaternion(), {0.0f, 0.0f, 1.0f});
        const float length = std::hypot(along.x, along.z);
        const qzVector3 half = car.Type()->bodyBoxHalfSize;
        return Flat{p.x, p.z, along.x / length, along.z / length, half.x, half.z};
    };
    const Flat boxes[2] = {flat(a), flat(b)};
    // Separating axes: each box's along and across directions.
    for (const Flat& axisOwner : boxes) {
        for (int which = 0; which < 2; ++which) {
            const float ux = which == 0 ? axisOwner.ax : -axisOwner.az;
            const float uz = which == 0 ? axisOwner.az : axisOwner.ax;
            float reach = 0.0f;
            for (const Flat& box : boxes) {
                reach += box.halfAlong * std::fabs(box.ax * ux + box.az * uz) +
                         box.halfAcross * std::fabs(-box.az * ux + box.ax * uz);
            }
            const float apart =
                std::fabs((boxes[1].x - boxes[0].x) * ux + (boxes[1].z - boxes[0].z) * uz);
            if (apart > reach + margin) {
                return false;
            }
        }
    }
    return true;
}

// From the level's first frame through the fly-by and the countdown to "GO!", every pair of
// cars on the grid stands apart.
TEST_F(StartFaultTest, EveryPairOfCarsOnTheGridStandsApartUntilTheStart) {
    qzLevelRuntime* level = LoadDemoRace();
    ASSERT_NE(level, nullptr);
    qzGameRoot* root = CurrentGameRoot();
    std::vector<qzCar*> cars;
    for (int slot = 0; slot < 4; ++slot) {
        qzCar* car = CarOf(level, root->players[static_cast<size_t>(slot)].carId);
        ASSERT_NE(car, nullptr);
        cars.push_back(car);
    }
    auto expectApart = [&](const char* when) {
        for (size_t i = 0; i < cars.size(); ++i) {
            for (size_t j = i + 1; j < cars.size(); ++j) {
                EXPECT_FALSE(BodiesMeet(*cars[i], *cars[j], 5.0f))
                    << "slots " << i << " and " << j << " " << when;
            }
        }
    };
    expectApart("when the level starts");
    Run(level, 1.0f);
    expectApart("during the fly-by");
    Tap(level);
    Run(level, qzRushStart::kCountdown - 0.1f);
    expectApart("at the end of the countdown");
}

TEST_F(StartFaultTest, TheCarsLeaveTheGridWithoutTouchingTheIdlePlayersCarOrEachOther) {
    qzLevelRuntime* level = LoadDemoRace();
    ASSERT_NE(level, nullptr);
    Run(level, 1.0f);
    Tap(level);  // skips the fly-by
    qzGameRoot* root = CurrentGameRoot();
    qzCar* player = CarOf(level, root->players[0].carId);
    ASSERT_NE(player, nullptr);
    std::vector<qzCar*> others;
    for (int slot = 1; slot < 4; ++slot) {
        qzCar* car = CarOf(level, root->players[static_cast<size_t>(slot)].carId);
        ASSERT_NE(car, nullptr);
        others.push_back(car);
    }
    // The countdown, then five seconds of the race with the player's hands off.
    Run(level, qzRushStart::kCountdown);
    const qzVector3 parked = player->GetPosition();
    for (float t = 0.0f; t < 5.0f; t += kStep) {
        keys.NextFrame();
        level->Update(kStep);
        for (size_t i = 0; i < others.size(); ++i) {
            ASSERT_FALSE(BodiesMeet(*player, *others[i], 2.0f))
                << "slot " << i + 1 << " met the player's car at " << t << " s";
            for (size_t j = i + 1; j < others.size(); ++j) {
                ASSERT_FALSE(BodiesMeet(*others[i], *others[j], 0.0f))
                    << "slots " << i + 1 << " and " << j + 1 << " met at " << t << " s";
            }
        }
    }
    const qzVector3 now = player->GetPosition();
    EXPECT_LT(std::hypot(now.x - parked.x, now.z - parked.z), 5.0f);
    // Still on the asphalt: the grid place is its own.
    EXPECT_LT(Distance(now, DemoGridPoint(0).position), 20.0f);
    // And the computer cars are away up the road.
    for (qzCar* car : others) {
        EXPECT_GT(Distance(car->GetPosition(), parked), 200.0f) << car->GetEntityId();
    }
}

// The race as the whole-race display test plays it, headless: the player's car on the race
// driver, frames of 1/20 s, one lap. The computer cars head for the one racing line, and two
// cars of one type at one speed leave each other alone (each counts as the faster), so cars
// side by side on the grid would run door to door until they touched; from the staggered grid
// every car keeps its distance until it finishes, and none leaves its wheels.
TEST_F(StartFaultTest, WithThePlayersCarOnItsRaceDriverTheCarsKeepApartRoundTheLap) {
    const auto [root, level, finish, cars] = StartHeadlessRace(1, 20);
    ASSERT_NE(finish, nullptr);
    ASSERT_EQ(cars.size(), 4u);
    constexpr float kFrame = 1.0f / 20.0f;
    float closest = 1e9f;
    float closestAt = 0.0f;
    float lowestUp = 1.0f;
    float seconds = 0.0f;
    for (; seconds < 150.0f && finish->resultsDone == 0; seconds += kFrame) {
        level->Update(kFrame);
        for (size_t i = 0; i < cars.size(); ++i) {
            if (cars[i]->passedCheckpoints >= kDemoCheckpointCount) {
                continue;  // finished: it stops past the line
            }
            lowestUp = std::min(lowestUp,
                                RotateByQuaternion(cars[i]->GetQuaternion(), {0.0f, 1.0f, 0.0f}).y);
            for (size_t j = i + 1; j < cars.size(); ++j) {
                if (cars[j]->passedCheckpoints >= kDemoCheckpointCount) {
                    continue;
                }
                const qzVector3 d = cars[i]->GetPosition() - cars[j]->GetPosition();
                const float apart = std::hypot(d.x, d.z);
                if (apart < closest) {
                    closest = apart;
                    closestAt = seconds;
                }
            }
        }
    }
    ASSERT_EQ(finish->resultsDone, 1) << "after " << seconds << " s";
    // Two car widths apart at the closest (cars side by side touch at about one).
    EXPECT_GT(closest, 60.0f) << "at " << closestAt << " s";
    EXPECT_GT(lowestUp, 0.9f);
}

// A car that has finished drives on under a race driver of its own instead of braking to a
// stop past the line. Stopped there, it stood in the way of the next car over the line, which
// ran into it and threw both cars about 12 units up. Three laps, so that the field spreads out.
TEST_F(StartFaultTest, AFinishedCarDrivesOnAndNoCarRunsIntoIt) {
    const auto [root, level, finish, cars] = StartHeadlessRace(3, 20);
    ASSERT_NE(finish, nullptr);
    ASSERT_EQ(cars.size(), 4u);
    constexpr float kFrame = 1.0f / 20.0f;
    std::vector<float> finishedAt(cars.size(), -1.0f);
    std::vector<float> slowestAfter(cars.size(), 1e9f);
    float lowestUp = 1.0f;
    float seconds = 0.0f;
    for (; seconds < 300.0f && finish->resultsDone == 0; seconds += kFrame) {
        level->Update(kFrame);
        for (size_t i = 0; i < cars.size(); ++i) {
            const int32_t index = finish->FindRacerByCar(cars[i]->GetEntityId());
            if (finishedAt[i] < 0.0f && index >= 0 &&
                finish->racers[static_cast<size_t>(index)].finished != 0) {
                finishedAt[i] = seconds;
            }
            if (finishedAt[i] < 0.0f) {
                continue;
            }
            if (seconds > finishedAt[i] + 1.0f) {
                const qzVector3 v = cars[i]->GetLinearVel();
                slowestAfter[i] = std::min(slowestAfter[i], std::hypot(v.x, v.z));
            }
            lowestUp = std::min(lowestUp,
                                RotateByQuaternion(cars[i]->GetQuaternion(), {0.0f, 1.0f, 0.0f}).y);
            for (size_t j = 0; j < cars.size(); ++j) {
                ASSERT_FALSE(j != i && BodiesMeet(*cars[i], *cars[j], 0.0f))
                    << "car " << j << " met car " << i << ", which had finished, at " << seconds
                    << " s";
            }
        }
    }
    ASSERT_EQ(finish->resultsDone, 1) << "after " << seconds << " s";
    for (size_t i = 0; i < cars.size(); ++i) {
        EXPECT_GE(finishedAt[i], 0.0f) << i;
        if (finishedAt[i] + 1.0f < seconds) {
            EXPECT_GT(slowestAfter[i], 100.0f) << "car " << i << " stopped after its finish";
        }
    }
    EXPECT_GT(lowestUp, 0.9f);
}
