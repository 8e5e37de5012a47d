#include "race/session/game_root.h"
#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "input/input.h"
#include "mission/core/start_trigger.h"
#include "mission_actions/registration.h"
#include "pedestrians/ped_spawner.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "race/session/level_runtime.h"
#include "tests/log_capture.h"
#include "tests/race/race_fixture.h"
#include "traffic/spawn_traffic.h"

#include <gtest/gtest.h>

namespace {

class GameRootTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoData();
        RegisterRaceCommands(g_Engine);
        // Every class of the demo race, whatever ran before: the ids it draws depend on them.
        RegisterRaceRules();
        RegisterMissionActions();
        RegisterTraffic();
        RegisterPedestrians();
    }
};

// Whether a console line holds the text.
bool Logged(const LogCapture& log, std::u16string_view part) {
    for (const std::u16string& line : log.Lines()) {
        if (line.find(part) != std::u16string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(GameRootTest, CreateSPGameLoadsTheDemoTrackHeadlessAndStepsIt) {
    ASSERT_EQ(g_Engine.Video(), nullptr);
    RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->players.size(), 33u);
    EXPECT_EQ(root->players[0].name.View(), u"Tavi");
    EXPECT_EQ(root->players[0].aiFlag, 0);
    EXPECT_EQ(root->players[32].slotNumber, 32);
    EXPECT_EQ(root->players[32].aiFlag, 1);

    qzLevelRuntime* level = root->Level();
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->IsLoaded());
    EXPECT_EQ(level->WorldMap().View(), u"Maps\\Demo.QZW");
    EXPECT_EQ(level->FirstLevelId(), 1000);
    // The start trigger was read from 0x10000; later objects come from 0x20000: the camera, then
    // the two ids the sky-loading trigger draws for its sky and rain, even headless, and one id
    // each of the spawners of the three onlookers by the start line draws as it fires (the
    // test's data holds no pedestrian type, so none is placed), and the id of the marker's mesh
    // over the leading computer car, which joins the manager when the marker is shown.
    EXPECT_NE(level->entityManager->GetEntity(0x10000), nullptr);
    EXPECT_EQ(level->entityManager->NextId(), 0x20007);
    // Only the human gets a camera; no car has bound to it yet.
    ASSERT_EQ(level->Players().size(), 1u);
    EXPECT_EQ(root->players[0].playerListIndex, 0);
    EXPECT_EQ(level->GetPlayerCamera(0)->GetEntityId(), 0x20000);
    EXPECT_EQ(level->GetPlayerEntity(0), nullptr);
    EXPECT_EQ(g_Engine.CurrentMLP(), level);
    for (int i = 0; i < 10; ++i) {
        level->Update(1.0f / 60.0f);
    }
    EXPECT_EQ(root->Level(), level);
    EXPECT_EQ(g_MissionStartSettings.worldMap.View(), u"Maps\\Demo.QZW");
}

// Remembers whether the game had a level when it ran.
class LevelProbe final : public qzConsoleCommand {
public:
    LevelProbe() : qzConsoleCommand(u"LEVELPROBE") {}
    void Execute(const qzSharedString&) override {
        ++runs;
        sawLevel = CurrentGameRoot() != nullptr && CurrentGameRoot()->Level() != nullptr;
    }
    int runs = 0;
    bool sawLevel = true;
};

// A configuration held by BLOCK goes on when a level is loaded, before the load; a start queued
// there waits instead of loading inside the load.
TEST_F(GameRootTest, AFullLoadFirstRunsTheHeldQueueAndAStartInItWaits) {
    LevelProbe probe;
    g_Engine.AddCommand(&probe);
    g_Engine.SetFlagBits(qzEngine::kRunning, true);
    g_CommandQueue.Clear();
    g_CommandQueue.Block();
    g_CommandQueue.Enqueue(u"LEVELPROBE", u"");
    g_CommandQueue.Enqueue(u"CREATESPGAME", u"Demo");
    LogCapture log;
    RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
    EXPECT_EQ(probe.runs, 1);
    EXPECT_FALSE(probe.sawLevel);
    EXPECT_EQ(g_CommandQueue.Count(), 0u);
    EXPECT_TRUE(Logged(log, u"waits: a level is loading"));
    ASSERT_NE(CurrentGameRoot(), nullptr);
    ASSERT_NE(CurrentGameRoot()->Level(), nullptr);
    EXPECT_TRUE(CurrentGameRoot()->Level()->IsLoaded());
    EXPECT_FALSE(CurrentGameRoot()->IsLoading());
    g_CommandQueue.Clear();
    g_Engine.RemoveCommand(&probe);
}

// Keys as a test sets them: only Escape, pressed while `escape` is set.
class EscapeKey final : public qzInput {
public:
    void Init(qzWindow*, bool) override {}
    void Update(float) override {}
    bool WasReleased(int32_t) override { return false; }
    bool IsDown(int32_t code) override { return escape && code == 0x01; }
    bool WasPressed(int32_t code) override { return escape && code == 0x01; }
    bool IsActiveRepeat(int32_t code, float, float) override { return WasPressed(code); }
    bool IsActiveHeld(int32_t code, float) override { return WasPressed(code); }
    qzSharedString GetKeyName(int32_t) override { return u""; }
    qzVector3 GetMouseDelta(int32_t) override { return {}; }
    qzIntPoint GetMousePosition(int32_t) override { return {}; }
    qzFloatPair GetMouseScale(int32_t) override { return {1.0f, 1.0f}; }
    void SetMousePosition(int32_t, qzIntPoint) override {}
    int32_t GetJoystickCount() override { return 0; }
    qzJoystickEffect* CreateJoystickEffect(int32_t, const qzSharedString&) override {
        return nullptr;
    }
    bool GetJoystickName(int32_t, qzSharedString&, int32_t&, int32_t&) override { return false; }
    qzVector3 GetJoystickAxes(int32_t) override { return {}; }
    float GetJoystickAxis(int32_t, int32_t) override { return 0.0f; }
    qzVector3 GetRemoteData(int32_t, int32_t) override { return {}; }
    int32_t GetPointerCount() override { return 1; }
    bool IsPointerOutside(int32_t) override { return false; }
    bool escape = false;
};

// The level reads the keys in each physics step's input phase; by the start of the next frame
// later steps have read them again and the press is gone. Escape seen there still leaves the
// level, once, at the start of the next frame.
TEST_F(GameRootTest, EscapeSeenInTheLevelsInputLeavesItAtTheNextFrame) {
    RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
    ASSERT_NE(CurrentGameRoot(), nullptr);
    qzLevelRuntime* level = CurrentGameRoot()->Level();
    ASSERT_NE(level, nullptr);
    int left = 0;
    level->onLeave = [&left] { ++left; };
    EscapeKey keys;
    g_Engine.Attach(nullptr, nullptr, &keys);
    level->UserInput(1.0f / 60.0f);
    level->Update(1.0f / 60.0f);
    EXPECT_EQ(left, 0);  // no key, no leaving

    keys.escape = true;
    level->UserInput(1.0f / 60.0f);
    keys.escape = false;  // read again by a later step: gone
    level->UserInput(1.0f / 60.0f);
    EXPECT_EQ(left, 0);
    level->Update(1.0f / 60.0f);
    EXPECT_EQ(left, 1);
    level->Update(1.0f / 60.0f);
    EXPECT_EQ(left, 1);
    g_Engine.Attach(nullptr, nullptr, nullptr);
}

TEST_F(GameRootTest, SameWorldAgainRestartsAndAnotherWorldLoadsAFreshLevel) {
    StartScriptGame(u"Scripts\\Demo.qzScript");
    qzGameRoot* root = CurrentGameRoot();
    qzLevelRuntime* first = root->Level();
    ASSERT_NE(first, nullptr);
    // A restart keeps the level and its world; the slots stay where they were.
    EXPECT_TRUE(RunScriptInGame(u"Scripts\\Demo.qzScript", true));
    EXPECT_EQ(root->Level(), first);
    EXPECT_EQ(root->loadCount, 1);
    // The benchmark script names another world: a full load.
    WriteFile("Maps\\Bench.QZW", EncodeWorld(DemoTrackWorld()));
    EXPECT_TRUE(RunScriptInGame(u"Scripts\\Bench.qzScript", true));
    EXPECT_EQ(root->loadCount, 2);
    ASSERT_NE(root->Level(), nullptr);
    EXPECT_EQ(root->Level()->WorldMap().View(), u"Maps\\Bench.QZW");
}

TEST_F(GameRootTest, CommandsWithoutAGameOrWithAnOutsidePathSayWhyAndDoNothing) {
    LogCapture console;
    RunCommand(&g_Engine, u"LOADSCRIPT", u"Demo");
    RunCommand(&g_Engine, u"LOADMAP", u"..\\Demo");
    EXPECT_EQ(CurrentGameRoot(), nullptr);
    EXPECT_TRUE(Logged(console, u"LOADSCRIPT needs a game"));
    EXPECT_TRUE(Logged(console, u"LOADMAP: ^1..\\Demo^7 is refused"));

    const char16_t* refused[] = {u"..\\Secret", u"Folder/../../x", u"/etc/passwd",
                                 u"\\Root",     u"C:\\Windows",    u".."};
    for (const char16_t* name : refused) {
        EXPECT_FALSE(IsDataRelativeName("LOADSCRIPT", name));
    }
    const char16_t* allowed[] = {u"Demo", u"Career\\Race1", u"Demo..Old", u"..x"};
    for (const char16_t* name : allowed) {
        EXPECT_TRUE(IsDataRelativeName("LOADSCRIPT", name));
    }
    RunCommand(&g_Engine, u"CREATESPGAME", u"..\\Demo");
    EXPECT_EQ(CurrentGameRoot(), nullptr);
}

TEST_F(GameRootTest, AMissingScriptIsReportedAndStartsNothing) {
    LogCapture console;
    StartScriptGame(u"Scripts\\Nothing.qzScript");
    ASSERT_NE(CurrentGameRoot(), nullptr);
    EXPECT_EQ(CurrentGameRoot()->Level(), nullptr);
    EXPECT_TRUE(Logged(console, u"Failed loading Scripts\\Nothing.qzScript"));
}

// Without a game LOADMAP makes one (VISMAP's batch runs it on a bare program).
TEST_F(GameRootTest, LoadMapWritesTheTemporaryMissionAndStartsItWithTheAtmosphere) {
    WriteFile("Maps\\Other.QZW", EncodeWorld(DemoTrackWorld()));
    RunCommand(&g_Engine, u"LOADMAP", u"Other");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root->Level(), nullptr);
    EXPECT_TRUE(FileExists(u"Temp.qzScript"));
    EXPECT_EQ(root->Level()->WorldMap().View(), u"Maps\\Other.QZW");
    ASSERT_EQ(root->Level()->Scripts().size(), 2u);
    EXPECT_EQ(root->Level()->Scripts()[1].View(), u"Scripts\\Atmosphere\\Night.qzScript");
}

TEST_F(GameRootTest, PrintWiiLightNamesTheLevelsScriptAndWorld) {
    StartScriptGame(u"Scripts\\Demo.qzScript");
    LogCapture console;
    RunCommand(&g_Engine, u"PRINTWIILIGHT", u"");
    EXPECT_TRUE(Logged(console, u"Wii Lights: Scripts\\Demo.qzScript, Maps\\Demo.QZW"));
}

// A host that also plays and one client, in one process over the loopback transport.
TEST_F(GameRootTest, HostedAndClientGamesBothReachTheLevelWithTheProgressValues) {
    qzLoopbackServer server;
    qzLoopbackClient hostClient;
    qzLoopbackClient remote;
    server.Accept(&hostClient);  // connection 1
    server.Accept(&remote);      // connection 2
    hostClient.SetId(1);

    qzGameRoot host(&server, &hostClient);
    qzGameRoot client(nullptr, &remote);
    for (qzGameRoot* root : {&host, &client}) {
        qzPlayerSlot& first = AddPlayerSlot(root->players, qzPlayerSlot());
        first.remoteId = 1;
        qzPlayerSlot& second = AddPlayerSlot(root->players, qzPlayerSlot());
        second.remoteId = 2;
    }
    // The server confirms the client's player id.
    const int32_t confirmed = 2;
    server.Send(1, qzMessages::qzConfirmMessage.Id(), &confirmed, 4, 2);
    client.NetworkUpdate(0.0f, 0);
    EXPECT_EQ(remote.Id(), 2);
    EXPECT_TRUE(remote.UdpOpen());

    ASSERT_TRUE(host.StartScript(u"Scripts\\Demo.qzScript", true, true, true));
    ASSERT_TRUE(client.StartScript(u"Scripts\\Demo.qzScript", true, true, true));
    // Each side's camera goes to its own player; the client's ids come from 0x40000.
    ASSERT_EQ(host.Level()->Players().size(), 1u);
    ASSERT_EQ(client.Level()->Players().size(), 1u);
    EXPECT_EQ(client.players[1].playerListIndex, 0);
    EXPECT_EQ(client.Level()->GetPlayerCamera(0)->GetEntityId(), 0x40000);
    EXPECT_EQ(host.Level()->GetPlayerCamera(0)->GetEntityId(), 0x20000);

    // The host has loaded; the client reports half, then all.
    host.players[0].loadProgress = 1.0f;
    client.ReportLoadProgress(0.5f);
    host.Update(0.3f);  // periodic: average (1 + 0.5) / 2 x 0.99, x 0.99 x 255
    host.NetworkUpdate(0.0f, 0);
    EXPECT_FLOAT_EQ(host.players[1].loadProgress, 127.0f / 255.0f);
    host.Update(0.3f);
    client.NetworkUpdate(0.0f, 0);
    EXPECT_LT(client.localLoadProgress, 1.0f);
    // Every slot at 1.0: the one final broadcast of 255.
    client.ReportLoadProgress(1.0f);
    host.NetworkUpdate(0.0f, 0);
    EXPECT_LT(host.progressClock, 0.0f);
    client.NetworkUpdate(0.0f, 0);
    EXPECT_EQ(client.localLoadProgress, 1.0f);
}

TEST_F(GameRootTest, TheHostsPeriodicProgressNeverReaches255) {
    qzLoopbackServer server;
    qzLoopbackClient hostClient;
    server.Accept(&hostClient);
    qzGameRoot host(&server, &hostClient);
    for (int i = 0; i < 3; ++i) {
        AddPlayerSlot(host.players, qzPlayerSlot()).loadProgress = 1.0f;
    }
    host.players[2].loadProgress = 128.0f / 255.0f;
    host.Update(0.3f);
    EXPECT_LE(host.lastProgressSent, qzGameRoot::kProgressCeiling);
    // Even slots that all claim 1.0 without the final message keep the ceiling.
    host.players[2].loadProgress = 1.0f;
    host.Update(0.3f);
    EXPECT_EQ(host.lastProgressSent, 249);
    host.players[0].loadProgress = 1.5f;  // damaged values from the wire cannot lift it either
    host.Update(0.3f);
    EXPECT_EQ(host.lastProgressSent, qzGameRoot::kProgressCeiling);
}

TEST_F(GameRootTest, DisconnectsMarkTheSlotAndTheLastOneEndsAServerGame) {
    qzLoopbackServer server;
    qzLoopbackClient first;
    qzLoopbackClient second;
    server.Accept(&first);
    server.Accept(&second);
    qzGameRoot game(&server, nullptr);
    AddPlayerSlot(game.players, qzPlayerSlot()).remoteId = 1;
    AddPlayerSlot(game.players, qzPlayerSlot()).remoteId = 2;
    first.Close();
    game.NetworkUpdate(0.0f, 0);
    EXPECT_EQ(game.players[0].connected, 0);
    EXPECT_EQ(game.players[0].loadProgress, 1.0f);
    EXPECT_EQ(game.alive, 1);
    second.Close();
    game.NetworkUpdate(0.0f, 0);
    EXPECT_EQ(game.alive, 0);
}

TEST_F(GameRootTest, AnAddedPlayerTakesItsNameSlotAndAIFlagFromThePayload) {
    qzLoopbackClient remote;
    qzGameRoot client(nullptr, &remote);
    uint8_t payload[kAddPlayerPayloadSize] = {};
    for (int i = 0; i < 64; ++i) {  // 64 characters and no zero
        payload[i * 2] = static_cast<uint8_t>('A' + i % 26);
    }
    payload[128] = 7;
    payload[132] = 1;
    client.ReceiveNetworkMessage(qzMessages::qzAddPlayerMessage.Id(), payload, sizeof(payload), 0);
    ASSERT_EQ(client.players.size(), 1u);
    EXPECT_EQ(client.players[0].name.Length(), 64);
    EXPECT_EQ(client.players[0].slotNumber, 7);
    EXPECT_EQ(client.players[0].aiFlag, 1);
}

}  // namespace
