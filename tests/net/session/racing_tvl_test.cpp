/*
 * Runs whole sessions in one process, against a local HTTP server that plays the lobby and, for
 * LAN games, against each other over loopback sockets. The fixture puts a fake career and the
 * lobby's address into global state before a test body builds its sessions, and takes them out
 * afterwards. Lobby traffic moves in two steps, waiting for requests and then taking their
 * responses, while socket traffic moves as a test updates the sessions in turn. Some tests hand
 * messages straight to Dispatch, whose last argument names the sender. Sessions of one test share
 * the one career.
 */
#include "net/session/racing_tvl.h"

#include "foundation/property_list.h"
#include "net/session/session_career.h"
#include "net/session/session_messages.h"
#include "net/transport/net_nodes.h"
#include "net/transport/socket_client.h"
#include "net/transport/socket_server.h"
#include "net/transport/transport_messages.h"
#include "net/transport/wire_fields.h"
#include "race/session/game_transport.h"
#include "tests/local_http_server.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The career as a test sees it: names and a set-up, and a record of what the session did.
class FakeCareer : public qzSessionCareer {
public:
    qzSharedString CurrentRaceName() override { return race; }
    void SetCurrentRaceName(const qzSharedString& name) override { race = name; }
    int32_t RaceOption() override { return option; }
    void SetRaceOption(int32_t value) override { option = value; }
    qzSharedString PlayerName() override { return player; }
    float MultiplayerCarValue() override { return carValue; }
    void SetMultiplayerCarValue(float value) override { carValue = value; }
    qzSharedString SelectedCarName() override { return car; }
    // Records the name and leaves car alone, so SelectedCarName still answers Vette after the
    // session has selected something else.
    void SelectCarByName(const qzSharedString& name) override { selected.push_back(name); }
    // Hands out the member itself, so what a session writes through the reference can be read back
    // from setup.
    qzCarSetup& CurrentCarSetup() override { return setup; }
    void ShowSelectedCar() override { shown += 1; }
    // The name is derived from the race, so Harbour gives "Track of Harbour"; no race gives no
    // track.
    qzSharedString TrackName(const qzSharedString& raceName) override {
        return raceName.IsEmpty() ? qzSharedString()
                                  : qzSharedString(u"Track of ").Concat(raceName);
    }
    void StartRace(int32_t mode) override { started.push_back(mode); }

    qzSharedString race = u"Harbour";
    int32_t option = 0;
    qzSharedString player = u"Alex";
    float carValue = 0.0f;
    qzSharedString car = u"Vette";
    qzCarSetup setup{0};
    std::vector<qzSharedString> selected;
    int32_t shown = 0;
    std::vector<int32_t> started;
};

class RacingSession : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the test body runs, so that sessions built there find the local server as
        // their lobby.
        g_Variables.Set(u"MPLobbyHost", qzSharedString::FromNarrow(lobby_.BaseUrl().c_str()));
        // A session asks for updates without being told to, so an answer has to be ready before
        // one is built. A test that wants another reply sets its own for the same path.
        lobby_.Answer("/tvl/VLD_AutoUpdate.php", "<OnAutoUpdate RequireUpdate=\"0\"/>");
        SetSessionCareer(&career_);
    }
    void TearDown() override {
        // The career is a member of the fixture and dies with it, so the global pointer must be
        // cleared first. The sessions are locals of the test body and are already gone here.
        SetSessionCareer(nullptr);
        g_Variables.Set(u"MPLobbyHost", u"");
        // A game record with fixed car or tuning writes these two variables; left set, they would
        // leak into the next test.
        g_Variables.Set(u"FixedCar", u"");
        g_Variables.Set(u"FixedTuning", u"");
    }

    // Runs every session's frame until the condition holds (at most a few seconds of tries).
    bool PumpUntil(const std::vector<qzRacingTVL*>& sessions, const std::function<bool()>& done) {
        // 500 tries with a 5 ms sleep take at least 2.5 seconds before giving up, and each session
        // sees up to 5 seconds of its own time (500 * 0.01).
        for (int i = 0; i < 500; ++i) {
            for (qzRacingTVL* s : sessions) {
                s->Update(0.01f);
            }
            // Checked after the updates, so each session runs at least one frame even when the
            // condition already held.
            if (done()) {
                return true;
            }
            // Real time has to pass as well: the sockets and the lobby's replies do not follow the
            // time handed to Update.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Waits up to 5 seconds for the lobby requests under way, then lets the session act on the
    // replies. A failed ASSERT leaves this helper but not the calling test, which goes on with its
    // own checks.
    void Settle(qzRacingTVL& session) {
        ASSERT_TRUE(session.WaitForRequests(5000));
        session.TakeResponses(0.0f);
    }
    std::vector<std::string> Requests(const std::string& path) {
        std::vector<std::string> found;
        for (const std::string& target : lobby_.Targets()) {
            // rfind from position 0 can match at the start alone, so this is a prefix test. The
            // targets found keep their query strings, which the callers compare.
            if (target.rfind("/tvl" + path, 0) == 0) {
                found.push_back(target);
            }
        }
        return found;
    }

    LocalHttpServer lobby_;
    FakeCareer career_;
};

// A host on a port the system chooses, announcing on the finder's discovery port over loopback.
void HostOnLoopback(qzRacingTVL& host, int32_t lanPort) {
    // With port 0 the number is known only once the host listens; tests read it from ListenPort.
    host.ownEntry.port = 0;
    host.ownEntry.address = u"127.0.0.1";
    // Tests that need no LAN search pass 0, which sends no announcements.
    host.lanPort = lanPort;
    ASSERT_TRUE(host.Host(false));
    // Without this the announcements would go to the broadcast address and not to the finder on
    // this machine.
    host.socketServer->SetBroadcastAddress(0x7F000001u);  // 127.0.0.1
}

}  // namespace

TEST_F(RacingSession, LobbyRepliesFillTheServerListAndTheSessionState) {
    // Of the three children two are servers, one of them in lower case with nothing but an ID.
    // OnStartGame between them must not become an entry.
    lobby_.Answer(
        "/tvl/VLD_ListServers.php",
        "<OnListServers><Server ID=\"12\" Name=\"Den\" Track=\"Harbour\" MinPlayers=\"1\""
        " MaxPlayers=\"6\" CurPlayers=\"2\" IP=\"10.0.0.5\" Port=\"5600\" AllowUDP=\"0\"/>"
        "<OnStartGame/><server id=\"13\"/></OnListServers>");
    // Replaces the fixture's answer, and has to do so before the session below is built. The reply
    // has two elements side by side: the first is applied, the second is unknown and logged once.
    lobby_.Answer("/tvl/VLD_AutoUpdate.php",
                  "<OnAutoUpdate RequireUpdate=\"1\" UpdateURL=\"http://127.0.0.1/u\"/><Bogus/>");
    LogCapture log;
    qzRacingTVL session;
    Settle(session);
    EXPECT_TRUE(session.updateRequired);
    EXPECT_EQ(session.updateUrl.View(), u"http://127.0.0.1/u");
    EXPECT_EQ(log.Count(u"Received unknown TVL message: Bogus"), 1u);

    session.FindLobbyServers();
    Settle(session);
    // Stops the test here if the count is wrong, since the lines below index both entries.
    ASSERT_EQ(session.serverList.size(), 2u);
    const qzServerEntry& entry = session.serverList[0];
    EXPECT_EQ(entry.serverId, 12);
    EXPECT_EQ(entry.name.View(), u"Den");
    EXPECT_EQ(entry.track.View(), u"Harbour");
    EXPECT_EQ(entry.minPlayers, 1);
    EXPECT_EQ(entry.maxPlayers, 6);
    EXPECT_EQ(entry.curPlayers, 2);
    EXPECT_EQ(entry.address.View(), u"10.0.0.5");
    EXPECT_EQ(entry.port, 5600);
    EXPECT_FALSE(entry.allowUdp);
    EXPECT_FALSE(entry.foundOnLan);
    EXPECT_EQ(session.serverList[1].serverId, 13);  // names compare without regard to case
    EXPECT_EQ(session.serverList[1].port, 0);       // a missing attribute reads as 0
    EXPECT_TRUE(session.IsListedServer(13));
    EXPECT_FALSE(session.IsListedServer(14));
    // Comparing the whole list also proves that one search sends one request.
    EXPECT_EQ(Requests("/VLD_ListServers.php"),
              std::vector<std::string>{"/tvl/VLD_ListServers.php?GameID=0"});
}

TEST_F(RacingSession, ARegisteredHostTellsTheLobbyWithItsTextsEncoded) {
    lobby_.Answer("/tvl/VLD_CreateServer.php", "<OnCreateServer Success=\"1\" ServerID=\"77\"/>");
    lobby_.Answer("/tvl/VLD_UpdateServer.php", "<OnUpdateServer/>");
    lobby_.Answer("/tvl/VLD_DestroyServer.php", "<OnDestroyServer/>");
    qzRacingTVL host;
    host.ownEntry.port = 0;
    host.ownEntry.address = u"127.0.0.1";
    // Sent as it stands, this name would end at the ampersand and add a second Track parameter.
    // Encoded, & becomes %26 and = becomes %3D, and the real Track keeps its default of four
    // dashes.
    host.ownEntry.name = u"Den&Track=x";
    host.lanPort = 0;  // no LAN announcements leave the test
    ASSERT_TRUE(host.Host(true));
    Settle(host);
    // The id comes from the lobby's reply, and the destroy request at the end has to name the same
    // one.
    EXPECT_EQ(host.ownEntry.serverId, 77);
    const std::vector<std::string> created = Requests("/VLD_CreateServer.php");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_NE(created[0].find("Name=Den%26Track%3Dx&Track=----&"), std::string::npos) << created[0];
    // The lobby must be told the port the system chose, not the 0 that was asked for.
    EXPECT_NE(created[0].find("&Port=" + std::to_string(host.socketServer->ListenPort())),
              std::string::npos);

    // Every game record sent while registered updates the lobby.
    host.ScheduleGameUpdate();
    host.Update(0.2f);
    host.Update(0.6f);
    Settle(host);
    // An exact count, so a lost update fails the test as much as a needless one.
    EXPECT_EQ(Requests("/VLD_UpdateServer.php").size(), 2u);
    // Leaving sends a last request to the lobby, so the session is settled once more before the
    // requests are read.
    host.Leave();
    Settle(host);
    EXPECT_EQ(Requests("/VLD_DestroyServer.php"),
              std::vector<std::string>{"/tvl/VLD_DestroyServer.php?ServerID=77"});
    EXPECT_FALSE(host.IsHosting());
    EXPECT_FALSE(host.HasClient());
}

TEST_F(RacingSession, PlayersFindJoinChatAndLeaveAGameOnTheLan) {
    LogCapture log;
    qzRacingTVL host;
    qzRacingTVL guest;
    guest.lanPort = 0;
    // The search starts before the host exists because the system picks the discovery port, and
    // the host has to be given that port to announce to.
    guest.FindLocalServers();
    ASSERT_TRUE(guest.socketClient->InDiscovery());
    HostOnLoopback(host, guest.socketClient->DiscoveryPort());
    // The host's own player is its first connection.
    ASSERT_TRUE(PumpUntil({&host}, [&] { return host.gameRecord.playerCount == 1; }));

    ASSERT_TRUE(PumpUntil({&host, &guest}, [&] { return !guest.serverList.empty(); }));
    // A second announcement refreshes the entry rather than adding one.
    ASSERT_TRUE(
        PumpUntil({&host, &guest}, [&] { return log.Count(u"Receiving broadcast message") >= 2; }));
    ASSERT_EQ(guest.serverList.size(), 1u);
    // A copy, not a reference: the updates below may still change the guest's list.
    const qzServerEntry entry = guest.serverList[0];
    EXPECT_EQ(entry.serverId, host.socketServer->ServerId());
    EXPECT_EQ(entry.name.View(), host.gameRecord.hostName.View());
    EXPECT_EQ(entry.curPlayers, 1);
    EXPECT_EQ(entry.port, host.socketServer->ListenPort());
    EXPECT_TRUE(entry.foundOnLan);

    ASSERT_TRUE(guest.JoinListedServer(entry.serverId));
    // Joining shows in three places at different times: the host counts the player, the guest
    // learns its connection id, and the guest receives a game record with both players. The checks
    // below need all three.
    ASSERT_TRUE(PumpUntil({&host, &guest}, [&] {
        return host.gameRecord.playerCount == 2 && guest.connectionId != 0 &&
               guest.gameRecord.playerCount == 2;
    }));
    // The host's own player connected first and holds index 0, so the guest is at index 1.
    EXPECT_EQ(host.gameRecord.players[1].playerId, guest.connectionId);
    EXPECT_EQ(guest.localPlayer.playerId, guest.connectionId);
    EXPECT_EQ(guest.gameRecord.raceName.View(), u"Harbour");
    // The guest's name may reach the host later than the join itself, so it gets its own wait.
    // Both sessions read the same career, so names do not tell the two players apart; index and id
    // do.
    ASSERT_TRUE(PumpUntil({&host, &guest},
                          [&] { return host.gameRecord.players[1].playerName.View() == u"Alex"; }));
    EXPECT_EQ(host.gameRecord.players[1].carName.View(), u"Vette");

    guest.SendChat(u"hi");
    ASSERT_TRUE(PumpUntil({&host, &guest},
                          [&] { return !guest.chatLines.empty() && !host.chatLines.empty(); }));
    // The sender gets its line back with the name in front, the same text as the host sees.
    EXPECT_EQ(guest.chatLines[0].View(), u"Alex: hi");
    EXPECT_EQ(host.chatLines[0].View(), u"Alex: hi");

    // A peer without a record: its player record changes nothing but the game timer, and its
    // chat goes out with an empty name.
    qzMPPlayerRecord stranger;
    stranger.playerName = u"Mallory";
    qzMPPlayerBytes strangerBytes;
    stranger.WriteTo(strangerBytes.bytes);
    // Zeroed so that the 0.1 expected below can come from this one message.
    host.gameTimer = 0.0f;
    // 99 is the id of no connection here, so no record in the table belongs to the sender.
    host.Dispatch(qzMessages::qzMPPlayerMessage.Id(), strangerBytes.bytes, qzMPPlayerRecord::kSize,
                  99);
    EXPECT_FLOAT_EQ(host.gameTimer, 0.1f);
    for (int32_t i = 0; i < host.gameRecord.playerCount; ++i) {
        EXPECT_NE(host.gameRecord.players[i].playerName.View(), u"Mallory");
    }
    // Size 4 is two UTF-16 units of two bytes; the text travels without its terminator.
    host.Dispatch(qzMessages::qzChatMessage.Id(), const_cast<char16_t*>(u"yo"), 4, 99);
    ASSERT_TRUE(PumpUntil({&host, &guest}, [&] { return guest.chatLines.size() == 2; }));
    EXPECT_EQ(guest.chatLines[1].View(), u": yo");

    guest.SendReady(1);
    ASSERT_TRUE(PumpUntil({&host, &guest}, [&] { return host.gameRecord.players[1].ready == 1; }));

    // The host's race start reaches the guest's career, not its own.
    ASSERT_TRUE(host.SendRaceStart(3));
    ASSERT_TRUE(PumpUntil({&host, &guest}, [&] { return career_.started.size() == 1; }));
    EXPECT_EQ(career_.started[0], 3);

    // Kept because the id is still needed after the guest has left.
    const int32_t guestId = guest.connectionId;
    guest.Leave();
    // The host alone is updated: it has to notice the departure without help from the guest.
    ASSERT_TRUE(PumpUntil({&host}, [&] { return host.gameRecord.playerCount == 1; }));
    EXPECT_EQ(log.Count(u"Trying to delete player " +
                        std::u16string(FormatString(u"%d", static_cast<int>(guestId)).View())),
              1u);
    EXPECT_NE(host.gameRecord.players[0].playerId, guestId);
    host.Leave();
    EXPECT_FALSE(host.IsHosting());
}

TEST_F(RacingSession, AFullGameOrAClosedAnnouncementTurnsNewPlayersAway) {
    qzRacingTVL host;
    HostOnLoopback(host, 0);
    ASSERT_TRUE(PumpUntil({&host}, [&] { return host.gameRecord.playerCount == 1; }));
    // Each row gives announcing, current players, maximum and the expected answer. 1 of 4 is
    // admitted while announcing and refused when not; 4 of 4 is full.
    const struct {
        bool announcing;
        int32_t players;
        int32_t maximum;
        uint8_t admit;
    } cases[] = {{true, 1, 4, 1},
                 {true, 4, 4, 0},
                 {false, 1, 4, 0},
                 {true, 8, 9, 0},   // the table holds eight
                 {true, 3, 2, 1}};  // only an equal count is full, as the announcements count
    for (const auto& c : cases) {
        if (c.announcing) {
            host.RegisterServer();
        } else {
            host.UnregisterServer();
        }
        // The counts are written straight into the record, so no real peers are needed to reach
        // the limits.
        host.gameRecord.playerCount = c.players;
        host.gameRecord.maxPlayers = c.maximum;
        qzFilterConnectionRecord record;
        record.address = u"127.0.0.1";
        // The handler answers by writing admit into the record it is given, so the result can be
        // read as soon as Dispatch returns.
        host.Dispatch(qzMessages::qzFilterConnection.Id(), &record, sizeof(record), 0);
        EXPECT_EQ(record.admit, c.admit) << c.announcing << " " << c.players << "/" << c.maximum;
    }

    // Over the wire: a full game accepts the peer's socket and lets it go again.
    host.RegisterServer();
    // The table left a made-up count behind. One player of at most one is the true state and makes
    // the game full.
    host.gameRecord.playerCount = 1;
    host.gameRecord.maxPlayers = 1;
    qzRacingTVL late;
    ASSERT_TRUE(late.Connect(u"127.0.0.1", host.socketServer->ListenPort()));
    // A fixed number of frames, as there is no event to wait for: the test shows that nothing
    // changes in half a second of session time.
    for (int i = 0; i < 50; ++i) {
        host.Update(0.01f);
        late.Update(0.01f);
    }
    EXPECT_EQ(host.gameRecord.playerCount, 1);
    // The one connection left is the host's own player. The late peer was never given an id.
    EXPECT_EQ(host.socketServer->Connections().size(), 1u);
    EXPECT_EQ(late.connectionId, 0);
}

TEST_F(RacingSession, MessagesOnlyTheHostMaySendAreIgnoredFromPeers) {
    qzRacingTVL session;
    qzMPGameRecord record;
    record.raceName = u"Elsewhere";
    qzMPGameBytes game;
    record.WriteTo(game.bytes);
    // Serves both as race mode and as login id: if the login below were obeyed, connectionId would
    // become 9.
    int32_t value = 9;
    uint8_t byte = 0;
    qzMPMenuName menu;
    CopyNameField128(menu.bytes, u"Lobby.qzMenu");
    LogCapture log;
    const struct {
        int32_t messageId;
        void* payload;
        int32_t size;
    } messages[] = {
        {qzMessages::qzMPGameMessage.Id(), game.bytes, qzMPGameRecord::kSize},
        {qzMessages::qzMPStart.Id(), &value, 4},
        {qzMessages::qzMPLogin.Id(), &value, 4},
        {qzMessages::qzMPClearStack.Id(), &byte, 1},
        {qzMessages::qzMPPushLink.Id(), menu.bytes, 128},
        {qzMessages::qzMPLogout.Id(), &byte, 1},
    };
    for (const auto& m : messages) {
        // Sender 5 stands for a peer. The payloads have their proper sizes, so the sender is what
        // gets them ignored.
        session.Dispatch(m.messageId, m.payload, m.size, 5);
    }
    // No main menu exists in this test, so an attempt to show a menu would leave a line in the
    // log. Zero lines means that none was tried.
    EXPECT_EQ(log.Count(u"Lobby.qzMenu cannot be shown: there is no main menu"), 0u);
    EXPECT_EQ(log.Count(u"Kicked.qzMenu cannot be shown: there is no main menu"), 0u);
    EXPECT_EQ(career_.race.View(), u"Harbour");
    EXPECT_TRUE(career_.started.empty());
    EXPECT_EQ(session.connectionId, 0);
    // From the host (sender 0) the same record applies.
    session.Dispatch(qzMessages::qzMPGameMessage.Id(), game.bytes, qzMPGameRecord::kSize, 0);
    EXPECT_EQ(career_.race.View(), u"Elsewhere");
    session.Dispatch(qzMessages::qzMPPushLink.Id(), menu.bytes, 128, 0);
    // The same bytes from the host do leave the line, which shows that the zero counts above were
    // a real test.
    EXPECT_EQ(log.Count(u"Lobby.qzMenu cannot be shown: there is no main menu"), 1u);
    // Records cut short are never read.
    session.Dispatch(qzMessages::qzMPGameMessage.Id(), game.bytes, 100, 0);
    // An id that no handler knows returns 0, even with no payload.
    EXPECT_EQ(session.Dispatch(0x1234, nullptr, 0, 0), 0);
}

TEST_F(RacingSession, FixedCarAndTuningGiveEveryPlayerTheFirstPlayersCar) {
    qzRacingTVL session;
    qzMPGameRecord record;
    record.playerCount = 3;
    record.fixedCar = 1;
    record.fixedTuning = 1;
    record.carValue = 2.0f;
    const char16_t* cars[] = {u"Vette", u"Bus", u"Van"};
    for (int32_t i = 0; i < 3; ++i) {
        // The ids are 3, 4 and 5, while a session that never logged in has id 0. The career must
        // take the first player's car all the same.
        record.players[i].playerId = i + 3;
        record.players[i].carName = cars[i];
        // The skins are 10, 11 and 12 and the gear tunings 0.0, 0.1 and 0.2, so a copied value can
        // be told from a kept one.
        record.players[i].carSetup.skinIndex = 10 + i;
        record.players[i].carSetup.gearTuning = 0.1f * static_cast<float>(i);
    }
    record.players[0].carSetup.handlingTuning = 0.75f;
    // 4 is no player's skin, so the check below sees whether the career's own was overwritten.
    career_.setup.skinIndex = 4;
    qzMPGameBytes bytes;
    record.WriteTo(bytes.bytes);
    // Sent as the host, since a game record from a peer is ignored.
    session.Dispatch(qzMessages::qzMPGameMessage.Id(), bytes.bytes, qzMPGameRecord::kSize, 0);

    // Starts at 1 because player 0 is the source of the copy.
    for (int32_t i = 1; i < 3; ++i) {
        const qzMPPlayerRecord& player = session.gameRecord.players[i];
        EXPECT_EQ(player.carName.View(), u"Vette");
        EXPECT_EQ(player.carSetup.handlingTuning, 0.75f);
        // Player 1 arrived with 0.1 and player 2 with 0.2; both now hold player 0's value.
        EXPECT_EQ(player.carSetup.gearTuning, 0.0f);
        EXPECT_EQ(player.carSetup.skinIndex, 10 + i);  // each keeps its own first word
    }
    ASSERT_EQ(career_.selected.size(), 1u);
    EXPECT_EQ(career_.selected[0].View(), u"Vette");
    EXPECT_EQ(career_.carValue, 2.0f);
    EXPECT_EQ(career_.setup.handlingTuning, 0.75f);
    EXPECT_EQ(career_.setup.skinIndex, 4);
    EXPECT_EQ(career_.shown, 1);
    // The record's flags are also published as variables, which is why TearDown clears them.
    EXPECT_EQ(g_Variables.Get(u"FixedCar").Text().View(), u"1");
    EXPECT_EQ(g_Variables.Get(u"FixedTuning").Text().View(), u"1");
}
