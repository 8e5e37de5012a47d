// The device's vertex formats and buffers: creation, the lists the device keeps, and their
// release and re-creation around a reset.
#include "foundation/console.h"
#include "video/d3d9/d3d9_index_buffer.h"
#include "video/d3d9/d3d9_vertex_buffer.h"
#include "video/d3d9/d3d9_vertex_declaration.h"
#include "video/d3d9/d3d9_video.h"

#include <algorithm>

namespace d3d = qz::platform::d3d;

namespace {

// Makes vertex declarations and buffers, lists them, and carries them through a device reset or
// its end. The lists hold plain pointers and don't delete what they name. Equal vertex formats
// share one counted declaration, which leaves the device's list when its last handle goes. Around
// a reset ReleaseDeviceObjects comes first and RecreateDeviceObjects after it; DetachDeviceObjects
// is for the end of the device and cuts the objects loose, so that their owners may delete them
// later.
template <typename T>
void Forget(std::vector<T*>& list, T* item) {
    auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) {
        list.erase(found);
    }
}

struct UsageAndPool {
    uint32_t usage;
    uint32_t pool;
};

// Software buffers go to system memory, dynamic or not. Hardware buffers go to the default pool
// when dynamic, since Direct3D 9 doesn't allow dynamic use in the managed pool, and to the managed
// pool otherwise. The pool then decides which buffers ReleaseDeviceObjects gives up in a reset.
UsageAndPool ChooseUsage(bool dynamic, bool hardware) {
    uint32_t usage = d3d::kUsageWriteOnly;
    if (dynamic) {
        usage |= d3d::kUsageDynamic;
    }
    if (!hardware) {
        usage |= d3d::kUsageSoftwareProcessing;
    }
    const d3d::Pool pool = !hardware ? d3d::kPoolSystemMemory
                           : dynamic ? d3d::kPoolDefault
                                     : d3d::kPoolManaged;
    return {usage, pool};
}

}  // namespace

// ---- Shared declarations -------------------------------------------------------------------

std::vector<d3d::VertexElement> BuildVertexElements(const qzVertexElement* elements,
                                                    int32_t count) {
    std::vector<d3d::VertexElement> built;
    // One more than the count for the end marker. A negative count is raised to 0, as it would
    // turn into a huge size.
    built.reserve(static_cast<size_t>(std::max(count, 0)) + 1);
    for (int32_t i = 0; i < count; ++i) {
        const qzVertexElement& e = elements[i];
        built.push_back({e.stream, e.offset, e.type, e.method, e.usage, e.usageIndex});
    }
    // Direct3D takes the elements without a count and finds their end by this entry.
    built.push_back({0xFF, 0, d3d::kDeclUnused, 0, 0, 0});
    return built;
}

// Keeps the caller's elements without the end marker, because Matches compares them with other
// callers' lists. A failed creation is only logged: the object still gets listed and shared. A
// null list is allowed only with a count of 0 or less.
qzVertexDeclaration::qzVertexDeclaration(qzD3D9Video* device, const qzVertexElement* list,
                                         int32_t count)
    : owner(device), elements(list, list + std::max(count, 0)) {
    const std::vector<d3d::VertexElement> built = BuildVertexElements(list, count);
    d3d::Device* layer = owner ? owner->Device() : nullptr;
    if (layer && d3d::CreateVertexDeclaration(*layer, built.data(), declaration) == d3d::kOk) {
        LogPrintfVerbose(&g_Console, "D3D9Video: VertexFormat created");
    } else {
        LogPrintfVerbose(&g_Console, "D3D9Video: Failed creating vertexformat");
    }
}

qzVertexDeclaration::~qzVertexDeclaration() {
    // The owner is null once DetachDeviceObjects has run, so a late deletion doesn't reach for a
    // device that is gone.
    if (owner) {
        owner->Unregister(this);
    }
}

// The handles are made only by this device, so they live with its declarations.
qzVertexFormat::qzVertexFormat(qzVertexDeclaration* shared) : declaration(shared) {
    ++declaration->useCount;
}

qzVertexFormat::~qzVertexFormat() {
    // The last handle deletes the declaration, whose destructor takes it off the device's list and
    // unbinds it.
    if (--declaration->useCount == 0) {
        delete declaration;
    }
}

bool qzVertexDeclaration::Matches(const qzVertexElement* list, int32_t count) const {
    // The sizes are compared first so that std::equal can't read past the caller's list. Order
    // counts: position then colour doesn't match colour then position.
    return static_cast<int32_t>(elements.size()) == count &&
           std::equal(elements.begin(), elements.end(), list);
}

// ---- Creation ------------------------------------------------------------------------------

qzVertexFormat* qzD3D9Video::CreateVertexFormat(const qzVertexElement* elements, int32_t count) {
    // A null list or a negative count becomes an empty list, so the search and the constructor
    // below have nothing to read through the pointer.
    if (!elements || count < 0) {
        count = 0;
    }
    for (qzVertexDeclaration* shared : declarations_) {
        if (shared->Matches(elements, count)) {
            return new qzVertexFormat(shared);
        }
    }
    auto* shared = new qzVertexDeclaration(this, elements, count);
    // The constructor doesn't list the declaration itself; without this line a later equal format
    // wouldn't find it.
    declarations_.push_back(shared);
    return new qzVertexFormat(shared);
}

qzVertexBuffer* qzD3D9Video::CreateVertexBuffer(int32_t stride, int32_t count, bool dynamic,
                                                bool hardware) {
    const UsageAndPool choice = ChooseUsage(dynamic, hardware);
    auto* buffer = new qzD3D9VertexBuffer(this, stride, count, choice.usage, choice.pool);
    vertexBuffers_.push_back(buffer);
    return buffer;
}

qzIndexBuffer* qzD3D9Video::CreateIndexBuffer(int32_t indexCount, int32_t vertexCount, bool dynamic,
                                              bool hardware) {
    const UsageAndPool choice = ChooseUsage(dynamic, hardware);
    // The vertex count only picks the index width. 16-bit indices reach 65535, so 0x10000 vertices
    // still fit and one more needs 32 bits. The cast gives both branches of the conditional a
    // common type.
    qzD3D9IndexBuffer* buffer =
        vertexCount > 0x10000
            ? static_cast<qzD3D9IndexBuffer*>(
                  new qzD3D9IndexBuffer32(this, indexCount, choice.usage, choice.pool))
            : new qzD3D9IndexBuffer16(this, indexCount, choice.usage, choice.pool);
    indexBuffers_.push_back(buffer);
    return buffer;
}

// Makes the pipeline on first need and returns null while there is no device. Constants written
// before that moment are replaced by zeros and have to be set again.
d3d::Pipeline* qzD3D9Video::MakePipeline() {
    if (!pipeline_ && device_) {
        pipeline_ = std::make_unique<d3d::Pipeline>(*device_);
        // A new pipeline's registers hold zeros, and so do the copies that stand for them.
        vertexConstants_ = qzShaderConstantFile(vertexConstants_.Registers());
        pixelConstants_ = qzShaderConstantFile(pixelConstants_.Registers());
    }
    return pipeline_.get();
}

// ---- Lists ---------------------------------------------------------------------------------

void qzD3D9Video::Unregister(qzVertexDeclaration* declaration) {
    Forget(declarations_, declaration);
    if (declaration_ == declaration) {
        declaration_ = nullptr;
        // Tests the member instead of calling Pipeline(), as there is nothing to unbind where no
        // pipeline exists.
        if (pipeline_) {
            pipeline_->SetVertexDeclaration(nullptr);
        }
    }
}

void qzD3D9Video::Unregister(qzD3D9VertexBuffer* buffer) {
    Forget(vertexBuffers_, buffer);
    // A deleted buffer must not stay bound: a later buffer at its address would look bound.
    for (size_t i = 0; i < streams_.size(); ++i) {
        if (streams_[i].buffer == buffer) {
            // Emptied in place, not erased, so the other streams keep their numbers. The loop goes
            // on because one buffer can be bound to several streams.
            streams_[i] = {};
            if (pipeline_) {
                pipeline_->SetStreamSource(static_cast<uint32_t>(i), nullptr, 0, 0);
                pipeline_->SetStreamSourceFreq(static_cast<uint32_t>(i), 1);
            }
        }
    }
}

void qzD3D9Video::Unregister(qzD3D9IndexBuffer* buffer) {
    Forget(indexBuffers_, buffer);
    if (indexBuffer_ == buffer) {
        indexBuffer_ = nullptr;
        if (pipeline_) {
            pipeline_->SetIndices(nullptr);
        }
    }
}

// ---- Reset ---------------------------------------------------------------------------------

void qzD3D9Video::ReleaseDeviceObjects(DeviceObjects which) {
    // Buffer objects keep their addresses through a reset. If these records stayed, binding the
    // same object afterwards would look like a repeat and be skipped, although its layer buffer is
    // new.
    streams_.clear();
    indexBuffer_ = nullptr;
    declaration_ = nullptr;
    if (pipeline_) {
        pipeline_->Unbind();
        ForgetTextureStages();
    }
    // A reset keeps the GL context, so managed buffers keep their contents through it, as the
    // managed pool does on a device that restores it itself.
    for (qzD3D9VertexBuffer* buffer : vertexBuffers_) {
        // Given the pools ChooseUsage picks, a reset releases the dynamic hardware buffers and
        // keeps the managed and system memory ones.
        if (which == kAllObjects || buffer->pool == d3d::kPoolDefault) {
            buffer->ReleaseDevice();
        }
    }
    for (qzD3D9IndexBuffer* buffer : indexBuffers_) {
        if (which == kAllObjects || buffer->pool == d3d::kPoolDefault) {
            buffer->ReleaseDevice();
        }
    }
}

// Looks for a missing layer buffer, so it needs no record of what the release took, and buffers
// that were kept are left alone. Nothing is bound here; later binds do that.
void qzD3D9Video::RecreateDeviceObjects() {
    for (qzD3D9VertexBuffer* buffer : vertexBuffers_) {
        if (!buffer->buffer) {
            buffer->RecreateDevice();
        }
    }
    for (qzD3D9IndexBuffer* buffer : indexBuffers_) {
        if (!buffer->buffer) {
            buffer->RecreateDevice();
        }
    }
}

void qzD3D9Video::DetachDeviceObjects() {
    // Objects outlive the device when their owners delete them later: they keep their
    // parameters but lose their layer parts while the context still exists.
    ReleaseDeviceObjects(kAllObjects);
    for (qzD3D9VertexBuffer* buffer : vertexBuffers_) {
        buffer->owner = nullptr;
    }
    for (qzD3D9IndexBuffer* buffer : indexBuffers_) {
        buffer->owner = nullptr;
    }
    for (qzVertexDeclaration* declaration : declarations_) {
        // ReleaseDeviceObjects leaves declarations alone, so their layer parts are dropped here.
        declaration->declaration.reset();
        declaration->owner = nullptr;
    }
    vertexBuffers_.clear();
    indexBuffers_.clear();
    declarations_.clear();
    fixedFunction_.reset();
    // Kept until the end because the release at the top still unbinds through it.
    pipeline_.reset();
}
