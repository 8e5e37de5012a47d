/*
 * Keeps a layer index buffer in step with the device and gives callers locked access to its
 * indices. The base class does the locking, release, re-creation and cloning, and leaves the index
 * width to the derived classes, whose constructors make the buffer. With 32-bit indices a caller
 * gets a pointer straight into locked memory. With 16-bit ones it gets a 32-bit staging value,
 * which is stored when the next index is asked for or when Unlock ends the lock.
 */
#include "video/d3d9/d3d9_index_buffer.h"

#include "foundation/console.h"
#include "video/d3d9/d3d9_vertex_buffer.h"
#include "video/d3d9/d3d9_video.h"

#include <cstring>

namespace d3d = qz::platform::d3d;

qzD3D9IndexBuffer::qzD3D9IndexBuffer(qzD3D9Video* device, int32_t count, uint32_t usageBits,
                                     uint32_t poolKind)
    : indexCount(count), owner(device), usage(usageBits), pool(poolKind) {}

qzD3D9IndexBuffer::~qzD3D9IndexBuffer() {
    if (owner) {
        owner->Unregister(this);
    }
    buffer.reset();
}

void* qzD3D9IndexBuffer::Lock(qzRange range, uint32_t flags) {
    if (!buffer || range.first < 0 || range.count < 0) {
        return nullptr;
    }
    void* data = nullptr;
    if (buffer->Lock(BufferBytes(range.first, IndexSize()), BufferBytes(range.count, IndexSize()),
                     &data, LayerLockFlags(flags)) != d3d::kOk) {
        return nullptr;
    }
    // This points at the first index of the range, so IndexPointer counts from there and not from
    // the start of the buffer. With 100 indices, a range of {40, 0} leaves 60 slots, 0 to 59.
    locked = static_cast<uint8_t*>(data);
    // A count of 0 locks the rest of the buffer.
    lockedCount_ = range.count != 0 ? range.count : indexCount - range.first;
    return data;
}

void qzD3D9IndexBuffer::Unlock() {
    if (buffer) {
        buffer->Unlock();
    }
    locked = nullptr;
    lockedCount_ = 0;
}

void qzD3D9IndexBuffer::ReleaseDevice() {
    buffer.reset();
    locked = nullptr;
    lockedCount_ = 0;
}

void qzD3D9IndexBuffer::RecreateDevice() {
    buffer.reset();
    baseIndex = 0;
    d3d::Device* device = owner ? owner->Device() : nullptr;
    const uint32_t bytes = BufferBytes(indexCount, IndexSize());
    const d3d::IndexFormat format = Is16Bit() ? d3d::kFormatIndex16 : d3d::kFormatIndex32;
    if (device) {
        for (int attempt = 0; attempt < 2 && !buffer; ++attempt) {
            d3d::CreateIndexBuffer(*device, bytes, usage, format, static_cast<d3d::Pool>(pool),
                                   buffer);
        }
    }
    if (!buffer) {
        ConsolePrintf(&g_Console, "Failed creating IndexBuffer");
    }
    locked = nullptr;
    lockedCount_ = 0;
}

void qzD3D9IndexBuffer::Clone() {
    d3d::Device* device = owner ? owner->Device() : nullptr;
    std::unique_ptr<d3d::IndexBuffer> copy;
    // The copy is made in full before the current buffer is replaced, so a failure here leaves
    // that one in use.
    if (!buffer || !device ||
        d3d::CreateIndexBuffer(*device, buffer->Length(), usage, buffer->Format(),
                               static_cast<d3d::Pool>(pool), copy) != d3d::kOk) {
        ConsolePrintf(&g_Console, "Failed cloning IndexBuffer");
        return;
    }
    ReplaceWithCopy(buffer, std::move(copy), "IndexBuffer");
}

// ---- 16-bit --------------------------------------------------------------------------------

qzD3D9IndexBuffer16::qzD3D9IndexBuffer16(qzD3D9Video* device, int32_t count, uint32_t usageBits,
                                         uint32_t poolKind)
    : qzD3D9IndexBuffer(device, count, usageBits, poolKind) {
    // Creation runs here because the index size and format come from Is16Bit, which does not
    // resolve to this class while the base constructor is running.
    RecreateDevice();
}

void* qzD3D9IndexBuffer16::Lock(qzRange range, uint32_t flags) {
    void* data = qzD3D9IndexBuffer::Lock(range, flags);
    if (data) {
        lockFlags = flags;
    }
    return data;
}

void qzD3D9IndexBuffer16::WritePending() {
    if (pendingPosition >= 0 && locked) {
        // Only the low 16 bits are kept: 0x12345 is stored as 0x2345.
        const auto value = static_cast<uint16_t>(indexValue & 0xFFFF);
        std::memcpy(locked + static_cast<size_t>(pendingPosition) * 2, &value, 2);
    }
}

uint32_t* qzD3D9IndexBuffer16::IndexPointer(int32_t index) {
    WritePending();
    // A slot outside the lock would be stored into memory the lock does not cover.
    if (!locked || index < 0 || index >= lockedCount_) {
        pendingPosition = -1;
        return nullptr;
    }
    pendingPosition = index;
    // Without kLockRead the slot is not read and the staging value still holds the previous index,
    // so the caller has to write its own.
    if (lockFlags & kLockRead) {
        uint16_t value = 0;
        std::memcpy(&value, locked + static_cast<size_t>(index) * 2, 2);
        indexValue = value;
    }
    return &indexValue;
}

void qzD3D9IndexBuffer16::Unlock() {
    // This must come before the base Unlock, which clears the pointer the store goes through.
    WritePending();
    // The slot belonged to this lock; storing it into a later one would overwrite an index.
    pendingPosition = -1;
    qzD3D9IndexBuffer::Unlock();
}

void qzD3D9IndexBuffer16::RecreateDevice() {
    // ReleaseDevice leaves the slot number standing. Kept past this point, it would be written
    // into the first lock of the new buffer.
    pendingPosition = -1;
    qzD3D9IndexBuffer::RecreateDevice();
}

// ---- 32-bit --------------------------------------------------------------------------------

qzD3D9IndexBuffer32::qzD3D9IndexBuffer32(qzD3D9Video* device, int32_t count, uint32_t usageBits,
                                         uint32_t poolKind)
    : qzD3D9IndexBuffer(device, count, usageBits, poolKind) {
    RecreateDevice();
}

uint32_t* qzD3D9IndexBuffer32::IndexPointer(int32_t index) {
    return locked ? reinterpret_cast<uint32_t*>(locked + static_cast<ptrdiff_t>(index) * 4)
                  : nullptr;
}
