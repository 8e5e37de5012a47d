// The index buffers of the Direct3D 9 device, 16-bit and 32-bit, over layer index buffers.
//
// `qzD3D9Video::CreateIndexBuffer` picks the width from the vertex count and registers the
// buffer; the device releases and re-makes the layer buffer around a reset (re-made buffers are
// empty) and copies it into system memory for software processing (`Clone`).
#pragma once

#include "foundation/shared_string.h"
#include "platform/d3d/d3d_buffers.h"
#include "video/index_buffer.h"

#include <cstdint>
#include <memory>

class qzD3D9Video;

class qzD3D9IndexBuffer : public qzIndexBuffer {
public:
    ~qzD3D9IndexBuffer() override;

    bool IsLocked() const override { return locked != nullptr; }
    void* Lock(qzRange range, uint32_t flags) override;
    void Unlock() override;
    void SetBaseIndex(int32_t n) override { baseIndex = n; }
    void ReleaseDevice() override;
    void RecreateDevice() override;
    void Clone() override;

    // Bytes per index.
    uint32_t IndexSize() const { return Is16Bit() ? 2 : 4; }

    int32_t indexCount;
    qzSharedString name;
    std::unique_ptr<qz::platform::d3d::IndexBuffer> buffer;
    int32_t baseIndex = 0;
    qzD3D9Video* owner;  // null once the device is gone
    uint32_t usage;
    uint32_t pool;
    uint8_t* locked = nullptr;

protected:
    qzD3D9IndexBuffer(qzD3D9Video* owner, int32_t count, uint32_t usage, uint32_t pool);
    // Indices in the current lock.
    int32_t lockedCount_ = 0;
};

class qzD3D9IndexBuffer16 : public qzD3D9IndexBuffer {
public:
    qzD3D9IndexBuffer16(qzD3D9Video* owner, int32_t count, uint32_t usage, uint32_t pool);
    void* Lock(qzRange range, uint32_t flags) override;
    uint32_t* IndexPointer(int32_t index) override;
    void Unlock() override;
    bool Is16Bit() const override { return true; }
    void RecreateDevice() override;

    uint32_t indexValue = 0;
    int32_t pendingPosition = -1;
    uint32_t lockFlags = 0;

private:
    void WritePending();
};

class qzD3D9IndexBuffer32 : public qzD3D9IndexBuffer {
public:
    qzD3D9IndexBuffer32(qzD3D9Video* owner, int32_t count, uint32_t usage, uint32_t pool);
    uint32_t* IndexPointer(int32_t index) override;
    bool Is16Bit() const override { return false; }
};
