// Draws on the headless device: exact pixels of an indexed quad, the statistics per fragment,
// the stream table, and the state caches that keep repeated values from the layer.
#include "app/window.h"
#include "foundation/math/vector3.h"
#include "platform/d3d/d3d_pipeline.h"
#include "video/d3d9/d3d9_vertex_buffer.h"
#include "video/d3d9/d3d9_video.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/vertex_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace d3d = qz::platform::d3d;

// Draws every fragment with the layer's own program; remembers what it was asked.
class FakeInstance : public qzShaderInstanceBase {
public:
    // The fragment count is how many layer draws one draw call on the device becomes: with 3, a
    // single DrawIndexed shows up as three in Pipeline()->Calls().draws.
    explicit FakeInstance(int32_t fragments) : fragments_(fragments) {}
    int32_t FindStyleIndex(uint32_t styleId) override { return static_cast<int32_t>(styleId % 7); }
    // The fixed 2 is the style index the tests expect in BeginTechnique, as in "begin 5 2";
    // changing it means changing those log entries too.
    int32_t CurrentStyleIndex() const override { return 2; }
    void BeginTechnique(int32_t passKey, int32_t styleIndex) override {
        log.push_back("begin " + std::to_string(passKey) + " " + std::to_string(styleIndex));
    }
    int32_t GetFragmentCount(int32_t, int32_t) override { return fragments_; }
    void ApplyFragment(int32_t, int32_t fragment, int32_t) override {
        log.push_back("apply " + std::to_string(fragment));
    }

    // Entries stand in call order and pile up over draws, so a test that wants to see what one
    // later draw did clears the log first.
    std::vector<std::string> log;

private:
    int32_t fragments_;
};

// Sixteen bytes with no padding: three floats take 0 to 11 and the colour starts at 12. The
// offsets in kPositionColour and the stride passed in MakeQuad both depend on this layout.
struct Vertex {
    float x, y, z;
    uint32_t colour;
};

const qzVertexElement kPositionColour[] = {
    {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
    {0, 12, kDeclColour, 0, kDeclUsageColour, 0},
};

TEST(PrimitiveCount, ByType) {
    // Types follow the Direct3D 9 numbering: points n, line list n / 2, line strip n - 1, triangle
    // list n / 3, strip and fan n - 2. Division drops the incomplete primitive, so 5 vertices make
    // one listed triangle and 2 make none. 0 and 7 lie just outside the range and count nothing.
    const struct {
        int32_t type, n, count;
    } cases[] = {{1, 5, 5}, {2, 5, 2}, {3, 5, 4}, {4, 5, 1}, {4, 2, 0},
                 {5, 5, 3}, {6, 5, 3}, {0, 5, 0}, {7, 5, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(PrimitiveCount(c.type, c.n), c.count) << c.type << " " << c.n;
    }
}

// Gives each test its own headless device, with a window and a position and colour format. Buffers
// exist only after MakeQuad, so a test that needs them calls it first.
class DrawDevice : public ::testing::Test {
protected:
    // Clip space is 2 wide, so a pixel spans 0.25 and clip coordinate 0 lies on the edge between
    // pixels 3 and 4. Shapes with corners at -1, 0, 0.5 and 1 therefore cover whole pixels, and
    // exact colours can be compared.
    static constexpr int kSize = 8;

    void SetUp() override {
        std::string reason;
        if (!d3d::HeadlessRenderingAvailable(&reason)) {
            // Skipping here returns from SetUp and the test body never runs, so nothing below has
            // to cope with a device that was not made.
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        window_ = qzWindow::CreateHeadless({0, 0, kSize, kSize}, false);
        video.SetVideoMode(window_.get(), {kSize, kSize}, 1);
        ASSERT_NE(video.Pipeline(), nullptr);
        format.reset(video.CreateVertexFormat(kPositionColour, 2));
    }

    // A quad over the top-left quarter of clip space, at vertices 4 to 7 behind four others.
    void MakeQuad(uint32_t colour) {
        vertices.reset(video.CreateVertexBuffer(sizeof(Vertex), 8, false, true));
        auto* v = static_cast<Vertex*>(vertices->Lock({0, 8}, 0));
        // These four share one point and another colour. If the base vertex were ignored, the quad
        // would collapse to nothing and the pixel checks would fail.
        for (int i = 0; i < 4; ++i) {
            v[i] = {1.0f, 1.0f, 0.0f, 0xFF00FF00u};  // never drawn
        }
        v[4] = {-1.0f, 1.0f, 0.5f, colour};
        v[5] = {0.0f, 1.0f, 0.5f, colour};
        v[6] = {0.0f, 0.0f, 0.5f, colour};
        v[7] = {-1.0f, 0.0f, 0.5f, colour};
        vertices->Unlock();
        vertices->SetBaseVertex(4);
        indices.reset(video.CreateIndexBuffer(8, 8, false, true));
        indices->Lock({0, 8}, 0);
        // The two nines are fillers that the base index of 2 steps over; they name no vertex in
        // the buffer, which holds eight. The rest are triangles 0 1 2 and 0 2 3, sharing the
        // diagonal from 0 to 2.
        const uint32_t order[8] = {9, 9, 0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 8; ++i) {
            *indices->IndexPointer(i) = order[i];
        }
        indices->Unlock();
        indices->SetBaseIndex(2);
    }

    // Pixels come row by row from the top, so (x, y) is at y * kSize + x. A failed read only
    // records a failure and carries on, which is why tests assert the size before they index.
    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video.Device()->ReadBackBuffer(pixels));
        return pixels;
    }

    // Members are destroyed in reverse order: the buffers and the format go while the video still
    // exists, and the video goes before the window it was given. Keep this order when adding
    // members.
    std::unique_ptr<qzWindow> window_;
    qzD3D9Video video;
    std::unique_ptr<qzVertexFormat> format;
    std::unique_ptr<qzVertexBuffer> vertices;
    std::unique_ptr<qzIndexBuffer> indices;
};

TEST_F(DrawDevice, IndexedQuadFillsExactlyItsPixels) {
    MakeQuad(0xFFFF8000u);
    FakeInstance instance(1);
    video.BeginScene();
    video.Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    video.SetVertexFormat(format.get());
    video.SetStreamSource(0, vertices.get());
    video.SetIndexBuffer(indices.get());
    video.SetShader(&instance, 0, 0);
    // Index 0 of the draw is index 2 of the buffer (its base index); vertex 0 is vertex 4.
    video.DrawIndexed({0, 6}, {0, 4}, kPrimitiveTriangles);
    video.EndScene();
    video.Present();

    const std::vector<uint32_t> pixels = Pixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint32_t expected = x < kSize / 2 && y < kSize / 2 ? 0xFFFF8000u : 0xFF0000FFu;
            ASSERT_EQ(pixels[y * kSize + x], expected) << x << "," << y;
        }
    }
    // One fragment, so the counts are those of the call itself: 6 indices make 2 triangles, and
    // the 4 vertices come from the range passed to DrawIndexed.
    EXPECT_EQ(video.drawCalls, 1u);
    EXPECT_EQ(video.primitives, 2u);
    EXPECT_EQ(video.vertices, 4u);
}

TEST_F(DrawDevice, NonIndexedStripFromTheBaseVertex) {
    MakeQuad(0xFFFFFFFFu);
    FakeInstance instance(1);
    video.BeginScene();
    video.Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    video.SetVertexFormat(format.get());
    video.SetStreamSource(0, vertices.get());
    video.SetShader(&instance, 0, 0);
    // A fan over vertices 0 to 3 of the stream, which start at the buffer's vertex 4.
    video.Draw({0, 4}, kPrimitiveTriangleFan);
    video.EndScene();
    const std::vector<uint32_t> pixels = Pixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
    // The pixels on both sides of the quad's inner corner: (3, 3) is the last one inside, (4, 3)
    // and (3, 4) are the first ones outside to the right and below.
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[3 * kSize + 3], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[3 * kSize + 4], 0xFF000000u);
    EXPECT_EQ(pixels[4 * kSize + 3], 0xFF000000u);
}

TEST_F(DrawDevice, InstancedStreamsAdvancePerInstance) {
    // Position comes from stream 0 and colour from stream 1, so the two can advance at different
    // rates.
    const qzVertexElement split[] = {
        {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
        {1, 0, kDeclColour, 0, kDeclUsageColour, 0},
    };
    std::unique_ptr<qzVertexFormat> instanced(video.CreateVertexFormat(split, 2));
    std::unique_ptr<qzVertexBuffer> geometry(video.CreateVertexBuffer(12, 4, false, true));
    auto* p = static_cast<float*>(geometry->Lock({0, 4}, 0));
    const float corners[12] = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
    std::memcpy(p, corners, sizeof corners);
    geometry->Unlock();
    // Four colours for two instances: blue and white must not appear. If this stream advanced per
    // vertex, each corner would take its own colour and the pixels would blend instead of being
    // plain green.
    std::unique_ptr<qzVertexBuffer> perInstance(video.CreateVertexBuffer(4, 4, false, true));
    auto* c = static_cast<uint32_t*>(perInstance->Lock({0, 4}, 0));
    c[0] = 0xFFFF0000u;
    c[1] = 0xFF00FF00u;  // the second instance draws last and covers the first
    c[2] = 0xFF0000FFu;
    c[3] = 0xFFFFFFFFu;
    perInstance->Unlock();
    // Set before the buffers are bound, because SetStreamSource is what passes the frequency on to
    // the layer. Two instances of the geometry, with the data stream stepping once per instance.
    geometry->SetInstancing(kInstancingGeometry, 2);
    perInstance->SetInstancing(kInstancingData, 1);

    FakeInstance instance(1);
    video.BeginScene();
    video.SetVertexFormat(instanced.get());
    video.SetStreamSource(0, geometry.get());
    video.SetStreamSource(1, perInstance.get());
    video.SetShader(&instance, 0, 0);
    video.Draw({0, 4}, kPrimitiveTriangleFan);
    video.EndScene();
    for (uint32_t pixel : Pixels()) {
        ASSERT_EQ(pixel, 0xFF00FF00u);
    }
}

// One call with the bindings does what the separate calls do: the same fragments applied in
// order, the same pixels, and the bindings left in place for the next draw.
TEST_F(DrawDevice, ABoundDrawBindsAndDrawsAsTheSeparateCalls) {
    MakeQuad(0xFFFF8000u);
    FakeInstance instance(2);
    video.BeginScene();
    video.Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    qzIndexedDraw draw;
    // The draw points at the fixture's own unique_ptr, as an array of one; the fixture goes on
    // owning the buffer.
    draw.streams = &vertices;
    draw.streamCount = 1;
    draw.indexBuffer = indices.get();
    draw.format = format.get();
    draw.shader = &instance;
    draw.passKey = 5;
    draw.indices = {0, 6};
    draw.vertices = {0, 4};
    draw.type = kPrimitiveTriangles;
    video.DrawIndexedBound(draw);
    EXPECT_EQ(instance.log, (std::vector<std::string>{"begin 5 2", "apply 0", "apply 1"}));
    EXPECT_EQ(video.Pipeline()->Calls().draws, 2u);
    video.EndScene();
    video.Present();
    const std::vector<uint32_t> pixels = Pixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
    EXPECT_EQ(pixels[0], 0xFFFF8000u);
    EXPECT_EQ(pixels[kSize * kSize - 1], 0xFF0000FFu);

    // Unknown types and missing index buffers draw nothing and apply nothing.
    video.BeginScene();
    instance.log.clear();
    draw.type = 9;
    video.DrawIndexedBound(draw);
    draw.type = kPrimitiveTriangles;
    draw.indexBuffer = nullptr;
    video.DrawIndexedBound(draw);
    EXPECT_TRUE(instance.log.empty());
    // Only the index buffer is bound again; stream, format and shader are still those of the first
    // bound draw. The total goes from 2 to 4 through this draw's two fragments, so the two
    // rejected draws added none.
    video.SetIndexBuffer(indices.get());
    video.DrawIndexed({0, 6}, {0, 4}, kPrimitiveTriangles);
    EXPECT_EQ(video.Pipeline()->Calls().draws, 4u);
    video.EndScene();
}

TEST_F(DrawDevice, StatisticsCountEveryFragment) {
    MakeQuad(0xFFFFFFFFu);
    FakeInstance instance(3);
    video.BeginScene();
    video.SetVertexFormat(format.get());
    video.SetStreamSource(0, vertices.get());
    video.SetIndexBuffer(indices.get());
    video.SetShader(&instance, 5, 0);
    video.DrawIndexed({0, 6}, {0, 4}, kPrimitiveTriangles);
    // Each statistic is the call's own number times 3 fragments: 4 vertices become 12 and 2
    // triangles become 6.
    EXPECT_EQ(video.drawCalls, 3u);
    EXPECT_EQ(video.vertices, 12u);
    EXPECT_EQ(video.primitives, 6u);
    EXPECT_EQ(video.Pipeline()->Calls().draws, 3u);
    EXPECT_EQ(instance.log,
              (std::vector<std::string>{"begin 5 2", "apply 0", "apply 1", "apply 2"}));

    video.Draw({0, 2}, kPrimitiveTriangles);  // no triangle in two vertices
    video.Draw({0, 5}, 9);                    // no such type
    EXPECT_EQ(video.drawCalls, 3u);
    // Five strip vertices make 3 triangles, drawn once per fragment, so 9 are added to the 6
    // already counted.
    video.Draw({0, 5}, kPrimitiveTriangleStrip);
    EXPECT_EQ(video.primitives, 6u + 3u * 3u);

    // Without a shader a draw counts nothing: the 6 draw calls below are 3 from the indexed quad
    // and 3 from the strip.
    video.SetShader(nullptr, 0, 0);
    video.Draw({0, 3}, kPrimitiveTriangles);
    video.EndScene();
    EXPECT_EQ(video.drawCalls, 6u);

    // The outermost BeginScene starts the counts again.
    video.BeginScene();
    EXPECT_EQ(video.drawCalls, 0u);
    video.EndScene();
}

TEST_F(DrawDevice, StreamTableGrowsAndShrinks) {
    std::unique_ptr<qzVertexBuffer> b(video.CreateVertexBuffer(16, 4, false, true));
    // A reference, so it shows the live counts; the starting value has to be copied out.
    const d3d::PipelineCalls& calls = video.Pipeline()->Calls();
    const uint32_t before = calls.streamSources;
    // Binding stream 1 first grows the table to two entries. Entry 0 is an empty filler and costs
    // no call to the layer.
    video.SetStreamSource(1, b.get());
    ASSERT_EQ(video.Streams().size(), 2u);
    EXPECT_EQ(video.Streams()[0].buffer, nullptr);
    EXPECT_EQ(calls.streamSources, before + 1);
    video.SetStreamSource(1, b.get());  // already bound there
    EXPECT_EQ(calls.streamSources, before + 1);
    EXPECT_EQ(calls.streamFrequencies, 0u);
    b->SetInstancing(2, 10);
    video.SetStreamSource(1, b.get());  // only the frequency changed
    EXPECT_EQ(calls.streamSources, before + 1);
    EXPECT_EQ(calls.streamFrequencies, 1u);

    // Null at stream 0 cuts the table off there, so stream 1 is dropped as well and has to be
    // unbound in the layer.
    video.SetStreamSource(0, nullptr);
    EXPECT_TRUE(video.Streams().empty());
    EXPECT_EQ(calls.streamSources, before + 2);  // stream 1 only: stream 0 held nothing

    // A buffer deleted while bound leaves the table.
    video.SetStreamSource(0, b.get());
    // The entry itself stays, so the size is still 1; what is cleared is its pointer, which would
    // otherwise dangle.
    b.reset();
    ASSERT_EQ(video.Streams().size(), 1u);
    EXPECT_EQ(video.Streams()[0].buffer, nullptr);
}

TEST_F(DrawDevice, CachesSkipRepeatedStatesUntilTheNextModeSet) {
    const d3d::PipelineCalls& calls = video.Pipeline()->Calls();
    // Render states are counted from here, since setting up the device may already have sent some.
    // The sampler counts below are absolute and need a device on which none has been sent.
    const uint32_t states = calls.renderStates;
    video.SetRenderStateCached(d3d::kStateCullMode, 2);
    video.SetRenderStateCached(d3d::kStateCullMode, 2);
    EXPECT_EQ(calls.renderStates, states + 1);
    EXPECT_EQ(video.Device()->GetRenderState(d3d::kStateCullMode), 2u);
    video.SetRenderStateCached(d3d::kStateCullMode, 3);
    EXPECT_EQ(calls.renderStates, states + 2);

    video.SetSamplerStateCached(3, 5, 2);
    video.SetSamplerStateCached(3, 5, 2);
    EXPECT_EQ(calls.samplerStates, 1u);
    EXPECT_EQ(video.Pipeline()->GetSamplerState(3, 5), 2u);
    // Both repeats reach the layer, taking the count from 1 to 3.
    video.SetSamplerStateCached(17, 5, 2);  // beyond the cache: always sent
    video.SetSamplerStateCached(17, 5, 2);
    EXPECT_EQ(calls.samplerStates, 3u);

    // After a mode set every state reaches the layer again.
    video.textureStageStates[7] = 1;
    video.softwareVertexProcessing = 0;
    video.SetVideoMode(nullptr, {kSize, kSize}, 1);
    // The 1 and 0 planted above must be gone: a cache that kept an old value would wrongly skip
    // the next call that sets the same one.
    EXPECT_EQ(video.textureStageStates[7], qzD3D9Video::kUnknownState);
    EXPECT_EQ(video.softwareVertexProcessing, qzD3D9Video::kUnknownState);
    // The same values as before the mode set, so these two calls get through only because the
    // caches were emptied.
    video.SetRenderStateCached(d3d::kStateCullMode, 3);
    video.SetSamplerStateCached(3, 5, 2);
    EXPECT_EQ(calls.renderStates, states + 3);
    EXPECT_EQ(calls.samplerStates, 4u);
}

TEST_F(DrawDevice, IndexBufferAndFormatBindOnlyOnChange) {
    MakeQuad(0xFFFFFFFFu);
    std::unique_ptr<qzVertexFormat> same(video.CreateVertexFormat(kPositionColour, 2));
    const d3d::PipelineCalls& calls = video.Pipeline()->Calls();
    video.SetVertexFormat(format.get());
    video.SetVertexFormat(same.get());  // the same shared declaration
    // Still one: the comparison is between declarations, not format objects, and two formats made
    // from equal elements share a declaration.
    EXPECT_EQ(calls.declarations, 1u);
    video.SetVertexFormat(nullptr);
    video.SetVertexFormat(nullptr);
    EXPECT_EQ(calls.declarations, 2u);
    video.SetIndexBuffer(indices.get());
    video.SetIndexBuffer(indices.get());
    video.SetIndexBuffer(nullptr);
    // One call for the bind and one for the unbind; the repeated bind in between is skipped.
    EXPECT_EQ(calls.indices, 2u);
}

TEST_F(DrawDevice, DebugDrawsFromMemory) {
    video.BeginScene();
    video.Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    // Rows 2 and 3 all across: two triangles of a quad, from vertices 1 to 4 of the array.
    const qzVector3 corners[5] = {{9, 9, 0}, {-1, 0.5f, 0}, {1, 0.5f, 0}, {1, 0, 0}, {-1, 0, 0}};
    // Entry 0 is never used: the vertex range starts at 1, so index 0 means corner 1. Its position
    // of 9, 9 would spoil the quad if the range's start were ignored.
    const qzColour colours[5] = {{}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}};
    const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
    video.DrawIndexedUserPrimitivesColours(order, {4, 6}, corners, colours, {1, 4},
                                           kPrimitiveTriangles);
    // A horizontal line through the centres of row 6, packed with truncation: 0.999 is 254.
    const float row6 = 1.0f - 6.5f * 2.0f / kSize;
    // row6 is 1 - 13 / 8 = -0.625. The red channel is 0.999 * 255 = 254.7, cut to 254, which is
    // the FE in the pixel checked below.
    video.DrawLine({-1, row6, 0}, {1, row6, 0}, {0.999f, 0.0f, 0.0f, 1.0f});
    // An index past the vertices given draws nothing.
    const uint32_t bad[3] = {0, 1, 4};
    // The range {1, 4} allows indices 0 to 3, so 4 is one too far. The whole call is dropped, and
    // the statistics below do not include it.
    video.DrawIndexedUserPrimitives(bad, {0, 3}, corners, {1, 4}, {1, 1, 1, 1},
                                    kPrimitiveTriangles);
    video.EndScene();
    // The quad and the line: 2 calls, 4 + 2 vertices, 2 + 1 primitives.
    EXPECT_EQ(video.drawCalls, 2u);
    EXPECT_EQ(video.vertices, 6u);
    EXPECT_EQ(video.primitives, 3u);

    const std::vector<uint32_t> pixels = Pixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
    for (int y = 0; y < kSize; ++y) {
        const uint32_t expected = y == 2 || y == 3 ? 0xFF00FF00u : 0xFF000000u;
        for (int x = 0; x < kSize; ++x) {
            // The line's row is checked at one pixel in the middle only, so the test does not
            // depend on how the line's ends are rasterised.
            if (y == 6) {
                continue;
            }
            ASSERT_EQ(pixels[y * kSize + x], expected) << x << "," << y;
        }
    }
    EXPECT_EQ(pixels[6 * kSize + 3], 0xFFFE0000u);
    // The debug draws leave no stream or index buffer bound.
    EXPECT_TRUE(video.Streams().empty());
}

TEST(MirrorCount, AddsAndReturnsTheStep) {
    qzD3D9Video video;
    // The count is shared beyond this one object, so the test compares with the value it found and
    // leaves it as it was. AddMirrorCount returns the step it was given, not the new total.
    const int32_t start = MirrorCount();
    EXPECT_EQ(video.AddMirrorCount(1), 1);
    EXPECT_EQ(MirrorCount(), start + 1);
    EXPECT_EQ(video.AddMirrorCount(-1), -1);
    EXPECT_EQ(MirrorCount(), start);
}

}  // namespace
