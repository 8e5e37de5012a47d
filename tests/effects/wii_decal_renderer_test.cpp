// The decal renderer: which world triangles a decal takes and how it writes them, the two rings
// (records and vertices) and what happens when either comes round, ageing and drawing.
#include "effects/decals/wii_decal_renderer.h"

#include "tests/effects/decal_fixture.h"
#include "tests/log_capture.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const qzVector3 kUp{0.0f, 1.0f, 0.0f};

class DecalRendererTest : public DecalTestBase {
protected:
    void SetUp() override {
        DecalTestBase::SetUp();
        renderer.SetLevel(&level);
        renderer.SetShader(u"qzWiiDecal_Mod.QZS");
        renderer.SetTexture(u"Textures\\Particles\\Scuff.QZT");
        renderer.BindTexture();
    }
    void TearDown() override {
        renderer.Init(0);
        DecalTestBase::TearDown();
    }

    int32_t Lay(const qzVector3& at, const qzVector3& normal = kUp,
                const qzVector3& size = {2.0f, 2.0f, 0.1f}, float roll = 0.0f, float life = 10.0f) {
        return renderer.AddDecal(at, normal, size, roll, kWhite, kWhite, life);
    }
    // One draw at pass `pass`, after `dt` seconds; the ranges drawn.
    std::vector<qzRange> Draw(float dt, int32_t pass = 5, qzCamera* camera = nullptr) {
        renderer.Update(dt);
        video.decalDraws.clear();
        qzRender message;
        message.camera = camera;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        SendMessageTo(&renderer, qzMessages::qzRender, &message);
        return video.decalDraws;
    }
    const qzDecalVertex& Vertex(int32_t index) const {
        return reinterpret_cast<const qzDecalVertex*>(video.vertexBuffer->bytes.data())[index];
    }

    qzWiiDecalRenderer renderer;
};

TEST_F(DecalRendererTest, ADecalTakesTheFacingGentleTrianglesInItsBoxLiftedWithTheirPlace) {
    // The 2 x 2 ground, a triangle facing down, one too steep (normal Y 0.19) and one on a slope
    // tilted 60 degrees (normal (0.866, 0.5, 0)), all inside the decal's box.
    std::vector<MeshWorldLevel::Triangle> mesh = MeshWorldLevel::Square(1.0f, 0.0f);
    const float rise = std::sqrt(1.0f / (0.19f * 0.19f) - 1.0f);
    mesh.push_back({qzVector3{-0.5f, 0.3f, -0.5f}, {0.5f, 0.3f, 0.5f}, {-0.5f, 0.3f, 0.5f}});
    mesh.push_back(
        {qzVector3{-0.3f, 0.0f, -0.2f}, {0.3f, 0.0f, -0.2f}, {-0.3f, 0.3f * rise, -0.5f}});
    mesh.push_back(
        {qzVector3{-0.25f, 0.433f, -0.5f}, {-0.25f, 0.433f, 0.5f}, {0.25f, -0.433f, 0.0f}});
    level.Build(mesh);
    renderer.Init(4);

    ASSERT_EQ(Lay({0.0f, 0.0f, 0.0f}), 0);
    ASSERT_EQ(renderer.TouchedTriangles().size(), 3u);
    const qzDecalRecord& record = renderer.Record(0);
    EXPECT_EQ(record.firstVertex, 0);
    EXPECT_EQ(record.vertexCount, 9);
    EXPECT_EQ(record.active, 1);
    EXPECT_FLOAT_EQ(record.halfExtents.x, 1.0f);
    EXPECT_FLOAT_EQ(record.halfExtents.y, 1.0f);
    EXPECT_FLOAT_EQ(record.halfExtents.z, 1.0f);
    EXPECT_EQ(renderer.WritePosition(), 9);
    EXPECT_EQ(renderer.Tail(), 1);

    // The ground's corners span the decal's square: one texture axis along -z, the other
    // along -x, each from 0 at one edge to 1 at the other. The slope half turned away pales:
    // colour bytes of 127. (The fast inverse square root leaves a level face's dot product just
    // under 1: its bytes are 254.)
    int32_t ground = 0;
    for (int32_t i = 0; i < 9; ++i) {
        const qzDecalVertex& vertex = Vertex(i);
        if (vertex.colour != 0xFEFEFEFEu) {
            EXPECT_EQ(vertex.colour, 0x7F7F7F7Fu);
            continue;
        }
        ++ground;
        EXPECT_FLOAT_EQ(vertex.position[1], 0.1f);
        EXPECT_NEAR(vertex.uv[0], -vertex.position[2] / 2.0f + 0.5f, 1e-5f);
        EXPECT_NEAR(vertex.uv[1], -vertex.position[0] / 2.0f + 0.5f, 1e-5f);
        EXPECT_TRUE(std::fabs(vertex.uv[0]) < 1e-5f || std::fabs(vertex.uv[0] - 1.0f) < 1e-5f);
    }
    EXPECT_EQ(ground, 6);
}

TEST_F(DecalRendererTest, NoTriangleTakenOrNoWorldLaysNothing) {
    // A wall facing -x at x = 5: a decal aimed at it (normal -x) finds it too steep.
    std::vector<MeshWorldLevel::Triangle> mesh = MeshWorldLevel::Square(1.0f, 0.0f);
    mesh.push_back({qzVector3{5.0f, 0.0f, -1.0f}, {5.0f, 0.0f, 1.0f}, {5.0f, 2.0f, 0.0f}});
    level.Build(mesh);
    renderer.Init(4);
    EXPECT_EQ(Lay({5.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}), -1);
    EXPECT_EQ(Lay({0.0f, 50.0f, 0.0f}), -1);  // the box ends long before the ground
    level.ground.reset();
    EXPECT_EQ(Lay({0.0f, 0.0f, 0.0f}), -1);
    EXPECT_EQ(renderer.Tail(), 0);
    EXPECT_EQ(renderer.WritePosition(), 0);
    EXPECT_TRUE(Draw(0.1f).empty());
}

TEST_F(DecalRendererTest, TheFifthDecalOfFourReusesTheFirstRecord) {
    level.Build(MeshWorldLevel::Square(1.0f, 0.0f));
    renderer.Init(4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Lay({0.0f, 0.0f, 0.0f}), i);
    }
    EXPECT_EQ(Lay({0.0f, 0.0f, 0.0f}), 0);
    EXPECT_EQ(renderer.Head(), 1);
    EXPECT_EQ(renderer.Tail(), 5);
    EXPECT_EQ(renderer.Record(0).firstVertex, 24);
    const std::vector<qzRange> drawn = Draw(0.1f);
    ASSERT_EQ(drawn.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(drawn[static_cast<size_t>(i)].first, 6 * (i + 1));
        EXPECT_EQ(drawn[static_cast<size_t>(i)].count, 6);
    }
    // 30 + 6 reaches the end of the 32 vertices: the sixth starts the vertex ring again.
    EXPECT_EQ(Lay({0.0f, 0.0f, 0.0f}), 1);
    EXPECT_EQ(renderer.Record(1).firstVertex, 0);
    EXPECT_EQ(renderer.WritePosition(), 6);
}

TEST_F(DecalRendererTest, ALargeDecalIsCutToTheBufferAndEndsTheDecalWhoseVerticesItTakes) {
    // A 2 x 2 grid of cells: eight triangles, 24 vertices, more than the 16 of two decals.
    std::vector<MeshWorldLevel::Triangle> grid;
    for (const float x : {-1.0f, 0.0f}) {
        for (const float z : {-1.0f, 0.0f}) {
            grid.push_back(
                {qzVector3{x, 0.0f, z}, {x, 0.0f, z + 1.0f}, {x + 1.0f, 0.0f, z + 1.0f}});
            grid.push_back(
                {qzVector3{x, 0.0f, z}, {x + 1.0f, 0.0f, z + 1.0f}, {x + 1.0f, 0.0f, z}});
        }
    }
    level.Build(grid);
    renderer.Init(2);
    ASSERT_EQ(Lay({0.0f, 0.0f, 0.0f}), 0);
    EXPECT_EQ(renderer.TouchedTriangles().size(), 8u);
    EXPECT_EQ(renderer.Record(0).vertexCount, 15);
    // The second's vertices go over the first's, which is still live: the first ends.
    ASSERT_EQ(Lay({0.0f, 0.0f, 0.0f}), 1);
    EXPECT_EQ(renderer.Record(1).firstVertex, 0);
    EXPECT_EQ(renderer.Record(0).active, 0);
    const std::vector<qzRange> drawn = Draw(0.1f);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].first, 0);
    EXPECT_EQ(drawn[0].count, 15);
}

TEST_F(DecalRendererTest, DecalsAgeByTheTimeBetweenDrawsOfTheirPass) {
    level.Build(MeshWorldLevel::Square(1.0f, 0.0f));
    renderer.Init(4);
    ASSERT_EQ(Lay({0.0f, 0.0f, 0.0f}, kUp, {2.0f, 2.0f, 0.1f}, 0.0f, 2.0f), 0);
    ASSERT_EQ(Lay({0.0f, 0.0f, 0.0f}, kUp, {2.0f, 2.0f, 0.1f}, 0.0f, 5.0f), 1);
    // Another pass draws nothing and ages nothing.
    EXPECT_TRUE(Draw(1.5f, 3).empty());
    EXPECT_FLOAT_EQ(renderer.AccumulatedTime(), 1.5f);
    EXPECT_EQ(Draw(0.0f).size(), 2u);
    EXPECT_FLOAT_EQ(renderer.Record(0).life, 0.5f);
    EXPECT_FLOAT_EQ(renderer.AccumulatedTime(), 0.0f);
    // Two seconds in all: the first is no longer drawn and turns inactive.
    const std::vector<qzRange> drawn = Draw(0.5f);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].first, 6);
    EXPECT_EQ(renderer.Record(0).active, 0);

    // A game reset drops them all.
    int32_t reset = 0;
    SendMessageTo(&renderer, qzMessages::qzGameReset, &reset);
    EXPECT_EQ(renderer.Head(), 0);
    EXPECT_EQ(renderer.Tail(), 0);
    EXPECT_EQ(renderer.WritePosition(), 0);
    EXPECT_TRUE(Draw(0.1f).empty());
}

TEST_F(DecalRendererTest, ADecalIsCulledByItsTurnedBoxNotItsUnturnedExtents) {
    // The camera at the origin looking along -z; the ground 2 below.
    level.Build(MeshWorldLevel::Square(40.0f, -2.0f));
    renderer.Init(4);
    qzCamera camera;
    camera.SetPosition({0.0f, 0.0f, 0.0f});
    camera.SetAspectRatio(1.0f);
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(500.0f);
    camera.Update();
    // A long mark whose middle lies beside the view at x = 10, z = -10 (the view's edge is near
    // x = 7.7 there): its 8 units of height run along x, into the view.
    ASSERT_EQ(Lay({10.0f, -2.0f, -10.0f}, kUp, {1.0f, 8.0f, 0.1f}), 0);
    // Behind the camera.
    ASSERT_EQ(Lay({0.0f, -2.0f, 30.0f}), 1);
    const std::vector<qzRange> drawn = Draw(0.1f, 5, &camera);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].first, 0);
    // Without a camera every live decal is drawn.
    EXPECT_EQ(Draw(0.1f).size(), 2u);
}

TEST_F(DecalRendererTest, APoolWithoutRecordsDropsItsDecalsAndSaysSoOnce) {
    level.Build(MeshWorldLevel::Square(1.0f, 0.0f));
    LogCapture log;
    EXPECT_EQ(Lay({0.0f, 0.0f, 0.0f}), -1);
    EXPECT_EQ(Lay({0.0f, 0.0f, 0.0f}), -1);
    EXPECT_EQ(log.Count(u"A decal pool without Count drops its decals"), 1u);
    renderer.Init(qzWiiDecalRenderer::kMaxCapacity + 1);
    EXPECT_EQ(renderer.Capacity(), qzWiiDecalRenderer::kMaxCapacity);
    EXPECT_EQ(log.Count(u"A decal pool of 16385 is cut to 16384 decals"), 1u);
}

}  // namespace
