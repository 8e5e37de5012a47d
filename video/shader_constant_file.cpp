#include "video/shader_constant_file.h"

#include <algorithm>
#include <cstring>

qzShaderConstantFile::qzShaderConstantFile(int32_t registers)
    : shadow(static_cast<size_t>(registers) * 16, 0), bindings(static_cast<size_t>(registers)) {}

bool qzShaderConstantFile::Set(qzRange range, const void* variable, uint32_t crc, const void* data,
                               uint32_t size) {
    // An empty range has no last register to mark, and registers past the file do not exist.
    if (range.first < 0 || range.count <= 0 || range.count > Registers() - range.first) {
        return false;
    }
    Binding& first = bindings[static_cast<size_t>(range.first)];
    Binding& last = bindings[static_cast<size_t>(range.first + range.count - 1)];
    if (first.variable == variable && last.variable == variable) {
        if (first.crc == crc) {
            return false;
        }
        first.crc = crc;
    } else {
        first = {variable, crc};
        for (int32_t i = range.first + 1; i < range.first + range.count - 1; ++i) {
            bindings[static_cast<size_t>(i)].variable = nullptr;
        }
        last.variable = variable;
    }
    if (!data) {
        return false;
    }
    const size_t bytes = std::min<size_t>(static_cast<size_t>(range.count) * 16, size);
    std::memcpy(shadow.data() + static_cast<size_t>(range.first) * 16, data, bytes);
    low = std::min(low, range.first);
    high = std::max(high, range.first + range.count);
    return true;
}
