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
#include "tests/golden_image.h"
#include "tests/log_capture.h"
#include "tests/world/client_world_fixture.h"
#include "tools/demo_worlds.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"
#include "world/load/world_render.h"
#include "world/objects/ambient_sound.h"
#include "world/roads/car_net.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Cubes of one mesh group on a row along -z, 300 units apart, the first at z = -600.
TestWorld CubeRow(int count) {
    TestWorld world;
    // The longest row the tests ask for has six cubes, so the last stands at z = -600 - 300 * 5 =
    // -2100, well inside these bounds.
    world.bounds = {{0, 0, 0}, {5000, 5000, 5000}};
    world.meshes.push_back(CubeMesh(0xFFD04020u));
    TestMaterial material;
    material.effect = "World\\Track.QZS";
    material.technique = "Default";
    world.materials.push_back(material);
    qzWorldMeshGroup group;
    // Centre and half extents: 50 to each side encloses the 100-unit cube that CubeMesh builds.
    group.bounds = {{0, 0, 0}, {50, 50, 50}};
    qzWorldSubmesh submesh;
    submesh.renderMesh = 0;
    submesh.material = 0;
    // These counts have to match CubeMesh: 6 faces of 4 corners give 24 vertices, and 6 faces of 2
    // triangles give 36 indices.
    submesh.vertexCount = 24;
    submesh.indexCount = 36;
    group.submeshes.push_back(submesh);
    world.groups.push_back(group);
    for (int i = 0; i < count; ++i) {
        TestPlacedObject object;
        object.name = "Cube" + std::to_string(i);
        // Alternating sides keeps the middle free: with a half size of 50 the inner faces lie at x
        // = -30 and x = 30, so a camera at x = 0 looks down a 60-unit gap and the near cubes do
        // not cover the whole row.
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
    // Not owned; the vector belongs to the test and must outlive the object.
    std::vector<int>* order_;
    int tag_;
};

TEST_F(ClientWorldTest, TheDemoTrackDrawsFromItsStartMarkerThroughTheForwardRenderer) {
    Load(DemoTrackWorld());
    ASSERT_NE(world_->Lighting(), nullptr);
    ASSERT_FALSE(world_->WorldRender()->placedObjects.empty());
    qzCamera camera;
    AimAtStart(camera);
    const std::vector<uint32_t> instanced = Draw(camera);
    ExpectGoldenImage(instanced, kWidth, kHeight, "client_world_demo_start");
    // A device without instancing skips this check, but the pixel comparison below still runs,
    // then between two plain drawings.
    if (world_->WorldRender()->Instancing()) {
        EXPECT_GT(world_->WorldRender()->instancedDrawCalls, 0u);
    }
    world_->WorldRender()->SetInstancingEnabled(false);
    // The counter still holds the calls of the first drawing, so it has to be cleared before zero
    // can prove that instancing stayed off.
    world_->WorldRender()->instancedDrawCalls = 0;
    EXPECT_EQ(Draw(camera), instanced);
    EXPECT_EQ(world_->WorldRender()->instancedDrawCalls, 0u);
}

TEST_F(ClientWorldTest, EachSoundMarkerGetsAnAmbientSoundOfItsSet) {
    TestWorld world = DemoTrackWorld();
    // The marker's two points lie 30 units apart along z. The sound is expected to take that
    // length as its near distance and twice it, 60, as its far distance.
    world.markers.push_back({"SOUND_Frogs", {10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 30.0f}});
    Load(world);
    std::vector<qzEntity*> found;
    context.manager->GetEntitiesOfType(found, qzAmbientSound::kTypeId);
    ASSERT_EQ(found.size(), 4u);  // the demo's crowd and two bird areas, and the frogs
    const qzAmbientSound* frogs = nullptr;
    for (qzEntity* entity : found) {
        // Found by position, so the test does not depend on the order in which the manager lists
        // its entities. The cast is valid because the list was requested by this type's id.
        if (static_cast<qzAmbientSound*>(entity)->position == qzVector3{10.0f, 0.0f, 0.0f}) {
            frogs = static_cast<qzAmbientSound*>(entity);
        }
    }
    ASSERT_NE(frogs, nullptr);
    EXPECT_EQ(frogs->nearDistance, 30.0f);
    EXPECT_EQ(frogs->farDistance, 60.0f);
    // None of them reaches the markers the world keeps.
    for (const qzWorldMarker& marker : world_->markers) {
        EXPECT_FALSE(marker.name.View().starts_with(u"SOUND"));
    }
}

TEST_F(ClientWorldTest, WithPostEffectsTheForwardRendererBloomsTheBrightSky) {
    g_Variables.Set(u"PostFX", u"1");
    Load(DemoTrackWorld());
    ASSERT_NE(world_->Lighting(), nullptr);
    qzCamera camera;
    AimAtStart(camera);
    const std::vector<uint32_t> bloomed = Draw(camera);
    ExpectGoldenImage(bloomed, kWidth, kHeight, "client_world_demo_bloom");
    // The world is not loaded again: the same scene and camera are drawn with the variable off, so
    // a difference can come from the effect alone. Without this comparison a golden image recorded
    // without bloom would go unnoticed.
    g_Variables.Set(u"PostFX", u"0");
    EXPECT_NE(Draw(camera), bloomed) << "the bloom changed nothing";
}

TEST_F(ClientWorldTest, ShowNodesDrawsTheRoadNetworksOverTheScene) {
    Load(DemoTrackWorld());
    ASSERT_NE(level.roadNetworks[1], nullptr);
    // A link needs two ends, so a network with fewer than two nodes could not show any.
    ASSERT_GT(level.roadNetworks[1]->nodes.count, 1u);
    qzCamera camera;
    // From above and behind the start, so that the network's posts and links stand out.
    AimAtStart(camera, 400.0f, 1.5f);
    // Both drawings use 22 passes instead of the default 2, which leaves the switch as the one
    // difference between them.
    const std::vector<uint32_t> plain = Draw(camera, 22);
    SetShowNodes(true);
    const std::vector<uint32_t> shown = Draw(camera, 22);

    // The fixture's TearDown does not reset this switch, so it is turned off here, before the
    // checks, to keep the nodes out of later tests.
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
    // Cleared after loading so that the count covers the next drawing alone.
    render->drawCalls = 0;
    const std::vector<uint32_t> instanced = Draw(camera);
    // The forward renderer's pass draws the six cubes with one call.
    EXPECT_EQ(render->instancedDrawCalls, 2u);
    EXPECT_EQ(render->drawCalls, 2u);  // the default pass and the forward renderer's pass
    render->SetInstancingEnabled(false);
    render->drawCalls = 0;
    EXPECT_EQ(Draw(camera), instanced);
    // Six cubes in two passes take 6 * 2 = 12 calls when drawn one by one, against one call per
    // pass when instanced.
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
    // From the eye at height 150 the second cube is sqrt(80² + 150² + 900²), about 916 units away,
    // and the third about 1209, so the limit of 1000 falls between them.
    EXPECT_EQ(world_->RenderQueue().materialTable.queuedItems, 2);
    world_->WorldRender()->SetAlphaNear(5000.0f);
    Draw(camera);
    // Six and not 2 + 6 = 8: the count describes the latest drawing and does not add up over
    // several.
    EXPECT_EQ(world_->RenderQueue().materialTable.queuedItems, 6);
}

TEST_F(ClientWorldTest, TheAlphaListIsDrawnFromFarToNear) {
    Load(CubeRow(1));
    qzWorldRender* render = world_->WorldRender();
    g_Variables.Set(u"AlphaSorting", u"1");
    std::vector<int> order;
    // Held by pointer so that the objects keep their addresses while the vector grows. The queue
    // is declared later and is therefore destroyed before them.
    std::vector<std::unique_ptr<RecordingObject>> objects;
    qzRenderQueue queue;
    render->PublishMaterials(queue.materialTable);
    // AddToRenderQueue is given no table, so the local queue's table is made current first. The
    // previous one is put back below, before the local table goes out of scope.
    qzMaterialTable* saved = SetCurrentMaterialTable(&queue.materialTable);
    const float distances[] = {400.0f, 100.0f, 900.0f, 250.0f};
    for (int i = 0; i < 4; ++i) {
        objects.push_back(std::make_unique<RecordingObject>(&order, i));
        objects.back()->meshGroup = &render->meshGroups[0];
        // The distance is passed squared, which keeps the order: 900, 400, 250 and 100 belong to
        // tags 2, 0, 3 and 1, the sequence expected at the end.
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
        // Replaces the normal's element, which CubeMesh places at byte 12. In the first case a
        // three-float element at byte 20 ends at 20 + 12 = 32, past the 28-byte vertex.
        world.meshes[0].elements[1] = c.element;
        // Must exist before Load, since the refusal is logged while the world loads.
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
        // Each case loads a fresh world, so the old entities go first, then the world. A new
        // manager has to follow, because both the next Load and TearDown use this pointer.
        context.manager->Release();
        world_.reset();
        context.manager = new TestEntityManager;
    }
}

TEST_F(ClientWorldTest, TheSceneVariablesHoldTheirValuesAgainAfterEachPass) {
    Load(CubeRow(1));
    qzShaderVarSet& variables = world_->SceneVariables();
    // A scale by 2 is not what the perspective camera below produces, so a matrix left behind by a
    // pass would show up in the comparison.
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
        // The list's size before the push is the light's index, so light 4 gets a red of 0.4 and a
        // near distance of 4. These values identify the lights in the block later.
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
    // Fills the block from the listed lights, so it has to run before the values are read.
    lighting->BuildLightingBlock();
    // The light records start at float 16 and take 8 floats each, so they begin at 16, 24 and 32.
    // The fourth directional light, number 6 of the file, is listed but not among the three
    // checked here.
    const float* block = lighting->LightingBlock();
    // Records of lights 0, 4 and 5 of the file: their near distances in the eighth float.
    EXPECT_FLOAT_EQ(block[16 + 7], 0.0f);
    EXPECT_FLOAT_EQ(block[24 + 7], 4.0f);
    EXPECT_FLOAT_EQ(block[32 + 7], 5.0f);
    // The second listed light is light 4 of the file; its red stands in the fifth float of its
    // record.
    EXPECT_FLOAT_EQ(block[24 + 4], lighting->lights[1]->constants.diffuse.x);
}

TEST_F(ClientWorldTest, EqualFogLimitsGiveNoFogRangeInsteadOfAnInfinity) {
    Load(CubeRow(1));
    qzSimpleLighting* lighting = world_->Lighting();
    ASSERT_NE(lighting, nullptr);
    // Far minus near is 0 here, so a reciprocal of the range would divide by zero. The block is
    // expected to keep the near limit in its first float and hold 0 in the second.
    lighting->fogNear = lighting->fogFar = 500.0f;
    lighting->BuildLightingBlock();
    EXPECT_EQ(lighting->LightingBlock()[0], 500.0f);
    EXPECT_EQ(lighting->LightingBlock()[1], 0.0f);
}

}  // namespace
