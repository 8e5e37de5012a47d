// The airplane and ship type reader ("Properties.XML") on arbitrary bytes: no crash, leak or
// hang, and the attack mode stays a flag.
//
// Seeds: fuzz/corpus/plane_type (the demo bomber's and patrol boat's Properties.XML).
#include "fuzz/plane_type_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plane_type_fuzz::PropertiesFile(data, size);
    return 0;
}
