// The device's draw path: stream, index and format bindings, the draws themselves with their
// statistics, and the caches that keep repeated states from reaching the layer.
#include "video/d3d9/d3d9_index_buffer.h"
#include "video/d3d9/d3d9_vertex_buffer.h"
#include "video/d3d9/d3d9_vertex_declaration.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_instance.h"

namespace d3d = qz::platform::d3d;

// Binds streams, indices, declarations and shader, and turns draw requests into pipeline calls,
// one per shader fragment. What was last bound is remembered by object, so a repeated bind stops
// before the pipeline; code that changes an object's layer part in place must therefore clear the
// remembered entry first. Buffers, format and shader are set before a draw, which reads them from
// the device's members. Render and sampler states have value tables of their own, and forgetting
// those makes the next set of a state go through again.
void qzD3D9Video::InvalidateStateCaches() {
    ++stateSerial_;
    renderStates_.fill(kUnknownState);
    samplerStates_.fill(kUnknownState);
    textureStageStates.fill(kUnknownState);
    softwareVertexProcessing = kUnknownState;
    ForgetTextureStages();
    SetCurrentVertexShader(nullptr);
    SetCurrentPixelShader(nullptr);
}

void qzD3D9Video::SetStreamSource(int32_t stream, qzVertexBuffer* generic) {
    // The device only ever hands out its own buffers.
    auto* buffer = static_cast<qzD3D9VertexBuffer*>(generic);
    // A negative stream is past the end as well.
    if (buffer && static_cast<size_t>(stream) < streams_.size()) {
        const StreamEntry& entry = streams_[static_cast<size_t>(stream)];
        // Frequency and offset are read from the buffer again because they can change while it
        // stays bound; comparing the pointer alone would miss that.
        if (entry.buffer == buffer && entry.frequency == buffer->frequency &&
            entry.offset == StreamOffset(*buffer)) {
            return;  // bound as it is
        }
    }
    BindStream(stream, buffer);
}

// A null buffer unbinds the given stream and those above it: with streams 0, 1 and 2 bound, a null
// at 1 clears 1 and 2 and leaves one entry. DrawFromMemory clears all streams this way with a null
// at 0.
void qzD3D9Video::BindStream(int32_t stream, qzD3D9VertexBuffer* buffer) {
    d3d::Pipeline* pipeline = Pipeline();
    if (stream < 0 || !pipeline) {
        return;
    }
    if (!buffer) {
        for (size_t i = static_cast<size_t>(stream); i < streams_.size(); ++i) {
            if (streams_[i].buffer) {
                pipeline->SetStreamSource(static_cast<uint32_t>(i), nullptr, 0, 0);
                pipeline->SetStreamSourceFreq(static_cast<uint32_t>(i), 1);
            }
        }
        if (streams_.size() > static_cast<size_t>(stream)) {
            streams_.resize(static_cast<size_t>(stream));
        }
        return;
    }
    const uint32_t offset = StreamOffset(*buffer);
    if (streams_.size() <= static_cast<size_t>(stream)) {
        streams_.resize(static_cast<size_t>(stream) + 1);
    }
    // Taken after the resize, which may move the entries and would leave an earlier reference
    // dangling.
    StreamEntry& entry = streams_[static_cast<size_t>(stream)];
    if (entry.buffer != buffer || entry.offset != offset) {
        pipeline->SetStreamSource(static_cast<uint32_t>(stream), buffer->buffer.get(), offset,
                                  static_cast<uint32_t>(buffer->stride));
    }
    if (entry.frequency != buffer->frequency) {
        pipeline->SetStreamSourceFreq(static_cast<uint32_t>(stream), buffer->frequency);
    }
    // Written last, since the two comparisons above need the old values.
    entry = {buffer, offset, buffer->frequency};
}

// Gives the stream's start in bytes where the device can offset streams: base vertex 100 with a
// stride of 24 gives 2400. Otherwise it gives 0 and DrawBaseVertex adds the base to the draw
// instead. Both test the same flag, so the base is counted once.
uint32_t qzD3D9Video::StreamOffset(const qzD3D9VertexBuffer& buffer) const {
    return (deviceFlags_ & kDeviceStreamOffset)
               ? static_cast<uint32_t>(buffer.baseVertex * buffer.stride)
               : 0;
}

void qzD3D9Video::SetIndexBuffer(qzIndexBuffer* generic) {
    d3d::Pipeline* pipeline = Pipeline();
    auto* buffer = static_cast<qzD3D9IndexBuffer*>(generic);
    // Without a pipeline the buffer isn't remembered either, so a bind that went nowhere can't
    // pass for a real one later.
    if (!pipeline || buffer == indexBuffer_) {
        return;
    }
    pipeline->SetIndices(buffer ? buffer->buffer.get() : nullptr);
    indexBuffer_ = buffer;
}

void qzD3D9Video::SetVertexFormat(qzVertexFormat* format) {
    // Formats with equal elements share one declaration, so comparing declarations lets a switch
    // between two such formats cost no pipeline call.
    qzVertexDeclaration* shared = format ? format->declaration : nullptr;
    if (shared != declaration_ || !pipeline_) {
        BindDeclaration(shared);
    }
}

void qzD3D9Video::BindDeclaration(qzVertexDeclaration* shared) {
    d3d::Pipeline* pipeline = Pipeline();
    if (!pipeline || shared == declaration_) {
        return;
    }
    pipeline->SetVertexDeclaration(shared ? shared->declaration.get() : nullptr);
    declaration_ = shared;
}

// Only records the choice; nothing reaches the pipeline until a draw. A style id of 0 takes the
// instance's current style at this moment, so a later change of style needs another call to be
// seen. A null instance makes Draw and DrawIndexed return without drawing.
void qzD3D9Video::SetShader(qzShaderInstanceBase* instance, int32_t passKey, uint32_t styleId) {
    shader_ = instance;
    passKey_ = passKey;
    if (instance && styleId != 0) {
        styleIndex_ = instance->FindStyleIndex(styleId);
    } else {
        styleIndex_ = instance ? instance->CurrentStyleIndex() : 0;
    }
}

int32_t qzD3D9Video::DrawBaseVertex() const {
    if (!(deviceFlags_ & kDeviceStreamOffset) && !streams_.empty() && streams_[0].buffer) {
        return streams_[0].buffer->baseVertex;
    }
    return 0;
}

// Issues the range once per fragment, and the statistics count what is issued: 300 vertices as a
// triangle list with two fragments add 600 vertices, 200 primitives and 2 draw calls.
void qzD3D9Video::Draw(qzRange range, int32_t type) {
    // Unknown types have no primitives.
    const int32_t primitiveCount = PrimitiveCount(type, range.count);
    d3d::Pipeline* pipeline = Pipeline();
    if (primitiveCount <= 0 || !shader_ || !pipeline) {
        return;
    }
    const int32_t baseVertex = DrawBaseVertex();
    const int32_t fragments = shader_->BeginDraw(passKey_, styleIndex_);
    for (int32_t i = 0; i < fragments; ++i) {
        vertices += static_cast<uint32_t>(range.count);
        primitives += static_cast<uint32_t>(primitiveCount);
        drawCalls += 1;
        shader_->ApplyFragment(passKey_, i, styleIndex_);
        // Tested after the fragment is applied, inside the loop, so a fragment that changes these
        // flags is drawn by its own setting.
        if (fixedVertex_ || fixedPixel_) {
            PrepareFixedFunction();
        }
        // The base is added to the start vertex here, as a draw without indices has no base
        // parameter: first 30 with base 100 starts at vertex 130.
        pipeline->DrawPrimitive(static_cast<d3d::PrimitiveType>(type),
                                static_cast<uint32_t>(range.first + baseVertex),
                                static_cast<uint32_t>(primitiveCount));
    }
}

// The indices decide what is drawn; the vertex range only tells the layer which vertices they may
// touch and feeds the statistics.
inline void qzD3D9Video::DrawIndexedCurrent(qzRange indices, qzRange vertexRange, int32_t type) {
    // Unknown types count no primitives.
    const int32_t primitiveCount = PrimitiveCount(type, indices.count);
    d3d::Pipeline* pipeline = Pipeline();
    // Without an index buffer there is no base index and nothing to draw from.
    if (primitiveCount <= 0 || !shader_ || !pipeline || !indexBuffer_) {
        return;
    }
    const int32_t baseVertex = DrawBaseVertex();
    // The first fragment is applied with the pass the instance resolves to begin.
    const int32_t fragments = shader_->BeginDrawAndApply(passKey_, styleIndex_);
    for (int32_t i = 0; i < fragments; ++i) {
        vertices += static_cast<uint32_t>(vertexRange.count);
        primitives += static_cast<uint32_t>(primitiveCount);
        drawCalls += 1;
        // BeginDrawAndApply has already applied fragment 0; applying it again would repeat that
        // work.
        if (i > 0) {
            shader_->ApplyFragment(passKey_, i, styleIndex_);
        }
        if (fixedVertex_ || fixedPixel_) {
            PrepareFixedFunction();
        }
        // The base vertex goes in separately and the layer adds it to the indices, so the vertex
        // range stays relative to it. The index start is absolute in the shared buffer: base index
        // 600 with first 36 starts at 636.
        pipeline->DrawIndexedPrimitive(
            static_cast<d3d::PrimitiveType>(type), baseVertex,
            static_cast<uint32_t>(vertexRange.first), static_cast<uint32_t>(vertexRange.count),
            static_cast<uint32_t>(indexBuffer_->baseIndex + indices.first),
            static_cast<uint32_t>(primitiveCount));
    }
}

void qzD3D9Video::DrawIndexed(qzRange indices, qzRange vertexRange, int32_t type) {
    DrawIndexedCurrent(indices, vertexRange, type);
}

void qzD3D9Video::DrawIndexedBound(const qzIndexedDraw& draw) {
    // Qualified calls: this device's own functions, which the compiler may inline here.
    for (size_t s = 0; s < draw.streamCount; ++s) {
        // Ascending order matters: a null stream also unbinds those above it, and the later turns
        // of the loop bind them again. Streams from streamCount upwards are left as they were.
        qzD3D9Video::SetStreamSource(static_cast<int32_t>(s), draw.streams[s].get());
    }
    qzD3D9Video::SetIndexBuffer(draw.indexBuffer);
    qzD3D9Video::SetVertexFormat(draw.format);
    qzD3D9Video::SetShader(draw.shader, draw.passKey, draw.styleId);
    DrawIndexedCurrent(draw.indices, draw.vertices, draw.type);
}

// Makes no comparison of its own, so with a pipeline each call reaches the layer. The serial goes
// up even when there is no pipeline.
void qzD3D9Video::ChangeRenderState(uint32_t state, uint32_t value) {
    ++stateSerial_;
    d3d::Pipeline* pipeline = Pipeline();
    if (!pipeline) {
        return;
    }
    // States past the table have no cache entry and always go through.
    if (state < kRenderStateCount) {
        renderStates_[state] = value;
    }
    pipeline->SetRenderState(static_cast<d3d::RenderState>(state), value);
}

// Drops a value equal to the one last sent. The table is written only once a pipeline is there to
// receive the value, and states outside it are sent each time. Unlike ChangeRenderState, this
// leaves the serial alone.
void qzD3D9Video::SetSamplerStateCached(uint32_t sampler, uint32_t type, uint32_t value) {
    d3d::Pipeline* pipeline = Pipeline();
    if (!pipeline) {
        return;
    }
    if (sampler < kCachedSamplers && type <= kSamplerStateTypes) {
        uint32_t& cached = samplerStates_[sampler * kSamplerStateTypes + type];
        if (cached == value) {
            return;
        }
        cached = value;
    }
    pipeline->SetSamplerState(sampler, type, value);
}

// Moves the bound buffers to system memory with software processing and binds them again. Buffers
// that already carry the flag are skipped, so a repeated call does nothing to them.
void qzD3D9Video::MakeBoundBuffersSoftware() {
    for (size_t i = 0; i < streams_.size(); ++i) {
        qzD3D9VertexBuffer* buffer = streams_[i].buffer;
        // Empty entries below a bound stream have nothing to copy.
        if (!buffer || (buffer->usage & d3d::kUsageSoftwareProcessing)) {
            continue;
        }
        buffer->pool = d3d::kPoolSystemMemory;
        buffer->usage |= d3d::kUsageSoftwareProcessing;
        buffer->Clone();
        // The buffer object is the same one as before, so with the old entry in place
        // SetStreamSource could take it for bound and leave the pipeline on the former layer
        // buffer.
        streams_[i] = {};
        SetStreamSource(static_cast<int32_t>(i), buffer);
    }
    qzD3D9IndexBuffer* indices = indexBuffer_;
    if (indices && !(indices->usage & d3d::kUsageSoftwareProcessing)) {
        indices->pool = d3d::kPoolSystemMemory;
        indices->usage |= d3d::kUsageSoftwareProcessing;
        indices->Clone();
        // Cleared for the same reason as the stream entries; the local copy keeps the pointer for
        // the new bind.
        indexBuffer_ = nullptr;
        SetIndexBuffer(indices);
    }
}

// Sends one run of registers per program, from low up to but not including high. With low 4 and
// high 11 it sends seven registers, four floats each. Without a pipeline the runs stay dirty.
void qzD3D9Video::FlushShaderConstants() {
    d3d::Pipeline* pipeline = Pipeline();
    if (!pipeline) {
        return;
    }
    if (vertexConstants_.Dirty()) {
        const int32_t low = vertexConstants_.low;
        pipeline->SetVertexShaderConstantF(static_cast<uint32_t>(low), vertexConstants_.Floats(low),
                                           static_cast<uint32_t>(vertexConstants_.high - low));
        vertexConstants_.Clean();
    }
    if (pixelConstants_.Dirty()) {
        const int32_t low = pixelConstants_.low;
        pipeline->SetPixelShaderConstantF(static_cast<uint32_t>(low), pixelConstants_.Floats(low),
                                          static_cast<uint32_t>(pixelConstants_.high - low));
        pixelConstants_.Clean();
    }
}
