/*
 * Keeps one layer vertex buffer alive behind an object the draw path can hold on to. The
 * constructor makes the layer buffer; a reset drops it and makes it again through the same path,
 * so vertices have to be written again afterwards. `locked` holds the start of the locked range
 * from `Lock` until `Unlock`, a release or a re-creation, and `VertexPointer` works only while it
 * is set.
 */
#include "video/d3d9/d3d9_vertex_buffer.h"

#include "foundation/console.h"
#include "video/d3d9/d3d9_video.h"

#include <cstring>

namespace d3d = qz::platform::d3d;

uint32_t LayerLockFlags(uint32_t flags) {
    if (flags & kLockDiscard) {
        return d3d::kLockDiscard;
    }
    if (flags & kLockNoOverwrite) {
        return d3d::kLockNoOverwrite;
    }
    return 0;
}

// Checking the product in 64 bits keeps a large request from wrapping to a small one: 70000 items
// of 70000 bytes make 4900000000, which a 32-bit result could not hold.
uint32_t BufferBytes(int64_t count, int64_t size) {
    if (count < 0 || size < 0) {
        return 0;
    }
    const int64_t bytes = count * size;  // both below 2^31: no overflow
    return bytes > static_cast<int64_t>(d3d::kMaxBufferLength) ? 0 : static_cast<uint32_t>(bytes);
}

qzD3D9VertexBuffer::qzD3D9VertexBuffer(qzD3D9Video* device, int32_t bytesPerVertex, int32_t count,
                                       uint32_t usageBits, uint32_t poolKind)
    : vertexCount(count), stride(bytesPerVertex), owner(device), usage(usageBits), pool(poolKind) {
    RecreateDevice();
}

qzD3D9VertexBuffer::~qzD3D9VertexBuffer() {
    // `owner` is null when the device went first, and then there is no list left to leave.
    if (owner) {
        owner->Unregister(this);
    }
    buffer.reset();
}

void* qzD3D9VertexBuffer::Lock(qzRange range, uint32_t flags) {
    if (!buffer || range.first < 0 || range.count < 0) {
        return nullptr;
    }
    void* data = nullptr;
    if (buffer->Lock(BufferBytes(range.first, stride), BufferBytes(range.count, stride), &data,
                     LayerLockFlags(flags)) != d3d::kOk) {
        return nullptr;
    }
    locked = static_cast<uint8_t*>(data);
    return data;
}

// Counts from the first locked vertex, not from the buffer's start: after locking from vertex 10
// with a stride of 32, index 2 is 64 bytes into the range, vertex 12 of the buffer.
void* qzD3D9VertexBuffer::VertexPointer(int32_t index) {
    return locked ? locked + static_cast<ptrdiff_t>(index) * stride : nullptr;
}

void qzD3D9VertexBuffer::Unlock() {
    if (buffer) {
        buffer->Unlock();
    }
    locked = nullptr;
}

// The count shares one word with the flag that tells the stream's role. Turning instancing off
// ignores `count`, and an unknown kind keeps the previous frequency.
void qzD3D9VertexBuffer::SetInstancing(int32_t kind, uint32_t count) {
    switch (kind) {
        case kInstancingNone:
            frequency = 1;
            break;
        case kInstancingGeometry:
            frequency = count | d3d::kStreamIndexedData;
            break;
        case kInstancingData:
            frequency = count | d3d::kStreamInstanceData;
            break;
        default:
            break;
    }
}

void qzD3D9VertexBuffer::ReleaseDevice() {
    buffer.reset();
    locked = nullptr;
}

void qzD3D9VertexBuffer::RecreateDevice() {
    buffer.reset();
    d3d::Device* device = owner ? owner->Device() : nullptr;
    const uint32_t bytes = BufferBytes(vertexCount, stride);
    if (device) {
        // A retry gives the driver the chance to have freed what the first attempt lacked.
        for (int attempt = 0; attempt < 2 && !buffer; ++attempt) {
            d3d::CreateVertexBuffer(*device, bytes, usage, 0, static_cast<d3d::Pool>(pool), buffer);
        }
    }
    if (!buffer) {
        ConsolePrintf(&g_Console, "Failed creating VertexBuffer");
    }
    baseVertex = 0;
    locked = nullptr;
}

void qzD3D9VertexBuffer::Clone() {
    d3d::Device* device = owner ? owner->Device() : nullptr;
    std::unique_ptr<d3d::VertexBuffer> copy;
    if (!buffer || !device ||
        d3d::CreateVertexBuffer(*device, buffer->Length(), usage, 0, static_cast<d3d::Pool>(pool),
                                copy) != d3d::kOk) {
        ConsolePrintf(&g_Console, "Failed cloning VertexBuffer");
        return;
    }
    // The old buffer is replaced only once the copy exists, so a failed creation leaves it usable.
    ReplaceWithCopy(buffer, std::move(copy), "VertexBuffer");
}
