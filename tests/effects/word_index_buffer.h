// An index buffer in memory whose IndexPointer hands out 32-bit indices, as the device's
// 32-bit buffers do: the batched renderers' tests read the indices they write through it.
#pragma once

#include "video/index_buffer.h"

#include <cstdint>
#include <vector>

class WordIndexBuffer : public qzIndexBuffer {
public:
    explicit WordIndexBuffer(int32_t count) : indices(static_cast<size_t>(count)) {}
    bool IsLocked() const override { return locked_; }
    void* Lock(qzRange range, uint32_t) override {
        locked_ = range.first >= 0 && range.first + range.count <= Count();
        return locked_ ? indices.data() + range.first : nullptr;
    }
    uint32_t* IndexPointer(int32_t index) override {
        return locked_ && index >= 0 && index < Count() ? &indices[static_cast<size_t>(index)]
                                                        : nullptr;
    }
    void Unlock() override { locked_ = false; }
    void SetBaseIndex(int32_t) override {}
    bool Is16Bit() const override { return false; }
    void ReleaseDevice() override {}
    void RecreateDevice() override {}
    void Clone() override {}
    int32_t Count() const { return static_cast<int32_t>(indices.size()); }

    std::vector<uint32_t> indices;

private:
    bool locked_ = false;
};
