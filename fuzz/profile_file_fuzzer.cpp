// The profile file reader ("Misc\<name>.ZRW") on arbitrary bytes.
//
// Seeds: fuzz/corpus/profile_file, e.g. `fuzz_profile_file fuzz/corpus/profile_file`.
#include "fuzz/profile_file_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    profile_file_fuzz::ProfileFile(data, size);
    return 0;
}
