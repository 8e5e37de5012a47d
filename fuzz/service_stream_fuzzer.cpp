// The online service's element stream, as the player's client reads and dispatches it, on
// arbitrary bytes.
//
// Seeds: fuzz/corpus/service_stream; dictionary fuzz/xml_stream.dict.
#include "fuzz/online_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    online_fuzz::ServiceStream(data, size);
    return 0;
}
