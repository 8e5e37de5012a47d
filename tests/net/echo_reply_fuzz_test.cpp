// The echo probe over damaged replies: a genuine reply and a genuine IP datagram, cut at every
// length and with flipped bits, under the sanitizers.
#include "fuzz/echo_reply_fuzz_entries.h"

#include <gtest/gtest.h>

namespace {

TEST(EchoReplyFuzz, DamagedRepliesAreNeverTakenForTheReply) {
    std::vector<uint8_t> reply(64);
    BuildEchoRequest(reply.data(), 64);
    reply[0] = 0;
    std::vector<uint8_t> datagram(20, 0);
    datagram[0] = 0x45;
    datagram.insert(datagram.end(), reply.begin(), reply.end());

    uint32_t random = 4321;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::vector<uint8_t>& seed : {reply, datagram}) {
        for (size_t cut = 0; cut <= seed.size(); ++cut) {
            echo_fuzz::EchoReply(seed.data(), cut);
        }
        for (int round = 0; round < 256; ++round) {
            std::vector<uint8_t> bytes = seed;
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            echo_fuzz::EchoReply(bytes.data(), bytes.size());
        }
    }
}

}  // namespace
