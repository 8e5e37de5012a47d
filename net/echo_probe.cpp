/*
 * Measures the round trip of an ICMP echo to an IPv4 host. ProbeHost parses the address, checks
 * once per process whether echo sockets can be opened, and hands an opened transport to
 * MeasureEcho, which builds the request, sends it and reads datagrams until one matches or the
 * time is up. MeasureEcho reaches clock and socket through the transport interface alone. Failures
 * come back as text in the result, while a rejected packet also sets an error code kept per
 * thread.
 */
#include "net/echo_probe.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/os/clock.h"

namespace {

// Offsets within an ICMP echo message.
constexpr int32_t kTypeOffset = 0;
constexpr int32_t kChecksumOffset = 2;
constexpr int32_t kIdentifierOffset = 4;
constexpr int32_t kSequenceOffset = 6;
constexpr int32_t kTickOffset = 8;
constexpr int32_t kMinimumIpHeaderLength = 20;
// Room for any datagram, so a long reply is measured rather than cut.
constexpr int32_t kReceiveCapacity = 65536;

thread_local int32_t tLastError = 0;

qzEchoProbeState gProbeState;
std::mutex gProbeStateLock;

// Copies in host byte order, through memcpy because the address may be unaligned. Fields are
// written the same way, so comparisons within this host agree.
uint16_t ReadU16(const uint8_t* p) {
    uint16_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

void WriteU16(uint8_t* p, uint16_t value) {
    std::memcpy(p, &value, sizeof(value));
}

// The host's start-up of echo requests: an ICMP datagram socket can be opened.
bool HostAllowsEchoSockets() {
    qz::platform::IcmpEchoSocket socket;
    std::string error;
    return socket.Open(error);
}

uint32_t TickCountMilliseconds() {
    // The divisor is the counts per millisecond, so the clock must give at least 1000 counts a
    // second. The 32-bit result wraps after about 49.7 days.
    return static_cast<uint32_t>(qz::platform::MonotonicCount() /
                                 (qz::platform::kMonotonicCountsPerSecond / 1000));
}

}  // namespace

bool StartEchoProbe(qzEchoProbeState& state, const std::function<bool()>& startSockets) {
    if (state.started == 0) {
        // Set before the attempt, so startSockets runs once per state and a failure is remembered,
        // not retried.
        state.started = 1;
        bool sockets = startSockets();
        state.timerFrequency = qz::platform::kMonotonicCountsPerSecond;
        state.available = sockets && state.timerFrequency > 0 ? 1 : 0;
    }
    return state.available != 0;
}

bool StartEchoProbe() {
    // Callers that arrive during the first check wait for its outcome instead of reading a
    // half-filled state.
    std::lock_guard<std::mutex> hold(gProbeStateLock);
    return StartEchoProbe(gProbeState, HostAllowsEchoSockets);
}

const qzEchoProbeState& EchoProbeState() {
    return gProbeState;
}

uint16_t EchoIdentifier() {
    // Keeps the low 16 bits of the process number: 70000 gives 4464.
    return static_cast<uint16_t>(qz::platform::CurrentProcessId() & 0xFFFF);
}

// The ones' complement sum used by IP and ICMP. On a little-endian host the bytes FF FF 02 00 add
// up to 0x10001, the carry folds back to 2, and the result is 0xFFFD. Data that already holds its
// right checksum gives 0, which is what MatchesEchoRequest tests.
uint16_t InternetChecksum(const uint8_t* data, int32_t length) {
    uint64_t sum = 0;
    int32_t i = 0;
    for (; i + 1 < length; i += 2) {
        sum += ReadU16(data + i);
    }
    if (i < length) {
        // The odd last byte counts as the low half of a word, which on a little-endian host equals
        // padding with a zero byte.
        sum += data[i];
    }
    // One fold can carry again, as 0x1FFFF becomes 0x10000 and then 1, hence a loop.
    while (sum >> 16) {
        sum = (sum >> 16) + (sum & 0xFFFF);
    }
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

uint16_t BuildEchoRequest(uint8_t* buffer, int32_t length) {
    if (buffer == nullptr || length < kEchoHeaderLength) {
        return 0;
    }
    buffer[kTypeOffset] = kIcmpEchoRequest;
    buffer[1] = 0;
    // The checksum covers its own field, which must be zero while the sum is taken; the real value
    // goes in last, after every other byte is set.
    WriteU16(buffer + kChecksumOffset, 0);
    WriteU16(buffer + kIdentifierOffset, EchoIdentifier());
    WriteU16(buffer + kSequenceOffset, 0);
    uint32_t ticks = TickCountMilliseconds();
    std::memcpy(buffer + kTickOffset, &ticks, sizeof(ticks));
    std::memset(buffer + kEchoHeaderLength, kEchoFiller,
                static_cast<size_t>(length - kEchoHeaderLength));
    uint16_t checksum = InternetChecksum(buffer, length);
    WriteU16(buffer + kChecksumOffset, checksum);
    return checksum;
}

int32_t EchoLastError() {
    return tLastError;
}

void SetEchoLastError(int32_t error) {
    tLastError = error;
}

// Expects the packet with its IP header in front, unlike MatchesEchoRequest. The low half of the
// first byte counts 4-byte words, so 0x45 means 20 bytes. The length is tested before the ICMP
// fields are read. Success leaves the last error as it was.
bool CheckEchoReply(const uint8_t* packet, int32_t length) {
    if (packet != nullptr && length >= 1) {
        const int32_t headerLength = (packet[0] & 0x0F) * 4;
        // A header shorter than IPv4's fixed part is no IP header at all.
        if (headerLength >= kMinimumIpHeaderLength && length >= headerLength + 8 &&
            packet[headerLength + kTypeOffset] == kIcmpEchoReply &&
            ReadU16(packet + headerLength + kIdentifierOffset) == EchoIdentifier()) {
            return true;
        }
    }
    SetEchoLastError(kErrorUnexpectedNetError);
    return false;
}

// 2500 gives 2 seconds and 500000 microseconds; the second part stays below a million.
qzWaitTime SplitWaitTime(uint32_t milliseconds) {
    return {static_cast<int32_t>(milliseconds / 1000),
            static_cast<int32_t>(milliseconds % 1000) * 1000};
}

bool WaitReadable(const qz::platform::IcmpEchoSocket& socket, uint32_t milliseconds, bool& ready) {
    qzWaitTime wait = SplitWaitTime(milliseconds);
    return socket.WaitReadable(wait.seconds, wait.microseconds, ready);
}

bool MatchesEchoRequest(const uint8_t* reply, int32_t replyLength, const uint8_t* request,
                        int32_t requestLength, uint16_t identifier) {
    // The reply echoes the request from the sequence number on; the identifier is the one the
    // sender's host put in, and the checksum must hold over what came.
    return replyLength == requestLength && replyLength >= kEchoHeaderLength &&
           reply[kTypeOffset] == kIcmpEchoReply && reply[1] == 0 &&
           ReadU16(reply + kIdentifierOffset) == identifier &&
           std::memcmp(reply + kSequenceOffset, request + kSequenceOffset,
                       static_cast<size_t>(requestLength - kSequenceOffset)) == 0 &&
           InternetChecksum(reply, replyLength) == 0;
}

qzEchoResult MeasureEcho(qzEchoTransport& transport, uint32_t timeoutMilliseconds,
                         int32_t requestLength) {
    qzEchoResult result;
    if (requestLength < kEchoHeaderLength || requestLength > kReceiveCapacity) {
        result.error = "an echo request holds 12 to 65536 bytes";
        return result;
    }
    const int64_t frequency = transport.Frequency();
    if (frequency <= 0) {
        result.error = "the probe's clock has no frequency";
        return result;
    }
    std::vector<uint8_t> request(static_cast<size_t>(requestLength));
    BuildEchoRequest(request.data(), requestLength);
    std::vector<uint8_t> reply(static_cast<size_t>(kReceiveCapacity));

    // Taken before the send, so the cost of sending is part of the round trip and of the timeout.
    const int64_t start = transport.Now();
    if (!transport.Send(request.data(), requestLength, result.error)) {
        return result;
    }
    auto elapsedMilliseconds = [&] {
        return static_cast<double>(transport.Now() - start) * 1000.0 /
               static_cast<double>(frequency);
    };
    // The time left is worked out anew on each pass, so unrelated datagrams cannot stretch the
    // wait beyond the timeout. With a timeout of 0 the request is sent and the result is TimedOut
    // without a look at the socket.
    for (;;) {
        const double elapsed = elapsedMilliseconds();
        if (elapsed >= timeoutMilliseconds) {
            result.status = qzEchoStatus::TimedOut;
            return result;
        }
        // Whole milliseconds left, at least one so a nearly spent wait still looks once.
        uint32_t left = static_cast<uint32_t>(timeoutMilliseconds - elapsed);
        bool ready = false;
        if (!transport.WaitReadable(left == 0 ? 1 : left, ready)) {
            result.error = "waiting for the echo reply failed";
            return result;
        }
        if (!ready) {
            result.status = qzEchoStatus::TimedOut;
            return result;
        }
        const int32_t received = transport.Receive(reply.data(), kReceiveCapacity);
        if (received < 0) {
            result.error = "reading the echo reply failed";
            return result;
        }
        // A count above the buffer size is treated as no match, since only the buffer's bytes
        // could be checked.
        if (received <= kReceiveCapacity &&
            MatchesEchoRequest(reply.data(), received, request.data(), requestLength,
                               transport.Identifier())) {
            result.status = qzEchoStatus::Replied;
            result.roundTripMilliseconds = elapsedMilliseconds();
            return result;
        }
        SetEchoLastError(kErrorUnexpectedNetError);
    }
}

bool qzIcmpEchoTransport::Send(const uint8_t* data, int32_t length, std::string& error) {
    // A negative length would turn into a huge size in the cast, so it is refused first.
    return length >= 0 && socket_.SendTo(data, static_cast<size_t>(length), address_, error);
}

bool qzIcmpEchoTransport::WaitReadable(uint32_t milliseconds, bool& ready) {
    // The :: is needed: inside the class the plain name finds this method, not the free function.
    return ::WaitReadable(socket_, milliseconds, ready);
}

int32_t qzIcmpEchoTransport::Receive(uint8_t* buffer, int32_t capacity) {
    return capacity < 0 ? -1 : socket_.Receive(buffer, static_cast<size_t>(capacity));
}

int64_t qzIcmpEchoTransport::Now() const {
    return qz::platform::MonotonicCount();
}

int64_t qzIcmpEchoTransport::Frequency() const {
    return qz::platform::kMonotonicCountsPerSecond;
}

qzEchoResult ProbeHost(const char* address, uint32_t timeoutMilliseconds) {
    qzEchoResult result;
    uint32_t target = 0;
    if (!qz::platform::ParseIpv4Address(address, target)) {
        result.error = "not an IPv4 address: " + std::string(address ? address : "(none)");
        return result;
    }
    // The remembered state holds no reason, so a socket is opened again just to get the error
    // text. That may leave the reason empty, which is why it is tested before being added.
    if (!StartEchoProbe()) {
        std::string reason;
        qz::platform::IcmpEchoSocket socket;
        socket.Open(reason);
        result.error = "echo requests are not available on this host";
        if (!reason.empty()) {
            result.error += ": " + reason;
        }
        return result;
    }
    qzIcmpEchoTransport transport(target);
    std::string error;
    if (!transport.Open(error)) {
        result.error = error;
        return result;
    }
    return MeasureEcho(transport, timeoutMilliseconds);
}
