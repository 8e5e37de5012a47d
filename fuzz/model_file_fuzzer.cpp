/*
 * Runs libFuzzer's bytes through model reading, rewriting, export and merging.
 */
#include "fuzz/model_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    model_fuzz::ModelFile(data, size);
    return 0;
}
