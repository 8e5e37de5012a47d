// The helicopter type description reader on arbitrary bytes: no crash, leak or hang, and the
// type always ends with a camera.
//
// Seeds: fuzz/corpus/chopper_description (the demo helicopter's Properties.XML).
#include "fuzz/chopper_type_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    chopper_type_fuzz::DescriptionFile(data, size);
    return 0;
}
