// The visibility file reader on arbitrary bytes: no crash, read past the end, huge allocation,
// hang or leak. Seeds: fuzz/corpus/vis_file.
#include "fuzz/vis_file_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vis_fuzz::VisFile(data, size);
    return 0;
}
