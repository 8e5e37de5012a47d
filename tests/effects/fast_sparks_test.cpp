// The fast spark renderer on a device in memory: the ribbons written at birth, the ring and its
// retirement, the box a trail sweeps, culling at the two ends, the draws and the pass test.
#include "effects/sparks/fast_sparks.h"

#include "model/mesh/mesh_services.h"
#include "tests/effects/word_index_buffer.h"
#include "tests/log_capture.h"
#include "tests/video/recording_video.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// One recorded draw. The texture is left out, as its binding is tested on the shader itself
// further down.
struct SparkDraw {
    qzRange indices;
    qzRange vertices;
};

class SparkVideo : public ListeningVideo<StubVideo> {
public:
    // Sparks need a device that runs vertex programs. The capabilities can be changed after the
    // pool is built, which the last test uses.
    SparkVideo() { caps = kCapsVertexShaders | kCapsHardwareTransform; }
    qzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool, bool) override {
        vertexBuffer = new MemoryVertexBuffer(stride, count);
        return vertexBuffer;
    }
    qzIndexBuffer* CreateIndexBuffer(int32_t count, int32_t, bool, bool) override {
        indexBuffer = new WordIndexBuffer(count);
        return indexBuffer;
    }
    qzTexture* LoadTexture(const qzSharedString&) override { return new SizedTexture(8, 8); }
    // Keeps the names asked for, so a test can tell which shader the pool loads by itself. A new
    // instance comes back each time, with nothing bound to it.
    qzShaderInstance* LoadShader(const qzSharedString& name, const qzPropertyList&) override {
        shaderNames.emplace_back(name.CStr());
        return new qzShaderInstance(nullptr, u"", qzPropertyList());
    }
    void DrawIndexed(qzRange indices, qzRange vertices, int32_t type) override {
        EXPECT_EQ(type, kPrimitiveTriangles);
        draws.push_back({indices, vertices});
    }

    MemoryVertexBuffer* vertexBuffer = nullptr;
    WordIndexBuffer* indexBuffer = nullptr;
    std::vector<std::u16string> shaderNames;
    std::vector<SparkDraw> draws;
};

constexpr int32_t kPass = 5;

class FastSparks : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentVideoDevice(&video);
        // Everything in front of z = 0 is in view; the other planes take everything.
        for (qzFrustumPlane& plane : camera.frustum.planes) {
            plane.a = plane.b = 0.0f;
            plane.c = 1.0f;
            plane.d = -1e6f;
            // The absolute values of the normal's components, used when a box is tested against a
            // plane. It is set by hand here and has to match a, b and c.
            plane.absNormal = {0.0f, 0.0f, 1.0f};
        }
        camera.frustum.planes[qzFrustum::kNear].d = 0.0f;
        message.camera = &camera;
        message.pass = kPass;
        message.passMask = RenderPassMask(kPass);
    }
    // The pool is destroyed before its device stops being the current one.
    void TearDown() override {
        sparks.reset();
        SetCurrentVideoDevice(nullptr);
    }

    // The constructor loads the shader without a SetShader call, so the pass mask can be filled in
    // straight away, under the style id of that instance.
    void Make(int32_t capacity) {
        sparks = std::make_unique<qzFastSparks>(capacity);
        ASSERT_NE(sparks->Shader(), nullptr);
        sparks->Shader()->passMaskCache = &passMasks;
        passMasks[sparks->Shader()->GetStyleId()] = RenderPassMask(kPass);
    }
    static qzFastSparkDesc Spark(float z, float lifetime = 1.0f) {
        qzFastSparkDesc spark;
        spark.position = {0.0f, 0.0f, z};
        spark.lifetime = lifetime;
        spark.halfWidth = 0.5f;
        return spark;
    }
    void Render() {
        video.draws.clear();
        sparks->Render(&message);
    }
    // Slot s owns vertices 20s to 20s + 19: ten points along the ribbon with two sides each.
    const qzFastSparkVertex& Vertex(int32_t index) const {
        return reinterpret_cast<const qzFastSparkVertex*>(video.vertexBuffer->bytes.data())[index];
    }

    SparkVideo video;
    qzCamera camera;
    qzRender message;
    std::map<uint32_t, uint32_t> passMasks;
    std::unique_ptr<qzFastSparks> sparks;
};

TEST_F(FastSparks, ABirthWritesItsRibbonOnceAndTheIndicesAreWrittenAtInit) {
    Make(3);
    EXPECT_EQ(video.shaderNames, std::vector<std::u16string>{u"qzFastSpark.QZS"});
    ASSERT_NE(video.indexBuffer, nullptr);
    // Ten points leave nine gaps of two triangles, so a spark takes 9 * 6 = 54 indices.
    ASSERT_EQ(video.indexBuffer->indices.size(), 3u * 54u);
    // Three slots of 20 vertices make 60, at 104 bytes a vertex.
    EXPECT_EQ(video.vertexBuffer->bytes.size(), 60u * 104u);
    // Slot 1, its first and last gaps.
    const auto gap = [&](size_t first) {
        return std::vector<uint32_t>(video.indexBuffer->indices.begin() + first,
                                     video.indexBuffer->indices.begin() + first + 6);
    };
    EXPECT_EQ(gap(54), (std::vector<uint32_t>{20, 21, 22, 21, 23, 22}));
    // The ninth gap starts 8 * 6 = 48 indices into the slot and 8 * 2 = 16 vertices past its
    // first, 20, hence 36.
    EXPECT_EQ(gap(54 + 48), (std::vector<uint32_t>{36, 37, 38, 37, 39, 38}));

    float half = 0.5f;
    sparks->OnUpdate(&half);
    qzFastSparkDesc spark = Spark(10.0f, 2.0f);
    spark.velocity = {1.0f, 2.0f, 3.0f};
    spark.acceleration = {0.0f, -9.0f, 0.0f};
    spark.trail = 5.0f;  // the ring keeps its own trail
    spark.fadeStart = 0.25f;
    spark.fadeSpeed = 3.0f;
    spark.colour0[0] = 0.5f;
    spark.colour1[3] = 0.0f;
    sparks->AddSpark(spark);
    EXPECT_EQ(video.vertexBuffer->lastLock.first, 0);
    EXPECT_EQ(video.vertexBuffer->lastLock.count, 20);
    EXPECT_EQ(video.vertexBuffer->lastLock.flags, static_cast<uint32_t>(kLockNoOverwrite));
    EXPECT_EQ(sparks->Slot(0).spawnTime, 0.5f);
    // The 5.0 asked for above is replaced by the pool's constant.
    EXPECT_EQ(sparks->Slot(0).trail, kSparkTrail);
    EXPECT_EQ(sparks->Slot(0).lifetime, 2.0f);
    for (int32_t k = 0; k < kSparkPoints; ++k) {
        // Runs from 0 at the first point to 1 at the tenth.
        const float t = static_cast<float>(k) / 9.0f;
        for (int32_t side = 0; side < 2; ++side) {
            const qzFastSparkVertex& v = Vertex(2 * k + side);
            EXPECT_EQ(v.side, static_cast<float>(side));
            // Half a cosine wave crowds the points towards both ends of the ribbon: point 1 lies
            // at 0.03, where even spacing would put it at 0.11.
            EXPECT_NEAR(v.along, 0.5f - 0.5f * std::cos(3.14159265f * t), 1e-6f) << k;
            // Birth times, unlike the positions along the ribbon, are evenly spaced: from 0.42 at
            // point 0 to 0.5 at point 9.
            EXPECT_NEAR(v.start, 0.5f - (1.0f - t) * 0.08f, 1e-6f) << k;
            // Shortened by the same amount as the start, so point 0 gets 1.92 s and point 9 the
            // full 2 s.
            EXPECT_NEAR(v.lifetime, 2.0f - (1.0f - t) * 0.08f, 1e-6f) << k;
            EXPECT_EQ(v.offset[0], side == 0 ? -0.5f : 0.5f);
            // The whole ribbon carries one birth position, velocity and acceleration. Its points
            // differ in their times and their place along it, which is why the vertices needn't be
            // written again as the spark flies.
            EXPECT_EQ(v.position.z, 10.0f);
            EXPECT_EQ(v.velocity.z, 3.0f);
            EXPECT_EQ(v.acceleration.y, -9.0f);
            EXPECT_EQ(v.fadeStart, 0.25f);
            EXPECT_EQ(v.fadeSpeed, 3.0f);
            EXPECT_EQ(v.colour0[0], 0.5f);
            EXPECT_EQ(v.colour1[3], 0.0f);
        }
    }
    EXPECT_NEAR(Vertex(0).start, 0.42f, 1e-6f);  // point 0 is 0.08 s older than point 9
    // At the last point the offset is exactly 0, so no tolerance is needed.
    EXPECT_EQ(Vertex(19).start, 0.5f);
    sparks->AddSpark(Spark(10.0f));
    EXPECT_EQ(video.vertexBuffer->lastLock.first, 20);
}

TEST_F(FastSparks, TheRingHoldsCapacityLessOneAndRetiresPastTheLifetime) {
    Make(4);
    for (int32_t i = 0; i < 4; ++i) {
        sparks->AddSpark(Spark(10.0f, 0.5f));
    }
    // The fourth birth fills the last slot and pushes out the oldest spark, as one slot must stay
    // free to tell a full ring from an empty one.
    EXPECT_EQ(sparks->LiveCount(), 3);
    EXPECT_EQ(sparks->Head(), 1);
    EXPECT_EQ(sparks->Tail(), 0);

    float step = 0.25f;
    sparks->OnUpdate(&step);
    sparks->OnUpdate(&step);  // the clock is exactly spawn time + lifetime
    EXPECT_EQ(sparks->LiveCount(), 3);
    float tick = 1.0f / 1024.0f;
    sparks->OnUpdate(&tick);
    // The age is now 0.5 s and 1/1024, past the lifetime; at exactly 0.5 s the sparks were still
    // kept.
    EXPECT_EQ(sparks->LiveCount(), 0);

    // A spark of lifetime 0 goes at the next update.
    sparks->AddSpark(Spark(10.0f, 0.0f));
    // Its age of 0 is not yet past a lifetime of 0, and retirement waits for an update in any
    // case.
    EXPECT_EQ(sparks->LiveCount(), 1);
    sparks->OnUpdate(&tick);
    EXPECT_EQ(sparks->LiveCount(), 0);
}

TEST_F(FastSparks, TheBoxOfATrailHoldsItsEndsAndAnApexBetweenThem) {
    Make(4);
    // The height after t seconds is 10t - 50t². The trail reaches 0.08 s ahead of the spark's age,
    // because its oldest point was given a start that much earlier.
    qzFastSparkDesc up = Spark(0.0f);
    up.velocity = {0.0f, 10.0f, 0.0f};
    up.acceleration = {0.0f, -100.0f, 0.0f};  // the apex at 0.1 s, 0.5 high
    up.halfWidth = 0.25f;
    sparks->AddSpark(up);
    const struct {
        float age;
        // In the second case the ends are at 0.375 (0.05 s) and 0.455 (0.13 s), both below the
        // apex of 0.5 at 0.1 s, so a box built from the ends alone would be too low.
        float low, high;  // the trail's heights from age to age + 0.08
    } cases[] = {
        {0.0f, 0.0f, 0.48f},    // rising all the way
        {0.05f, 0.375f, 0.5f},  // over the top: the apex, not an end, is the highest
        {0.2f, -1.12f, 0.0f},   // falling all the way
    };
    float clock = 0.0f;
    for (const auto& c : cases) {
        // The pool's clock takes steps, not times, so the ages have to be listed in rising order.
        // They stay within the spark's lifetime of 1 s.
        float dt = c.age - clock;
        sparks->OnUpdate(&dt);
        clock = c.age;
        const qzBox box = sparks->GetBounds(0);
        EXPECT_NEAR(box.centre.y, (c.low + c.high) / 2.0f, 1e-4f) << c.age;
        EXPECT_NEAR(box.halfExtents.y, c.high - c.low + 0.25f, 1e-4f) << c.age;
        // Nothing moves sideways, which leaves the half width alone.
        EXPECT_NEAR(box.halfExtents.x, 0.25f, 1e-6f);
    }
}

TEST_F(FastSparks, OnlyTheEndsAreCulledAndAWrappingRangeIsTwoDraws) {
    Make(8);
    // Behind, in view, behind, in view, behind: slots 1 to 3 are drawn.
    for (float z : {-100.0f, 10.0f, -100.0f, 10.0f, -100.0f}) {
        sparks->AddSpark(Spark(z));
    }
    Render();
    ASSERT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(video.draws[0].indices.first, 54);
    // The spark in slot 2 is behind the camera, but it lies between two visible ones and is drawn
    // with them.
    EXPECT_EQ(video.draws[0].indices.count, 3 * 54);
    EXPECT_EQ(video.draws[0].vertices.first, 20);
    EXPECT_EQ(video.draws[0].vertices.count, 3 * 20);

    // Head at 5, three more in view: slots 5, 6, 7 end at the ring's end in one draw...
    Make(8);
    for (int32_t i = 0; i < 8; ++i) {
        // The eighth birth drops slot 0, as the ring holds seven. The step of 0.5 s then retires
        // slots 1 to 4, whose lifetime is 0.1 s, and leaves the three long-lived ones.
        sparks->AddSpark(Spark(i < 5 ? -100.0f : 10.0f, i < 5 ? 0.1f : 1.0f));
    }
    float step = 0.5f;
    sparks->OnUpdate(&step);
    ASSERT_EQ(sparks->Head(), 5);
    ASSERT_EQ(sparks->Tail(), 0);
    Render();
    // The tail has wrapped to 0 but slot 0 is empty, so there is no second draw.
    ASSERT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(video.draws[0].indices.first, 5 * 54);
    EXPECT_EQ(video.draws[0].indices.count, 3 * 54);

    // ...and one more past it wraps: slots 5 to 7, then slot 0.
    sparks->AddSpark(Spark(10.0f));
    Render();
    ASSERT_EQ(video.draws.size(), 2u);
    EXPECT_EQ(video.draws[0].indices.first, 5 * 54);
    EXPECT_EQ(video.draws[0].indices.count, 3 * 54);
    // Slot 0 follows as a draw of its own, since an index range cannot run past the end of the
    // buffer and start again.
    EXPECT_EQ(video.draws[1].indices.first, 0);
    EXPECT_EQ(video.draws[1].indices.count, 54);
    EXPECT_EQ(video.draws[1].vertices.count, 20);

    // A spark born behind the camera that has flown into view counts as visible.
    Make(8);
    qzFastSparkDesc flying = Spark(-100.0f);
    flying.velocity = {0.0f, 0.0f, 400.0f};
    sparks->AddSpark(flying);
    Render();
    // At birth the trail's oldest point has got no further than -100 + 400 * 0.08 = -68.
    EXPECT_TRUE(video.draws.empty());
    // Half a second on, the spark is at -100 + 400 * 0.5 = 100.
    sparks->OnUpdate(&step);
    Render();
    EXPECT_EQ(video.draws.size(), 1u);
}

TEST_F(FastSparks, APassOutsideTheShadersMaskDrawsNothing) {
    Make(8);
    sparks->AddSpark(Spark(10.0f));
    message.pass = 3;
    message.passMask = RenderPassMask(3);
    Render();
    EXPECT_TRUE(video.draws.empty());
    // Back in the admitted pass the same spark is drawn: the refusal neither dropped it nor left a
    // mark on the pool.
    message.pass = kPass;
    message.passMask = RenderPassMask(kPass);
    Render();
    EXPECT_EQ(video.draws.size(), 1u);
}

TEST_F(FastSparks, TheTextureReachesEveryShaderThePoolGets) {
    // Set before Init (no shader yet), then kept across a replaced shader.
    qzFastSparks pool;
    // With no shader to bind to yet, the pool has to hold on to the texture itself.
    pool.SetTexture(u"Spark.QZT");
    ASSERT_NE(pool.Texture(), nullptr);
    pool.Init(4);
    const int32_t tex0 = GetShaderVarId(u"Tex0");
    // Round 0 looks at the shader loaded by Init, round 1 at the one SetShader put in its place.
    for (int32_t round = 0; round < 2; ++round) {
        ASSERT_NE(pool.Shader(), nullptr);
        // Looked up afresh in each round, because the variable belongs to the shader instance and
        // the instance changes.
        qzShaderVar* bound = nullptr;
        ASSERT_TRUE(pool.Shader()->Find(tex0, bound) && bound != nullptr) << round;
        EXPECT_EQ(bound->data.pointer, pool.Texture()) << round;
        pool.SetShader(u"Other.QZS");
    }
}

TEST_F(FastSparks, SparksThatCannotBeDrawnAreTurnedAwayAndSaidOnce) {
    LogCapture log;
    // A pool without a ring.
    qzFastSparks empty;
    empty.AddSpark(Spark(10.0f));
    empty.AddSpark(Spark(10.0f));
    EXPECT_EQ(empty.LiveCount(), 0);
    EXPECT_EQ(log.Count(u"A spark pool without MaxSparks drops its sparks"), 1u);
    // Has to cope with a pool that never had a ring.
    empty.Render(&message);

    // A device without vertex programs.
    Make(4);
    // Taken away after the pool was built, so it is the birth that must check the device.
    video.caps = 0;
    sparks->AddSpark(Spark(10.0f));
    sparks->AddSpark(Spark(10.0f));
    EXPECT_EQ(sparks->LiveCount(), 0);
    video.caps = kCapsVertexShaders | kCapsHardwareTransform;
    sparks->AddSpark(Spark(10.0f));
    // The refusal is not remembered: once the capabilities are back, births work again.
    EXPECT_EQ(sparks->LiveCount(), 1);
    EXPECT_EQ(log.Count(u"Sparks are not drawn: the video device runs no vertex programs"), 1u);

    // A device reset drops the live sparks and writes the indices again.
    std::fill(video.indexBuffer->indices.begin(), video.indexBuffer->indices.end(), 0u);
    video.LoseAndReset();
    EXPECT_EQ(sparks->LiveCount(), 0);
    // The sixth index of slot 1 is vertex 20 + 2 = 22. The buffer was zeroed, so the value comes
    // from the reset.
    EXPECT_EQ(video.indexBuffer->indices[54 + 5], 22u);
}

}  // namespace
