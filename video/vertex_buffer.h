// Vertex buffers: vertices of one stride that the device draws from.
//
// Made by `qzVideo::CreateVertexBuffer` (stride, count, dynamic, hardware) and deleted by their
// owner. The owner fills them between `Lock` and `Unlock`; dynamic buffers are written with
// the discard or no-overwrite flag so that drawing need not wait. A device reset empties them:
// owners refill them when told the device is back (`qzVideoListener`).
#pragma once

#include "video/video.h"

#include <cstdint>

// `Lock` flags: discard the old contents, or promise not to touch vertices being drawn.
enum qzLockFlags : uint32_t {
    kLockDiscard = 1,
    kLockNoOverwrite = 2,
    kLockRead = 4,
};

enum qzInstancingKind : int32_t {
    kInstancingNone = 0,
    kInstancingGeometry = 1,  // the stream drawn `count` times
    kInstancingData = 2,      // one element per `count` instances
};

class qzVertexBuffer {
public:
    virtual ~qzVertexBuffer() = default;
    virtual bool IsLocked() const = 0;
    // Null when the range lies outside the buffer or the buffer has no device part.
    virtual void* Lock(qzRange range, uint32_t flags) = 0;
    // Null while unlocked.
    virtual void* VertexPointer(int32_t index) = 0;
    virtual void Unlock() = 0;
    virtual void SetBaseVertex(int32_t n) = 0;
    virtual void SetInstancing(int32_t kind, uint32_t count) = 0;
};
