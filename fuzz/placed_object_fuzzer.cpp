// The object factory on arbitrary property text: no crash, hang or leak, and an animator made
// from any script plays it. Seeds: fuzz/corpus/placed_object.
#include "fuzz/vis_file_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vis_fuzz::PlacedObject(data, size);
    return 0;
}
