// The ghost lap file reader (".qzGhost") on arbitrary bytes.
//
// Seeds: fuzz/corpus/ghost_file, e.g. `fuzz_ghost_file fuzz/corpus/ghost_file`.
#include "fuzz/ghost_file_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ghost_file_fuzz::GhostFile(data, size);
    return 0;
}
