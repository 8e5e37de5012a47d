// The replay file reader (".qzReplay") on arbitrary bytes.
//
// Seeds: fuzz/corpus/replay_file, e.g. `fuzz_replay_file fuzz/corpus/replay_file`.
#include "fuzz/replay_file_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    replay_file_fuzz::ReplayFile(data, size);
    return 0;
}
