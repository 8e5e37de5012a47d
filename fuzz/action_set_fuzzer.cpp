// The action set reader (".qzAction") on arbitrary bytes.
//
// Seeds: fuzz/corpus/action_set, e.g. `fuzz_action_set fuzz/corpus/action_set`.
#include "fuzz/action_set_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    action_set_fuzz::ActionSet(data, size);
    return 0;
}
