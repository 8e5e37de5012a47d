// The device's copy of one file of shader constant registers (vertex or pixel), with what was
// last copied into each register and the range changed since the last upload.
//
// The constant binders copy a variable's data in with `Set`, naming the variable and the CRC
// of its data: a variable whose CRC is unchanged since it was copied into the same registers
// is skipped. The device uploads the dirty range in one call when it flushes, then `Clean`s.
#pragma once

#include "video/video.h"

#include <cstdint>
#include <vector>

class qzShaderConstantFile {
public:
    static constexpr int32_t kEmptyLow = 10000000;
    static constexpr int32_t kEmptyHigh = -10000000;

    explicit qzShaderConstantFile(int32_t registers);

    // `variable` only identifies the source; `data` may be null (bindings change, nothing is
    // copied). Ranges outside the file change nothing. True when bytes were copied.
    bool Set(qzRange registers, const void* variable, uint32_t crc, const void* data,
             uint32_t size);
    bool Dirty() const { return low + high != 0; }
    void Clean() {
        low = kEmptyLow;
        high = kEmptyHigh;
    }
    int32_t Registers() const { return static_cast<int32_t>(bindings.size()); }
    const float* Floats(int32_t first) const {
        return reinterpret_cast<const float*>(shadow.data() + static_cast<size_t>(first) * 16);
    }

    struct Binding {
        const void* variable = nullptr;
        uint32_t crc = 0;
    };
    std::vector<uint8_t> shadow;  // 16 bytes (four floats) per register
    std::vector<Binding> bindings;
    int32_t low = kEmptyLow;
    int32_t high = kEmptyHigh;
};
