// The skinned mesh reader on arbitrary bytes (skinned_mesh_fuzz_entries.h).
#include "fuzz/skinned_mesh_fuzz_entries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 22) {
        return 0;
    }
    skinned_mesh_fuzz::SkinnedMeshFile(data, size);
    return 0;
}
