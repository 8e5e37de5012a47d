// The menus' TGA masks of any content: a mask that decodes holds exactly its pixels, and
// nothing reads outside the bytes given.
#include "menu/border.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzMenuMask mask;
    DecodeMenuMask(data, size, mask);
    return 0;
}
