/*
 * Hands each libFuzzer input unchanged to the skeleton file entry point.
 */
#include "fuzz/animation_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    animation_fuzz::SkeletonFile(data, size);
    return 0;
}
