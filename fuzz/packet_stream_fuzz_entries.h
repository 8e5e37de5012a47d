// Entry point that hands arbitrary bytes to both ends of the game transport as what came off
// the network: a host connection's receive buffer and a client's stream, each in pieces whose
// sizes the first byte chooses, and the whole input as one client datagram. Aborts when a
// delivered packet's size does not match what its header said or lies outside the limits. The
// unit tests run it over fixed mutations; the fuzz target hands it to libFuzzer.
#pragma once

#include "net/transport/net_nodes.h"
#include "net/transport/socket_client.h"
#include "net/transport/socket_server.h"
#include "net/transport/wire_fields.h"

#include <cstdlib>
#include <cstring>

namespace packet_fuzz {

class CheckingListener : public qzNetworkListener {
public:
    explicit CheckingListener(int32_t limit) : limit_(limit) {}
    int32_t ReceiveNetworkMessage(int32_t, void* payload, int32_t size, int32_t) override {
        if (size < 0 || size > limit_ - kPacketHeaderSize || (size > 0 && payload == nullptr)) {
            std::abort();
        }
        // Reading every byte lets the sanitizer catch a payload that is not all there.
        volatile uint8_t sum = 0;
        const auto* bytes = static_cast<const uint8_t*>(payload);
        for (int32_t i = 0; i < size; ++i) {
            sum = static_cast<uint8_t>(sum + bytes[i]);
        }
        return 1;
    }

private:
    int32_t limit_;
};

inline void PacketStream(const uint8_t* data, size_t size) {
    if (size == 0) {
        return;
    }
    const int32_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    {
        qzSocketServer server;
        qzNetHost host;
        CheckingListener listener(qzNetConnection::kReceiveBytes);
        qzNetworkListenerTarget target(&listener);
        host.SetListener(&target);
        host.AttachServer(&server);
        qzNetConnection connection;
        connection.owner = &server;
        connection.connectionId = 3;
        for (size_t at = 0; at < size;) {
            const auto n = static_cast<int32_t>(std::min<size_t>(piece, size - at));
            const int32_t taken = connection.TakeBytes(data + at, n);
            if (taken == 0 && connection.receiveFill == qzNetConnection::kReceiveBytes) {
                std::abort();  // a full buffer that is never cut: the stream stalls
            }
            at += static_cast<size_t>(taken > 0 ? taken : n);
        }
    }
    {
        qzSocketClient client;
        qzNetClient node;
        CheckingListener listener(qzSocketClient::kReceiveBytes);
        qzNetworkListenerTarget target(&listener);
        node.SetListener(&target);
        node.AttachConnection(&client);
        for (size_t at = 0; at < size; at += static_cast<size_t>(piece)) {
            const auto n = static_cast<int32_t>(std::min<size_t>(piece, size - at));
            client.TakeStreamBytes(data + at, n);
        }
        client.TakeDatagram(data, static_cast<int32_t>(size));
    }
}

}  // namespace packet_fuzz
