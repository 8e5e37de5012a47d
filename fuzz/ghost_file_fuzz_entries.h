// The ghost file reader on arbitrary bytes: no read past the end, no allocation beyond what the
// bytes can hold, and a file it accepts is written back and read again to the same bytes. The
// unit tests run it over seeds and mutations; fuzz/ghost_file_fuzzer.cpp hands it to libFuzzer.
#pragma once

#include "foundation/memory_stream.h"
#include "vehicles/drivers/ghost.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ghost_file_fuzz {

inline void GhostFile(const uint8_t* data, size_t size) {
    qzMemoryInputStream stream(data, static_cast<int32_t>(size));
    qzGhost ghost;
    if (!ghost.Read(stream, true)) {
        return;
    }
    const std::vector<uint8_t> again = ghost.ToBytes();
    qzMemoryInputStream reread(again.data(), static_cast<int32_t>(again.size()));
    qzGhost second;
    if (!second.Read(reread, true) || second.ToBytes() != again) {
        std::abort();  // what was written is not what is read back
    }
}

}  // namespace ghost_file_fuzz
