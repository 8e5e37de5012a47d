/*
 * Runs each libFuzzer input through the world file checks, client world included.
 */
#include "fuzz/world_file_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    world_fuzz::WorldFile(data, size);
    return 0;
}
