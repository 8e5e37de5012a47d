// The character type cache reader (".QZC") on arbitrary bytes.
//
// Seeds: fuzz/corpus/character_cache, e.g. `fuzz_character_cache fuzz/corpus/character_cache`.
#include "fuzz/character_cache_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    character_cache_fuzz::CharacterCache(data, size);
    return 0;
}
