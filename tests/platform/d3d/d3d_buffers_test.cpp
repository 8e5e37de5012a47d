// The layer's buffers on a headless device: lock ranges, one lock at a time, size limits.
#include "platform/d3d/d3d_buffers.h"
#include "platform/d3d/direct3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

namespace d3d = qz::platform::d3d;

// Each case leaves the buffer unlocked before the next one, so a refusal in the table can only
// come from its range.
TEST(LayerBuffers, LocksStayInsideTheBuffer) {
    std::string reason;
    if (!d3d::HeadlessRenderingAvailable(&reason)) {
        GTEST_SKIP() << "no headless GL: " << reason;
    }
    auto direct3d = d3d::Direct3D::Create();
    d3d::PresentParameters parameters;
    parameters.backBufferWidth = parameters.backBufferHeight = 4;
    std::unique_ptr<d3d::Device> device;
    ASSERT_EQ(direct3d->CreateDevice(0, parameters, device), d3d::kOk);

    std::unique_ptr<d3d::VertexBuffer> buffer;
    ASSERT_EQ(d3d::CreateVertexBuffer(*device, 64, 0, 0, d3d::kPoolManaged, buffer), d3d::kOk);
    void* data = nullptr;
    // A range may end exactly at 64 (60+4) but not beyond it (60+8 = 68). Offset 64 passes with
    // size 0, while 65 fails even when empty. In 32 bits 1 + 0xFFFFFFFF wraps to 0, so a plain
    // check of the sum would let the last case through.
    const struct {
        uint32_t offset, size;
        bool ok;
    } cases[] = {{0, 0, true},   {60, 4, true}, {64, 0, true},          {60, 8, false},
                 {65, 0, false}, {0, 64, true}, {1, 0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(buffer->Lock(c.offset, c.size, &data, 0) == d3d::kOk, c.ok)
            << c.offset << "+" << c.size;
        if (c.ok) {
            // The refused second lock must leave the first one held, or the unlock below would
            // fail.
            EXPECT_EQ(buffer->Lock(0, 4, &data, 0), d3d::kInvalidCall);  // already locked
            EXPECT_EQ(buffer->Unlock(), d3d::kOk);
        }
    }
    // The last case was refused, so there is no lock to release.
    EXPECT_EQ(buffer->Unlock(), d3d::kInvalidCall);

    std::unique_ptr<d3d::IndexBuffer> indices;
    EXPECT_EQ(d3d::CreateIndexBuffer(*device, d3d::kMaxBufferLength + 1, 0, d3d::kFormatIndex16,
                                     d3d::kPoolManaged, indices),
              d3d::kInvalidCall);
    EXPECT_EQ(
        d3d::CreateIndexBuffer(*device, 0, 0, d3d::kFormatIndex16, d3d::kPoolManaged, indices),
        d3d::kInvalidCall);
    EXPECT_EQ(d3d::CreateIndexBuffer(*device, 8, 0, static_cast<d3d::IndexFormat>(7),
                                     d3d::kPoolManaged, indices),
              d3d::kInvalidCall);
    // Refused creations leave the caller's pointer null.
    EXPECT_EQ(indices, nullptr);
}

}  // namespace
