// The vehicle type cache file reader on arbitrary bytes: no crash, read past the end, huge
// allocation or hang, and what it read writes and reads back the same.
//
// Seeds: fuzz/corpus/car_cache (the demo cars' cache files).
#include "fuzz/car_type_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    car_type_fuzz::CacheFile(data, size);
    return 0;
}
