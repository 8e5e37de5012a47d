// Index buffers: 16- or 32-bit vertex indices for indexed draws.
//
// Made by `qzVideo::CreateIndexBuffer` (index count, vertex count, dynamic, hardware): buffers
// for up to 0x10000 vertices hold 16-bit indices, larger ones 32-bit, but callers always read
// and write 32-bit values through `IndexPointer`. A 16-bit buffer hands out a 32-bit slot and
// stores it at the next `IndexPointer` or at `Unlock`, so the value must be written before
// either. Locked with `kLockRead` (video/vertex_buffer.h) the slot first holds the stored index.
#pragma once

#include "video/video.h"

#include <cstdint>

class qzIndexBuffer {
public:
    virtual ~qzIndexBuffer() = default;
    virtual bool IsLocked() const = 0;
    // Null when the range lies outside the buffer or the buffer has no device part.
    virtual void* Lock(qzRange range, uint32_t flags) = 0;
    // Null while unlocked or outside the locked range.
    virtual uint32_t* IndexPointer(int32_t index) = 0;
    virtual void Unlock() = 0;
    virtual void SetBaseIndex(int32_t n) = 0;
    virtual bool Is16Bit() const = 0;
    virtual void ReleaseDevice() = 0;
    virtual void RecreateDevice() = 0;
    virtual void Clone() = 0;
};
