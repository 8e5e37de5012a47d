// The vehicle description file reader on arbitrary bytes: no crash, leak or hang, and the type
// always ends with a chassis model, a skin and a camera.
//
// Seeds: fuzz/corpus/car_description (the demo cars' Properties.XML); dictionary
// fuzz/car_description.dict.
#include "fuzz/car_type_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    car_type_fuzz::DescriptionFile(data, size);
    return 0;
}
