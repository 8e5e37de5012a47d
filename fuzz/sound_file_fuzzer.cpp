#include "fuzz/sound_fuzz_entries.h"

// The first byte chooses the reader, so one corpus covers both.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    sound_fuzz::SoundFile(data + 1, size - 1, (data[0] & 1) != 0);
    return 0;
}
