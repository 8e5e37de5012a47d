// The client world on a headless device: the demo track loaded step by step and drawn through
// the forward renderer from its start marker (a golden image), instanced and plain drawing
// giving the same pixels, the distance fade, the far-to-near alpha list, and render data that
// is refused before any buffer is made.
#include "world/load/client_world.h"
#include "app/engine.h"
#include "app/window.h"
#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "render/lights/fast_light.h"
#include "render/pipeline/material_table.h"
#include "render/variants/simple_lighting.h"
#include "render/variants/wii_lighting.h"
#include "tests/golden_image.h"
#include "tests/log_capture.h"
#include "tests/world/world_fixture.h"
#include "tools/demo_worlds.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"
#include "world/load/world_render.h"
#include "world/roads/car_net.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

// A camera standing at `eye` and looking at `target`.
void Aim(qzCamera& camera, const qzVector3& eye, const qzVector3& target) {
    const qzVector3 d = target - eye;
    const float yaw = std::atan2(-d.x, -d.z);
    const float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
    qzQuaternion q = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, yaw);
    QuaternionRotateLocalAxis(q, {1.0f, 0.0f, 0.0f}, pitch);
    camera.SetPosition(eye);
    camera.orientation = q;
    camera.SetAspectRatio(static_cast<float>(kWidth) / static_cast<float>(kHeight));
    camera.SetNearPlane(10.0f);
    camera.SetFarPlane(20000.0f);
    camera.Update();
}

// One cube of 100 units a side in one colour, as a render mesh of the world file's layout.
qzWorldRenderMesh CubeMesh(uint32_t colour) {
    qzWorldRenderMesh mesh;
    mesh.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 4, 0, 10, 0}};
    qzWorldVertexStream stream;
    stream.stride = 28;
    const float s = 50.0f;
    const qzVector3 normals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (const qzVector3& n : normals) {
        // Two axes across the face.
        const qzVector3 u = std::fabs(n.y) > 0.5f ? qzVector3{1, 0, 0} : qzVector3{0, 1, 0};
        const qzVector3 v{n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
        const uint32_t first = mesh.vertexCount;
        for (int corner = 0; corner < 4; ++corner) {
            const float a = (corner == 1 || corner == 2) ? s : -s;
            const float b = corner >= 2 ? s : -s;
            const qzVector3 p = n * s + u * a + v * b;
            const float floats[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
            const size_t at = stream.bytes.size();
            stream.bytes.resize(at + 28);
            std::memcpy(&stream.bytes[at], floats, sizeof(floats));
            std::memcpy(&stream.bytes[at + 24], &colour, 4);
            ++mesh.vertexCount;
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) {
            mesh.indices.push_back(first + i);
        }
    }
    mesh.streams.push_back(std::move(stream));
    return mesh;
}

// Cubes of one mesh group on a row along -z, 300 units apart, the first at z = -600.
TestWorld CubeRow(int count) {
    TestWorld world;
    world.bounds = {{0, 0, 0}, {5000, 5000, 5000}};
    world.meshes.push_back(CubeMesh(0xFFD04020u));
    TestMaterial material;
    material.effect = "World\\Track.QZS";
    material.technique = "Default";
    world.materials.push_back(material);
    qzWorldMeshGroup group;
    group.bounds = {{0, 0, 0}, {50, 50, 50}};
    qzWorldSubmesh submesh;
    submesh.renderMesh = 0;
    submesh.material = 0;
    submesh.vertexCount = 24;
    submesh.indexCount = 36;
    group.submeshes.push_back(submesh);
    world.groups.push_back(group);
    for (int i = 0; i < count; ++i) {
        TestPlacedObject object;
        object.name = "Cube" + std::to_string(i);
        object.position = {(i % 2 == 0 ? -80.0f : 80.0f), 0.0f, -600.0f - 300.0f * i};
        world.objects.push_back(object);
    }
    return world;
}

class RecordingObject : public qzWorldObject {
public:
    explicit RecordingObject(std::vector<int>* order, int tag) : order_(order), tag_(tag) {
        customRender = 1;
    }
    bool ShouldRenderItem(qzShaderVarSet*, qzCamera*) override {
        order_->push_back(tag_);
        return false;
    }

private:
    std::vector<int>* order_;
    int tag_;
};

class ClientWorldTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        // The effects first: the device makes its line shader with the video mode.
        shaderFolders_ = g_ShaderFactory.folders;
        g_ShaderFactory.folders = {u"Shaders\\Wii", u"Shaders", u"Shaders\\Sprite",
                                   u"Shaders\\Utils"};
        const std::filesystem::path demo =
            std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data" / "Shaders";
        std::filesystem::copy(demo, "Shaders", std::filesystem::copy_options::recursive);
        window_ = qzWindow::CreateHeadless({0, 0, kWidth, kHeight}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {kWidth, kHeight}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        SetCurrentVideoDevice(video_.get());
        g_Engine.spriteRenderer = new qzSpriteRenderer(video_.get());
    }

    void TearDown() override {
        if (video_) {
            context.manager->Release();  // deletes the manager: the fixture releases a new one
            context.manager = new TestEntityManager;
            world_.reset();
            delete g_Engine.spriteRenderer;
            g_Engine.spriteRenderer = nullptr;
            SetCurrentVideoDevice(nullptr);
            g_ShaderFactory.folders = shaderFolders_;
            video_.reset();
            window_.reset();
        }
        g_Variables.Set(u"AlphaSorting", u"");
        g_Variables.Set(u"PostFX", u"");
        g_Variables.Set(u"WiiLighting", u"");
        WorldTest::TearDown();
    }

    void Load(const TestWorld& world) {
        WriteWorld("Maps/Test.QZW", EncodeWorld(world));
        world_ = std::make_unique<qzClientWorld>(&level, video_.get(), false);
        world_->CreateSceneObjects(false);
        qzWorldLoading loading;
        while (!loading.Loaded()) {
            loading.Advance(*world_);
        }
    }

    std::vector<uint32_t> Draw(qzCamera& camera, int32_t passCount = 2) {
        qzRender view;
        view.camera = &camera;
        video_->BeginScene();
        world_->CollectAndRender(&view, 0, passCount, &world_->RenderQueue());
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        return pixels;
    }

    // The camera behind the start line, at a driver's height, looking along the road.
    void AimAtStart(qzCamera& camera, float height = 60.0f, float back = 0.5f) {
        const qzWorldMarker* start = nullptr;
        for (const qzWorldMarker& marker : world_->markers) {
            if (marker.name.EqualsNoCase(u"START")) {
                start = &marker;
            }
        }
        ASSERT_NE(start, nullptr);
        const qzVector3 ahead = start->vector - start->position;
        const qzVector3 eye = start->position - ahead * back + qzVector3{0.0f, height, 0.0f};
        Aim(camera, eye, start->vector + qzVector3{0.0f, 20.0f, 0.0f});
    }

    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    std::unique_ptr<qzClientWorld> world_;
    std::vector<qzSharedString> shaderFolders_;
};

TEST_F(ClientWorldTest, TheDemoTrackDrawsFromItsStartMarkerThroughTheForwardRenderer) {
    Load(DemoTrackWorld());
    ASSERT_NE(world_->Lighting(), nullptr);
    ASSERT_FALSE(world_->WorldRender()->placedObjects.empty());
    qzCamera camera;
    AimAtStart(camera);
    const std::vector<uint32_t> instanced = Draw(camera);
    ExpectGoldenImage(instanced, kWidth, kHeight, "client_world_demo_start");
    if (world_->WorldRender()->Instancing()) {
        EXPECT_GT(world_->WorldRender()->instancedDrawCalls, 0u);
    }
    world_->WorldRender()->SetInstancingEnabled(false);
    world_->WorldRender()->instancedDrawCalls = 0;
    EXPECT_EQ(Draw(camera), instanced);
    EXPECT_EQ(world_->WorldRender()->instancedDrawCalls, 0u);
}

TEST_F(ClientWorldTest, WithPostEffectsTheForwardRendererBloomsTheBrightSky) {
    g_Variables.Set(u"PostFX", u"1");
    Load(DemoTrackWorld());
    ASSERT_NE(world_->Lighting(), nullptr);
    qzCamera camera;
    AimAtStart(camera);
    const std::vector<uint32_t> bloomed = Draw(camera);
    ExpectGoldenImage(bloomed, kWidth, kHeight, "client_world_demo_bloom");
    g_Variables.Set(u"PostFX", u"0");
    EXPECT_NE(Draw(camera), bloomed) << "the bloom changed nothing";
}

TEST_F(ClientWorldTest, TheWiiLightingSettingAddsTheBloomVariantBesideTheForwardRenderer) {
    g_Variables.Set(u"WiiLighting", u"1");
    level.players.resize(1);
    LogCapture log;
    Load(DemoTrackWorld());
    ASSERT_NE(world_->Lighting(), nullptr);
    ASSERT_NE(world_->WiiLighting(), nullptr);
    EXPECT_EQ(log.Count(u"qzFastWiiLighting is not available yet: the forward renderer draws the "
                        u"scene and qzWiiLighting adds its bloom"),
              1u);
    qzCamera camera;
    AimAtStart(camera);
    const std::vector<uint32_t> plain = Draw(camera, 2);
    const std::vector<uint32_t> bloomed = Draw(camera, 11);  // pass 10 blooms
    ExpectGoldenImage(bloomed, kWidth, kHeight, "client_world_demo_wii");
    EXPECT_NE(bloomed, plain) << "the bloom changed nothing";
}

TEST_F(ClientWorldTest, ShowNodesDrawsTheRoadNetworksOverTheScene) {
    Load(DemoTrackWorld());
    ASSERT_NE(level.roadNetworks[1], nullptr);
    ASSERT_GT(level.roadNetworks[1]->nodes.count, 1u);
    qzCamera camera;
    // From above and behind the start, so that the network's posts and links stand out.
    AimAtStart(camera, 400.0f, 1.5f);
    const std::vector<uint32_t> plain = Draw(camera, 22);
    SetShowNodes(true);
    const std::vector<uint32_t> shown = Draw(camera, 22);

    SetShowNodes(false);
    ExpectGoldenImage(shown, kWidth, kHeight, "client_world_show_nodes");
    EXPECT_NE(shown, plain) << "SHOWNODES drew nothing";
}

TEST_F(ClientWorldTest, ManyPlacementsOfOneGroupDrawInOneCallAndLookTheSameDrawnOneByOne) {
    Load(CubeRow(6));
    qzWorldRender* render = world_->WorldRender();
    if (!render->Instancing()) {
        GTEST_SKIP() << "the device has no instancing";
    }
    qzCamera camera;
    Aim(camera, {0.0f, 150.0f, 0.0f}, {0.0f, 0.0f, -1500.0f});
    render->drawCalls = 0;
    const std::vector<uint32_t> instanced = Draw(camera);
    // The forward renderer's pass draws the six cubes with one call.
    EXPECT_EQ(render->instancedDrawCalls, 2u);
    EXPECT_EQ(render->drawCalls, 2u);  // the default pass and the forward renderer's pass
    render->SetInstancingEnabled(false);
    render->drawCalls = 0;
    EXPECT_EQ(Draw(camera), instanced);
    EXPECT_EQ(render->drawCalls, 12u);
    // Something of every cube is on screen: the picture is not just the sky.
    EXPECT_NE(std::count(instanced.begin(), instanced.end(), instanced[0]),
              static_cast<std::ptrdiff_t>(instanced.size()));
}

TEST_F(ClientWorldTest, ObjectsBeyondTheirFadeDistanceAreNotQueued) {
    Load(CubeRow(6));
    qzCamera camera;
    Aim(camera, {0.0f, 150.0f, 0.0f}, {0.0f, 0.0f, -1500.0f});
    // Cubes at 600, 900, ... 2100 units: a fade ending at 1000 keeps the first two.
    world_->WorldRender()->SetAlphaNear(500.0f);
    Draw(camera);
    EXPECT_EQ(world_->RenderQueue().materialTable.queuedItems, 2);
    world_->WorldRender()->SetAlphaNear(5000.0f);
    Draw(camera);
    EXPECT_EQ(world_->RenderQueue().materialTable.queuedItems, 6);
}

TEST_F(ClientWorldTest, TheAlphaListIsDrawnFromFarToNear) {
    Load(CubeRow(1));
    qzWorldRender* render = world_->WorldRender();
    g_Variables.Set(u"AlphaSorting", u"1");
    std::vector<int> order;
    std::vector<std::unique_ptr<RecordingObject>> objects;
    qzRenderQueue queue;
    render->PublishMaterials(queue.materialTable);
    qzMaterialTable* saved = SetCurrentMaterialTable(&queue.materialTable);
    const float distances[] = {400.0f, 100.0f, 900.0f, 250.0f};
    for (int i = 0; i < 4; ++i) {
        objects.push_back(std::make_unique<RecordingObject>(&order, i));
        objects.back()->meshGroup = &render->meshGroups[0];
        objects.back()->AddToRenderQueue(qzWorldObject::kQueueDefaultTechnique,
                                         distances[i] * distances[i]);
    }
    qzCamera camera;
    Aim(camera, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    qzRender message;
    message.camera = &camera;
    message.pass = 1;
    message.passMask = RenderPassMask(1);
    render->RenderQueue(message, queue);
    SetCurrentMaterialTable(saved);
    EXPECT_EQ(order, (std::vector<int>{2, 0, 3, 1}));
}

TEST_F(ClientWorldTest, RenderMeshesThatDoNotFitTheirVerticesAreRefusedBeforeAnyBufferIsMade) {
    struct Case {
        const char* what;
        qzWorldVertexElement element;
        const char16_t* message;
    };
    const Case cases[] = {
        {"past the stride",
         {0, 20, 2, 0, 3, 0},
         u"Maps\\Test.QZW is not a valid world: render mesh 0 has an element of type 2 ending at "
         u"byte 32 of a 28-byte vertex"},
        {"a missing stream",
         {1, 0, 2, 0, 3, 0},
         u"Maps\\Test.QZW is not a valid world: render mesh 0 reads stream 1 of 1"},
        {"an unknown type",
         {0, 0, 17, 0, 3, 0},
         u"Maps\\Test.QZW is not a valid world: render mesh 0 has an element of type 17 ending "
         u"at byte 0 of a 28-byte vertex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld world = CubeRow(2);
        world.meshes[0].elements[1] = c.element;
        LogCapture log;
        Load(world);
        EXPECT_EQ(log.Count(c.message), 1u);
        const qzRenderMesh& mesh = world_->WorldRender()->renderMeshes[0];
        EXPECT_FALSE(mesh.vertexFormat);
        EXPECT_TRUE(mesh.vertexBuffers.empty());
        EXPECT_FALSE(mesh.indexBuffer);
        // The objects stay and draw nothing.
        qzCamera camera;
        Aim(camera, {0.0f, 150.0f, 0.0f}, {0.0f, 0.0f, -1500.0f});
        world_->WorldRender()->drawCalls = 0;
        Draw(camera);
        EXPECT_EQ(world_->WorldRender()->drawCalls, 0u);
        context.manager->Release();
        world_.reset();
        context.manager = new TestEntityManager;
    }
}

TEST_F(ClientWorldTest, TheSceneVariablesHoldTheirValuesAgainAfterEachPass) {
    Load(CubeRow(1));
    qzShaderVarSet& variables = world_->SceneVariables();
    const float before[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const int32_t viewProj = variables.Declare(u"ViewProj", kShaderVarMatrix, false, true);
    variables.SetMatrix(viewProj, before);
    qzCamera camera;
    Aim(camera, {0.0f, 150.0f, 0.0f}, {0.0f, 0.0f, -1500.0f});
    Draw(camera);
    qzShaderVar* var = nullptr;
    ASSERT_TRUE(variables.Find(viewProj, var));
    EXPECT_EQ(std::memcmp(var->Pointer(), before, sizeof(before)), 0);
}

}  // namespace

namespace {

TEST_F(ClientWorldTest, TheForwardRendererLightsTheSceneWithTheFirstThreeDirectionalLights) {
    TestWorld world = CubeRow(1);
    // Kinds as the file gives them: 0 omni, 1 (unknown, omni), 2 directional, 3 spot.
    for (uint32_t kind : {2u, 0u, 1u, 3u, 2u, 2u, 2u}) {
        TestLight light;
        light.kind = kind;
        light.diffuse[0] = 0.1f * static_cast<float>(world.lights.size());
        light.nearDistance = static_cast<float>(world.lights.size());
        light.shadowWidth = 1 << 30;  // clamped to what the device makes
        world.lights.push_back(light);
    }
    Load(world);
    qzSimpleLighting* lighting = world_->Lighting();
    ASSERT_NE(lighting, nullptr);
    // Only the directional ones are listed, in the order they were added.
    ASSERT_EQ(lighting->lights.size(), 4u);
    for (qzFastLight* light : lighting->lights) {
        EXPECT_EQ(light->lightType, qzFastLight::kDirectional);
        EXPECT_EQ(light->persistent, 1);
        EXPECT_EQ(light->on, 1);
        EXPECT_GE(light->shadowMapWidth, 1);
        EXPECT_LE(light->shadowMapWidth, ShadowMapSizeLimit());
    }
    lighting->BuildLightingBlock();
    const float* block = lighting->LightingBlock();
    // Records of lights 0, 4 and 5 of the file: their near distances in the eighth float.
    EXPECT_FLOAT_EQ(block[16 + 7], 0.0f);
    EXPECT_FLOAT_EQ(block[24 + 7], 4.0f);
    EXPECT_FLOAT_EQ(block[32 + 7], 5.0f);
    EXPECT_FLOAT_EQ(block[24 + 4], lighting->lights[1]->constants.diffuse.x);
}

TEST_F(ClientWorldTest, EqualFogLimitsGiveNoFogRangeInsteadOfAnInfinity) {
    Load(CubeRow(1));
    qzSimpleLighting* lighting = world_->Lighting();
    ASSERT_NE(lighting, nullptr);
    lighting->fogNear = lighting->fogFar = 500.0f;
    lighting->BuildLightingBlock();
    EXPECT_EQ(lighting->LightingBlock()[0], 500.0f);
    EXPECT_EQ(lighting->LightingBlock()[1], 0.0f);
}

}  // namespace
