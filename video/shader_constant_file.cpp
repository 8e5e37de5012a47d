#include "video/shader_constant_file.h"

#include <algorithm>
#include <cstring>

qzShaderConstantFile::qzShaderConstantFile(int32_t registers)
    : shadow(static_cast<size_t>(registers) * 16, 0) {}

bool qzShaderConstantFile::Set(qzRange range, const void* data, uint32_t size) {
    // An empty range has no register to fill, and registers past the file do not exist.
    if (range.first < 0 || range.count <= 0 || range.count > Registers() - range.first || !data) {
        return false;
    }
    const size_t bytes = std::min<size_t>(static_cast<size_t>(range.count) * 16, size);
    uint8_t* target = shadow.data() + static_cast<size_t>(range.first) * 16;
    // A matrix, the value set most, is compared and copied without a library call.
    const bool same =
        bytes == 64 ? std::memcmp(target, data, 64) == 0 : std::memcmp(target, data, bytes) == 0;
    if (same) {
        return false;
    }
    std::memcpy(target, data, bytes);
    low = std::min(low, range.first);
    high = std::max(high, range.first + range.count);
    return true;
}
