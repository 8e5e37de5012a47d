// The streaming XML reader of the web services' replies on arbitrary bytes.
//
// Seeds: fuzz/corpus/xml_stream; dictionary fuzz/xml_stream.dict.
#include "fuzz/xml_stream_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xml_stream_fuzz::Reply(data, size);
    return 0;
}
