// The footprint car shadow: which ground triangles a car's footprint takes, the vertices and
// draw records it writes, the ring's restart, the passes that draw, and the spawners' choice.
#include "effects/world/decal_car_shadow.h"

#include "effects/world/car_shadow.h"
#include "foundation/decoder_factory.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "mission/actions/car_spawner.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "model/physics/tri_mesh.h"
#include "race/camera/entity_camera.h"
#include "scene/level.h"
#include "tests/temp_folder.h"
#include "tests/video/recording_video.h"
#include "video/shader.h"
#include "video/shader_instance.h"
#include "video/shader_var_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Non-indexed draws with the texture "DecalTexture" had; shaders are the demo's decal effect
// (read, not compiled).
class DecalVideo : public RecordingVideo {
public:
    struct DecalDraw {
        qzRange vertices;
        qzTexture* texture = nullptr;
    };
    // The instance is built straight from the name and parameters, with no device object behind
    // it. The shadow under test still gets a real effect to read its passes from, which the pass
    // test relies on.
    qzShaderInstance* LoadShader(const qzSharedString& name,
                                 const qzPropertyList& parameters) override {
        return new qzShaderInstance(nullptr, name, parameters);
    }
    // Remembers the instance before handing the call on, because Draw receives only a vertex range
    // and has to look the texture up through the shader set last.
    void SetShader(qzShaderInstanceBase* instance, int32_t pass, uint32_t style) override {
        shader = instance;
        RecordingVideo::SetShader(instance, pass, style);
    }
    // The texture is read at the moment of the draw and stored with it. The records share one
    // shader variable that changes from draw to draw, so reading it after rendering would give the
    // last texture for every record.
    void Draw(qzRange vertices, int32_t) override {
        DecalDraw draw{vertices, nullptr};
        qzShaderVar* decal = nullptr;
        if (shader != nullptr && shader->Find(GetShaderVarId(u"DecalTexture"), decal) && decal) {
            draw.texture = static_cast<qzTexture*>(decal->data.pointer);
        }
        decalDraws.push_back(draw);
    }

    // Borrowed, not owned; null until the first SetShader, which is why Draw tests it before the
    // lookup.
    qzShaderInstanceBase* shader = nullptr;
    std::vector<DecalDraw> decalDraws;
};

// A level whose static world is a triangle mesh.
class MeshLevel : public qzLevelMLP, public qzCameraOwner {
public:
    int32_t PlayerCount() const override { return 0; }
    int32_t PlayerIndexOf(const qzEntityCamera*) const override { return -1; }
    bool CameraEditOn() const override { return false; }
    // Null until MakeGround has run and again after ground.reset(), which is how a test gets a
    // level without a static world.
    qzGeometry* StaticWorld() const override { return ground.get(); }

    std::unique_ptr<qzTriMeshGeometry> ground;
};

class DecalManager final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class DecalCarShadowTest : public TempFolderTest {
protected:
    // The base set-up comes first because the shader paths below are relative to the working
    // directory. The device and the scene variables must be in place before a test constructs its
    // shadow, since the shadow takes its shader and vertex buffer from them.
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterPhysics();
        // The shader factory is global, so its folder list is kept here and put back in TearDown;
        // otherwise later tests would search this test's folder.
        folders_ = g_ShaderFactory.folders;
        g_ShaderFactory.folders = {u"Shaders\\Wii"};
        const std::filesystem::path demo = std::filesystem::path(QZ_DATA_DIR) / "Shaders" / "Wii";
        std::filesystem::create_directories("Shaders/Wii");
        for (const char* name :
             {"qzWiiDecal_Mod.QZS", "qzWiiDecal_Mod.vsh", "qzWiiDecal_Mod.psh"}) {
            // copy_file without options fails if the target exists, so each test needs a fresh
            // folder.
            std::filesystem::copy_file(demo / name, std::filesystem::path("Shaders/Wii") / name);
        }
        SetCurrentVideoDevice(&video);
        level.sceneVariables = &sceneVariables;
    }
    void TearDown() override {
        SetCurrentVideoDevice(nullptr);
        // The mesh geometry goes before the physics library is shut down, as it belongs to that
        // library; the level itself is destroyed only after TearDown.
        level.ground.reset();
        ShutdownPhysics();
        g_ShaderFactory.folders = folders_;
        TempFolderTest::TearDown();
    }

    // The ground: the square |x|, |z| <= half at height y as two upward triangles, plus
    // `extra` triangles.
    void MakeGround(float half, float y, const std::vector<qzDecalCarShadow::Triangle>& extra) {
        // Replaces any earlier ground. The vertices and indices are filled in place and take
        // effect with Build at the end, so every triangle must be added before that call.
        level.ground = std::make_unique<qzTriMeshGeometry>(nullptr);
        std::vector<qzVector3>& v = level.ground->GetVertices();
        v = {{-half, y, -half}, {-half, y, half}, {half, y, half}, {half, y, -half}};
        auto& t = level.ground->GetIndices();
        // The winding makes the normals point up: for the first triangle the edges (0, 0, 2·half)
        // and (2·half, 0, 2·half) have the cross product (0, 4·half², 0). Reversed indices would
        // turn the ground face down and the shadow would not take it.
        t = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& triangle : extra) {
            // Taken before the insert, so it is the index of the new triangle's first corner: 4
            // for the first extra triangle, 7 for the second. Corners are not shared between
            // triangles.
            const auto first = static_cast<uint32_t>(v.size());
            v.insert(v.end(), triangle.begin(), triangle.end());
            t.push_back({first, first + 1, first + 2});
        }
        ASSERT_TRUE(level.ground->Build());
    }

    // Returns the number of ground triangles the shadow took, 0 when there is no shadow. The
    // default footprint is 4 across and 8 along, so it covers the whole square of a ground with
    // half 2.
    int32_t Feed(qzDecalCarShadow& shadow, const qzVector3& at,
                 const qzQuaternion& orientation = qzQuaternion(), float width = 4.0f,
                 float length = 8.0f) {
        return shadow.UpdateCarShadow(at, orientation, width, length, 0, &texture, colour, 7);
    }
    // The message leaves its camera unset, and the shadow still draws in the right pass;
    // qzCarShadow, by contrast, ignores a message without a player's camera.
    static void Render(qzDecalCarShadow& shadow, int32_t pass, int32_t technique = 0) {
        qzRender message;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        message.techniqueOverride = technique;
        shadow.Render(&message);
    }
    // The index counts from the start of the ring, not from a record's first vertex; add
    // firstVertex to reach a given car's vertices.
    const qzDecalShadowVertex& Vertex(int32_t index) const {
        return reinterpret_cast<const qzDecalShadowVertex*>(
            video.vertexBuffer->bytes.data())[index];
    }

    DecalVideo video;
    MeshLevel level;
    qzShaderVarSet sceneVariables;
    SizedTexture texture{64.0f, 64.0f};
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    std::vector<qzSharedString> folders_;
};

TEST_F(DecalCarShadowTest, TheFootprintTakesTheUpwardGroundTrianglesLiftedWithTheirTexturePlace) {
    // A wall standing in the footprint (normal Y 0) and a slope whose normal Y is 0.19.
    const float rise = std::sqrt(1.0f / (0.19f * 0.19f) - 1.0f);  // over a run of 1
    // A slope rising r over a run of 1 has normal Y 1 / sqrt(1 + r²). Solved for 0.19 this gives r
    // of about 5.17, so the triangle does face up, but too steeply to be taken.
    MakeGround(2.0f, 0.0f,
               {{qzVector3{-1.0f, -3.0f, 1.0f}, {1.0f, -3.0f, 1.0f}, {0.0f, 3.0f, 1.0f}},
                {qzVector3{-1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f}, {-1.0f, rise, -2.0f}}});
    qzDecalCarShadow shadow(&level);
    // Four triangles lie in the footprint and two are taken: the wall and the steep slope are left
    // out.
    ASSERT_EQ(Feed(shadow, {0.0f, 20.0f, 0.0f}), 2);
    ASSERT_EQ(shadow.Records().size(), 1u);
    EXPECT_EQ(shadow.Records()[0].firstVertex, 0);
    EXPECT_EQ(shadow.Records()[0].vertexCount, 6);
    EXPECT_EQ(shadow.Records()[0].texture, &texture);
    EXPECT_EQ(shadow.RingPosition(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        const qzDecalShadowVertex& vertex = Vertex(i);
        // The ground is at height 0, so 0.1 is purely the lift that keeps the shadow off the
        // surface it lies on.
        EXPECT_FLOAT_EQ(vertex.position[1], 0.1f);
        // Bytes blue, green, red, alpha.
        EXPECT_EQ(vertex.colour, 153u | 102u << 8 | 51u << 16 | 204u << 24);
        // The ground's corners are the footprint's: x across (width 4), z along (length 8).
        EXPECT_NEAR(vertex.uv[0], vertex.position[0] / 4.0f + 0.5f, 1e-5f);
        // With corners at -2 and 2, u runs from 0 to 1 over the width of 4, while v runs only from
        // 0.25 to 0.75, because the ground covers half of the length of 8.
        EXPECT_NEAR(vertex.uv[1], vertex.position[2] / 8.0f + 0.5f, 1e-5f);
    }

    // A car turned a quarter about Y: its side along -Z, its nose along +X.
    const qzQuaternion turned = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    // Width and length are swapped along with the turn, so the footprint covers the same ground as
    // before and only the texture axes change. These vertices follow the first car's, at 6 to 11.
    // A corner at x 2, z 2 now gets u 0.25 and v 1.
    ASSERT_EQ(Feed(shadow, {0.0f, 20.0f, 0.0f}, turned, 8.0f, 4.0f), 2);
    for (int32_t i = 6; i < 12; ++i) {
        const qzDecalShadowVertex& vertex = Vertex(i);
        EXPECT_NEAR(vertex.uv[0], -vertex.position[2] / 8.0f + 0.5f, 1e-5f);
        EXPECT_NEAR(vertex.uv[1], vertex.position[0] / 4.0f + 0.5f, 1e-5f);
    }
}

TEST_F(DecalCarShadowTest, NoGroundWithinReachOrNoStaticWorldGivesNoShadow) {
    MakeGround(50.0f, 0.0f, {});
    qzDecalCarShadow shadow(&level);
    EXPECT_EQ(Feed(shadow, {0.0f, 510.0f, 0.0f}), 0);  // the ray ends 10 above the ground
    // The footprint spans x from 78 to 82, and the ground ends at 50.
    EXPECT_EQ(Feed(shadow, {80.0f, 20.0f, 0.0f}), 0);  // beside the ground
    level.ground.reset();
    EXPECT_EQ(Feed(shadow, {0.0f, 20.0f, 0.0f}), 0);
    // A feed that finds nothing must leave no empty record behind and must not move the ring.
    EXPECT_TRUE(shadow.Records().empty());
    EXPECT_EQ(shadow.RingPosition(), 0);
}

TEST_F(DecalCarShadowTest, TheRingRestartsWhenACarsVerticesWouldReachItsEnd) {
    MakeGround(2.0f, 0.0f, {});
    qzDecalCarShadow shadow(&level);
    // Six vertices a car: 127 cars end at 762; the next would end exactly at 768.
    for (int32_t car = 0; car < 127; ++car) {
        ASSERT_EQ(Feed(shadow, {0.0f, 20.0f, 0.0f}), 2);
    }
    // The last of the 127 cars starts at 126 × 6 = 756.
    EXPECT_EQ(shadow.Records().back().firstVertex, 756);
    EXPECT_EQ(shadow.RingPosition(), 762);
    // 762 + 6 = 768 would just fit, but reaching the end already counts as too far, so this car
    // starts again at 0 and overwrites the first car's vertices.
    ASSERT_EQ(Feed(shadow, {0.0f, 20.0f, 0.0f}), 2);
    EXPECT_EQ(shadow.Records().back().firstVertex, 0);
    EXPECT_EQ(shadow.RingPosition(), 6);

    // The game reset rewinds the ring and drops what was fed.
    int32_t reset = 0;
    shadow.OnGameReset(&reset);
    EXPECT_EQ(shadow.RingPosition(), 0);
    EXPECT_TRUE(shadow.Records().empty());
}

TEST_F(DecalCarShadowTest, AFootprintOverMoreTrianglesThanTheRingHoldsIsCapped) {
    // A 20 x 20 grid of cells, two triangles each, all under the footprint.
    std::vector<qzDecalCarShadow::Triangle> cells;
    // 20 × 20 × 2 gives 800 triangles, well above the 256 that 768 ring vertices can hold at three
    // each. The cells span -2 to 2 both ways, inside the default footprint.
    for (int32_t i = 0; i < 20; ++i) {
        for (int32_t j = 0; j < 20; ++j) {
            const float x = -2.0f + 0.2f * static_cast<float>(i);
            const float z = -2.0f + 0.2f * static_cast<float>(j);
            cells.push_back(
                {qzVector3{x, 0.0f, z}, {x, 0.0f, z + 0.2f}, {x + 0.2f, 0.0f, z + 0.2f}});
            cells.push_back(
                {qzVector3{x, 0.0f, z}, {x + 0.2f, 0.0f, z + 0.2f}, {x + 0.2f, 0.0f, z}});
        }
    }
    // The base square is tiny and lies one unit lower, so the cells are the first surface below
    // the car.
    MakeGround(0.1f, -1.0f, cells);
    qzDecalCarShadow shadow(&level);
    ASSERT_EQ(Feed(shadow, {0.0f, 20.0f, 0.0f}), qzDecalCarShadow::kMaxTriangles);
    // The gathered list may be longer than what is drawn: the cap applies to the vertices written,
    // not to the search.
    EXPECT_GT(shadow.Triangles().size(), 256u);
    ASSERT_EQ(shadow.Records().size(), 1u);
    EXPECT_EQ(shadow.Records()[0].firstVertex, 0);
    // A capped car fills the whole ring from 0, the one case here where a record does reach the
    // end.
    EXPECT_EQ(shadow.Records()[0].vertexCount, qzDecalCarShadow::kRingVertices);
}

TEST_F(DecalCarShadowTest, OnlyAPassOfTheDecalShaderDrawsAndEmptiesTheRecords) {
    MakeGround(2.0f, 0.0f, {});
    qzDecalCarShadow shadow(&level);
    ASSERT_NE(shadow.Shader(), nullptr);
    ASSERT_NE(shadow.Shader()->Effect(), nullptr);
    SizedTexture other{32.0f, 32.0f};
    Feed(shadow, {0.0f, 20.0f, 0.0f});
    // Called directly because Feed has a fixed texture. The place is the same, so the second
    // record differs only in its texture and in its vertices, 6 to 11.
    shadow.UpdateCarShadow({0.0f, 20.0f, 0.0f}, qzQuaternion(), 4.0f, 8.0f, 0, &other, colour, 8);

    Render(shadow, 3);  // not a pass of the decal's
    EXPECT_TRUE(video.decalDraws.empty());
    // The records must survive a pass that does not draw, or the shadows would be lost before
    // their own pass comes.
    EXPECT_EQ(shadow.Records().size(), 2u);

    // Each record draws its own vertices with its own texture, declared in the level's set.
    Render(shadow, 5);
    ASSERT_EQ(video.decalDraws.size(), 2u);
    EXPECT_EQ(video.decalDraws[0].vertices.first, 0);
    EXPECT_EQ(video.decalDraws[0].vertices.count, 6);
    EXPECT_EQ(video.decalDraws[1].vertices.first, 6);
    EXPECT_EQ(video.decalDraws[1].vertices.count, 6);
    EXPECT_EQ(video.decalDraws[0].texture, &texture);
    EXPECT_EQ(video.decalDraws[1].texture, &other);
    EXPECT_TRUE(shadow.Records().empty());
    qzShaderVar* declared = nullptr;
    EXPECT_TRUE(sceneVariables.Find(GetShaderVarId(u"DecalTexture"), declared));
}

TEST_F(DecalCarShadowTest, TheGroundRayJoinsTheLevelsPhysicsWorldWhileInTheScene) {
    MakeGround(2.0f, 0.0f, {});
    qzPhysicsWorld world;
    // Set before the entity is added, since the ray joins the world on entering the scene.
    level.physicsWorld = &world;
    auto* manager = new DecalManager;
    manager->SetNextId(1);
    auto* shadow = new qzDecalCarShadow(&level);
    manager->AddEntity(shadow);
    EXPECT_EQ(shadow->GroundRay().GetWorld(), &world);
    EXPECT_EQ(Feed(*shadow, {0.0f, 20.0f, 0.0f}), 2);  // through the world's pair test
    // The manager lets go of the shadow while the local world is still alive. The level outlives
    // that world, so its pointer is cleared afterwards.
    manager->Release();
    level.physicsWorld = nullptr;
}

TEST(DecalCarShadowSpawners, LightingQualityZeroGivesTheFootprintShadowBesideItsCompanion) {
    RegisterPhysics();
    DecalVideo video;
    SetCurrentVideoDevice(&video);
    RegisterCarShadow();
    qzLevelMLP level;
    const struct {
        const char16_t* quality;
        std::vector<int32_t> present;
        int32_t absent;
        std::vector<int32_t> afterReset;
    } cases[] = {
        {u"1", {kCarShadowTypeId}, kDecalCarShadowTypeId, {}},
        {u"0",
         {kProjectedCarShadowTypeId, kDecalCarShadowTypeId},
         kCarShadowTypeId,
         {kDecalCarShadowTypeId}},
        {u"",
         {kProjectedCarShadowTypeId, kDecalCarShadowTypeId},
         kCarShadowTypeId,
         {kDecalCarShadowTypeId}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qzSharedString(c.quality).NewNarrow().get());
        g_Variables.Set(u"LightingQuality", c.quality);
        auto* manager = new DecalManager;
        level.entityManager = manager;
        // Two spawners send the same request, which shows that the second finds the existing
        // shadow instead of adding another.
        for (int i = 0; i < 2; ++i) {
            auto* spawner = new qzCreateCar;
            spawner->SetOwner(&level);
            manager->AddEntity(spawner);
            uint8_t unused = 0;
            SendMessageTo(spawner, qzMessages::qzTriggerPreCache, &unused);
        }
        for (int32_t type : c.present) {
            std::vector<qzEntity*> found;
            manager->GetEntitiesOfType(found, type);
            // Exactly one of each type, although both spawners were triggered.
            EXPECT_EQ(found.size(), 1u);
        }
        EXPECT_EQ(manager->FindEntityOfType(c.absent), nullptr);
        // The footprint shadow stays across the game reset; the others go.
        int32_t reset = 0;
        manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
        for (int32_t type : c.present) {
            const bool stays =
                std::find(c.afterReset.begin(), c.afterReset.end(), type) != c.afterReset.end();
            // For quality 1 the list is empty, so the shadow must be gone; for quality 0 the
            // footprint shadow stays and its companion goes.
            EXPECT_EQ(manager->FindEntityOfType(type) != nullptr, stays);
        }
        manager->Release();
    }
    // The variable is global and would otherwise carry the last case into later tests.
    g_Variables.Set(u"LightingQuality", u"");
    SetCurrentVideoDevice(nullptr);
    ShutdownPhysics();
}

}  // namespace
