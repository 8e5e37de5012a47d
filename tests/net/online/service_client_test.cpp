// The player's online service client against two fake service hosts on 127.0.0.1: the chained
// login with its RSA-encrypted credentials, a refused login, requests the session state does
// not allow, the keep-alive answer and a lost connection.
#include "foundation/log_file.h"
#include "net/online/room_config.h"
#include "net/online/service_client.h"
#include "tests/log_capture.h"
#include "tests/net/online/service_test_fixture.h"

#include <gtest/gtest.h>

namespace {

using service_test::AttributeOf;
using service_test::FakeService;
using service_test::KeyPair;

// Drives the two service clients of a session through whole exchanges with two fake hosts, all on
// one thread. SetUp points client j at host j through global variables, connects it and accepts
// the connection, so a test starts with both links open. A test then calls a request or writes a
// host's answer, lets Pump run the clients' Update, and checks the frames that arrived, the shared
// session state and the log. Frames are read from the host side, and reading removes them, so
// later reads show only newer ones.
class ServiceClientTest : public service_test::OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        // The old texts are taken before the first Set below. TorvilVersion is in the list because
        // a completed login writes it. The stored names are pointers to string literals, which
        // stay valid for the whole run.
        for (const char16_t* name : {u"TVL_PUBLICKEY_A", u"TVL_PUBLICKEY_B", u"TVL_MAGIC",
                                     u"TVL_HOSTNAME0", u"TVL_HOSTNAME1", u"TVL_PORT0",
                                     u"TVL_PORT1", u"TVL_LOGIN", u"TorvilVersion"}) {
            saved_.emplace_back(name, g_Variables.Get(name).Text());
        }
        // Key A encrypts the password and key B the user name. Two separate pairs make a swap of
        // the keys show up as a failed decryption.
        g_Variables.Set(u"TVL_PUBLICKEY_A", passwordKey_.PublicXml(), true);
        g_Variables.Set(u"TVL_PUBLICKEY_B", nameKey_.PublicXml(), true);
        g_Variables.Set(u"TVL_MAGIC", u"DemoClientMagic-18", true);
        ASSERT_TRUE(CreateRoomConfig(true));
        ASSERT_EQ(ServiceClients().size(), 2u);
        for (int j = 0; j < 2; ++j) {
            g_Variables.Set(FormatString(u"TVL_HOSTNAME%d", j), u"127.0.0.1", true);
            g_Variables.Set(FormatString(u"TVL_PORT%d", j),
                            FormatString(u"%d", static_cast<int>(services_[j].port)), true);
            // Connect can come before Accept on the same thread because the listening socket
            // queues the finished connection.
            ASSERT_TRUE(ServiceClients()[j]->ConnectToConfiguredHost());
            ASSERT_TRUE(services_[j].Accept());
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            g_Variables.Set(name, value, true);
        }
        OnlineTest::TearDown();
    }

    qzServiceClient& Client(int j) { return *ServiceClients()[j]; }
    // Always runs the full 40 rounds, at least 200 ms, instead of stopping at the first result, so
    // checks that nothing happened also get their time. Both clients are updated in each round
    // because an answer read by one can make the other send.
    void Pump() {
        for (int i = 0; i < 40; ++i) {
            for (qzServiceClient* client : ServiceClients()) {
                client->Update(0.01f);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    KeyPair nameKey_;
    KeyPair passwordKey_;
    // Fixture members are destroyed after TearDown, which releases the clients, so the hosts
    // outlast the connections made to them.
    FakeService services_[2];
    std::vector<std::pair<const char16_t*, qzSharedString>> saved_;
};

TEST_F(ServiceClientTest, LoginRunsThroughBothHostsWithEncryptedCredentials) {
    qzRoomConfig& room = *RoomConfig();
    Client(0).Login(u"Ann", u"p", qzSharedString());
    // State 10 means that the login is pending; it becomes 1 only after the second host has
    // answered.
    EXPECT_EQ(room.sessionState, 10);

    std::vector<std::string> frames = services_[0].ReadFrames();
    ASSERT_EQ(frames.size(), 1u);
    // A copy, because frames is assigned again below while the login text is needed until the end.
    const std::string login = frames[0];
    EXPECT_EQ(login.find("<?xml version=\"1.0\"?><Login SessionId=\"\" Magic="), 0u) << login;
    EXPECT_LT(login.find(" Magic="), login.find(" Username="));
    EXPECT_LT(login.find(" Username="), login.find(" Password="));
    EXPECT_EQ(AttributeOf(login, "Magic"), "DemoClientMagic-18");
    size_t blockSize = 0;
    EXPECT_EQ(nameKey_.Decrypt(AttributeOf(login, "Username"), &blockSize), "Ann");
    // A 1024-bit key gives blocks of 128 bytes whatever the length of the text, here three bytes
    // for the name and one for the password.
    EXPECT_EQ(blockSize, 128u);
    EXPECT_EQ(passwordKey_.Decrypt(AttributeOf(login, "Password"), &blockSize), "p");
    EXPECT_EQ(blockSize, 128u);

    // The first host's session id goes to the second host's login.
    services_[0].Write("<OnLogin SessionId=\"S-1\"/>");
    Pump();
    frames = services_[1].ReadFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(AttributeOf(frames[0], "SessionId"), "S-1");
    EXPECT_EQ(passwordKey_.Decrypt(AttributeOf(frames[0], "Password")), "p");
    // The first host's answer alone does not count as logged in.
    EXPECT_EQ(room.loggedIn, 0);

    services_[1].Write("<OnLogin SessionId=\"S-2\" TorvilVersion=\"7\"/>");
    Pump();
    EXPECT_EQ(room.sessionState, 1);
    EXPECT_EQ(room.loggedIn, 1);
    // The account keeps the second host's session id; S-1 served only to open the second login.
    EXPECT_EQ(room.account.sessionId.View(), u"S-2");
    EXPECT_EQ(room.account.loginName.View(), u"Ann");
    EXPECT_EQ(g_Variables.Get(u"TorvilVersion").Text().View(), u"7");
    // The login switches the current config file to one named after the user; the base fixture's
    // TearDown sets Config.cfg again for the next test.
    EXPECT_EQ(CurrentConfigFile().View(), u"Ann.CFG");
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Ann.CFG"));
    // The room filters of both lobby sections are asked for.
    frames = services_[1].ReadFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(AttributeOf(frames[0], "LobbySection"), "RealMoney");
    EXPECT_EQ(AttributeOf(frames[1], "LobbySection"), "PlayMoney");
    EXPECT_EQ(AttributeOf(frames[1], "OnlyDefault"), "false");

    // The password never reaches the service log (opened by the process's first connection).
    ASSERT_NE(ServiceLog(), nullptr);
    // When the log file could not be opened there is nothing to read, and the rest is skipped.
    if (!ServiceLog()->IsOpen()) {
        return;
    }
    const std::string log = ReadHostFile(std::string(ServiceLogPath().NewNarrow().get()));
    EXPECT_NE(log.find("Password=\"***\""), std::string::npos);
    // Even the encrypted form of the password has to be absent, not just its plain text.
    EXPECT_EQ(log.find(AttributeOf(login, "Password")), std::string::npos);
}

TEST_F(ServiceClientTest, ARefusedLoginClosesTheConnectionsAndShowsTheError) {
    LogCapture log;
    Client(0).Login(u"Ann", u"wrong", qzSharedString());
    services_[0].ReadFrames();
    services_[0].Write("<OnError Id=\"2\"/>");
    Pump();
    EXPECT_EQ(log.Count(u"Receiving error 2"), 1u);
    EXPECT_EQ(log.Count(u"No main menu is open: Error.qzMenu is not shown"), 1u);
    // The error came from the first host only, yet both links are closed, and the second host has
    // received no login.
    EXPECT_FALSE(Client(0).IsConnected());
    EXPECT_FALSE(Client(1).IsConnected());
    EXPECT_EQ(RoomConfig()->loggedIn, 0);
    EXPECT_TRUE(services_[1].ReadFrames().empty());
}

TEST_F(ServiceClientTest, ALoginWithoutItsKeyIsNotSent) {
    LogCapture log;
    // The key is replaced after the session was created and still takes effect, so it is read at
    // login time. The key text is well formed but empty, and the whole login is held back, leaving
    // the state at 0 instead of 10.
    g_Variables.Set(u"TVL_PUBLICKEY_A", u"<RSAKeyValue></RSAKeyValue>", true);
    Client(0).Login(u"Ann", u"p", qzSharedString());
    EXPECT_TRUE(services_[0].ReadFrames().empty());
    EXPECT_EQ(RoomConfig()->sessionState, 0);
    EXPECT_EQ(log.Count(u"^1TVL1: the login is not sent: TVL_PUBLICKEY_A: the key has no "
                        u"Modulus or no Exponent"),
              1u);
}

TEST_F(ServiceClientTest, RequestsTheSessionStateDoesNotAllowAreDropped) {
    qzRoomConfig& room = *RoomConfig();
    struct Case {
        int32_t state;
        std::function<void(qzServiceClient&)> request;
        bool sent;
    };
    // Pairs of one request in a state that refuses it and one that allows it: SetReady goes out in
    // state 5 but not in 6, SignIn in 2 but not in 12, Revenge in 8 but not in 16. EnterRoom and
    // LeaveRoom are tried only where they are refused.
    const Case cases[] = {
        {6, [](qzServiceClient& c) { c.SetReady(); }, false},
        {5, [](qzServiceClient& c) { c.SetReady(); }, true},
        {11, [](qzServiceClient& c) { c.EnterRoom(u"R9", true); }, false},
        {12, [](qzServiceClient& c) { c.SignIn(); }, false},
        {2, [](qzServiceClient& c) { c.SignIn(); }, true},
        {16, [](qzServiceClient& c) { c.Revenge(); }, false},
        {8, [](qzServiceClient& c) { c.Revenge(); }, true},
        {13, [](qzServiceClient& c) { c.LeaveRoom(u"R1"); }, false},
    };
    for (const Case& c : cases) {
        // Set anew for each case, since a request that is sent moves the state on.
        room.sessionState = c.state;
        room.selectedRaceName = u"R1";
        c.request(Client(0));
        EXPECT_EQ(services_[0].ReadFrames(50).size(), c.sent ? 1u : 0u) << c.state;
        if (!c.sent) {
            // A dropped request must leave no trace: EnterRoom for R9 in state 11 keeps both the
            // state and the selected R1.
            EXPECT_EQ(room.sessionState, c.state);
            EXPECT_EQ(room.selectedRaceName.View(), u"R1");
        } else {
            EXPECT_GE(room.sessionState, 13);
        }
    }
}

TEST_F(ServiceClientTest, EnteringARoomSendsTheRaceRecordOfTheRoom) {
    qzRoomConfig& room = *RoomConfig();
    qzRaceRecord race;
    race.name = u"R7";
    race.section = 3;
    race.city = u"Vantorel";
    race.minPlayers = 2;
    race.maxPlayers = 6;
    // Chooses the client that sends the request, so the frame is read from services_[1] below.
    race.hostIndex = 1;
    race.foundPlayerName = u"Rider7";  // found by a player search: a full room is an error
    room.races.push_back(race);
    room.sessionState = 1;
    // Enter is called on the copy in the list, not on the local race. Section 3 is sent as
    // RealMoney, and the found player's name turns FullRoomThrowsError on.
    room.races[0].Enter();
    const std::vector<std::string> frames = services_[1].ReadFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(AttributeOf(frames[0], "RoomID"), "R7");
    EXPECT_EQ(AttributeOf(frames[0], "City"), "Vantorel");
    EXPECT_EQ(AttributeOf(frames[0], "LobbySection"), "RealMoney");
    EXPECT_EQ(AttributeOf(frames[0], "MaxPlayers"), "6");
    EXPECT_EQ(AttributeOf(frames[0], "FullRoomThrowsError"), "true");
    EXPECT_EQ(room.sessionState, 11);
    EXPECT_EQ(room.selectedRaceName.View(), u"R7");
}

TEST_F(ServiceClientTest, APingIsAnsweredAtOnceAndUnknownMessagesAreReported) {
    LogCapture log;
    // Three elements in one write: the unknown one in the middle must not stop the reading of the
    // nested one after it.
    services_[0].Write("<Ping/><Mystery/><OnSearchRooms><Room ID=\"1\"/></OnSearchRooms>");
    Pump();
    const std::vector<std::string> frames = services_[0].ReadFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "<?xml version=\"1.0\"?><OnPing/>");
    EXPECT_EQ(log.Count(u"Received unknown TVL message: Mystery"), 1u);
    // An empty stack shows that each element opened was also closed, the unknown and the nested
    // ones included.
    EXPECT_TRUE(Client(0).elementStack.empty());
}

TEST_F(ServiceClientTest, ALostConnectionInTheLobbyLogsOutAndShowsTheLoss) {
    LogCapture log;
    RoomConfig()->sessionState = 1;
    services_[0].ClosePeer();
    // The client learns of the close only when Update reads from the socket.
    Pump();
    EXPECT_FALSE(Client(0).IsConnected());
    EXPECT_EQ(RoomConfig()->sessionState, 0);
    EXPECT_EQ(log.Count(u"No main menu is open: Login.qzMenu is not shown"), 1u);
    EXPECT_EQ(log.Count(u"No main menu is open: Error.qzMenu is not shown"), 1u);

    // A loss while the login is pending changes no menu.
    log.Clear();
    RoomConfig()->sessionState = 10;
    services_[1].ClosePeer();
    Pump();
    EXPECT_EQ(RoomConfig()->sessionState, 0);
    EXPECT_EQ(log.Count(u"No main menu is open: Login.qzMenu is not shown"), 0u);
}

}  // namespace
