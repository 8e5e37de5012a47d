// The mission script reader on arbitrary bytes: no crash, read past the end, huge allocation,
// hang or leak, and whatever it read is written and read back.
//
// Seeds: fuzz/corpus/mission_script, e.g. `fuzz_mission_script fuzz/corpus/mission_script`.
#include "fuzz/mission_script_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mission_fuzz::MissionScript(data, size);
    return 0;
}
