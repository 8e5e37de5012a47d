// The replay file reader on arbitrary bytes: no read past the end, no allocation beyond what
// the bytes can hold, and a file it reads is written back and read again to the same bytes. The
// unit tests run it over seeds and mutations; fuzz/replay_file_fuzzer.cpp hands it to libFuzzer.
#pragma once

#include "foundation/memory_stream.h"
#include "race/replay/replay_file.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace replay_file_fuzz {

inline void ReplayFile(const uint8_t* data, size_t size) {
    qzMemoryInputStream stream(data, static_cast<int32_t>(size));
    qzReplayFile replay;
    if (replay.Read(stream) != qzReplayFile::kRead) {
        if (!replay.events.empty() || !replay.players.empty() || !replay.scripts.empty()) {
            std::abort();  // a file not read left something behind
        }
        return;
    }
    const std::vector<uint8_t> again = replay.ToBytes();
    qzMemoryInputStream reread(again.data(), static_cast<int32_t>(again.size()));
    qzReplayFile second;
    if (second.Read(reread) != qzReplayFile::kRead || second.ToBytes() != again ||
        second.events.size() != replay.events.size()) {
        std::abort();  // what was written is not what is read back
    }
}

}  // namespace replay_file_fuzz
