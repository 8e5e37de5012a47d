// The career data-file reader ("Scripts\Cars.XML", "Scripts\Races.XML",
// "Scripts\Available.XML") on arbitrary bytes.
//
// Seeds: fuzz/corpus/career_data and the demo's data files; dictionary fuzz/career_data.dict.
#include "fuzz/career_data_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    career_data_fuzz::DataText(data, size);
    return 0;
}
