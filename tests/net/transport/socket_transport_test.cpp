// The socket server and client over 127.0.0.1, on ports the system chooses.
#include "net/transport/socket_client.h"
#include "net/transport/socket_functions.h"
#include "net/transport/socket_server.h"
#include "platform/net/socket.h"
#include "tests/log_capture.h"
#include "tests/net/transport/transport_fixture.h"

#include "foundation/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace transport_test;
namespace sock = qz::platform;

// The id most tests send. Where one listener must tell several sends apart, they use kMessage + 1
// and kMessage + 2 as well.
constexpr int32_t kMessage = 0x4321;

bool Logged(const LogCapture& log, const char16_t* line) {
    return log.Count(line) > 0;
}

constexpr std::string_view kUdpBlocked = "Blocking incoming connection from 127.0.0.1 at UDP";
// A prefix of kUdpBlocked that stops before the address, so it also counts datagrams from
// 127.0.0.2. LogLines searches for substrings, so a line that matches kUdpBlocked matches this
// too.
constexpr std::string_view kUdpBlockedAny = "Blocking incoming connection from";
constexpr std::string_view kUdpMatched = "127.0.0.1 connected at UDP port";

// A host node over a listening server, with its listener and its network log.
struct Host {
    // Wires the log, the listener chain and the node before Listen, so that they are in place when
    // the first peer can arrive. A constructor cannot return a result, so the outcome goes into
    // `ok`, which each test asserts before it goes on.
    explicit Host(bool allowUdp = true) {
        std::random_device seed;
        // Two random numbers in the name keep test processes that run side by side from sharing a
        // log, which would spoil the line counts.
        logPath = std::filesystem::temp_directory_path() /
                  ("qz_transport_" + std::to_string(seed()) + std::to_string(seed()) + ".log");
        log = std::make_unique<qzLogFile>(qzSharedString::FromNarrow(logPath.c_str()), false);
        log->SetTimeStamps(true);
        server.SetLog(log.get());
        target.SetListener(&listener);
        node.SetListener(&target);
        node.AttachServer(&server);
        // Port 0 lets the system choose a free port; clients read the chosen one from ListenPort.
        ok = server.Listen(u"127.0.0.1", 0, allowUdp);
    }
    ~Host() {
        // The server outlives this body, since members are destroyed after it, so it must let go
        // of the log before reset() deletes it. The file is removed last, once its writer is gone.
        server.SetLog(nullptr);
        log.reset();
        std::filesystem::remove(logPath);
    }
    void Update(float dt = 0.0f) { server.Update(dt, 1); }
    // How many lines of the network log hold the text.
    size_t LogLines(std::string_view text) const {
        // Opens the file again on each call, so the count covers what has been written up to now.
        // It counts lines, not occurrences: a line that holds the text twice adds one.
        std::ifstream in(logPath);
        size_t n = 0;
        for (std::string line; std::getline(in, line);) {
            n += line.find(text) != std::string::npos;
        }
        return n;
    }

    std::filesystem::path logPath;
    std::unique_ptr<qzLogFile> log;
    qzSocketServer server;
    RecordingListener listener;
    qzNetworkListenerTarget target;
    // Declared after the server, the target and the listener, and members are destroyed in reverse
    // order, so the node goes before the objects whose addresses it was given.
    qzNetHost node;
    bool ok = false;
};

// The peer's side, wired like Host but not yet connected. A test calls Join, or Connect directly
// when it expects the host to refuse the peer.
struct Client {
    Client() {
        target.SetListener(&listener);
        node.SetListener(&target);
        node.AttachConnection(&client);
    }
    void Update(float dt = 0.0f) { client.Update(dt, 1); }

    qzSocketClient client;
    RecordingListener listener;
    qzNetworkListenerTarget target;
    qzNetClient node;
};

// Connects the client and lets the host accept it; the connection id.
int32_t Join(Host& host, Client& client, bool udp) {
    if (!client.client.Connect(u"127.0.0.1", host.server.ListenPort(), udp)) {
        return 0;
    }
    // Connect can succeed before the host has accepted, because the system completes the TCP
    // handshake for a listening socket. The host therefore has to be updated until its list grows
    // beyond this count. The new connection is read from the back of the list, and 0 stands for
    // failure.
    const size_t before = host.server.Connections().size();
    PumpUntil([&] { host.Update(); }, [&] { return host.server.Connections().size() > before; });
    return host.server.Connections().empty() ? 0 : host.server.Connections().back()->connectionId;
}

TEST(SocketTransport, AdmittedPeersGetIdsFromTheNodeAndBlockedOnesAreClosed) {
    LogCapture log;
    Host host;
    ASSERT_TRUE(host.ok);
    // Sets a known start for the ids: the first admitted peer takes 0x20000 and the counter moves
    // on to 0x20001.
    host.node.SetNextId(0x20000);
    Client first;
    const int32_t id = Join(host, first, false);
    EXPECT_EQ(id, 0x20000);
    EXPECT_EQ(host.node.NextEntityId(), 0x20001);
    ASSERT_EQ(host.listener.Count(qzMessages::qzFilterConnection.Id()), 1u);
    ASSERT_NE(host.listener.Last(qzMessages::qzConnectMessage.Id()), nullptr);
    EXPECT_EQ(host.listener.Last(qzMessages::qzConnectMessage.Id())->sender, id);
    EXPECT_EQ(host.server.Connections()[0]->addressText.View(), u"127.0.0.1");

    // From here the listener writes 0 into the `admit` field of each filter record. The second
    // Connect still succeeds, as the refusal only comes when the host is updated.
    host.listener.admit = false;
    Client second;
    ASSERT_TRUE(second.client.Connect(u"127.0.0.1", host.server.ListenPort(), false));
    // Join would not do here: a refused peer never makes the connection list longer. The second
    // filter message is the sign that the host has dealt with it.
    ASSERT_TRUE(
        PumpUntil([&] { host.Update(); },
                  [&] { return host.listener.Count(qzMessages::qzFilterConnection.Id()) == 2; }));
    EXPECT_EQ(host.server.Connections().size(), 1u);
    EXPECT_EQ(host.listener.Count(qzMessages::qzConnectMessage.Id()), 1u);
    // The blocked client hears its server close and gives it up about 5 s later.
    ASSERT_TRUE(
        PumpUntil([&] { second.Update(); }, [&] { return second.client.SendIdleTime() >= 25.0f; }));
    // The pump above passes no time, so the idle time reached 25 by noticing the close, not by
    // waiting. Counting from 25, 4 seconds give 29, still under the limit of 30, and the next 1.5
    // give 30.5, which ends the connection.
    second.Update(4.0f);
    EXPECT_EQ(second.listener.Count(qzMessages::qzDisconnectMessage.Id()), 0u);
    second.Update(1.5f);
    EXPECT_EQ(second.listener.Count(qzMessages::qzDisconnectMessage.Id()), 1u);
    EXPECT_EQ(second.listener.Count(qzMessages::qzMPLogout.Id()), 1u);
    EXPECT_FALSE(second.client.IsConnected());
}

TEST(SocketTransport, MessagesTravelBothWaysWithTheirSenders) {
    Host host;
    ASSERT_TRUE(host.ok);
    Client client;
    const int32_t id = Join(host, client, false);
    ASSERT_NE(id, 0);
    const uint8_t hello[3] = {1, 2, 3};
    ASSERT_TRUE(client.node.Send(0, kMessage, hello, 3));
    ASSERT_TRUE(
        PumpUntil([&] { host.Update(); }, [&] { return host.listener.Count(kMessage) == 1; }));
    // The host sees the connection's id as the sender, whereas the client below sees 0 for what
    // comes from the host.
    EXPECT_EQ(host.listener.Last(kMessage)->sender, id);
    EXPECT_EQ(host.listener.Last(kMessage)->payload, (std::vector<uint8_t>{1, 2, 3}));

    // Reliable and unreliable to every connection (0) and to the one; no UDP side: all by TCP.
    host.node.Send(1, kMessage, hello, 3, 0);
    host.node.SendUnreliable(1, kMessage + 1, hello, 2, id);
    host.node.Send(1, kMessage + 2, hello, 1, id + 5);  // nobody has that id
    host.Update();
    // Waiting for kMessage + 1 is enough to judge the other two. It is the unreliable one and is
    // written after the reliable buffer, and TCP keeps the order, so a kMessage + 2 sent to this
    // client would already have arrived.
    ASSERT_TRUE(PumpUntil([&] { client.Update(); },
                          [&] { return client.listener.Count(kMessage + 1) == 1; }));
    EXPECT_EQ(client.listener.Count(kMessage), 1u);
    EXPECT_EQ(client.listener.Count(kMessage + 2), 0u);
    EXPECT_EQ(client.listener.Last(kMessage + 1)->sender, 0);
}

TEST(SocketTransport, WithoutAUdpSocketUnreliablePacketsFollowTheReliableOnesOverTcp) {
    LogCapture log;
    // The host listens on TCP alone, while the client still asks for UDP when it joins.
    Host host(false);
    ASSERT_TRUE(host.ok);
    EXPECT_FALSE(host.server.HasUdp());
    Client client;
    const int32_t id = Join(host, client, true);  // its hello finds no UDP socket
    ASSERT_NE(id, 0);
    // Even a hello with the right id changes nothing, because no socket on the host receives it.
    client.client.OpenUdpToServer(id);
    host.Update();
    EXPECT_FALSE(host.server.FindConnection(id).HasUdp());
    // Even values go out as reliable and odd ones as unreliable, in the call order 0, 1, 2, 3.
    // They wait in two buffers until the single host update below, which is why they arrive as 0,
    // 2, 1, 3.
    for (int32_t i = 0; i < 4; ++i) {
        const uint8_t byte = static_cast<uint8_t>(i);
        if (i % 2 == 0) {
            host.node.Send(1, kMessage, &byte, 1, id);
        } else {
            host.node.SendUnreliable(1, kMessage, &byte, 1, id);
        }
    }
    host.Update();
    ASSERT_TRUE(
        PumpUntil([&] { client.Update(); }, [&] { return client.listener.Count(kMessage) == 4; }));
    // The unreliable buffer is written after the reliable one in each flush.
    std::vector<uint8_t> order;
    for (const Received& r : client.listener.messages) {
        if (r.messageId == kMessage) {
            order.push_back(r.payload[0]);
        }
    }
    EXPECT_EQ(order, (std::vector<uint8_t>{0, 2, 1, 3}));
}

TEST(SocketTransport, UdpHelloMatchesOnlyItsOwnConnectionOnce) {
    LogCapture log;
    Host host;
    ASSERT_TRUE(host.ok);
    ASSERT_TRUE(host.server.HasUdp());
    Client client;
    const int32_t id = Join(host, client, true);  // hello with id 0: blocked
    ASSERT_NE(id, 0);
    // The blocked hello from Join has to be consumed first. Otherwise its log line could turn up
    // during a later case and be counted there.
    ASSERT_TRUE(PumpUntil([&] { host.Update(); }, [&] { return host.LogLines(kUdpBlocked) == 1; }));
    EXPECT_FALSE(host.server.FindConnection(id).HasUdp());
    const auto port = static_cast<uint16_t>(host.server.ListenPort());
    // Sends a hello from a fresh socket bound to the given address. With port 0 the system picks
    // the source port, so the host sees a sender that differs from the client's own socket.
    auto sendHello = [&](uint32_t from, int32_t helloId) {
        const int s = sock::OpenSocket(sock::SocketKind::Datagram);
        EXPECT_TRUE(sock::BindSocket(s, from, 0));
        uint8_t hello[kUdpHelloBytes];
        WritePacketHeader(hello, {kUdpHelloMarker, qzMessages::qzUDPConnect.Id(), kUdpHelloBytes});
        // The id follows the packet header, whose three 4-byte fields take up bytes 0 to 11.
        WriteWireInt(hello + 12, helloId);
        sock::SendDatagram(s, hello, sizeof(hello), {0x7F000001u, port});
        sock::CloseSocket(s);
    };
    struct Case {
        const char* name;
        uint32_t from;
        int32_t id;
    };
    // Each case gets one half right: the first has the connection's address but an id nobody
    // holds, the second the right id but the source 127.0.0.2. A match needs both.
    const Case blocked[] = {
        {"unknown id", 0x7F000001u, id + 100},
        {"another address", 0x7F000002u, id},
    };
    for (const Case& c : blocked) {
        SCOPED_TRACE(c.name);
        // Blocked lines add up over the test, so each case waits for one more than it found. The
        // text without an address is needed because the second case logs 127.0.0.2.
        const size_t before = host.LogLines(kUdpBlockedAny);
        sendHello(c.from, c.id);
        ASSERT_TRUE(PumpUntil([&] { host.Update(); },
                              [&] { return host.LogLines(kUdpBlockedAny) == before + 1; }));
        EXPECT_FALSE(host.server.FindConnection(id).HasUdp());
    }
    // The client's own hello with its id matches, and the host greets it over UDP.
    client.client.OpenUdpToServer(id);
    ASSERT_TRUE(
        PumpUntil([&] { host.Update(); }, [&] { return host.server.FindConnection(id).HasUdp(); }));
    ASSERT_TRUE(
        PumpUntil([&] { client.Update(); },
                  [&] { return client.listener.Count(qzMessages::qzBogusMessage.Id()) == 1; }));
    EXPECT_EQ(client.listener.Last(qzMessages::qzBogusMessage.Id())->size, 32);
    // A second hello for a matched connection is blocked and changes nothing.
    const qzPeerAddress peer = host.server.FindConnection(id).udpPeer;
    const size_t blockedBefore = host.LogLines(kUdpBlocked);
    sendHello(0x7F000001u, id);
    ASSERT_TRUE(PumpUntil([&] { host.Update(); },
                          [&] { return host.LogLines(kUdpBlocked) == blockedBefore + 1; }));
    EXPECT_EQ(host.LogLines(kUdpMatched), 1u);
    EXPECT_EQ(host.server.FindConnection(id).udpPeer.port, peer.port);
    // Unreliable packets now come by UDP.
    const uint8_t byte = 9;
    host.node.SendUnreliable(1, kMessage, &byte, 1, id);
    host.Update();
    ASSERT_TRUE(
        PumpUntil([&] { client.Update(); }, [&] { return client.listener.Count(kMessage) == 1; }));
}

TEST(SocketTransport, AKickedConnectionStaysUntilTheNextUpdateThenTheListenerHears) {
    LogCapture log;
    Host host;
    ASSERT_TRUE(host.ok);
    Client client;
    const int32_t id = Join(host, client, false);
    ASSERT_NE(id, 0);
    // An id without a connection makes Kick return false, so the true below means that the
    // connection was found.
    EXPECT_FALSE(host.server.Kick(id + 1));
    EXPECT_TRUE(host.server.Kick(id));
    // Kick leaves the connection in the list and tells the listener nothing yet. The next update
    // does both, so code that kicks must expect the id to be found until then.
    EXPECT_EQ(host.server.Connections().size(), 1u);
    EXPECT_EQ(host.listener.Count(qzMessages::qzDisconnectMessage.Id()), 0u);
    host.Update();
    EXPECT_TRUE(host.server.Connections().empty());
    ASSERT_EQ(host.listener.Count(qzMessages::qzDisconnectMessage.Id()), 1u);
    EXPECT_EQ(host.listener.Last(qzMessages::qzDisconnectMessage.Id())->sender, id);
    EXPECT_EQ(host.LogLines("Terminating connection (Kick) on frontend-request"), 1u);
    EXPECT_EQ(host.LogLines("Terminating connection (Terminate) on frontend-request"), 1u);
    // An id that is not found yields a record with connectionId 0, so callers have to check the id
    // before they rely on the other fields.
    EXPECT_EQ(host.server.FindConnection(id).connectionId, 0);  // the empty record
}

TEST(SocketTransport, APeerThatReadsNothingIsSoftTerminatedWhenItsBufferStaysFull) {
    LogCapture log;
    Host host;
    ASSERT_TRUE(host.ok);
    Client client;
    const int32_t id = Join(host, client, false);
    ASSERT_NE(id, 0);
    // With the header added, each packet is exactly kMaxTcpPacket bytes, the number the log line
    // below must show.
    const std::vector<uint8_t> big(qzSocketServer::kMaxTcpPacket - kPacketHeaderSize, 1);
    // The client never reads: the kernel's buffers fill, then the connection's own.
    bool terminated = false;
    // The host is not updated in this loop, so the termination has to come from Send itself. The
    // 2000 rounds are only a bound; the loop ends as soon as the connection is marked.
    for (int i = 0; i < 2000 && !terminated; ++i) {
        host.node.Send(1, kMessage, big.data(), static_cast<int32_t>(big.size()), id);
        // A soft termination raises the idle time to the closing value and leaves the connection
        // listed. The update below passes no time and still removes it, because of that value.
        terminated = host.server.FindConnection(id).idleTime >= qzNetConnection::kClosedIdleTime;
    }
    ASSERT_TRUE(terminated);
    const qzSharedString line =
        FormatString("Not enough room for %d bytes packet in TCP buffer for connection %d",
                     qzSocketServer::kMaxTcpPacket, id);
    EXPECT_EQ(log.Count(std::u16string(line.View())), 1u);
    host.server.Update(0.0f, 0);
    EXPECT_TRUE(host.server.Connections().empty());
    EXPECT_EQ(host.listener.Count(qzMessages::qzDisconnectMessage.Id()), 1u);
}

TEST(SocketTransport, IdlePeersTimeOutAfterFiveMinutes) {
    Host host;
    ASSERT_TRUE(host.ok);
    Client client;
    const int32_t id = Join(host, client, false);
    ASSERT_NE(id, 0);
    // Time comes only from the argument, so five minutes pass at once. After 299 seconds the
    // silent peer is still there; 2 more make 301, past the limit of 300.
    host.server.Update(299.0f, 0);
    EXPECT_EQ(host.server.Connections().size(), 1u);
    host.server.Update(2.0f, 0);
    EXPECT_TRUE(host.server.Connections().empty());
    EXPECT_EQ(host.listener.Last(qzMessages::qzDisconnectMessage.Id())->sender, id);
}

TEST(SocketTransport, AnnouncementsGoOutAtOnceThenOncePerSecond) {
    LogCapture log;
    Host host;
    ASSERT_TRUE(host.ok);
    // The name is longer than the wire field holds, and the bytes at 0 and 1023 show that the data
    // block arrives over that whole range.
    host.listener.fillServerInfo = [](qzServerInfo& info) {
        info.gameId = 77;
        info.name = u"Demo host with a name that is far longer than sixty-three characters allow";
        info.info[0] = 0xEE;
        info.info[1023] = 0x11;
    };
    Client finder;
    // Port 0 gives the finder a port chosen by the system, which the host must then be told
    // through OpenBroadcastSocket.
    finder.client.OpenUdp(0);
    ASSERT_TRUE(finder.client.InDiscovery());
    ASSERT_NE(finder.client.DiscoveryPort(), 0);
    host.server.SetBroadcastAddress(0x7F000001u);
    ASSERT_TRUE(host.server.OpenBroadcastSocket(finder.client.DiscoveryPort()));

    const size_t none = 0;
    host.server.Update(0.0f, 0);  // the first goes out in the next update
    EXPECT_EQ(log.Count(u"Sending broadcast"), 1u);
    // Half a second after the first announcement nothing is due; the next half completes the
    // second and sends another.
    host.server.Update(0.5f, 0);
    EXPECT_EQ(log.Count(u"Sending broadcast"), 1u);
    host.server.Update(0.5f, 0);
    EXPECT_EQ(log.Count(u"Sending broadcast"), 2u);
    // The host's listener is asked once for each announcement, so what it fills in can change from
    // one to the next.
    EXPECT_EQ(host.listener.Count(qzMessages::qzServerMessage.Id()), 2u);

    // One announcement per update, delivered as a server information record to target 1.
    ASSERT_TRUE(
        PumpUntil([&] { finder.Update(); },
                  [&] { return finder.listener.Count(qzMessages::qzServerMessage.Id()) > none; }));
    EXPECT_EQ(finder.listener.Count(qzMessages::qzServerMessage.Id()), 1u);
    // This refers to an element of the listener's vector, which the next recorded message may
    // move. All checks through it must come before the following finder.Update().
    const qzServerInfo& info = finder.listener.Last(qzMessages::qzServerMessage.Id())->info;
    EXPECT_EQ(info.gameId, 77);
    // fillServerInfo sets neither the server id, the port nor the address, so these values come
    // from the transport.
    EXPECT_EQ(info.serverId, host.server.ServerId());
    EXPECT_EQ(info.port, host.server.ListenPort());
    EXPECT_EQ(info.address.View(), u"127.0.0.1");
    EXPECT_EQ(info.name.Length(), 63);
    EXPECT_EQ(info.info[0], 0xEE);
    EXPECT_EQ(info.info[1023], 0x11);
    finder.Update();
    EXPECT_EQ(finder.listener.Count(qzMessages::qzServerMessage.Id()), 2u);

    // A short datagram is no announcement.
    const int s = sock::OpenSocket(sock::SocketKind::Datagram);
    const uint8_t shortOne[100] = {};
    sock::SendDatagram(s, shortOne, sizeof(shortOne),
                       {0x7F000001u, static_cast<uint16_t>(finder.client.DiscoveryPort())});
    sock::CloseSocket(s);
    // An ignored datagram leaves the listener's count as it was, so the log line is the only sign
    // that it has been read.
    ASSERT_TRUE(
        PumpUntil([&] { finder.Update(); },
                  [&] { return Logged(log, u"Ignoring a broadcast message of 100 bytes"); }));
    EXPECT_EQ(finder.listener.Count(qzMessages::qzServerMessage.Id()), 2u);
    host.server.CloseBroadcastSocket();
    EXPECT_FALSE(host.server.IsBroadcasting());
}

TEST(SocketTransport, ClientGivesUpAfterThirtySecondsWithoutASuccessfulSend) {
    Host host;
    ASSERT_TRUE(host.ok);
    Client client;
    ASSERT_NE(Join(host, client, false), 0);
    client.Update(20.0f);
    const uint8_t byte = 0;
    // Without the reset the next step would reach 20 + 29 = 49 seconds and close the client. With
    // it the count is 29, and one more second reaches the limit of 30, which already closes.
    ASSERT_TRUE(client.node.Send(0, kMessage, &byte, 1));  // starts the count again
    EXPECT_EQ(client.client.SendIdleTime(), 0.0f);
    client.Update(29.0f);
    EXPECT_TRUE(client.client.IsConnected());
    client.Update(1.0f);
    EXPECT_FALSE(client.client.IsConnected());
    // Exactly two messages, with the disconnect before the logout; a repeated notice or a changed
    // order fails here.
    ASSERT_EQ(client.listener.messages.size(), 2u);
    EXPECT_EQ(client.listener.messages[0].messageId, qzMessages::qzDisconnectMessage.Id());
    EXPECT_EQ(client.listener.messages[1].messageId, qzMessages::qzMPLogout.Id());
    // Closed, it sends nothing and counts no idle time.
    EXPECT_FALSE(client.node.Send(0, kMessage, &byte, 1));
    const float idle = client.client.SendIdleTime();
    client.Update(100.0f);
    EXPECT_EQ(client.client.SendIdleTime(), idle);
    EXPECT_EQ(client.listener.messages.size(), 2u);
}

TEST(SocketTransport, ConnectFailsForUnknownHostsAndRefusedPorts) {
    qzSocketClient client;
    EXPECT_FALSE(client.Connect(u"", 1, false));
    // A port that was just free: bound, then closed again.
    const int probe = CreateSocket(u"127.0.0.1", 0, qzSocketType::Tcp, false);
    ASSERT_GE(probe, 0);
    const int32_t port = sock::BoundPort(probe);
    sock::CloseSocket(probe);
    EXPECT_FALSE(client.Connect(u"127.0.0.1", port, false));
    EXPECT_FALSE(client.IsConnected());
    // 300 does not fit into one part of an IPv4 address, and a socket that cannot be made is
    // reported as -1.
    EXPECT_EQ(CreateSocket(u"300.1.2.3", 0, qzSocketType::Tcp, false), -1);
    EXPECT_EQ(ResolveHost(u"10.1.2.3"), 0x0A010203u);
    EXPECT_EQ(AddressText(0x0A010203u).View(), u"10.1.2.3");
}

}  // namespace
