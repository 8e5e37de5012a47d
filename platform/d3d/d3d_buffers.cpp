#include "platform/d3d/d3d_buffers.h"

#include "platform/d3d/bound_objects.h"

#include <epoxy/gl.h>

#include <cstring>

namespace qz::platform::d3d {

namespace {

struct AttributeFormat {
    GLint size = 0;  // 0: the type feeds no attribute
    GLenum type = GL_FLOAT;
    GLboolean normalised = GL_FALSE;
};

AttributeFormat FormatOf(uint8_t type) {
    switch (type) {
        case kDeclFloat1:
            return {1, GL_FLOAT, GL_FALSE};
        case kDeclFloat2:
            return {2, GL_FLOAT, GL_FALSE};
        case kDeclFloat3:
            return {3, GL_FLOAT, GL_FALSE};
        case kDeclFloat4:
            return {4, GL_FLOAT, GL_FALSE};
        case kDeclColour:
            // Stored B, G, R, A in memory; GL swizzles it back to R, G, B, A.
            return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
        case kDeclUByte4:
            return {4, GL_UNSIGNED_BYTE, GL_FALSE};
        case kDeclShort2:
            return {2, GL_SHORT, GL_FALSE};
        case kDeclShort4:
            return {4, GL_SHORT, GL_FALSE};
        case kDeclUByte4N:
            return {4, GL_UNSIGNED_BYTE, GL_TRUE};
        case kDeclShort2N:
            return {2, GL_SHORT, GL_TRUE};
        case kDeclShort4N:
            return {4, GL_SHORT, GL_TRUE};
        case kDeclUShort2N:
            return {2, GL_UNSIGNED_SHORT, GL_TRUE};
        case kDeclUShort4N:
            return {4, GL_UNSIGNED_SHORT, GL_TRUE};
        // GL's packed 10-10-10-2 formats always have four components; the fourth (two bits)
        // reaches the attribute, and the programs put back the 1 the three-component types
        // have (platform/d3d/program_state.h).
        case kDeclUDec3:
            return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
        case kDeclDec3N:
            return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
        case kDeclFloat16x2:
            return {2, GL_HALF_FLOAT, GL_FALSE};
        case kDeclFloat16x4:
            return {4, GL_HALF_FLOAT, GL_FALSE};
        default:
            return {};
    }
}

}  // namespace

int32_t AttributeLocation(uint8_t usage, uint8_t usageIndex) {
    switch (usage) {
        case kDeclUsagePosition:
        case kDeclUsagePositionT:
            return usageIndex == 0 ? 0 : -1;
        case kDeclUsageBlendWeight:
            return usageIndex == 0 ? 1 : -1;
        case kDeclUsageBlendIndices:
            return usageIndex == 0 ? 2 : -1;
        case kDeclUsageNormal:
            return usageIndex == 0 ? 3 : -1;
        case kDeclUsageColour:
            return usageIndex < 2 ? 4 + usageIndex : -1;
        case kDeclUsageTangent:
            return usageIndex == 0 ? 6 : -1;
        case kDeclUsageBinormal:
            return usageIndex == 0 ? 7 : -1;
        case kDeclUsageTexCoord:
            return usageIndex < 8 ? 8 + usageIndex : -1;
        default:
            return -1;
    }
}

// ---- VertexDeclaration ---------------------------------------------------------------------

VertexDeclaration::~VertexDeclaration() {
    if (vertexArray_) {
        glDeleteVertexArrays(1, &vertexArray_);
        CountBoundObjectDeletion();
    }
}

Result CreateVertexDeclaration(Device&, const VertexElement* elements,
                               std::unique_ptr<VertexDeclaration>& declaration) {
    if (!elements) {
        return kInvalidCall;
    }
    std::unique_ptr<VertexDeclaration> made(new VertexDeclaration);
    glCreateVertexArrays(1, &made->vertexArray_);
    if (!made->vertexArray_) {
        return kNotAvailable;
    }
    for (const VertexElement* element = elements; element->stream != 0xFF; ++element) {
        made->elements_.push_back(*element);
        const AttributeFormat format = FormatOf(element->type);
        const int32_t location = AttributeLocation(element->usage, element->usageIndex);
        // Streams beyond GL's 16 binding points cannot be bound at all.
        if (format.size == 0 || location < 0 || element->stream >= 16) {
            continue;
        }
        const auto index = static_cast<GLuint>(location);
        glEnableVertexArrayAttrib(made->vertexArray_, index);
        glVertexArrayAttribFormat(made->vertexArray_, index, format.size, format.type,
                                  format.normalised, element->offset);
        glVertexArrayAttribBinding(made->vertexArray_, index, element->stream);
        if (element->type == kDeclUDec3 || element->type == kDeclDec3N) {
            made->packedInputs_ |= 1u << index;
        } else {
            made->packedInputs_ &= ~(1u << index);
        }
    }
    declaration = std::move(made);
    return kOk;
}

// ---- Buffer --------------------------------------------------------------------------------

uint32_t BufferRecycler::Take(uint32_t length, uint32_t usage) {
    for (size_t i = entries_.size(); i-- > 0;) {
        if (entries_[i].length == length && entries_[i].usage == usage) {
            const uint32_t name = entries_[i].name;
            bytes_ -= length;
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            return name;
        }
    }
    return 0;
}

void BufferRecycler::Keep(uint32_t name, uint32_t length, uint32_t usage) {
    if (entries_.size() >= kMaxBuffers || bytes_ + length > kMaxBytes) {
        glDeleteBuffers(1, &name);
        return;
    }
    entries_.push_back({name, length, usage});
    bytes_ += length;
}

void BufferRecycler::Clear() {
    for (const Entry& entry : entries_) {
        glDeleteBuffers(1, &entry.name);
    }
    entries_.clear();
    bytes_ = 0;
}

Buffer::~Buffer() {
    if (buffer_) {
        if (mapped_) {
            glUnmapNamedBuffer(buffer_);
        }
        if (const std::shared_ptr<BufferRecycler> recycler = recycler_.lock()) {
            recycler->Keep(buffer_, length_, usage_);
        } else {
            glDeleteBuffers(1, &buffer_);
        }
        // A kept buffer keeps its GL bindings, but it comes back as another object: the
        // pipeline binds afresh as after a deletion.
        CountBoundObjectDeletion();
    }
}

bool Buffer::Make(Device& device, uint32_t length, uint32_t usage, Pool pool) {
    if (length == 0 || length > kMaxBufferLength) {
        return false;
    }
    length_ = length;
    usage_ = usage;
    pool_ = pool;
    recycler_ = device.Recycler();
    if (const std::shared_ptr<BufferRecycler> recycler = recycler_.lock()) {
        buffer_ = recycler->Take(length, usage);
        if (buffer_) {
            return true;
        }
    }
    // Errors left by earlier calls must not count against this buffer.
    while (glGetError() != GL_NO_ERROR) {
    }
    glCreateBuffers(1, &buffer_);
    if (!buffer_) {
        return false;
    }
    // Storage only: the driver hands it out cleared, and its owner fills it through a lock.
    // Sending zeros from here would touch every byte twice more before the first lock.
    glNamedBufferData(buffer_, length, nullptr,
                      (usage & kUsageDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return glGetError() == GL_NO_ERROR;
}

Result Buffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!data || locked_ || offset > length_) {
        return kInvalidCall;
    }
    if (size == 0) {
        size = length_ - offset;
    }
    if (size > length_ - offset) {
        return kInvalidCall;
    }
    uint8_t* bytes = nullptr;
    if (size == 0) {
        // An empty lock at the end: GL maps no empty range, and nothing will be written.
        static uint8_t nothing;
        bytes = &nothing;
    } else {
        // The lock flags say what GL may skip: discard gives up the old contents (draws still
        // using them keep their own), no-overwrite promises not to touch what is being drawn,
        // and a read-only lock sends nothing back. A plain lock may read what it writes over.
        GLbitfield access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
        if (flags & kLockDiscard) {
            access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
        } else if (flags & kLockNoOverwrite) {
            access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        } else if (flags & kLockReadOnly) {
            access = GL_MAP_READ_BIT;
        }
        bytes = static_cast<uint8_t*>(glMapNamedBufferRange(buffer_, offset, size, access));
        if (!bytes) {
            return kNotAvailable;
        }
        mapped_ = true;
    }
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size;
    lastFlags_ = flags;
    *data = bytes;
    return kOk;
}

Result Buffer::Unlock() {
    if (!locked_) {
        return kInvalidCall;
    }
    locked_ = false;
    if (mapped_) {
        mapped_ = false;
        // False only when the driver lost the store while it was mapped (a mode change on
        // some hosts): the bytes written are gone and the owner must fill the buffer again.
        if (!glUnmapNamedBuffer(buffer_)) {
            return kDeviceLost;
        }
    }
    return kOk;
}

Result CreateVertexBuffer(Device& device, uint32_t length, uint32_t usage, uint32_t, Pool pool,
                          std::unique_ptr<VertexBuffer>& buffer) {
    std::unique_ptr<VertexBuffer> made(new VertexBuffer);
    if (!made->Make(device, length, usage, pool)) {
        return kInvalidCall;
    }
    buffer = std::move(made);
    return kOk;
}

Result CreateIndexBuffer(Device& device, uint32_t length, uint32_t usage, IndexFormat format,
                         Pool pool, std::unique_ptr<IndexBuffer>& buffer) {
    if (format != kFormatIndex16 && format != kFormatIndex32) {
        return kInvalidCall;
    }
    std::unique_ptr<IndexBuffer> made(new IndexBuffer);
    made->format_ = format;
    if (!made->Make(device, length, usage, pool)) {
        return kInvalidCall;
    }
    buffer = std::move(made);
    return kOk;
}

}  // namespace qz::platform::d3d
