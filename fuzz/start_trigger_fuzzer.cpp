// The start trigger's record in a mission script on arbitrary bytes.
//
// Seeds: fuzz/corpus/start_trigger, e.g. `fuzz_start_trigger fuzz/corpus/start_trigger`.
#include "fuzz/start_trigger_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_trigger_fuzz::StartTrigger(data, size);
    return 0;
}
