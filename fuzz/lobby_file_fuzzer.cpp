// The online lobby files' reader on arbitrary bytes.
//
// Seeds: fuzz/corpus/lobby_file and data/Scripts/Filters.XML (fuzz/seeds.txt).
#include "fuzz/online_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    online_fuzz::LobbyFile(data, size);
    return 0;
}
