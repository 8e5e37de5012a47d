// The replay player on the demo race, headless: a recorded race played back shows the cars where
// they were at the same times; events dispatched at their time, in file order, and skipped when
// their receiver is gone; seeking forwards, backwards, past the end and to the current time;
// looping and the camera changes; LOADREPLAY and SEEK from the console, and a file cut short
// playing to the last event's time plus 5 seconds.
#include "race/replay/replay.h"
#include "app/engine.h"
#include "foundation/memory_stream.h"
#include "menu/menu_function.h"
#include "menu/player_controls.h"
#include "mission/objects/checkpoint.h"
#include "mission/objects/key_trigger.h"
#include "mission_actions/registration.h"
#include "pedestrians/ped_spawner.h"
#include "race/replay/replay_recorder.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/log_capture.h"
#include "tests/race/race_fixture.h"
#include "tests/vehicles/test_keys.h"
#include "tools/demo_race_rules.h"
#include "tools/demo_worlds.h"
#include "traffic/spawn_traffic.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;

struct Sample {
    int32_t frame;
    std::vector<qzVector3> positions;  // the four racers, in slot order
};

class ReplayTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        writeFolder_ = UseWriteFolder("Write");
        WriteDemoData();
        fs::copy(fs::path(QZ_DATA_DIR) / "Vehicles", "Vehicles", fs::copy_options::recursive);
        RegisterRaceCommands(g_Engine);
        RegisterReplayCommands(g_Engine);
        RegisterStartReplay(g_Engine);  // LOADOPTIONS registers it in the program
        RegisterRaceRules();  // as the program does: the demo race's finish is read with its script
        RegisterMissionActions();  // the demo race's hazard and wreck watch
        RegisterTraffic();         // the demo race's traffic
        RegisterPedestrians();     // the demo race's onlookers
        LoadCarTypes();
    }
    void TearDown() override {
        g_Variables.Set(u"TestAutoPilot", u"", true);
        SetCurrentGameRoot(nullptr);
        ReleaseReplayCommands();
        ReleaseCarTypes();
        RaceTest::TearDown();
    }

    static qzCar* Racer(int32_t slot) {
        qzGameRoot* root = CurrentGameRoot();
        return dynamic_cast<qzCar*>(root->Level()->entityManager->GetEntity(
            root->players[static_cast<size_t>(slot)].carId));
    }

    static std::vector<qzVector3> Positions() {
        std::vector<qzVector3> positions;
        for (int32_t slot = 0; slot < 4; ++slot) {
            qzCar* car = Racer(slot);
            positions.push_back(car != nullptr ? car->GetPosition() : qzVector3{});
        }
        return positions;
    }

    // Drives the demo race for `frames` frames with a weaving throttle on the human's car;
    // positions every 60 frames. The recording's file name comes back.
    std::vector<Sample> RecordRace(int32_t frames, qzSharedString& fileName) {
        RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
        qzGameRoot* root = CurrentGameRoot();
        EXPECT_NE(root->ReplayRecorder(), nullptr);
        fileName = dynamic_cast<qzReplayRecorder*>(root->ReplayRecorder())->FileName();
        std::vector<Sample> samples;
        qzCarInput input;
        input.bytes[0] = 15;
        for (int32_t frame = 1; frame <= frames; ++frame) {
            if (frame % 20 == 0) {
                input.bytes[2] = static_cast<uint8_t>((frame / 20) % 3 == 0 ? 170 : 110);
                FeedCarInput(*Racer(0), input);
            }
            root->Level()->Update(kFrame);
            if (frame % 60 == 0) {
                samples.push_back({frame, Positions()});
            }
        }
        return samples;
    }

    fs::path writeFolder_;
};

float Distance(const qzVector3& a, const qzVector3& b) {
    const qzVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST_F(ReplayTest, ARecordedRaceReplaysWithTheCarsWhereTheyWereAtTheSameTimes) {
    qzSharedString fileName;
    // 20 frames beyond the last sample: the replay loops at its end.
    const std::vector<Sample> recorded = RecordRace(620, fileName);
    // The human's car drove off its grid place.
    ASSERT_GT(Distance(recorded.back().positions[0], recorded.front().positions[0]), 50.0f);

    qzGameRoot* root = CurrentGameRoot();
    qzReplay* player = StopAndReplay(root);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(root->ReplayPlayer(), player);
    EXPECT_EQ(root->ReplayRecorder(), nullptr);
    EXPECT_TRUE(root->IsReplayPlaying());
    ASSERT_TRUE(player->IsLoaded());
    EXPECT_EQ(player->GetEntityId(), 3);
    EXPECT_NEAR(player->EndTime(), 621.0f * kFrame, 1e-3f);  // and the start's step
    EXPECT_GE(player->Events().size(), 20u);

    // Every sample up to the end (where the replay loops).
    size_t next = 0;
    for (int32_t frame = 1; frame <= 600 && next < recorded.size(); ++frame) {
        root->Level()->Update(kFrame);
        if (frame == recorded[next].frame) {
            SCOPED_TRACE(frame);
            const std::vector<qzVector3> now = Positions();
            for (size_t car = 0; car < now.size(); ++car) {
                EXPECT_LT(Distance(now[car], recorded[next].positions[car]), 0.01f) << car;
            }
            ++next;
        }
    }
    EXPECT_EQ(next, recorded.size());
}

TEST_F(ReplayTest, SeekingGoesForwardsBackwardsAndStopsAtTheEndAndTheReplayLoops) {
    qzSharedString fileName;
    const std::vector<Sample> recorded = RecordRace(300, fileName);
    qzGameRoot* root = CurrentGameRoot();
    qzReplay* player = StopAndReplay(root);
    ASSERT_NE(player, nullptr);

    // Forwards to 3 s: the cars where they were at frame 180.
    RunCommand(&g_Engine, u"SEEK", u"3");
    EXPECT_GE(player->Clock(), 3.0f - kFrame);
    EXPECT_LT(player->Clock(), 3.0f + kFrame);
    // To the current time: nothing moves.
    const std::vector<qzVector3> before = Positions();
    const float clock = player->Clock();
    player->Seek(clock);
    EXPECT_EQ(player->Clock(), clock);
    EXPECT_LT(Distance(Positions()[0], before[0]), 1e-3f);
    // Backwards to 1 s: the level starts again and runs forward; the cars where they were.
    player->Seek(1.0f);
    EXPECT_EQ(player->GetManager(), root->GetEntityManager());
    EXPECT_NEAR(player->Clock(), 1.0f, kFrame);
    for (int32_t frame = 1; frame <= 60; ++frame) {
        root->Level()->Update(kFrame);
    }
    EXPECT_LT(Distance(Positions()[0], recorded[1].positions[0]), 0.5f);
    // Past the end: the end.
    player->Seek(1000.0f);
    EXPECT_EQ(player->Clock(), player->EndTime());
    // The game's next update finds the end; the loop is made between frames.
    root->Level()->Update(kFrame);
    EXPECT_EQ(player->loopPending, 1);
    for (qzFrameListener* listener : g_Engine.frameListeners) {
        listener->OnFrame(kFrame);
    }
    EXPECT_EQ(player->loopPending, 0);
    EXPECT_LT(player->Clock(), 0.5f);
}

TEST_F(ReplayTest, EventsAtTheirTimeInFileOrderAndTheCamerasChangeEveryTenSeconds) {
    RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
    qzGameRoot* root = CurrentGameRoot();
    qzSharedString fileName = dynamic_cast<qzReplayRecorder*>(root->ReplayRecorder())->FileName();
    qzCarInput input;
    input.bytes[0] = 5;
    const int32_t carId = Racer(0)->GetEntityId();
    auto* recorder = root->ReplayRecorder();
    // Two at the same time, then one for a receiver that will not exist.
    recorder->RecordEventAt(0.5f, carId, qzMessages::qzCarInputMessage.Id(), &input, 8, 0);
    input.bytes[0] = 9;
    recorder->RecordEventAt(0.5f, carId, qzMessages::qzCarInputMessage.Id(), &input, 8, 0);
    recorder->RecordEventAt(0.6f, 0x7FFFFF, qzMessages::qzCarInputMessage.Id(), &input, 8, 0);
    recorder->Advance(25.0f);
    qzReplay* player = StopAndReplay(root);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->Events().size(), 3u);
    while (player->Clock() < 0.5f) {
        root->Level()->Update(kFrame);
        EXPECT_EQ(Racer(0)->input.bytes[0], 0);
    }
    root->Level()->Update(kFrame);
    EXPECT_EQ(player->nextEvent, 2);
    EXPECT_EQ(Racer(0)->input.bytes[0], 9);  // both sent, the later one last
    root->Level()->Update(kFrame);
    root->Level()->Update(kFrame);
    root->Level()->Update(kFrame);
    root->Level()->Update(kFrame);
    root->Level()->Update(kFrame);
    root->Level()->Update(kFrame);
    root->Level()->Update(kFrame);
    EXPECT_EQ(player->nextEvent, 3);  // the missing receiver skipped

    // The cameras change at 10 and 20 seconds, to a mode 0 to 4 or 9.
    EXPECT_EQ(player->lastCameraMode, -1);
    player->Seek(10.5f);
    const int32_t first = player->lastCameraMode;
    EXPECT_TRUE((first >= 0 && first <= 4) || first == 9) << first;
    EXPECT_GT(player->cameraTimer, 9.0f);
}

TEST_F(ReplayTest, LoadReplayPlaysAFileCutShortToItsLastEventAndRefusesDamagedOnes) {
    qzSharedString fileName;
    RecordRace(240, fileName);
    SetCurrentGameRoot(nullptr);  // the file closes
    const fs::path written =
        writeFolder_ / "Replays" / fileName.Mid(8, fileName.Length() - 8).NewNarrow().get();
    std::string bytes = ReadHostFile(written);
    ASSERT_GT(bytes.size(), 100u);
    // Cut inside the last event record: a recording that was never closed.
    WriteHostFile(writeFolder_ / "Replays" / "Cut.qzReplay", bytes.substr(0, bytes.size() - 10));
    qzReplayFile whole;
    {
        qzMemoryInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<int32_t>(bytes.size()));
        ASSERT_EQ(whole.Read(in), qzReplayFile::kRead);
        ASSERT_GE(whole.events.size(), 2u);
    }
    LogCapture log;
    RunCommand(&g_Engine, u"LOADREPLAY", u"Replays\\Cut");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    auto* player = dynamic_cast<qzReplay*>(root->ReplayPlayer());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->IsLoaded());
    ASSERT_NE(root->Level(), nullptr);
    EXPECT_EQ(root->players.size(), 33u);
    EXPECT_EQ(player->Events().size(), whole.events.size() - 1);
    EXPECT_EQ(player->EndTime(), whole.events[whole.events.size() - 2].time + 5.0f);
    player->Seek(100.0f);
    EXPECT_EQ(player->Clock(), player->EndTime());

    // A header whose player count exceeds the file: refused with a line, an empty player.
    bytes[23 + 4 + 21 + 8] = '\x7F';
    WriteHostFile(writeFolder_ / "Replays" / "Bad.qzReplay", bytes);
    log.Clear();
    RunCommand(&g_Engine, u"LOADREPLAY", u"Replays\\Bad");
    player = dynamic_cast<qzReplay*>(CurrentGameRoot()->ReplayPlayer());
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->IsLoaded());
    EXPECT_EQ(player->EndTime(), 0.0f);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_NE(log.Lines()[0].find(u"is refused: its player count exceeds the file"),
              std::u16string::npos);
    log.Clear();
    RunCommand(&g_Engine, u"LOADREPLAY", u"Replays\\Missing");
    EXPECT_NE(log.Lines()[0].find(u"cannot be read"), std::u16string::npos);
}

TEST_F(ReplayTest, TheResultsMenusButtonPlaysTheRaceOnceThenTheLevelIsLeft) {
    qzSharedString fileName;
    RecordRace(120, fileName);
    qzGameRoot* root = CurrentGameRoot();
    bool left = false;
    root->Level()->onLeave = [&left] { left = true; };
    qzEntity* button = FindMenuFunctionByName(u"qzStartReplay");
    ASSERT_NE(button, nullptr);
    qzMenuClickedMsg click(nullptr);
    SendMessageTo(button, qzMessages::qzMenuClicked, &click);
    EXPECT_EQ(root->ReplayPlayer(), nullptr);  // the click only asks
    for (qzFrameListener* listener : g_Engine.frameListeners) {
        listener->OnFrame(kFrame);
    }
    auto* player = dynamic_cast<qzReplay*>(root->ReplayPlayer());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->loop, 0);
    EXPECT_EQ(root->ReplayRecorder(), nullptr);
    for (int32_t frame = 0; frame < 200 && !left; ++frame) {
        root->Level()->Update(kFrame);
    }
    EXPECT_TRUE(left);
    EXPECT_EQ(player->Clock(), player->EndTime());  // it did not loop

    // A game that records nothing says so.
    LogCapture log;
    root->StopReplay();
    SendMessageTo(button, qzMessages::qzMenuClicked, &click);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], u"This race was not recorded: there is no replay to watch");
}

}  // namespace

// A drive as a player makes it: the player's keys, read by the human driver in the level's input
// phase, steer the car round the loop after the fly-by's skip and the countdown. The replay,
// played at another frame rate as a machine of another speed would, shows the player's car
// where it was all along the drive.
TEST_F(ReplayTest, ADriveWithThePlayersKeysReplaysAlongTheSameLineAtAnotherFrameRate) {
    TestKeys keys;
    BindPlayerArrowKeys();
    RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->ReplayRecorder(), nullptr);
    // The fly-by skipped by a key, as a player does.
    auto* skip = static_cast<qzKeyTrigger*>(
        root->Level()->entityManager->FindEntityOfType(qzKeyTrigger::kTypeId));
    ASSERT_NE(skip, nullptr);
    keys.Press(57);
    root->Level()->Update(kFrame);
    keys.Release(57);

    qzDemoLoopPilot pilot(DemoTrackLength() - 120.0f, 1.0f);
    std::map<int32_t, qzVector3> recorded;  // by physics step
    const float step = kFrame;              // the world's fixed step
    for (int32_t frame = 0; frame < 60 * 12; ++frame) {
        const qzCarInput wish = pilot.Next(*Racer(0));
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
        root->Level()->Update(kFrame);
        recorded[static_cast<int32_t>(std::lround(root->ReplayRecorder()->Time() / step))] =
            Racer(0)->GetPosition();
    }
    UnbindPlayerArrowKeys();
    ASSERT_FALSE(recorded.empty());
    // The car went a good way round.
    ASSERT_GT(Distance(recorded.rbegin()->second, recorded.begin()->second), 1000.0f);

    qzReplay* player = StopAndReplay(root);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->IsLoaded());
    float worst = 0.0f;
    int32_t worstStep = 0;
    int32_t compared = 0;
    for (int32_t frame = 0; frame < 30 * 12 && player->Clock() < player->EndTime(); ++frame) {
        keys.NextFrame();
        root->Level()->Update(2.0f * kFrame);
        const int32_t steps = static_cast<int32_t>(std::lround(player->Clock() / step));
        const auto found = recorded.find(steps);
        if (found != recorded.end() && Racer(0) != nullptr) {
            ++compared;
            const float off = Distance(Racer(0)->GetPosition(), found->second);
            if (off > worst) {
                worst = off;
                worstStep = steps;
            }
        }
    }
    EXPECT_GE(2 * compared + 4, static_cast<int32_t>(recorded.size()));
    EXPECT_LT(worst, 1.0f) << "at step " << worstStep;
}

// The display tests' race: TestAutoPilot's race driver steers the player's car round the loop.
// The replay steers it again with a pilot of its own, from the same state the same way: the
// player's car, and the computer cars, where they were all along.
TEST_F(ReplayTest, AnAutoPilotedRaceReplaysWithEveryCarWhereItWas) {
    g_Variables.Set(u"TestAutoPilot", u"1", true);
    RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    std::map<int32_t, std::vector<qzVector3>> recorded;  // by physics step
    // The fly-by, the countdown and ten seconds of racing.
    for (int32_t frame = 0; frame < 60 * 19; ++frame) {
        root->Level()->Update(kFrame);
        recorded[static_cast<int32_t>(std::lround(root->ReplayRecorder()->Time() / kFrame))] =
            Positions();
    }
    const std::vector<qzVector3>& last = recorded.rbegin()->second;
    ASSERT_GT(Distance(last[0], recorded.begin()->second[0]), 1000.0f) << "the pilot drove";

    qzReplay* player = StopAndReplay(root);
    ASSERT_NE(player, nullptr);
    float worst = 0.0f;
    int32_t worstStep = 0, worstCar = 0, compared = 0;
    for (int32_t frame = 0; frame < 30 * 19 && player->Clock() < player->EndTime(); ++frame) {
        root->Level()->Update(2.0f * kFrame);
        const int32_t steps = static_cast<int32_t>(std::lround(player->Clock() / kFrame));
        const auto found = recorded.find(steps);
        if (found == recorded.end()) {
            continue;
        }
        ++compared;
        const std::vector<qzVector3> now = Positions();
        for (size_t car = 0; car < now.size(); ++car) {
            const float off = Distance(now[car], found->second[car]);
            if (off > worst) {
                worst = off;
                worstStep = steps;
                worstCar = static_cast<int32_t>(car);
            }
        }
    }
    EXPECT_GE(2 * compared + 4, static_cast<int32_t>(recorded.size()));
    EXPECT_LT(worst, 1.0f) << "car " << worstCar << " at step " << worstStep;
}
