// The device's copy of one file of shader constant registers (vertex or pixel), with the range
// changed since the last upload.
//
// The constant binders copy a variable's data in with `Set`; data equal to what the registers
// hold already is skipped, whichever variable it came from, so a camera's matrices or an
// unchanged colour cost a comparison and no upload. The comparison is made against the copy
// itself, never a checksum of it, so two different values are never taken for one. The device
// uploads the dirty range in one call when it flushes, then `Clean`s.
//
// Whole registers of one vector or one matrix, the sets of nearly every draw, are compared and
// copied inline with fixed sizes; any other set takes the general path, which keeps the same
// rules.
#pragma once

#include "video/video.h"

#include <cstdint>
#include <cstring>
#include <vector>

class qzShaderConstantFile {
public:
    static constexpr int32_t kEmptyLow = 10000000;
    static constexpr int32_t kEmptyHigh = -10000000;

    explicit qzShaderConstantFile(int32_t registers);

    // Copies `size` bytes of `data` (at most the registers' own) into `registers`. Null data
    // and ranges outside the file change nothing. True when bytes were copied.
    bool Set(qzRange registers, const void* data, uint32_t size) {
        return Set(registers.first, registers.count, data, size);
    }
    bool Set(int32_t first, int32_t count, const void* data, uint32_t size) {
        if (count == 4 && size >= 64 && Holds(first, 4) && data) {
            return SetWhole<4>(first, data);
        }
        if (count == 1 && size >= 16 && Holds(first, 1) && data) {
            return SetWhole<1>(first, data);
        }
        return SetAny(first, count, data, size);
    }
    bool Dirty() const { return low + high != 0; }
    void Clean() {
        low = kEmptyLow;
        high = kEmptyHigh;
    }
    int32_t Registers() const { return static_cast<int32_t>(shadow.size() / 16); }
    const float* Floats(int32_t first) const {
        return reinterpret_cast<const float*>(shadow.data() + static_cast<size_t>(first) * 16);
    }

    std::vector<uint8_t> shadow;  // 16 bytes (four floats) per register
    int32_t low = kEmptyLow;
    int32_t high = kEmptyHigh;

private:
    bool Holds(int32_t first, int32_t count) const {
        return first >= 0 && first <= Registers() - count;
    }
    // `count` whole registers from `first`, which the caller has checked lie in the file.
    template <int32_t count>
    bool SetWhole(int32_t first, const void* data) {
        uint8_t* target = shadow.data() + static_cast<size_t>(first) * 16;
        if (std::memcmp(target, data, count * 16) == 0) {
            return false;
        }
        std::memcpy(target, data, count * 16);
        Mark(first, count);
        return true;
    }
    void Mark(int32_t first, int32_t count) {
        low = first < low ? first : low;
        high = first + count > high ? first + count : high;
    }
    bool SetAny(int32_t first, int32_t count, const void* data, uint32_t size);
};
