// Vertex declarations, vertex buffers and index buffers of the Direct3D-9-shaped device layer
// (platform/d3d/direct3d.h), over GL buffer and vertex-array objects.
//
// The video device creates them with `CreateVertexDeclaration`, `CreateVertexBuffer` and
// `CreateIndexBuffer` while its device's context is current (every call comes from the main
// thread, which keeps it current), fills buffers between `Lock` and `Unlock`, and binds them
// through the device's `Pipeline` (platform/d3d/d3d_pipeline.h). Each buffer keeps a copy of its
// bytes in memory: a lock hands out that copy, so read-back locks and copies between buffers
// work for every pool, and `Unlock` sends the locked range to GL. A new buffer is zero-filled.
#pragma once

#include "platform/d3d/direct3d.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qz::platform::d3d {

enum Pool : uint32_t {
    kPoolDefault = 0,
    kPoolManaged = 1,
    kPoolSystemMemory = 2,
};

enum BufferUsage : uint32_t {
    kUsageWriteOnly = 0x8,
    kUsageSoftwareProcessing = 0x10,
    // kUsageDynamic (0x200) is in platform/d3d/direct3d.h.
};

enum LockFlags : uint32_t {
    kLockReadOnly = 0x10,
    kLockNoOverwrite = 0x1000,
    kLockDiscard = 0x2000,
};

enum IndexFormat : uint32_t {
    kFormatIndex16 = 101,
    kFormatIndex32 = 102,
};

enum DeclType : uint8_t {
    kDeclFloat1 = 0,
    kDeclFloat2 = 1,
    kDeclFloat3 = 2,
    kDeclFloat4 = 3,
    kDeclColour = 4,
    kDeclUByte4 = 5,
    kDeclShort2 = 6,
    kDeclShort4 = 7,
    kDeclUByte4N = 8,
    kDeclShort2N = 9,
    kDeclShort4N = 10,
    kDeclUShort2N = 11,
    kDeclUShort4N = 12,
    kDeclUDec3 = 13,
    kDeclDec3N = 14,
    kDeclFloat16x2 = 15,
    kDeclFloat16x4 = 16,
    kDeclUnused = 17,
};

enum DeclUsage : uint8_t {
    kDeclUsagePosition = 0,
    kDeclUsageBlendWeight = 1,
    kDeclUsageBlendIndices = 2,
    kDeclUsageNormal = 3,
    kDeclUsagePointSize = 4,
    kDeclUsageTexCoord = 5,
    kDeclUsageTangent = 6,
    kDeclUsageBinormal = 7,
    kDeclUsageTessFactor = 8,
    kDeclUsagePositionT = 9,
    kDeclUsageColour = 10,
    kDeclUsageFog = 11,
    kDeclUsageDepth = 12,
    kDeclUsageSample = 13,
};

// One element of a vertex declaration; the list ends with the element whose stream is 0xFF.
struct VertexElement {
    uint16_t stream = 0;
    uint16_t offset = 0;
    uint8_t type = kDeclFloat3;
    uint8_t method = 0;
    uint8_t usage = kDeclUsagePosition;
    uint8_t usageIndex = 0;
};

// The GL attribute a usage feeds: the programs of the layer, generated or translated, declare
// their inputs at these locations. -1 for usages no program reads.
int32_t AttributeLocation(uint8_t usage, uint8_t usageIndex);

// A vertex-array object with the element formats; the buffers are attached at draw time.
class VertexDeclaration {
public:
    ~VertexDeclaration();
    uint32_t VertexArray() const { return vertexArray_; }
    const std::vector<VertexElement>& Elements() const { return elements_; }

private:
    friend Result CreateVertexDeclaration(Device&, const VertexElement*,
                                          std::unique_ptr<VertexDeclaration>&);
    VertexDeclaration() = default;
    uint32_t vertexArray_ = 0;
    std::vector<VertexElement> elements_;
};

// What vertex and index buffers share: the GL buffer, its memory copy and the lock.
class Buffer {
public:
    virtual ~Buffer();
    uint32_t Length() const { return static_cast<uint32_t>(bytes_.size()); }
    uint32_t Usage() const { return usage_; }
    Pool GetPool() const { return pool_; }
    uint32_t Name() const { return buffer_; }
    // A zero size locks the rest of the buffer from the offset. Ranges outside the buffer and
    // a second lock while locked fail.
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    Result Unlock();
    bool Locked() const { return locked_; }
    // Flags of the last lock (kLockDiscard, kLockNoOverwrite, kLockReadOnly).
    uint32_t LastLockFlags() const { return lastFlags_; }

protected:
    Buffer() = default;
    bool Make(uint32_t length, uint32_t usage, Pool pool);

private:
    uint32_t buffer_ = 0;
    std::vector<uint8_t> bytes_;
    uint32_t usage_ = 0;
    Pool pool_ = kPoolDefault;
    bool locked_ = false;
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

// Upper bound on one buffer's size, so a bad count fails the creation instead of exhausting
// memory.
constexpr uint32_t kMaxBufferLength = 256u << 20;

}  // namespace qz::platform::d3d
