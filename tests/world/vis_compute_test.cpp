// The visibility computation on a headless device: a level of a long wall between a near open
// space and a far room, where a node behind the wall records nothing of the far room and a
// node in the room records it, and a saved visibility file that culls the same once reloaded.
#include "world/visibility/vis_compute.h"
#include "render/pipeline/render_queue.h"
#include "tests/golden_image.h"
#include "tests/world/client_world_fixture.h"
#include "tools/demo_worlds.h"
#include "world/load/world_render.h"
#include "world/visibility/racing_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

// A box of the given half extents: the fixture's cube stretched.
qzWorldRenderMesh BoxMesh(uint32_t colour, const qzVector3& half) {
    qzWorldRenderMesh mesh = CubeMesh(colour);
    std::vector<uint8_t>& bytes = mesh.streams[0].bytes;
    for (size_t at = 0; at + 28 <= bytes.size(); at += 28) {
        float p[3];
        std::memcpy(p, &bytes[at], sizeof(p));
        p[0] *= half.x / 50.0f;
        p[1] *= half.y / 50.0f;
        p[2] *= half.z / 50.0f;
        std::memcpy(&bytes[at], p, sizeof(p));
    }
    return mesh;
}

// A box mesh of the world's first material and its mesh group; the group's index.
uint32_t AddBoxGroup(TestWorld& world, uint32_t colour, const qzVector3& half) {
    world.meshes.push_back(BoxMesh(colour, half));
    qzWorldMeshGroup group;
    group.bounds = {{0, 0, 0}, half};
    qzWorldSubmesh submesh;
    submesh.renderMesh = static_cast<uint32_t>(world.meshes.size() - 1);
    submesh.material = 0;
    submesh.vertexCount = 24;
    submesh.indexCount = 36;
    group.submeshes.push_back(submesh);
    world.groups.push_back(group);
    return static_cast<uint32_t>(world.groups.size() - 1);
}

// A wall across z = 0 (3,000 wide, 800 high) with an open space in front (z > 0) and the far
// room behind it, where a box stands at z = -600.
TestWorld WallAndRooms() {
    TestWorld world;
    world.bounds = {{0, 0, 0}, {5000, 5000, 5000}};
    TestMaterial material;
    material.effect = "World\\Track.QZS";
    material.technique = "Default";
    world.materials.push_back(material);
    AddBoxGroup(world, 0xFF808080u, {1500, 400, 20});
    AddBoxGroup(world, 0xFFD04020u, {150, 150, 150});
    TestPlacedObject wall;
    wall.name = "Wall";
    wall.meshGroup = 0;
    world.objects.push_back(wall);
    TestPlacedObject box;
    box.name = "FarBox";
    box.position = {0, 0, -600};
    box.meshGroup = 1;
    world.objects.push_back(box);
    return world;
}

class VisComputeTest : public ClientWorldTest {
protected:
    qzRacingScene* Scene() { return world_->RacingScene(); }

    qzVisNode* AddNode(const qzVector3& position) {
        EXPECT_TRUE(Scene()->AddVisNode(position, 0.0f, false, 1));
        Scene()->NumberVisNodes();
        return Scene()->visNodes.back().get();
    }

    qzWorldObject* Object(const char16_t* name) {
        for (qzWorldObject* object : world_->WorldRender()->placedObjects) {
            if (object->name.EqualsNoCase(name)) {
                return object;
            }
        }
        ADD_FAILURE() << "no placed object of that name";
        return nullptr;
    }

    // The camera's picture and the placed objects queued for it, by the frustum alone and
    // through the visibility records.
    struct Views {
        std::vector<uint32_t> frustumOnly;
        size_t frustumObjects = 0;
        std::vector<uint32_t> throughRecords;
        size_t recordObjects = 0;
    };
    Views DrawBothWays(qzCamera& camera) {
        Views views;
        Scene()->visEnabled = 0;
        views.frustumOnly = Draw(camera);
        views.frustumObjects = world_->RenderQueue().visibleEntities.size();
        Scene()->visEnabled = 1;
        views.throughRecords = Draw(camera);
        views.recordObjects = world_->RenderQueue().visibleEntities.size();
        return views;
    }

    // The names of the placed objects the scene queues for a camera at the position.
    std::set<std::u16string> Culled(const qzVector3& eye, const qzVector3& target) {
        qzCamera camera;
        Aim(camera, eye, target);
        qzRenderQueue queue;
        Scene()->CollectVisibleNearCamera(&camera, 1, 31, 0, &queue);
        std::set<std::u16string> names;
        for (qzEntity* entity : queue.visibleEntities) {
            if (auto* object = dynamic_cast<qzWorldObject*>(entity)) {
                names.insert(object->name.CStr());
            }
        }
        return names;
    }
};

TEST_F(VisComputeTest, ANodeBehindTheWallRecordsNothingOfTheFarRoomAndANodeInTheRoomDoes) {
    Load(WallAndRooms());
    qzVisNode* behindWall = AddNode({0, 0, 400});
    qzVisNode* inRoom = AddNode({0, 0, -1200});
    qzVisNode* roomCorner = AddNode({600, 0, -600});
    ASSERT_NE(BeginOcclusionPass(Scene()), nullptr);
    for (qzVisNode* node : {behindWall, inRoom}) {
        node->ComputeHere(true, Scene()->candidates);
    }
    const double waited = CurrentOcclusionPass()->waitSeconds;
    EXPECT_EQ(CurrentOcclusionPass()->timeouts, 0);
    EndOcclusionPass();
    EXPECT_GE(waited, 0.0);

    qzWorldObject* wall = Object(u"Wall");
    qzWorldObject* farBox = Object(u"FarBox");
    const qzVisRecord& fromFront = behindWall->FindVisibility(0);
    EXPECT_EQ(fromFront.entities, std::vector<qzEntity*>{wall});
    EXPECT_EQ(std::count(fromFront.nodes.begin(), fromFront.nodes.end(), roomCorner), 0);
    EXPECT_EQ(std::count(fromFront.nodes.begin(), fromFront.nodes.end(), inRoom), 0);

    const qzVisRecord& fromRoom = inRoom->FindVisibility(0);
    EXPECT_EQ(std::count(fromRoom.entities.begin(), fromRoom.entities.end(), farBox), 1);
    EXPECT_EQ(std::count(fromRoom.entities.begin(), fromRoom.entities.end(), wall), 1);
    EXPECT_EQ(std::count(fromRoom.nodes.begin(), fromRoom.nodes.end(), roomCorner), 1);

    // A second run queries nothing already recorded and adds nothing twice.
    const size_t entities = fromRoom.entities.size();
    ASSERT_NE(BeginOcclusionPass(Scene()), nullptr);
    inRoom->ComputeHere(true, Scene()->candidates);
    EndOcclusionPass();
    EXPECT_EQ(inRoom->FindVisibility(0).entities.size(), entities);
}

TEST_F(VisComputeTest, ASavedFileReloadsAndCullsTheSame) {
    Load(WallAndRooms());
    AddNode({0, 0, 400});
    AddNode({0, 0, -1200});
    ASSERT_NE(BeginOcclusionPass(Scene()), nullptr);
    for (const std::unique_ptr<qzVisNode>& node : Scene()->visNodes) {
        node->ComputeHere(true, Scene()->candidates);
    }
    EndOcclusionPass();
    // Looking through the wall towards the far box: only the wall is queued from the front.
    const qzVector3 front{0, 0, 420};
    const qzVector3 room{0, 0, -1180};
    const std::set<std::u16string> fromFront = Culled(front, {0, 0, -600});
    const std::set<std::u16string> fromRoom = Culled(room, {0, 0, -600});
    EXPECT_EQ(fromFront, std::set<std::u16string>{u"Wall"});
    EXPECT_EQ(fromRoom, (std::set<std::u16string>{u"Wall", u"FarBox"}));
    ASSERT_TRUE(Scene()->SaveVis(u"Maps\\Test.QZV"));

    // The world reads the file beside it at the end of its load.
    context.manager->Release();
    context.manager = new TestEntityManager;
    world_.reset();
    Load(WallAndRooms());
    ASSERT_EQ(Scene()->visNodes.size(), 2u);
    EXPECT_EQ(Culled(front, {0, 0, -600}), fromFront);
    EXPECT_EQ(Culled(room, {0, 0, -600}), fromRoom);
}

}  // namespace

namespace {

TEST_F(VisComputeTest, TheDemoTrackWithItsVisibilityFileDrawsFewerObjectsAndTheSamePixels) {
    Load(DemoTrackWorld());
    // Behind the grandstand, low, looking at its back: the track beyond it is hidden.
    qzCamera camera;
    Aim(camera, {300, 30, -1850}, {0, 100, -1000});
    level.players = {{&camera, 0}};
    Scene()->AddCameraNode();  // CAMVIS
    level.players.clear();
    ASSERT_TRUE(Scene()->SaveVis(u"Maps\\Test.QZV"));
    context.manager->Release();
    context.manager = new TestEntityManager;
    world_.reset();
    Load(DemoTrackWorld());
    ASSERT_EQ(Scene()->visNodes.size(), 1u);

    const Views views = DrawBothWays(camera);
    EXPECT_LT(views.recordObjects, views.frustumObjects);
    EXPECT_GT(views.recordObjects, 0u);
    EXPECT_EQ(views.throughRecords, views.frustumOnly);
    ExpectGoldenImage(views.throughRecords, kWidth, kHeight, "vis_demo_behind_grandstand");
}

}  // namespace

namespace {

// The file the data build computes for the demo track, copied beside the test's copy of the
// track: from a corner of the far straight, looking out past the bend, the race queues fewer
// objects through it than by the frustum alone. The records keep only what some view of the
// camera's node or its neighbours saw over 40 pixels of its 100-pixel picture, so a far tyre
// stack and the speed camera drop out; here they cover a pixel or two of 128 x 96.
TEST_F(VisComputeTest, TheDemoTracksBuiltFileDrawsFewerObjectsFromACorner) {
    const std::filesystem::path built =
        std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data" / "Maps" / "Demo.QZV";
    ASSERT_TRUE(std::filesystem::exists(built)) << "the demo data build computes it";
    std::filesystem::create_directories("Maps");
    std::filesystem::copy_file(built, "Maps/Test.QZV");
    Load(DemoTrackWorld());
    ASSERT_EQ(Scene()->visNodes.size(), 48u);
    qzCamera camera;
    Aim(camera, {-2020, 40, 1130}, {-2727, 20, 1837});

    const Views views = DrawBothWays(camera);
    EXPECT_LT(views.recordObjects, views.frustumObjects);
    EXPECT_GT(views.recordObjects, 0u);
    size_t differ = 0;
    for (size_t i = 0; i < views.frustumOnly.size(); ++i) {
        differ += views.frustumOnly[i] != views.throughRecords[i] ? 1 : 0;
    }
    EXPECT_LE(differ, 4u);
    ExpectGoldenImage(views.throughRecords, kWidth, kHeight, "vis_demo_built_corner");
}

}  // namespace

namespace {

// A node's box is left out of the queries when its picture is too small to pass 40 pixels.
// The rule must never leave out a box whose query would record it: a placed box of the node
// box's size (400 x 200 x 400) straight ahead of a node's -Z face, mirrored by a node the same
// distance ahead of its +Z face, is queried always; wherever the placed box is recorded the
// node must be too, and far away the node's box is left out.
TEST_F(VisComputeTest, ANodeBoxLeftOutAsTooSmallIsOneItsQueryWouldNotRecord) {
    const float distances[] = {1000, 2000, 2500, 3000, 4000, 6000, 10000, 20000};
    int recordedObjects = 0;
    for (const float distance : distances) {
        SCOPED_TRACE(distance);
        TestWorld world = WallAndRooms();
        world.bounds = {{0, 0, 0}, {50000, 5000, 50000}};
        world.objects.clear();
        TestPlacedObject box;
        box.name = "Ahead";
        box.position = {0, 100, -distance};
        box.meshGroup = AddBoxGroup(world, 0xFF808080u, {200, 100, 200});
        world.objects.push_back(box);
        Load(world);
        qzVisNode* viewer = AddNode({0, 0, 0});
        qzVisNode* mirrored = AddNode({0, 0, distance});
        const int64_t leftOut = TotalVisBoxesLeftOut();
        ASSERT_NE(BeginOcclusionPass(Scene()), nullptr);
        viewer->ComputeHere(true, Scene()->candidates);
        EndOcclusionPass();

        const qzVisRecord& record = viewer->FindVisibility(0);
        const bool objectSeen = !record.entities.empty();
        const bool nodeSeen = std::count(record.nodes.begin(), record.nodes.end(), mirrored) == 1;
        recordedObjects += objectSeen ? 1 : 0;
        if (objectSeen) {
            EXPECT_TRUE(nodeSeen);
        }
        if (distance >= 10000) {
            EXPECT_FALSE(nodeSeen);
            EXPECT_GT(TotalVisBoxesLeftOut(), leftOut);
        }
        context.manager->Release();
        context.manager = new TestEntityManager;
        world_.reset();
        std::filesystem::remove("Maps/Test.QZW");
    }
    // The near boxes pass 40 pixels, the far ones do not: both sides of the edge are measured.
    EXPECT_GE(recordedObjects, 2);
    EXPECT_LE(recordedObjects, 6);
}

TEST(VisBoxThreshold, APictureTooSmallToPassFortyPixelsIsLeftOutAndANearOrClippedOneIsNot) {
    qzCamera camera;  // one cube face of a node, as the computation makes it
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(1000000.0f);
    camera.SetViewport(0, 0, 100, 100);
    camera.SetFov(3.14159265f / 180.0f * 91.0f);
    camera.Update();  // at the origin, looking along -Z
    const struct {
        qzBox box;
        bool mayPass;
    } cases[] = {
        {{{0, 0, -1000}, {200, 100, 200}}, true},    // a node box near by
        {{{0, 0, -30000}, {200, 100, 200}}, false},  // far off: a pixel or two
        {{{0, 0, -50}, {1, 1, 1}}, false},           // small and close: about 2 x 2 pixels
        {{{0, 0, -5}, {1, 1, 1}}, true},             // the same box nearer: about 20 x 20
        {{{0, 0, 0}, {50, 50, 50}}, true},           // around the camera: clipped
        {{{0, 0, -10}, {50, 50, 9.5f}}, true},       // reaching past the near plane
        {{{500000, 0, -10}, {1, 1, 1}}, false},      // off the side of the view
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VisBoxMayPassThreshold(camera, c.box), c.mayPass)
            << c.box.centre.x << " " << c.box.centre.z << " " << c.box.halfExtents.x;
    }
}

}  // namespace
