/*
 * Plays libFuzzer's bytes, after a leading piece-size byte, to both transport ends.
 */
#include "fuzz/packet_stream_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    packet_fuzz::PacketStream(data, size);
    return 0;
}
