// Entry point that feeds arbitrary bytes to the echo probe as what came off the network: the
// reply check of an IP datagram, the match against a built request, and a whole measurement
// whose transport hands the bytes over as the reply. Aborts when a stray message is taken for
// the reply. The unit tests run it over fixed mutations; the fuzz target hands it to libFuzzer.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/echo_probe.h"

namespace echo_fuzz {

// Answers every wait at once with the bytes, then with silence.
class BytesTransport : public qzEchoTransport {
public:
    BytesTransport(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    uint16_t Identifier() const override { return EchoIdentifier(); }
    bool Send(const uint8_t*, int32_t, std::string&) override { return true; }
    bool WaitReadable(uint32_t milliseconds, bool& ready) override {
        ready = !delivered_;
        now_ += ready ? 0 : milliseconds;
        return true;
    }
    int32_t Receive(uint8_t* buffer, int32_t capacity) override {
        delivered_ = true;
        if (!bytes_.empty()) {
            std::memcpy(buffer, bytes_.data(),
                        std::min(bytes_.size(), static_cast<size_t>(capacity)));
        }
        return static_cast<int32_t>(bytes_.size());
    }
    int64_t Now() const override { return now_; }
    int64_t Frequency() const override { return 1000; }

private:
    std::vector<uint8_t> bytes_;
    bool delivered_ = false;
    int64_t now_ = 0;
};

inline void EchoReply(const uint8_t* data, size_t size) {
    const int32_t length = static_cast<int32_t>(std::min<size_t>(size, 1 << 20));
    // Copies, so a read past the bytes is the sanitizer's to catch.
    std::vector<uint8_t> packet(data, data + length);
    CheckEchoReply(packet.data(), length);

    std::vector<uint8_t> request(64);
    BuildEchoRequest(request.data(), 64);
    const bool matches =
        MatchesEchoRequest(packet.data(), length, request.data(), 64, EchoIdentifier());
    // A request built in another millisecond differs in its tick count, so a match here must
    // be a well-formed reply: type 0, our identifier, a checksum that holds.
    if (matches && (length != 64 || packet[0] != 0 || InternetChecksum(packet.data(), 64) != 0)) {
        std::abort();
    }

    BytesTransport transport(packet.data(), packet.size());
    qzEchoResult result = MeasureEcho(transport, 10);
    if (result.status == qzEchoStatus::Replied && (length != 64 || packet[0] != 0)) {
        std::abort();
    }
}

}  // namespace echo_fuzz
