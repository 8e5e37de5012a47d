// The compiled script image reader on arbitrary bytes: no crash, read past the end, huge
// allocation, endless loop or leak, and whatever it accepts runs and survives a round trip.
//
// Seeds: fuzz/corpus/script_image (the demo's images), e.g.
// `fuzz_script_image fuzz/corpus/script_image`.
#include "fuzz/script_image_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    script_fuzz::ScriptImage(data, size);
    return 0;
}
