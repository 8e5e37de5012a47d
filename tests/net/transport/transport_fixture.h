// What the transport tests share: a listener that records every message a node hands it (and
// admits peers as told), an entity that records what reaches it, and a bounded pump for the
// socket tests (the loopback interface may take a moment to move bytes between sockets).
#pragma once

#include "foundation/engine_class.h"
#include "net/transport/net_nodes.h"
#include "net/transport/transport_messages.h"
#include "net/transport/wire_fields.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace transport_test {

struct Received {
    int32_t messageId = 0;
    int32_t size = 0;
    int32_t sender = 0;
    std::vector<uint8_t> payload;
    qzServerInfo info;  // for qzServerMessage
};

class RecordingListener : public qzNetworkListener {
public:
    int32_t ReceiveNetworkMessage(int32_t messageId, void* payload, int32_t size,
                                  int32_t sender) override {
        Received r;
        r.messageId = messageId;
        r.size = size;
        r.sender = sender;
        if (messageId == qzMessages::qzFilterConnection.Id()) {
            static_cast<qzFilterConnectionRecord*>(payload)->admit = admit ? 1 : 0;
        } else if (messageId == qzMessages::qzServerMessage.Id()) {
            auto* info = static_cast<qzServerInfo*>(payload);
            if (fillServerInfo) {
                fillServerInfo(*info);
            }
            r.info = *info;
        } else if (payload != nullptr && size > 0) {
            const auto* bytes = static_cast<const uint8_t*>(payload);
            r.payload.assign(bytes, bytes + size);
        }
        messages.push_back(std::move(r));
        return 1;
    }
    size_t Count(int32_t messageId) const {
        size_t n = 0;
        for (const Received& r : messages) {
            n += r.messageId == messageId;
        }
        return n;
    }
    const Received* Last(int32_t messageId) const {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (it->messageId == messageId) {
                return &*it;
            }
        }
        return nullptr;
    }

    bool admit = true;
    std::function<void(qzServerInfo&)> fillServerInfo;
    std::vector<Received> messages;
};

// An entity of a node: records the messages addressed to it by id.
class RecordingEntity : public qzEntity {
public:
    const qzSharedString* GetTypeName() const override {
        static const qzSharedString name(u"RecordingEntity");
        return &name;
    }
    int32_t GetTypeId() const override { return 0; }
    bool IsKindOf(int32_t) const override { return false; }
    bool HandlesMessage(int32_t) const override { return true; }
    int32_t Dispatch(int32_t messageId, void* payload, int32_t size, int32_t sender) override {
        return listener.ReceiveNetworkMessage(messageId, payload, size, sender);
    }
    RecordingListener listener;
};

inline std::vector<uint8_t> Packet(int32_t target, int32_t messageId,
                                   const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> bytes(kPacketHeaderSize + payload.size());
    WritePacketHeader(bytes.data(), {target, messageId, static_cast<int32_t>(bytes.size())});
    std::copy(payload.begin(), payload.end(), bytes.begin() + kPacketHeaderSize);
    return bytes;
}

// Runs `step` until `done` holds, at most 400 times with a short pause between (no timing is
// asserted: the bound only keeps a broken test from hanging).
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        step();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace transport_test
