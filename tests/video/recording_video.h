// A video device in memory for the sprite renderer's tests and benchmarks: buffers are plain
// arrays that remember how they were locked, textures have a size and no pixels, shaders have
// no effect, and each indexed draw is recorded with the quads it would draw. Needs no GL.
#pragma once

#include "foundation/property_list.h"
#include "tests/stub_video.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/shader_var_name.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/vertex_buffer.h"
#include "video/video.h"

#include <cstdint>
#include <vector>

// First and count are in elements, vertices or indices, not bytes. The flags are kept as given,
// without being interpreted.
struct RecordedLock {
    int32_t first = 0;
    int32_t count = 0;
    uint32_t flags = 0;
};

// Buffers keep every lock only when `keepLocks` is set (tests); benchmarks keep the last.
class MemoryVertexBuffer : public qzVertexBuffer {
public:
    MemoryVertexBuffer(int32_t stride, int32_t count)
        : bytes(static_cast<size_t>(stride) * static_cast<size_t>(count)), stride_(stride) {}
    bool IsLocked() const override { return locked_; }
    void* Lock(qzRange range, uint32_t flags) override {
        // A range outside the buffer gives null and leaves no record. In a buffer of 100 vertices,
        // first 90 and count 20 end at 110 and are refused.
        if (range.first < 0 || range.count < 0 ||
            static_cast<size_t>(range.first + range.count) * stride_ > bytes.size()) {
            return nullptr;
        }
        lastLock = {range.first, range.count, flags};
        if (keepLocks) {
            locks.push_back(lastLock);
        }
        locked_ = true;
        return bytes.data() + static_cast<size_t>(range.first) * stride_;
    }
    // The index counts from the start of the buffer, not of the locked range, and base is not
    // added.
    void* VertexPointer(int32_t index) override {
        return locked_ ? bytes.data() + static_cast<size_t>(index) * stride_ : nullptr;
    }
    void Unlock() override { locked_ = false; }
    // Stored without further effect here; RecordingVideo::DrawIndexed adds it when it looks up the
    // vertices.
    void SetBaseVertex(int32_t n) override { base = n; }
    void SetInstancing(int32_t, uint32_t) override {}

    std::vector<uint8_t> bytes;
    std::vector<RecordedLock> locks;
    RecordedLock lastLock;
    bool keepLocks = true;
    int32_t base = 0;

private:
    int32_t stride_;
    bool locked_ = false;
};

class MemoryIndexBuffer : public qzIndexBuffer {
public:
    explicit MemoryIndexBuffer(int32_t count) : indices(static_cast<size_t>(count)) {}
    bool IsLocked() const override { return locked_; }
    void* Lock(qzRange range, uint32_t flags) override {
        if (range.first < 0 || range.count < 0 ||
            static_cast<size_t>(range.first + range.count) > indices.size()) {
            return nullptr;
        }
        lastLock = {range.first, range.count, flags};
        if (keepLocks) {
            locks.push_back(lastLock);
        }
        locked_ = true;
        return indices.data() + range.first;
    }
    // Storage is 16 bits wide, so there is no 32-bit index to point at; callers have to write
    // through Lock.
    uint32_t* IndexPointer(int32_t) override { return nullptr; }
    void Unlock() override { locked_ = false; }
    void SetBaseIndex(int32_t n) override { base = n; }
    bool Is16Bit() const override { return true; }
    void ReleaseDevice() override {}
    void RecreateDevice() override {}
    void Clone() override {}

    std::vector<uint16_t> indices;
    std::vector<RecordedLock> locks;
    RecordedLock lastLock;
    bool keepLocks = true;
    int32_t base = 0;

private:
    bool locked_ = false;
};

class SizedTexture : public qzTexture2DBase {
public:
    SizedTexture(float width, float height) : width_(width), height_(height) {}
    float GetUsedWidth() const override { return width_; }
    float GetUsedHeight() const override { return height_; }
    uint32_t GetFormat() const override { return 0; }

private:
    float width_, height_;
};

// One indexed draw: its vertices in drawing order of the quads (four per quad, from the first
// index of each quad's two triangles), the shader and the texture of the batch.
struct RecordedDraw {
    std::vector<qzSpriteVertex> corners;
    qzShaderInstanceBase* shader = nullptr;
    qzTexture* texture = nullptr;
};

// The renderer creates its buffers here, fills them through Lock, sets a shader and draws, and
// DrawIndexed reads the buffers back into a RecordedDraw. Vertices are copied at that moment, so
// later writes to the same buffer do not change earlier records.
class RecordingVideo : public StubVideo {
public:
    // With record false, DrawIndexed just counts calls and the buffers keep their last lock alone,
    // so draws and locks do not pile up during a benchmark.
    explicit RecordingVideo(int32_t width = 800, int32_t height = 600, bool record = true)
        : record_(record) {
        screenWidth = width;
        screenHeight = height;
        viewport = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    }

    // Changes the screen size only. The viewport keeps its rectangle until SetViewport is called.
    void SetVideoMode(qzWindow*, qzSize size, int32_t) override {
        screenWidth = size.width;
        screenHeight = size.height;
    }
    void SetViewport(qzShaderVarSet*, const qzFloatRect& rect, float, float) override {
        viewport = rect;
        viewports.push_back(rect);
    }

    qzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool, bool) override {
        // The caller owns the buffer; this pointer merely follows the latest one, so DrawIndexed
        // needs that buffer to be alive still.
        vertexBuffer = new MemoryVertexBuffer(stride, count);
        vertexBuffer->keepLocks = record_;
        return vertexBuffer;
    }
    qzIndexBuffer* CreateIndexBuffer(int32_t count, int32_t, bool, bool) override {
        indexBuffer = new MemoryIndexBuffer(count);
        indexBuffer->keepLocks = record_;
        return indexBuffer;
    }
    qzTexture* CreateTexture(const qzTextureDesc& desc, uint32_t) override {
        return new SizedTexture(static_cast<float>(desc.usedWidth),
                                static_cast<float>(desc.usedHeight));
    }
    void SetShader(qzShaderInstanceBase* instance, int32_t, uint32_t) override {
        shader_ = instance;
    }
    qzShaderInstance* LoadShader(const qzSharedString&, const qzPropertyList&) override {
        // The name and properties are ignored: each call gives the caller a new instance with no
        // device behind it.
        return new qzShaderInstance(nullptr, u"", qzPropertyList());
    }
    void DrawIndexed(qzRange indices, qzRange, int32_t) override {
        // Counted before the early return, so benchmarks get the number of draws too.
        ++drawCalls;
        if (!record_) {
            return;
        }
        RecordedDraw draw;
        draw.shader = shader_;
        qzShaderVar* texture = nullptr;
        // The texture is read from the shader's "Tex0" at draw time; without a shader or that
        // variable it stays null.
        if (shader_ && shader_->Find(GetShaderVarId(u"Tex0"), texture) && texture) {
            draw.texture = static_cast<qzTexture*>(texture->data.pointer);
        }
        // The raw bytes are read as qzSpriteVertex, so the buffer must have been made with that
        // struct's size as its stride.
        const auto* vertices = reinterpret_cast<const qzSpriteVertex*>(vertexBuffer->bytes.data());
        // Six indices make a quad, and its first index must name the first of four consecutive
        // vertices. With both bases 0 and a range of first 6 and count 12, entries 6 and 12 are
        // read; if they hold 4 and 8, vertices 4 to 7 and 8 to 11 are recorded.
        for (int32_t i = 0; i < indices.count; i += 6) {
            const int32_t first = indexBuffer->indices[indexBuffer->base + indices.first + i];
            for (int32_t corner = 0; corner < 4; ++corner) {
                draw.corners.push_back(vertices[vertexBuffer->base + first + corner]);
            }
        }
        draws.push_back(draw);
    }

    MemoryVertexBuffer* vertexBuffer = nullptr;  // the last made; owned by the renderer
    MemoryIndexBuffer* indexBuffer = nullptr;
    std::vector<qzFloatRect> viewports;
    std::vector<RecordedDraw> draws;

private:
    bool record_;
    qzShaderInstanceBase* shader_ = nullptr;
};
