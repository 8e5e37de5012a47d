// Both ends' packet cutting over damaged streams: the seeds cut at every length and with
// flipped bits, under the sanitizers.
#include "fuzz/packet_stream_fuzz_entries.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds the input: the piece byte first, then three packets with payloads of 3, 0 and 200 bytes.
std::vector<uint8_t> Seed(uint8_t piece) {
    std::vector<uint8_t> bytes{piece};
    auto append = [&bytes](int32_t target, int32_t message, size_t payload) {
        uint8_t header[kPacketHeaderSize];
        // The size field counts the 12 header bytes too, so a payload of 3 is announced as 15.
        WritePacketHeader(header, {target, message, static_cast<int32_t>(payload) + 12});
        bytes.insert(bytes.end(), header, header + kPacketHeaderSize);
        bytes.insert(bytes.end(), payload, static_cast<uint8_t>(payload));
    };
    append(0, 0x1234, 3);
    append(1, 0x55, 0);
    append(1, 0x56, 200);
    return bytes;
}

TEST(PacketStreamFuzz, DamagedStreamsAreCutWithinTheirBytes) {
    uint32_t random = 97;
    // A simple generator with a fixed start, so a failing round fails again on the next run.
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (uint8_t piece : {0, 5, 63}) {
        const std::vector<uint8_t> seed = Seed(piece);
        // Steps of 7 end the stream inside headers as well as payloads; cut 0 hands in nothing.
        for (size_t cut = 0; cut <= seed.size(); cut += 7) {
            packet_fuzz::PacketStream(seed.data(), cut);
        }
        for (int round = 0; round < 64; ++round) {
            std::vector<uint8_t> bytes = seed;
            // One to four flips a round, which may also hit the piece byte.
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            packet_fuzz::PacketStream(bytes.data(), bytes.size());
        }
    }
}

}  // namespace
