// Vertex formats and buffers on the headless device: type sizes, shared declarations, usage
// and pool, locking, the 16-bit index buffer's 32-bit slot, and what a reset leaves.
#include "app/window.h"
#include "platform/d3d/d3d_buffers.h"
#include "tests/log_capture.h"
#include "video/d3d9/d3d9_index_buffer.h"
#include "video/d3d9/d3d9_vertex_buffer.h"
#include "video/d3d9/d3d9_vertex_declaration.h"
#include "video/d3d9/d3d9_video.h"
#include "video/vertex_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

namespace d3d = qz::platform::d3d;

// Tests vertex element sizes and attribute locations as plain functions, then declarations and
// buffers on a real device behind a headless window. The device tests create objects through the
// video class and cast them to their D3D9 types to inspect usage, pool and the underlying device
// buffer. Contents are written between Lock and Unlock and read back through a later Lock. A
// second SetVideoMode call with a null window and a new size serves as the device reset.
TEST(VertexFormat, DeclTypeSizes) {
    const struct {
        uint32_t type;
        uint32_t size;
    } cases[] = {
        {kDeclFloat1, 4},    {kDeclFloat2, 8},  {kDeclFloat3, 12}, {kDeclFloat4, 16},
        {kDeclColour, 4},    {kDeclUByte4, 4},  {kDeclShort2, 4},  {kDeclShort4, 8},
        {kDeclUByte4N, 4},   {kDeclShort2N, 4}, {kDeclShort4N, 8}, {kDeclUShort2N, 4},
        {kDeclUShort4N, 8},  {kDeclUDec3, 4},   {kDeclDec3N, 4},   {kDeclFloat16x2, 4},
        {kDeclFloat16x4, 8}, {kDeclUnused, 0},  {18, 0},           {255, 0},
        {0x102, 12},  // only the low 8 bits count
    };
    // 0x102 & 0xFF is 2, which gives the 12 bytes of kDeclFloat3. Types without a size, such as 18
    // and 255, give 0 instead of failing.
    for (const auto& c : cases) {
        EXPECT_EQ(GetDeclTypeSize(c.type), c.size) << "type " << c.type;
    }
}

// Usage and index together select one location. Texture coordinate 7 gets 15, and index 8 gets -1
// rather than 16; a usage without a location, such as fog, also gives -1.
TEST(VertexFormat, AttributeLocationsOfUsages) {
    EXPECT_EQ(d3d::AttributeLocation(d3d::kDeclUsagePosition, 0), 0);
    EXPECT_EQ(d3d::AttributeLocation(d3d::kDeclUsageColour, 1), 5);
    EXPECT_EQ(d3d::AttributeLocation(d3d::kDeclUsageTexCoord, 7), 15);
    EXPECT_EQ(d3d::AttributeLocation(d3d::kDeclUsageTexCoord, 8), -1);
    EXPECT_EQ(d3d::AttributeLocation(d3d::kDeclUsageFog, 0), -1);
}

// Gives each test its own window and device, so declaration counts and stream bindings do not
// carry over from one test to the next.
class GeometryDevice : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        // Skipping in SetUp also keeps the test body from running, so the tests can use the device
        // without checking for it. The fatal assertion below has the same effect.
        if (!d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        window_ = qzWindow::CreateHeadless({0, 0, 8, 8}, false);
        video.SetVideoMode(window_.get(), {8, 8}, 1);
        ASSERT_NE(video.Device(), nullptr);
    }

    // Declared before `video` because members are destroyed in reverse order: the device goes
    // first, while its window still exists.
    std::unique_ptr<qzWindow> window_;
    qzD3D9Video video;
};

// The colour starts at byte 12, right behind the three 4-byte floats of the position.
const qzVertexElement kPositionColour[] = {
    {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
    {0, 12, kDeclColour, 0, kDeclUsageColour, 0},
};

TEST_F(GeometryDevice, EqualElementListsShareOneDeclaration) {
    // Not the list of the device's own line format, which would hold one more use.
    const qzVertexElement positionUv[] = {
        {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
        {0, 12, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
    };
    // The device already holds declarations of its own, so the checks below count from this number
    // and not from zero.
    const size_t own = video.Declarations().size();
    std::unique_ptr<qzVertexFormat> a(video.CreateVertexFormat(positionUv, 2));
    std::unique_ptr<qzVertexFormat> b(video.CreateVertexFormat(positionUv, 2));
    EXPECT_EQ(a->declaration, b->declaration);
    EXPECT_EQ(a->declaration->useCount, 2);
    ASSERT_EQ(video.Declarations().size(), own + 1);
    EXPECT_NE(a->declaration->declaration, nullptr);

    // Differs from the first list in one usage index only, which is enough to need a separate
    // declaration.
    qzVertexElement other[2] = {positionUv[0], positionUv[1]};
    other[1].usageIndex = 1;
    std::unique_ptr<qzVertexFormat> c(video.CreateVertexFormat(other, 2));
    EXPECT_NE(c->declaration, a->declaration);
    // The same first element but a shorter list: the element count has to be part of the
    // comparison, or this would match the two-element declaration.
    std::unique_ptr<qzVertexFormat> prefix(video.CreateVertexFormat(positionUv, 1));
    EXPECT_EQ(video.Declarations().size(), own + 3);

    // The shared declaration drops from two uses to one and stays listed. Releasing `b` ends the
    // last use and removes the entry.
    a.reset();
    EXPECT_EQ(video.Declarations().size(), own + 3);
    b.reset();
    EXPECT_EQ(video.Declarations().size(), own + 2);
}

// Dynamic adds 512 to the usage, and leaving out hardware adds 16: 8 + 512 + 16 = 536. Without
// hardware the pool is system memory either way; with it, dynamic buffers go to the default pool
// and static ones to the managed pool.
TEST_F(GeometryDevice, UsageAndPoolFollowTheFlags) {
    const struct {
        bool dynamic, hardware;
        uint32_t usage, pool;
    } cases[] = {
        {true, true, 520, d3d::kPoolDefault},
        {false, true, 8, d3d::kPoolManaged},
        {true, false, 536, d3d::kPoolSystemMemory},
        {false, false, 24, d3d::kPoolSystemMemory},
    };
    for (const auto& c : cases) {
        std::unique_ptr<qzVertexBuffer> vb(video.CreateVertexBuffer(16, 4, c.dynamic, c.hardware));
        auto* vertices = static_cast<qzD3D9VertexBuffer*>(vb.get());
        EXPECT_EQ(vertices->usage, c.usage);
        EXPECT_EQ(vertices->pool, c.pool);
        // Asks the device buffer itself, since the wrapper's field could be right while the
        // creation call received something else.
        EXPECT_EQ(vertices->buffer->Usage(), c.usage);
        std::unique_ptr<qzIndexBuffer> ib(video.CreateIndexBuffer(6, 4, c.dynamic, c.hardware));
        EXPECT_EQ(static_cast<qzD3D9IndexBuffer*>(ib.get())->usage, c.usage);
        EXPECT_EQ(static_cast<qzD3D9IndexBuffer*>(ib.get())->pool, c.pool);
    }
}

// 0x10000 vertices have 0xFFFF as their highest index, which still fits 16 bits; one more vertex
// forces 32. Three indices therefore take 6 or 12 bytes.
TEST_F(GeometryDevice, IndexWidthFollowsTheVertexCount) {
    std::unique_ptr<qzIndexBuffer> small(video.CreateIndexBuffer(3, 0x10000, false, true));
    std::unique_ptr<qzIndexBuffer> large(video.CreateIndexBuffer(3, 0x10001, false, true));
    EXPECT_TRUE(small->Is16Bit());
    EXPECT_EQ(static_cast<qzD3D9IndexBuffer*>(small.get())->buffer->Length(), 6u);
    EXPECT_FALSE(large->Is16Bit());
    EXPECT_EQ(static_cast<qzD3D9IndexBuffer*>(large.get())->buffer->Length(), 12u);
}

TEST_F(GeometryDevice, SixteenBitIndicesGoThroughA32BitSlot) {
    std::unique_ptr<qzIndexBuffer> ib(video.CreateIndexBuffer(8, 100, false, true));
    auto* raw = static_cast<uint16_t*>(ib->Lock({0, 8}, 0));
    ASSERT_NE(raw, nullptr);
    raw[5] = 1234;
    ib->Unlock();

    ASSERT_NE(ib->Lock({0, 8}, kLockRead), nullptr);
    // A 16-bit buffer cannot hand out a 32-bit pointer into its own storage, so the caller gets a
    // slot loaded with the index. What is written there reaches the buffer later, on the next
    // IndexPointer call or on Unlock.
    uint32_t* slot = ib->IndexPointer(5);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, 1234u);
    *slot = 70000;                         // stored as its low 16 bits
    // Asking for index 6 first stores the pending 70000 at index 5, as 70000 - 65536 = 4464, and
    // then reuses the slot. An earlier pointer therefore no longer stands for its old index.
    EXPECT_EQ(ib->IndexPointer(6), slot);  // the same slot, now for index 6
    *slot = 7;
    EXPECT_EQ(ib->IndexPointer(8), nullptr);  // outside the lock: nothing pending
    ib->Unlock();

    raw = static_cast<uint16_t*>(ib->Lock({0, 8}, 0));
    EXPECT_EQ(raw[5], 4464);
    EXPECT_EQ(raw[6], 7);
    // A slot handed out in an earlier lock is not stored again into this one.
    raw[6] = 9;
    // If index 6 were still pending from the earlier lock, this call or the Unlock would write the
    // old 7 over the 9.
    ib->IndexPointer(2);
    ib->Unlock();
    raw = static_cast<uint16_t*>(ib->Lock({0, 8}, 0));
    EXPECT_EQ(raw[6], 9);
    ib->Unlock();

    // With 32-bit indices no slot is needed, and the pointer leads straight into the locked
    // memory.
    std::unique_ptr<qzIndexBuffer> wide(video.CreateIndexBuffer(4, 0x20000, false, true));
    auto* base = static_cast<uint32_t*>(wide->Lock({0, 4}, 0));
    EXPECT_EQ(wide->IndexPointer(3), base + 3);
    wide->Unlock();
}

// Flags 3 and 2 become discard and no-overwrite; 4 and 0 pass no flag on to the device layer.
TEST_F(GeometryDevice, LockMapsFlagsAndRanges) {
    std::unique_ptr<qzVertexBuffer> vb(video.CreateVertexBuffer(16, 4, true, true));
    auto* vertices = static_cast<qzD3D9VertexBuffer*>(vb.get());
    const struct {
        uint32_t flags, layer;
    } cases[] = {{3, d3d::kLockDiscard}, {2, d3d::kLockNoOverwrite}, {4, 0}, {0, 0}};
    for (const auto& c : cases) {
        auto* first = static_cast<uint8_t*>(vb->Lock({1, 2}, c.flags));
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(vb->IsLocked());
        EXPECT_EQ(vertices->buffer->LastLockFlags(), c.layer) << "flags " << c.flags;
        // Vertex numbers count from the start of the locked range: number 1 lies one 16-byte
        // stride behind the pointer that Lock returned.
        EXPECT_EQ(vb->VertexPointer(1), first + 16);
        vb->Unlock();
        EXPECT_FALSE(vb->IsLocked());
    }
    // Vertices 3 and 4 are requested, but the buffer ends at 3. A refused lock must also leave the
    // buffer unlocked, so no Unlock follows.
    EXPECT_EQ(vb->Lock({3, 2}, 0), nullptr);  // past the end
    EXPECT_EQ(vb->Lock({-1, 1}, 0), nullptr);
    EXPECT_FALSE(vb->IsLocked());
}

// The count fills the low bits and the kind the top two: kind 2 sets 0x80000000, kind 1 sets
// 0x40000000. Kind 0 returns to a plain 1 whatever count is passed.
TEST_F(GeometryDevice, InstancingSetsTheStreamFrequency) {
    std::unique_ptr<qzVertexBuffer> vb(video.CreateVertexBuffer(16, 4, false, true));
    auto* vertices = static_cast<qzD3D9VertexBuffer*>(vb.get());
    vb->SetInstancing(2, 10);
    EXPECT_EQ(vertices->frequency, 10u | 0x80000000u);
    vb->SetInstancing(7, 3);  // unknown kinds change nothing
    EXPECT_EQ(vertices->frequency, 10u | 0x80000000u);
    vb->SetInstancing(1, 4);
    EXPECT_EQ(vertices->frequency, 4u | 0x40000000u);
    vb->SetInstancing(0, 4);
    EXPECT_EQ(vertices->frequency, 1u);
}

// Dynamic hardware buffers live in the default pool, so a reset recreates them with zeroed
// contents, and the caller has to fill and bind them again.
TEST_F(GeometryDevice, ResetLeavesBuffersEmptyAndUnbound) {
    std::unique_ptr<qzVertexBuffer> vb(video.CreateVertexBuffer(4, 4, true, true));
    std::unique_ptr<qzIndexBuffer> ib(video.CreateIndexBuffer(4, 4, true, true));
    std::memset(vb->Lock({0, 4}, 0), 0xAB, 16);
    vb->Unlock();
    std::memset(ib->Lock({0, 4}, 0), 0xCD, 8);
    ib->Unlock();
    // Nonzero offsets, so that their return to 0 after the reset is visible.
    vb->SetBaseVertex(2);
    ib->SetBaseIndex(3);
    video.SetStreamSource(0, vb.get());
    video.SetIndexBuffer(ib.get());
    // Kept for comparing addresses only; the reset replaces the buffer, so this must not be
    // dereferenced afterwards.
    const d3d::VertexBuffer* before = static_cast<qzD3D9VertexBuffer*>(vb.get())->buffer.get();

    video.SetVideoMode(nullptr, {16, 16}, 1);

    auto* vertices = static_cast<qzD3D9VertexBuffer*>(vb.get());
    auto* indices = static_cast<qzD3D9IndexBuffer*>(ib.get());
    ASSERT_NE(vertices->buffer, nullptr);
    EXPECT_NE(vertices->buffer.get(), before);
    EXPECT_EQ(vertices->baseVertex, 0);
    EXPECT_EQ(indices->baseIndex, 0);
    EXPECT_TRUE(video.Streams().empty());
    auto* bytes = static_cast<uint8_t*>(vb->Lock({0, 4}, 0));
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    vb->Unlock();
    bytes = static_cast<uint8_t*>(ib->Lock({0, 4}, 0));
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    ib->Unlock();
}

// Takes the same steps as the test above, but `dynamic` is false, which puts both buffers in the
// managed pool.
TEST_F(GeometryDevice, ManagedBuffersKeepTheirContentsThroughAReset) {
    // Meshes fill their buffers once: a window resize must not blank them.
    std::unique_ptr<qzVertexBuffer> vb(video.CreateVertexBuffer(4, 4, false, true));
    std::unique_ptr<qzIndexBuffer> ib(video.CreateIndexBuffer(4, 4, false, true));
    std::memset(vb->Lock({0, 4}, 0), 0xAB, 16);
    vb->Unlock();
    std::memset(ib->Lock({0, 4}, 0), 0xCD, 8);
    ib->Unlock();

    video.SetVideoMode(nullptr, {16, 16}, 1);

    auto* bytes = static_cast<uint8_t*>(vb->Lock({0, 4}, kLockRead));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(bytes[i], 0xAB) << i;
    }
    vb->Unlock();
    bytes = static_cast<uint8_t*>(ib->Lock({0, 4}, kLockRead));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(bytes[i], 0xCD) << i;
    }
    ib->Unlock();
}

// The inner scope destroys the device while the buffer and the format live on. Both are released
// only at the end of the test, so their destructors have to work without a device.
TEST_F(GeometryDevice, BuffersOutliveTheirDevice) {
    std::unique_ptr<qzVertexBuffer> vb;
    std::unique_ptr<qzVertexFormat> format;
    {
        qzD3D9Video other;
        other.SetVideoMode(window_.get(), {8, 8}, 1);
        vb.reset(other.CreateVertexBuffer(16, 4, false, true));
        format.reset(other.CreateVertexFormat(kPositionColour, 2));
    }
    // The buffer has lost its link to the device, so Lock returns null instead of reaching into a
    // destroyed object.
    EXPECT_EQ(vb->Lock({0, 1}, 0), nullptr);
    EXPECT_EQ(static_cast<qzD3D9VertexBuffer*>(vb.get())->owner, nullptr);
}

TEST_F(GeometryDevice, CloneCopiesIntoSystemMemory) {
    std::unique_ptr<qzVertexBuffer> vb(video.CreateVertexBuffer(4, 2, false, true));
    std::unique_ptr<qzIndexBuffer> ib(video.CreateIndexBuffer(2, 2, false, true));
    std::memcpy(vb->Lock({0, 2}, 0), "abcdefgh", 8);
    vb->Unlock();
    std::memcpy(ib->Lock({0, 2}, 0), "wxyz", 4);
    ib->Unlock();
    // Binding to stream 1 leaves stream 0 without a buffer, yet the list still has two entries
    // because it is indexed by stream number.
    video.SetStreamSource(1, vb.get());
    video.SetIndexBuffer(ib.get());

    // Swaps the device buffers inside the bound wrappers. The wrappers stay the same objects, so
    // pointers held by callers and the stream binding remain valid.
    video.MakeBoundBuffersSoftware();

    auto* vertices = static_cast<qzD3D9VertexBuffer*>(vb.get());
    auto* indices = static_cast<qzD3D9IndexBuffer*>(ib.get());
    EXPECT_EQ(vertices->usage, 8u | d3d::kUsageSoftwareProcessing);
    EXPECT_EQ(vertices->buffer->GetPool(), d3d::kPoolSystemMemory);
    EXPECT_EQ(indices->buffer->GetPool(), d3d::kPoolSystemMemory);
    EXPECT_EQ(std::memcmp(vb->Lock({0, 2}, 0), "abcdefgh", 8), 0);
    vb->Unlock();
    EXPECT_EQ(std::memcmp(ib->Lock({0, 2}, 0), "wxyz", 4), 0);
    ib->Unlock();
    ASSERT_EQ(video.Streams().size(), 2u);
    EXPECT_EQ(video.Streams()[1].buffer, vertices);
}

// A clone replaces the device buffer, which would leave the pointer from the open lock behind. It
// is refused with one log entry, and the old buffer stays in place for Unlock.
TEST_F(GeometryDevice, LockedBuffersAreNotCloned) {
    LogCapture log;
    std::unique_ptr<qzVertexBuffer> vb(video.CreateVertexBuffer(4, 2, false, true));
    auto* vertices = static_cast<qzD3D9VertexBuffer*>(vb.get());
    const d3d::VertexBuffer* before = vertices->buffer.get();
    ASSERT_NE(vb->Lock({0, 2}, 0), nullptr);
    vertices->Clone();
    EXPECT_EQ(vertices->buffer.get(), before);
    EXPECT_EQ(log.Count(u"Failed cloning VertexBuffer"), 1u);
    vb->Unlock();
}

TEST_F(GeometryDevice, SizesBeyondOneBufferMakeNoDeviceBuffer) {
    LogCapture log;
    // The product is about 2^62 bytes. Its low 32 bits are 1, so a size computed in 32 bits would
    // wrap round to a tiny buffer that looks valid.
    std::unique_ptr<qzVertexBuffer> vb(
        video.CreateVertexBuffer(0x7FFFFFFF, 0x7FFFFFFF, false, true));
    // Creation still returns a wrapper, only without a device buffer; callers notice the failure
    // when Lock gives null.
    EXPECT_EQ(static_cast<qzD3D9VertexBuffer*>(vb.get())->buffer, nullptr);
    EXPECT_EQ(vb->Lock({0, 1}, 0), nullptr);
    // A negative index count must be refused as well, not turned into a huge unsigned size.
    std::unique_ptr<qzIndexBuffer> ib(video.CreateIndexBuffer(-5, 3, false, true));
    EXPECT_EQ(static_cast<qzD3D9IndexBuffer*>(ib.get())->buffer, nullptr);
    EXPECT_EQ(log.Count(u"Failed creating VertexBuffer"), 1u);
    EXPECT_EQ(log.Count(u"Failed creating IndexBuffer"), 1u);
}

}  // namespace
