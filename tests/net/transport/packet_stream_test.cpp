// Cutting received bytes into packets, on both ends, without sockets: the bytes are handed in
// as a read would hand them.
#include "net/transport/socket_client.h"
#include "net/transport/socket_server.h"
#include "tests/log_capture.h"
#include "tests/net/transport/transport_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace transport_test;

constexpr int32_t kMessage = 0x1234;

// Lays the packets end to end with nothing between them, as a stream carries them.
std::vector<uint8_t> Joined(const std::vector<std::vector<uint8_t>>& packets) {
    std::vector<uint8_t> bytes;
    for (const auto& p : packets) {
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    return bytes;
}

// Wires a host node, its server and one connection together without opening a socket. Packets for
// target 0 reach listener and those for 40 reach entity.
struct HostSide {
    HostSide() {
        target.SetListener(&listener);
        host.SetListener(&target);
        host.AttachServer(&server);
        // The connection reaches the node through its owner, so it needs the server the node is
        // attached to.
        connection.owner = &server;
        connection.connectionId = 7;
        connection.addressText = u"10.0.0.9";
        host.AddEntityWithId(&entity, 40);
        entity.listener.messages.clear();  // its qzSceneAdd
    }
    // The entity is declared after the host and so is destroyed before it; it has to be taken out
    // while both still exist.
    ~HostSide() { host.RemoveEntity(&entity, 0); }
    // Hands the bytes in pieces of the given sizes (the rest in one piece).
    void Feed(const std::vector<uint8_t>& bytes, const std::vector<int32_t>& pieces) {
        size_t at = 0;
        for (int32_t piece : pieces) {
            // Clamped to what is left, so the pieces may add up to more than the stream.
            const auto n = std::min(static_cast<size_t>(piece), bytes.size() - at);
            EXPECT_EQ(connection.TakeBytes(bytes.data() + at, static_cast<int32_t>(n)),
                      static_cast<int32_t>(n));
            at += n;
        }
        // The result of this last read is not checked, which lets streams with a bad header pass
        // through here.
        if (at < bytes.size()) {
            connection.TakeBytes(bytes.data() + at, static_cast<int32_t>(bytes.size() - at));
        }
    }

    qzSocketServer server;
    qzNetHost host;
    RecordingListener listener;
    qzNetworkListenerTarget target;
    RecordingEntity entity;
    qzNetConnection connection;
};

TEST(PacketStream, HostDeliversEachPacketOnceWhenItsLastByteArrives) {
    const std::vector<uint8_t> first = Packet(0, kMessage, {1, 2, 3, 4, 5});
    const std::vector<uint8_t> second = Packet(40, kMessage + 1, {9});
    const std::vector<uint8_t> empty = Packet(0, kMessage + 2, {});
    const std::vector<uint8_t> stream = Joined({first, second, empty});
    struct Case {
        const char* name;
        std::vector<int32_t> pieces;
    };
    // The packets take 17, 13 and 12 bytes, 42 in all. Pieces {5, 10} break inside the first
    // header and again 3 bytes into its payload; {17, 6} ends halfway through the second header.
    const Case cases[] = {
        {"all in one read", {}},
        {"byte by byte", std::vector<int32_t>(stream.size(), 1)},
        {"header split", {5, 10}},
        {"split inside the second packet", {17, 6}},
        {"first and half the second", {static_cast<int32_t>(first.size()) + 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new side for each case, so no bytes or messages are carried over.
        HostSide side;
        side.Feed(stream, c.pieces);
        // Target 0 is the listener, 40 the entity; the sender is the connection id.
        ASSERT_EQ(side.listener.messages.size(), 2u);
        EXPECT_EQ(side.listener.messages[0].messageId, kMessage);
        EXPECT_EQ(side.listener.messages[0].payload, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(side.listener.messages[0].sender, 7);
        EXPECT_EQ(side.listener.messages[1].messageId, kMessage + 2);
        EXPECT_EQ(side.listener.messages[1].size, 0);
        ASSERT_EQ(side.entity.listener.messages.size(), 1u);
        EXPECT_EQ(side.entity.listener.messages[0].payload, (std::vector<uint8_t>{9}));
        EXPECT_EQ(side.entity.listener.messages[0].sender, 7);
        // Nothing may stay in the buffer once the last packet is complete.
        EXPECT_EQ(side.connection.receiveFill, 0);
    }
}

TEST(PacketStream, HostDropsPacketsForUnknownEntitiesButCountsThePeerAsHeard) {
    HostSide side;
    // A dropped packet still shows that the peer is alive, so the time must fall back to zero.
    side.connection.idleTime = 200.0f;
    const std::vector<uint8_t> stray = Packet(99, kMessage, {1});
    side.Feed(stray, {});
    EXPECT_TRUE(side.listener.messages.empty());
    EXPECT_TRUE(side.entity.listener.messages.empty());
    EXPECT_EQ(side.connection.idleTime, 0.0f);
}

TEST(PacketStream, HeadersThatCanNeverBeCutEndTheStream) {
    // A header alone takes 12 bytes and the buffer holds 1024, so 11 and 1025 lie just outside the
    // range. The largest int would overflow if anything were added to it.
    for (int32_t total : {0, 11, -5, 1025, 0x7FFFFFFF}) {
        SCOPED_TRACE(total);
        LogCapture log;
        HostSide side;
        std::vector<uint8_t> bytes = Packet(0, kMessage, {1, 2, 3});
        // The total size is the third int of the header, at byte 8.
        WriteWireInt(bytes.data() + 8, total);
        // A good packet after the bad one is never reached: the stream is lost.
        const std::vector<uint8_t> good = Packet(0, kMessage, {4});
        bytes.insert(bytes.end(), good.begin(), good.end());
        side.Feed(bytes, {});
        EXPECT_TRUE(side.listener.messages.empty());
        EXPECT_EQ(side.connection.receiveFill, 0);
        const qzSharedString line =
            FormatString("Bad packet size %d from 10.0.0.9, closing", total);
        EXPECT_EQ(log.Count(std::u16string(line.View())), 1u);
    }
}

TEST(PacketStream, TheLargestPacketFitsTheHostBufferExactly) {
    HostSide side;
    // 1012 bytes of payload and 12 of header make 1024, the largest size accepted. The first read
    // brings 1000 of them and the second the last 24.
    const std::vector<uint8_t> full = Packet(0, kMessage, std::vector<uint8_t>(1012, 0xAB));
    side.Feed(full, {1000});
    ASSERT_EQ(side.listener.messages.size(), 1u);
    EXPECT_EQ(side.listener.messages[0].size, 1012);
}

// The client's counterpart of HostSide: a node on an unconnected client, with one listener and one
// entity.
struct ClientSide {
    ClientSide() {
        target.SetListener(&listener);
        node.SetListener(&target);
        node.AttachConnection(&client);
        node.AddEntityWithId(&entity, 0x40000);
        entity.listener.messages.clear();  // its qzSceneAdd
    }
    // Needed for the same reason as on the host side: the entity is destroyed before the node.
    ~ClientSide() { node.RemoveEntity(&entity, 0); }
    qzSocketClient client;
    qzNetClient node;
    RecordingListener listener;
    qzNetworkListenerTarget target;
    RecordingEntity entity;
};

TEST(PacketStream, ClientDeliversSplitAndJoinedPacketsWithoutASender) {
    const std::vector<uint8_t> big(5000, 0x5A);  // larger than a host may receive
    const std::vector<uint8_t> stream =
        Joined({Packet(1, kMessage, big), Packet(0x40000, kMessage, {3}), Packet(0, kMessage, {4}),
                Packet(77, kMessage, {5})});
    // The stream has 5012 + 3 * 13 = 5051 bytes, so even a read of 4096 breaks inside the big
    // packet.
    for (int32_t piece : {1, 7, 4096, static_cast<int32_t>(stream.size())}) {
        SCOPED_TRACE(piece);
        ClientSide side;
        for (size_t at = 0; at < stream.size(); at += static_cast<size_t>(piece)) {
            const auto n = std::min(static_cast<size_t>(piece), stream.size() - at);
            side.client.TakeStreamBytes(stream.data() + at, static_cast<int32_t>(n));
        }
        // Target 1 is the listener; 0 and unknown ids are dropped.
        ASSERT_EQ(side.listener.messages.size(), 1u);
        EXPECT_EQ(side.listener.messages[0].payload, big);
        // A client hears from its host alone, so the sender stays 0.
        EXPECT_EQ(side.listener.messages[0].sender, 0);
        ASSERT_EQ(side.entity.listener.messages.size(), 1u);
        EXPECT_EQ(side.entity.listener.messages[0].payload, (std::vector<uint8_t>{3}));
        // Headers and dropped packets count as received bytes too.
        EXPECT_EQ(side.client.BytesThisSecond(), static_cast<int32_t>(stream.size()));
    }
}

TEST(PacketStream, ClientCutsEveryPacketOfADatagramAndDropsATruncatedTail) {
    ClientSide side;
    std::vector<uint8_t> datagram =
        Joined({Packet(1, kMessage, {1}), Packet(1, kMessage + 1, {2, 2})});
    const std::vector<uint8_t> tail = Packet(1, kMessage + 2, {3, 3, 3});
    // One byte short, so the third packet claims more than the datagram holds.
    datagram.insert(datagram.end(), tail.begin(), tail.end() - 1);
    side.client.TakeDatagram(datagram.data(), static_cast<int32_t>(datagram.size()));
    // The whole packet now comes in a datagram of its own. It must be delivered once, which shows
    // that the cut tail was not kept and joined to it.
    side.client.TakeDatagram(tail.data(), static_cast<int32_t>(tail.size()));
    ASSERT_EQ(side.listener.messages.size(), 3u);
    EXPECT_EQ(side.listener.messages[1].payload, (std::vector<uint8_t>{2, 2}));
    EXPECT_EQ(side.listener.messages[2].messageId, kMessage + 2);
}

TEST(PacketStream, ClientStreamWithAnUncuttableHeaderIsGivenUp) {
    for (int32_t total : {0, 11, qzSocketClient::kReceiveBytes + 1}) {
        SCOPED_TRACE(total);
        ClientSide side;
        std::vector<uint8_t> bytes = Packet(1, kMessage, {1});
        WriteWireInt(bytes.data() + 8, total);
        side.client.TakeStreamBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        const std::vector<uint8_t> good = Packet(1, kMessage, {2});
        // Giving up lasts beyond the read that held the bad header: a later good packet is not
        // taken, and the call returns 0.
        EXPECT_EQ(side.client.TakeStreamBytes(good.data(), static_cast<int32_t>(good.size())), 0);
        EXPECT_TRUE(side.listener.messages.empty());
    }
}

}  // namespace
