/*
 * Checks an ICMP echo probe from its parts up to a whole measurement: checksum, request layout,
 * reply check, wait splitting and the one-time start come first. MeasureEcho then runs against
 * ScriptedTransport, whose queue of steps decides when a wait ends and which message arrives, on a
 * clock that moves only inside its waits. The transport keeps the request it was sent, so a
 * scripted reply can be built from the real bytes. The last error is shared state, so tests that
 * read it reset it first. The final test uses the real loopback address and skips where echo
 * sockets are refused.
 */
#include "net/echo_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

namespace {

// Copying the bytes works at any address and keeps the machine's byte order, the same order the
// checksum expectations use.
uint16_t ReadU16(const uint8_t* p) {
    uint16_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

void WriteU16(uint8_t* p, uint16_t value) {
    std::memcpy(p, &value, sizeof(value));
}

TEST(EchoProbe, ChecksumFollowsTheOnesComplementSum) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t expected;
    };
    // Words are read in the machine's order; these expectations are for a little-endian host.
    const std::vector<Case> cases = {
        {{}, 0xFFFF},
        {{0x01, 0x00}, 0xFFFE},
        // The odd last byte is added as a value of its own: 0x0001 + 0x0002 + 0x03.
        {{0x01, 0x00, 0x02, 0x00, 0x03}, 0xFFF9},
        // Carries fold back in: 0xFFFF + 0x0002 = 0x1_0001 -> 0x0002.
        {{0xFF, 0xFF, 0x02, 0x00}, 0xFFFD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(InternetChecksum(c.bytes.data(), static_cast<int32_t>(c.bytes.size())),
                  c.expected);
    }
}

TEST(EchoProbe, RequestHoldsItsFieldsFillerAndAChecksumThatVerifies) {
    // 12 is the shortest request and has no filler, 13 adds one filler byte and an odd length, and
    // 64 is the size MeasureEcho sends by default.
    for (int32_t length : {12, 13, 64}) {
        SCOPED_TRACE(length);
        // Starting from 0xAA makes a byte that the builder leaves unwritten differ from the
        // expected zeros and 0x45 filler.
        std::vector<uint8_t> buffer(static_cast<size_t>(length), 0xAA);
        uint16_t checksum = BuildEchoRequest(buffer.data(), length);
        EXPECT_EQ(buffer[0], 8);
        EXPECT_EQ(buffer[1], 0);
        EXPECT_EQ(ReadU16(&buffer[2]), checksum);
        EXPECT_EQ(ReadU16(&buffer[4]), EchoIdentifier());
        EXPECT_EQ(ReadU16(&buffer[6]), 0);
        for (int32_t i = 12; i < length; ++i) {
            EXPECT_EQ(buffer[static_cast<size_t>(i)], 0x45);
        }
        // A message with its checksum in place sums to zero.
        EXPECT_EQ(InternetChecksum(buffer.data(), length), 0);
    }
    // One byte under the minimum: the result is 0 and the buffer must come back untouched.
    std::vector<uint8_t> shortBuffer(11, 0xAA);
    EXPECT_EQ(BuildEchoRequest(shortBuffer.data(), 11), 0);
    EXPECT_EQ(shortBuffer, std::vector<uint8_t>(11, 0xAA));
}

// An IP datagram: a header of headerWords 32-bit words, then an ICMP message of the type with
// this process's identifier, padded to length.
std::vector<uint8_t> Datagram(int headerWords, uint8_t type, uint16_t identifier, size_t length) {
    std::vector<uint8_t> packet(length, 0);
    if (!packet.empty()) {
        // The high four bits hold IP version 4 and the low four the header length, so 5 words give
        // 0x45.
        packet[0] = static_cast<uint8_t>(0x40 | headerWords);
    }
    size_t h = static_cast<size_t>(headerWords) * 4;
    if (h < length) {
        packet[h] = type;
    }
    // The identifier takes bytes 4 and 5 of the message. With a 20-byte header it needs 26 bytes,
    // so the 27-byte case still carries the right identifier and only its length can reject it.
    if (h + 6 <= length) {
        WriteU16(&packet[h + 4], identifier);
    }
    return packet;
}

TEST(EchoProbe, ReplyCheckNeedsAWholeEchoReplyWithOurIdentifier) {
    const uint16_t ours = EchoIdentifier();
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        bool accepted;
    };
    // A whole reply needs the header plus 8 ICMP bytes: 20 + 8 = 28, or 24 + 8 = 32 with options.
    // The 2-word case puts type and identifier where that header says, with bytes to spare, so
    // only the header length itself is wrong there.
    const std::vector<Case> cases = {
        {"reply", Datagram(5, 0, ours, 28), true},
        {"reply after IP options", Datagram(6, 0, ours, 32), true},
        {"one byte short", Datagram(5, 0, ours, 27), false},
        {"options make it short", Datagram(6, 0, ours, 28), false},
        {"echo request", Datagram(5, 8, ours, 28), false},
        {"another process's", Datagram(5, 0, static_cast<uint16_t>(ours + 1), 28), false},
        {"header length below IPv4's", Datagram(2, 0, ours, 28), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, because a rejection sets the code and an acceptance must leave it
        // at 0.
        SetEchoLastError(0);
        EXPECT_EQ(CheckEchoReply(c.packet.data(), static_cast<int32_t>(c.packet.size())),
                  c.accepted);
        EXPECT_EQ(EchoLastError(), c.accepted ? 0 : kErrorUnexpectedNetError);
    }
}

TEST(EchoProbe, WaitTimeSplitsIntoSecondsAndMicroseconds) {
    struct Case {
        uint32_t milliseconds;
        int32_t seconds;
        int32_t microseconds;
    };
    for (const Case& c :
         std::vector<Case>{{1500, 1, 500000}, {0, 0, 0}, {999, 0, 999000}, {2000, 2, 0}}) {
        qzWaitTime wait = SplitWaitTime(c.milliseconds);
        EXPECT_EQ(wait.seconds, c.seconds) << c.milliseconds;
        EXPECT_EQ(wait.microseconds, c.microseconds) << c.milliseconds;
    }
}

TEST(EchoProbe, StartsTheSocketsOnceAndKeepsTheAnswer) {
    // A refusal is kept as well as a success: the second call gives the same answer without
    // calling start again, and started is 1 in both runs because it records the attempt, not the
    // outcome.
    for (bool hostAllows : {true, false}) {
        qzEchoProbeState state;
        int starts = 0;
        auto start = [&] {
            ++starts;
            return hostAllows;
        };
        EXPECT_EQ(StartEchoProbe(state, start), hostAllows);
        EXPECT_EQ(StartEchoProbe(state, start), hostAllows);
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(state.started, 1);
        EXPECT_GT(state.timerFrequency, 0);
    }
}

// A transport on a clock of milliseconds that plays a script: each wait either lets time pass
// and hands over one message, or runs out.
class ScriptedTransport : public qzEchoTransport {
public:
    struct Step {
        int64_t afterMilliseconds;  // -1: the wait runs out
        // Called by Receive with the last request sent, so it may stay null in a step whose wait
        // fails.
        std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request)> message;
        bool waitFails = false;
    };

    uint16_t Identifier() const override { return 0x1234; }
    bool Send(const uint8_t* data, int32_t length, std::string& error) override {
        sent.assign(data, data + length);
        if (!sendWorks) {
            error = "no route";
        }
        return sendWorks;
    }
    bool WaitReadable(uint32_t milliseconds, bool& ready) override {
        waits.push_back(milliseconds);
        // A step that lies beyond the wait is used up, not carried over: with 250 ms scripted and
        // a wait of 200, the clock moves 200 and that message never arrives. An empty script is
        // silence.
        if (steps.empty() || steps.front().afterMilliseconds < 0 ||
            steps.front().afterMilliseconds > milliseconds) {
            now += milliseconds;
            ready = false;
            if (!steps.empty()) {
                steps.pop_front();
            }
            return true;
        }
        // Checked after the time test, so a failing step needs a time within the wait, such as 0.
        if (steps.front().waitFails) {
            return false;
        }
        // The step stays at the front for Receive, which takes it off; Receive therefore needs a
        // successful, ready wait before it.
        now += steps.front().afterMilliseconds;
        ready = true;
        return true;
    }
    int32_t Receive(uint8_t* buffer, int32_t capacity) override {
        std::vector<uint8_t> message = steps.front().message(sent);
        steps.pop_front();
        // Only what fits is copied, but the full message size is returned.
        std::memcpy(buffer, message.data(), std::min<size_t>(message.size(), size_t(capacity)));
        return static_cast<int32_t>(message.size());
    }
    int64_t Now() const override { return now; }
    int64_t Frequency() const override { return 1000; }

    std::deque<Step> steps;
    std::vector<uint8_t> sent;
    std::vector<uint32_t> waits;
    int64_t now = 5000;
    bool sendWorks = true;
};

// The reply a host's echo service gives: type 0, the sender's identifier, a fresh checksum.
std::vector<uint8_t> ReplyTo(std::vector<uint8_t> request, uint16_t identifier = 0x1234) {
    request[0] = 0;
    WriteU16(&request[4], identifier);
    // The checksum covers its own field, which must be zero while the sum is taken.
    WriteU16(&request[2], 0);
    WriteU16(&request[2], InternetChecksum(request.data(), static_cast<int32_t>(request.size())));
    return request;
}

TEST(EchoProbe, MeasuresTheRoundTripOfTheMatchingReply) {
    ScriptedTransport transport;
    transport.steps.push_back({7, [](const std::vector<uint8_t>& r) { return ReplyTo(r); }});
    qzEchoResult result = MeasureEcho(transport, 1000);
    EXPECT_EQ(result.status, qzEchoStatus::Replied);
    EXPECT_DOUBLE_EQ(result.roundTripMilliseconds, 7.0);
    EXPECT_EQ(transport.sent.size(), 64u);
    EXPECT_EQ(transport.sent[0], 8);
}

TEST(EchoProbe, StrayMessagesAreDroppedAndTheWaitShrinksToTheTimeout) {
    using Request = const std::vector<uint8_t>&;
    const std::vector<std::function<std::vector<uint8_t>(Request)>> strays = {
        [](Request r) { return ReplyTo(r, 0x4321); },  // another prober's
        [](Request r) {                                // not a reply
            std::vector<uint8_t> m = ReplyTo(r);
            m[0] = 3;
            return m;
        },
        [](Request r) {  // cut short
            std::vector<uint8_t> m = ReplyTo(r);
            m.resize(20);
            return m;
        },
        [](Request r) {  // a different payload
            std::vector<uint8_t> m = r;
            // The change comes before ReplyTo computes the checksum, so this message sums
            // correctly and only comparing the payload can reject it.
            m[40] ^= 1;
            return ReplyTo(m);
        },
        [](Request r) {  // a damaged one: the checksum fails
            std::vector<uint8_t> m = ReplyTo(r);
            m[20] ^= 1;
            return m;
        },
        [](Request) { return std::vector<uint8_t>(4, 0); },
    };
    ScriptedTransport transport;
    for (const auto& stray : strays) {
        transport.steps.push_back({100, stray});
    }
    SetEchoLastError(0);
    qzEchoResult result = MeasureEcho(transport, 1000);
    EXPECT_EQ(result.status, qzEchoStatus::TimedOut);
    EXPECT_EQ(EchoLastError(), kErrorUnexpectedNetError);
    // Six messages came 100 ms apart; then the last wait took what was left of the second.
    EXPECT_EQ(transport.waits, (std::vector<uint32_t>{1000, 900, 800, 700, 600, 500, 400}));
    // 5000 at the start, plus 6 * 100, plus the last 400.
    EXPECT_EQ(transport.now, 6000);

    // A genuine reply after a stray still counts.
    ScriptedTransport late;
    late.steps.push_back({100, strays[0]});
    late.steps.push_back({250, [](Request r) { return ReplyTo(r); }});
    result = MeasureEcho(late, 1000);
    EXPECT_EQ(result.status, qzEchoStatus::Replied);
    // 100 + 250: the time runs from the send, not from the last stray.
    EXPECT_DOUBLE_EQ(result.roundTripMilliseconds, 350.0);
}

TEST(EchoProbe, FailuresAreReportedNotTakenForReplies) {
    ScriptedTransport unsent;
    unsent.sendWorks = false;
    qzEchoResult result = MeasureEcho(unsent, 1000);
    EXPECT_EQ(result.status, qzEchoStatus::Failed);
    EXPECT_EQ(result.error, "no route");

    ScriptedTransport broken;
    broken.steps.push_back({0, nullptr, true});
    result = MeasureEcho(broken, 1000);
    EXPECT_EQ(result.status, qzEchoStatus::Failed);

    ScriptedTransport silent;
    result = MeasureEcho(silent, 250);
    EXPECT_EQ(result.status, qzEchoStatus::TimedOut);
    EXPECT_EQ(silent.waits, std::vector<uint32_t>{250});

    EXPECT_EQ(MeasureEcho(silent, 250, 11).status, qzEchoStatus::Failed);
    EXPECT_EQ(ProbeHost("not an address", 100).status, qzEchoStatus::Failed);
}

TEST(EchoProbe, LoopbackAnswersWhereTheHostAllowsEchoSockets) {
    // Opening a socket here first tells which of the two outcomes ProbeHost must show on this
    // host.
    qz::platform::IcmpEchoSocket socket;
    std::string reason;
    if (!socket.Open(reason)) {
        EXPECT_FALSE(reason.empty());
        qzEchoResult refused = ProbeHost("127.0.0.1", 500);
        EXPECT_EQ(refused.status, qzEchoStatus::Failed);
        EXPECT_NE(refused.error.find("not available"), std::string::npos) << refused.error;
        GTEST_SKIP() << "this host refuses unprivileged ICMP sockets: " << reason;
    }
    qzEchoResult result = ProbeHost("127.0.0.1", 2000);
    EXPECT_EQ(result.status, qzEchoStatus::Replied) << result.error;
    EXPECT_GE(result.roundTripMilliseconds, 0.0);
}

}  // namespace
