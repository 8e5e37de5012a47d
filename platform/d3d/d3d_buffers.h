// Vertex declarations, vertex buffers and index buffers of the Direct3D-9-shaped device layer
// (platform/d3d/direct3d.h), over GL buffer and vertex-array objects.
//
// The video device creates them with `CreateVertexDeclaration`, `CreateVertexBuffer` and
// `CreateIndexBuffer` while its device's context is current (every call comes from the main
// thread, which keeps it current), fills buffers between `Lock` and `Unlock`, and binds them
// through the device's `Pipeline` (platform/d3d/d3d_pipeline.h). A lock maps the locked range of
// the GL buffer itself, so the owner writes (or reads back) the bytes GL draws from, with no
// copy in between; `Unlock` unmaps it. A buffer must not be drawn from while it is locked.
//
// New GL storage is cleared by the driver byte by byte, which costs about as much as filling
// it, and a level or a mesh that is loaded again after it was let go asks for buffers of the
// very sizes it gave up. So a buffer's GL buffer goes to the device's `BufferRecycler` when the
// buffer is destroyed, and a new buffer of the same length and usage takes it from there. A new
// buffer therefore holds zeros only when its storage is new: as in Direct3D, its contents are
// whatever was there until the owner writes them (a device reset drops what is kept). GL still
// orders a recycled buffer's lock after
// the draws that read it before.
//
// Declaration usages feed fixed attribute locations (`AttributeLocation`: position 0, colour 4
// and 5, texture coordinates 8 to 15): translated programs must declare their inputs there.
// Buffer sizes are checked in 64 bits and capped at `kMaxBufferLength`.
#pragma once

#include "platform/d3d/direct3d.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qz::platform::d3d {

// The GL attribute a usage feeds: the programs of the layer, generated or translated, declare
// their inputs at these locations. -1 for usages no program reads.
int32_t AttributeLocation(uint8_t usage, uint8_t usageIndex);

// A vertex-array object with the element formats; the buffers are attached at draw time.
class VertexDeclaration {
public:
    ~VertexDeclaration();
    uint32_t VertexArray() const { return vertexArray_; }
    const std::vector<VertexElement>& Elements() const { return elements_; }
    // Bit n set: attribute location n is fed from UDEC3 or DEC3N.
    uint32_t PackedInputs() const { return packedInputs_; }

private:
    friend Result CreateVertexDeclaration(Device&, const VertexElement*,
                                          std::unique_ptr<VertexDeclaration>&);
    friend class Pipeline;
    VertexDeclaration() = default;
    uint32_t vertexArray_ = 0;
    std::vector<VertexElement> elements_;
    uint32_t packedInputs_ = 0;

    // What the pipeline last attached to the vertex array, so that a draw attaches only what
    // changed. Valid while no bound object was deleted since (platform/d3d/bound_objects.h);
    // kUnknown where nothing is known.
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
    struct Attached {
        uint64_t deletions = UINT64_MAX;
        std::array<uint32_t, kStreamCount> buffers;
        std::array<uint32_t, kStreamCount> offsets;
        std::array<uint32_t, kStreamCount> strides;
        std::array<uint32_t, kStreamCount> divisors;
        uint32_t elements = kUnknown;
    };
    Attached attached_;
};

// GL buffers given up by the layer's buffers, by length and usage, up to `kMaxBuffers` of them
// and `kMaxBytes` in all; a buffer that does not fit is deleted. Owned by the device; its
// context must be current for every call.
class BufferRecycler {
public:
    static constexpr size_t kMaxBuffers = 64;
    static constexpr uint64_t kMaxBytes = 64u << 20;

    BufferRecycler() = default;
    BufferRecycler(const BufferRecycler&) = delete;
    BufferRecycler& operator=(const BufferRecycler&) = delete;

    // A kept GL buffer of exactly this length and usage, no longer kept; 0 when none.
    uint32_t Take(uint32_t length, uint32_t usage);
    // Keeps the GL buffer, or deletes it when the recycler is full.
    void Keep(uint32_t name, uint32_t length, uint32_t usage);
    // Deletes every kept buffer.
    void Clear();
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        uint32_t name;
        uint32_t length;
        uint32_t usage;
    };
    std::vector<Entry> entries_;
    uint64_t bytes_ = 0;
};

// What vertex and index buffers share: the GL buffer and the lock.
class Buffer {
public:
    virtual ~Buffer();
    uint32_t Length() const { return length_; }
    uint32_t Usage() const { return usage_; }
    Pool GetPool() const { return pool_; }
    uint32_t Name() const { return buffer_; }
    // A zero size locks the rest of the buffer from the offset. Ranges outside the buffer and
    // a second lock while locked fail; kNotAvailable when GL cannot map the range. kDeviceLost
    // from `Unlock` when the driver lost the store while it was mapped.
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    Result Unlock();
    bool Locked() const { return locked_; }
    // Flags of the last lock (kLockDiscard, kLockNoOverwrite, kLockReadOnly).
    uint32_t LastLockFlags() const { return lastFlags_; }

protected:
    Buffer() = default;
    bool Make(Device& device, uint32_t length, uint32_t usage, Pool pool);

private:
    std::weak_ptr<BufferRecycler> recycler_;
    uint32_t buffer_ = 0;
    uint32_t length_ = 0;
    uint32_t usage_ = 0;
    Pool pool_ = kPoolDefault;
    bool locked_ = false;
    bool mapped_ = false;  // false for an empty lock, which maps nothing
    uint32_t lockOffset_ = 0;
    uint32_t lockSize_ = 0;
    uint32_t lastFlags_ = 0;
};

class VertexBuffer : public Buffer {
private:
    friend Result CreateVertexBuffer(Device&, uint32_t, uint32_t, uint32_t, Pool,
                                     std::unique_ptr<VertexBuffer>&);
    VertexBuffer() = default;
};

class IndexBuffer : public Buffer {
public:
    IndexFormat Format() const { return format_; }

private:
    friend Result CreateIndexBuffer(Device&, uint32_t, uint32_t, IndexFormat, Pool,
                                    std::unique_ptr<IndexBuffer>&);
    IndexBuffer() = default;
    IndexFormat format_ = kFormatIndex16;
};

// `elements` ends with the 0xFF-stream marker. Elements of unknown type or usage are kept but
// feed no attribute.
Result CreateVertexDeclaration(Device& device, const VertexElement* elements,
                               std::unique_ptr<VertexDeclaration>& declaration);
// `fvf` is kept for the call's shape only: buffers here are always described by declarations.
Result CreateVertexBuffer(Device& device, uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                          std::unique_ptr<VertexBuffer>& buffer);
Result CreateIndexBuffer(Device& device, uint32_t length, uint32_t usage, IndexFormat format,
                         Pool pool, std::unique_ptr<IndexBuffer>& buffer);

}  // namespace qz::platform::d3d
