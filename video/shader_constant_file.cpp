#include "video/shader_constant_file.h"

#include <algorithm>

qzShaderConstantFile::qzShaderConstantFile(int32_t registers)
    : shadow(static_cast<size_t>(registers) * 16, 0) {}

bool qzShaderConstantFile::SetAny(int32_t first, int32_t count, const void* data, uint32_t size) {
    // An empty range has no register to fill, and registers past the file do not exist.
    if (first < 0 || count <= 0 || count > Registers() - first || !data) {
        return false;
    }
    const size_t bytes = std::min<size_t>(static_cast<size_t>(count) * 16, size);
    uint8_t* target = shadow.data() + static_cast<size_t>(first) * 16;
    if (std::memcmp(target, data, bytes) == 0) {
        return false;
    }
    std::memcpy(target, data, bytes);
    Mark(first, count);
    return true;
}
