// The vertex buffer of the Direct3D 9 device: a layer buffer plus what the draw path binds with
// it (stride, base vertex, stream frequency).
//
// `qzD3D9Video::CreateVertexBuffer` makes it and registers it; the device releases and re-makes
// its layer buffer around a reset (`ReleaseDevice`, `RecreateDevice`, which leaves it empty) and
// copies it into system memory when drawing falls back to software processing (`Clone`).
#pragma once

#include "foundation/console.h"
#include "foundation/shared_string.h"
#include "platform/d3d/d3d_buffers.h"
#include "video/vertex_buffer.h"

#include <cstdint>
#include <cstring>
#include <memory>

class qzD3D9Video;

// The end of a buffer's Clone: `buffer` is replaced by `copy` holding the same bytes. A buffer
// locked by its owner cannot be copied and stays as it is.
template <typename LayerBuffer>
void ReplaceWithCopy(std::unique_ptr<LayerBuffer>& buffer, std::unique_ptr<LayerBuffer> copy,
                     const char* kind) {
    void* from = nullptr;
    void* to = nullptr;
    if (buffer->Lock(0, 0, &from, 0) != qz::platform::d3d::kOk) {
        ConsolePrintf(&g_Console, "Failed cloning %s", kind);
        return;
    }
    copy->Lock(0, 0, &to, 0);
    std::memcpy(to, from, buffer->Length());
    copy->Unlock();
    buffer->Unlock();
    buffer = std::move(copy);
}

class qzD3D9VertexBuffer : public qzVertexBuffer {
public:
    // `usage` and `pool` are the layer's values.
    qzD3D9VertexBuffer(qzD3D9Video* owner, int32_t stride, int32_t count, uint32_t usage,
                       uint32_t pool);
    ~qzD3D9VertexBuffer() override;

    bool IsLocked() const override { return locked != nullptr; }
    void* Lock(qzRange range, uint32_t flags) override;
    void* VertexPointer(int32_t index) override;
    void Unlock() override;
    void SetBaseVertex(int32_t n) override { baseVertex = n; }
    void SetInstancing(int32_t kind, uint32_t count) override;

    void ReleaseDevice();
    void RecreateDevice();
    void Clone();

    int32_t vertexCount;
    int32_t stride;
    qzSharedString name;
    uint8_t* locked = nullptr;
    std::unique_ptr<qz::platform::d3d::VertexBuffer> buffer;
    int32_t baseVertex = 0;
    uint32_t frequency = 1;
    qzD3D9Video* owner;  // null once the device is gone
    uint32_t usage;
    uint32_t pool;
};

// The layer's lock flags for the engine's: discard wins over no-overwrite.
uint32_t LayerLockFlags(uint32_t flags);
// Bytes of `count` items of `size`, or 0 when negative or too big for one buffer.
uint32_t BufferBytes(int64_t count, int64_t size);
