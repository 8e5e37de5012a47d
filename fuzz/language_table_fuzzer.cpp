/*
 * Loads libFuzzer's bytes as a language table through a scratch file.
 */
#include "fuzz/format_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    format_fuzz::LanguageTable(data, size);
    return 0;
}
