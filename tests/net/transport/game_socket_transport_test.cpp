// A hosting game root over a real socket server and a joined game root over a socket client, in
// one process on 127.0.0.1: the game's own traffic (login, progress, ping, disconnects) crosses
// the sockets as it crosses the loopback pair.
#include "net/transport/game_socket_transport.h"
#include "net/transport/socket_client.h"
#include "net/transport/socket_server.h"
#include "race/session/game_root.h"
#include "tests/log_capture.h"
#include "tests/net/transport/transport_fixture.h"
#include "vehicles/drivers/player_slot.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace transport_test;

bool HasLineStarting(const LogCapture& log, std::u16string_view prefix) {
    for (const std::u16string& line : log.Lines()) {
        if (line.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

TEST(GameSocketTransport, HostAndJoinedGameRootsExchangeTheGameTrafficOverSockets) {
    LogCapture log;
    // The session's side before the game: its own nodes admit the peer.
    qzSocketServer server;
    ASSERT_TRUE(server.Listen(u"127.0.0.1", 0, true));
    RecordingListener sessionListener;
    qzNetworkListenerTarget sessionTarget(&sessionListener);
    auto* sessionNode = new qzNetHost;
    sessionNode->SetListener(&sessionTarget);
    sessionNode->AttachServer(&server);
    qzSocketClient socketClient;
    ASSERT_TRUE(socketClient.Connect(u"127.0.0.1", server.ListenPort(), true));
    ASSERT_TRUE(PumpUntil([&] { server.Update(0.0f, 1); },
                          [&] { return server.Connections().size() == 1; }));
    const int32_t id = server.Connections()[0]->connectionId;

    // The games take the transport objects over.
    auto host = std::make_unique<qzGameRoot>(nullptr, nullptr);
    auto joined = std::make_unique<qzGameRoot>(nullptr, nullptr);
    host->SetConnections(new qzGameSocketServer(&server, false), nullptr);
    joined->SetConnections(nullptr, new qzGameSocketClient(&socketClient, false));
    ASSERT_NE(dynamic_cast<qzNetHost*>(host->GetEntityManager()), nullptr);
    ASSERT_NE(dynamic_cast<qzNetClient*>(joined->GetEntityManager()), nullptr);
    EXPECT_EQ(server.Node(), host->GetEntityManager());
    EXPECT_EQ(host->GetServerManager(), host->Server());
    EXPECT_EQ(joined->GetClientManager(), joined->GetEntityManager());
    qzPlayerSlot& local = AddPlayerSlot(host->players, qzPlayerSlot());
    local.loadProgress = 1.0f;
    qzPlayerSlot& remote = AddPlayerSlot(host->players, qzPlayerSlot());
    remote.remoteId = id;
    auto pumpBoth = [&] {
        host->NetworkUpdate(0.0f, 1);
        joined->NetworkUpdate(0.0f, 1);
    };

    // Login: the joined game stores its connection id and opens its UDP side with it.
    host->Server()->Send(1, qzMessages::qzMPLogin.Id(), &id, 4, id);
    ASSERT_TRUE(PumpUntil(pumpBoth, [&] { return joined->NetworkClientId() == id; }));
    EXPECT_EQ(socketClient.ConnectionId(), id);
    EXPECT_EQ(log.Count(std::u16string(FormatString("Connecting UDP port for %d", id).View())), 1u);
    ASSERT_TRUE(PumpUntil(pumpBoth, [&] { return server.FindConnection(id).HasUdp(); }));

    // Progress: the host hears the joined player's, and with everybody loaded says so.
    joined->localLoadProgress = 0.0f;
    joined->ReportLoadProgress(1.0f);
    ASSERT_TRUE(PumpUntil(pumpBoth, [&] { return joined->localLoadProgress == 1.0f; }));
    EXPECT_EQ(host->players[1].loadProgress, 1.0f);
    EXPECT_EQ(
        log.Count(std::u16string(FormatString("Received progress 1.00, RemoteID = %d", id).View())),
        1u);

    // Ping: answered to the sender.
    const uint8_t ping = 0;
    joined->Client()->Send(joined->Client()->HostTarget(), qzMessages::qzPingMessage.Id(), &ping,
                           1);
    ASSERT_TRUE(PumpUntil(pumpBoth, [&] { return HasLineStarting(log, u"Ping = "); }));

    // The session pumps the same objects between games, then binds the game's node back.
    sessionNode->AttachServer(&server);
    EXPECT_EQ(server.Node(), sessionNode);
    host->ReattachNetworkEntityManagers();
    EXPECT_EQ(server.Node(), host->GetEntityManager());

    // A kicked peer: the host's game hears it next update; the joined game loses its server.
    EXPECT_TRUE(host->Server()->Kick(id));
    EXPECT_EQ(host->Server()->ConnectionCount(), 1);
    host->NetworkUpdate(0.0f, 1);
    EXPECT_EQ(host->Server()->ConnectionCount(), 0);
    EXPECT_EQ(log.Count(std::u16string(FormatString("Received disconnect from ID %d", id).View())),
              1u);
    EXPECT_EQ(host->players[1].connected, 0);
    ASSERT_TRUE(PumpUntil([&] { joined->NetworkUpdate(0.0f, 1); },
                          [&] { return socketClient.SendIdleTime() >= 25.0f; }));
    joined->NetworkUpdate(5.0f, 1);
    EXPECT_EQ(log.Count(u"Received disconnect from game server"), 1u);

    // The games go; the transports stay with their owner and forget the games' nodes.
    host.reset();
    joined.reset();
    EXPECT_EQ(server.Node(), nullptr);
    EXPECT_EQ(socketClient.Node(), nullptr);
    sessionNode->Release();
}

TEST(GameSocketTransport, RootsOwnTheAdaptersAndAdaptersOwnSocketsOnlyWhenTold) {
    auto* server = new qzSocketServer;
    ASSERT_TRUE(server->Listen(u"127.0.0.1", 0, false));
    {
        qzGameRoot root(nullptr, nullptr);
        root.SetConnections(new qzGameSocketServer(server, true), nullptr);
        EXPECT_EQ(root.Server()->ConnectionCount(), 0);
        EXPECT_FALSE(root.Server()->Kick(5));
        EXPECT_FALSE(root.Server()->HasConnection(5));
    }
    // The root deleted the adapter, which deleted the server (the sanitizer sees any leak).
    SUCCEED();
}

}  // namespace
