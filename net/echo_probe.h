// Measuring whether a host answers, with ICMP echo requests (RFC 792).
//
// The pieces: a one-time start-up (StartEchoProbe), the request builder, the reply check of a
// received IP datagram, a wait for a readable socket, and the Internet checksum (RFC 1071).
// MeasureEcho puts them together over a qzEchoTransport, which the host's ICMP datagram socket
// implements (qzIcmpEchoTransport) and tests replace:
//
//     if (StartEchoProbe()) {
//         qzEchoResult result = ProbeHost("127.0.0.1", 1000);
//         if (result.status == qzEchoStatus::Replied) Show(result.roundTripMilliseconds);
//     }
//
// Every byte a reply brings is outside input: a reply counts only when it is long enough for
// what is read from it, is an echo reply with this probe's identifier, and echoes the request's
// sequence number and data exactly; anything else is dropped and the wait goes on until the
// timeout. Multi-byte fields of the request are in the machine's byte order, as the checksum
// arithmetic expects.
//
// Where the host refuses unprivileged ICMP sockets, start-up reports echo requests as not
// available and ProbeHost fails with the host's reason; nothing is ever reported as a reply
// that did not come.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/net/icmp_socket.h"

// Bytes before the filler: type, code, checksum, identifier, sequence number, tick count.
constexpr int32_t kEchoHeaderLength = 12;
constexpr uint8_t kEchoFiller = 0x45;
constexpr uint8_t kIcmpEchoRequest = 8;
constexpr uint8_t kIcmpEchoReply = 0;
// The thread's last error after a reply that is not ours.
constexpr int32_t kErrorUnexpectedNetError = 59;

// The probe's program-wide state.
struct qzEchoProbeState {
    int32_t started = 0;
    int32_t available = 0;
    int64_t timerFrequency = 0;  // counts per second
};

// Starts the probe on the first call (the sockets and the timer's frequency); every call
// returns whether echo requests are available.
bool StartEchoProbe();
// The same on a given state, with the host's socket start-up as a function (called once).
bool StartEchoProbe(qzEchoProbeState& state, const std::function<bool()>& startSockets);
const qzEchoProbeState& EchoProbeState();

// Low 16 bits of the process id: the identifier of the requests this process builds.
uint16_t EchoIdentifier();

// Fills length bytes with an echo request and returns its checksum. A buffer shorter than
// kEchoHeaderLength is left alone and 0 returned.
uint16_t BuildEchoRequest(uint8_t* buffer, int32_t length);

// One's complement of the one's-complement sum of the 16-bit words; an odd last byte is added
// as a value of its own.
uint16_t InternetChecksum(const uint8_t* data, int32_t length);

// Whether a received IP datagram holds an echo reply to this process; when it does not, the
// thread's last error becomes kErrorUnexpectedNetError.
bool CheckEchoReply(const uint8_t* packet, int32_t length);
int32_t EchoLastError();
void SetEchoLastError(int32_t error);

// A select-style timeout.
struct qzWaitTime {
    int32_t seconds = 0;
    int32_t microseconds = 0;
};
qzWaitTime SplitWaitTime(uint32_t milliseconds);

// Waits up to the timeout for the socket to become readable: false on a socket error, else
// ready tells whether it did.
bool WaitReadable(const qz::platform::IcmpEchoSocket& socket, uint32_t milliseconds, bool& ready);

// Where echo requests go and replies come from.
class qzEchoTransport {
public:
    virtual ~qzEchoTransport() = default;
    // The identifier replies must carry.
    virtual uint16_t Identifier() const = 0;
    virtual bool Send(const uint8_t* data, int32_t length, std::string& error) = 0;
    virtual bool WaitReadable(uint32_t milliseconds, bool& ready) = 0;
    // One received ICMP message (no IP header): its full length, or -1 on an error.
    virtual int32_t Receive(uint8_t* buffer, int32_t capacity) = 0;
    // The clock round trips are measured on, and its counts per second.
    virtual int64_t Now() const = 0;
    virtual int64_t Frequency() const = 0;
};

enum class qzEchoStatus { Replied, TimedOut, Failed };

struct qzEchoResult {
    qzEchoStatus status = qzEchoStatus::Failed;
    double roundTripMilliseconds = 0.0;
    std::string error;  // why, when Failed
};

// Whether an ICMP message (no IP header) is the reply to the request.
bool MatchesEchoRequest(const uint8_t* reply, int32_t replyLength, const uint8_t* request,
                        int32_t requestLength, uint16_t identifier);

// Sends one request of requestLength bytes and waits up to timeout for its reply.
qzEchoResult MeasureEcho(qzEchoTransport& transport, uint32_t timeoutMilliseconds,
                         int32_t requestLength = 64);

// The host's ICMP datagram socket to one IPv4 address.
class qzIcmpEchoTransport : public qzEchoTransport {
public:
    explicit qzIcmpEchoTransport(uint32_t address) : address_(address) {}
    bool Open(std::string& error) { return socket_.Open(error); }

    uint16_t Identifier() const override { return socket_.Identifier(); }
    bool Send(const uint8_t* data, int32_t length, std::string& error) override;
    bool WaitReadable(uint32_t milliseconds, bool& ready) override;
    int32_t Receive(uint8_t* buffer, int32_t capacity) override;
    int64_t Now() const override;
    int64_t Frequency() const override;

private:
    uint32_t address_;
    qz::platform::IcmpEchoSocket socket_;
};

// Start-up, a socket to the address (dotted IPv4 text) and one measured echo.
qzEchoResult ProbeHost(const char* address, uint32_t timeoutMilliseconds);
