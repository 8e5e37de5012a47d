// Flare files of any content: the reader looks at no byte past the end, and a file it takes
// writes back to the same direction.
#include "world/environment/sky.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzVector3 direction;
    if (!ReadFlareFile(data, size, direction)) {
        if (!(direction == qzVector3{0.0f, 0.0f, -1.0f})) {
            std::abort();
        }
        return 0;
    }
    const std::vector<uint8_t> again = EncodeFlareFile(direction);
    qzVector3 reread;
    if (!ReadFlareFile(again.data(), again.size(), reread) ||
        std::memcmp(&reread, &direction, sizeof(direction)) != 0) {
        std::abort();
    }
    return 0;
}
