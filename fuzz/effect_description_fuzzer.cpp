// The effect description reader on arbitrary bytes: no crash, leak or hang, the handler stack
// balanced and every member holding its object, whatever the XML holds.
#include "fuzz/effect_description_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    effect_description_fuzz::DescriptionText(data, size);
    return 0;
}
