// The garage preview without a video device: its room cameras made from camera nodes, the
// camera's swing, the scene time kept per menu frame, the car's turn, the active flag, and the
// current preview. The drawing itself is in garage_render_drawing_test.cpp.
#include "frontend/career/garage_render.h"

#include "foundation/math/matrix.h"
#include "menu/menu_function.h"
#include "model/mesh/mesh_data.h"
#include "tools/demo_garage.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// A camera node as AddCameraNode takes it: the camera's name with a key digit at the end, and the
// field of view in degrees in values[2]. The rotation keeps its default unless the test sets it.
qzMeshMarker Node(const char16_t* name, qzVector3 position, float degrees) {
    qzMeshMarker node;
    node.name = name;
    node.position = position;
    node.values[0] = 1.0f;
    node.values[1] = 1000.0f;
    node.values[2] = degrees;
    return node;
}

// The tolerance is absolute and per component, which suits the small coordinates used here.
void ExpectNear(const qzVector3& a, const qzVector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// A node's name is split into the camera's name and a last digit that picks the key. Nodes with
// the same name fill the two keys of one record, and the records keep the order in which their
// names first came.
TEST(GarageCameras, NodePairsMakeOneCameraWithTwoKeys) {
    std::vector<qzGarageRender::CameraRecord> cameras;
    EXPECT_TRUE(qzGarageRender::AddCameraNode(cameras, Node(u"Side0", {1, 2, 3}, 40.0f)));
    EXPECT_TRUE(qzGarageRender::AddCameraNode(cameras, Node(u"Side1", {4, 5, 6}, 60.0f)));
    // Names are matched without regard to case, and the record keeps the spelling of its first
    // node, so "front0" and "FRONT1" give one camera called "front".
    EXPECT_TRUE(qzGarageRender::AddCameraNode(cameras, Node(u"front0", {7, 8, 9}, 50.0f)));
    EXPECT_TRUE(qzGarageRender::AddCameraNode(cameras, Node(u"FRONT1", {0, 1, 0}, 50.0f)));
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_TRUE(cameras[0].name.View() == u"Side");
    EXPECT_TRUE(cameras[1].name.View() == u"front");
    ExpectNear(cameras[0].position[0], {1, 2, 3});
    ExpectNear(cameras[0].position[1], {4, 5, 6});
    ExpectNear(cameras[1].position[1], {0, 1, 0});
    // Degrees to radians, narrowed to three quarters.
    EXPECT_FLOAT_EQ(cameras[0].fov[0], 40.0f * kPi / 180.0f * qzGarageRender::kFovFactor);
    EXPECT_FLOAT_EQ(cameras[0].fov[1], 60.0f * kPi / 180.0f * qzGarageRender::kFovFactor);

    // Side2 and Side3 are keys 0 and 1 again: they overwrite the first pair.
    EXPECT_TRUE(qzGarageRender::AddCameraNode(cameras, Node(u"Side2", {10, 0, 0}, 30.0f)));
    EXPECT_TRUE(qzGarageRender::AddCameraNode(cameras, Node(u"Side3", {20, 0, 0}, 30.0f)));
    ASSERT_EQ(cameras.size(), 2u);
    ExpectNear(cameras[0].position[0], {10, 0, 0});
    ExpectNear(cameras[0].position[1], {20, 0, 0});

    // A node without a key digit makes no camera.
    EXPECT_FALSE(qzGarageRender::AddCameraNode(cameras, Node(u"Top", {}, 30.0f)));
    EXPECT_FALSE(qzGarageRender::AddCameraNode(cameras, Node(u"", {}, 30.0f)));
    EXPECT_EQ(cameras.size(), 2u);
}

// Writes a direction into a node with GarageCameraRotation, reads it back through AddCameraNode
// and PlaceCamera, and checks by projection that the camera looks that way. The two sides must
// agree on the axis; a change to one alone turns the view.
TEST(GarageCameras, ACameraNodeLooksAgainstItsRecordsYAxisUpright) {
    // The demo garage writes its camera records this way; the preview must see what they aim at,
    // the right way up.
    const qzVector3 position{-200.0f, 30.0f, 20.0f};
    // Two directions along an axis and two sloping ones. The sloping ones are not of unit length,
    // so the point ahead is worked out from the normalized direction.
    const qzVector3 directions[] = {{1, 0, 0}, {0, 0, 1}, {0.6f, -0.2f, -0.7f}, {-1, 0.3f, 0}};
    for (const qzVector3& direction : directions) {
        qzMeshMarker node = Node(u"Look0", position, 60.0f);
        node.rotation = GarageCameraRotation(direction);
        std::vector<qzGarageRender::CameraRecord> cameras;
        ASSERT_TRUE(qzGarageRender::AddCameraNode(cameras, node));
        // Only key 0 came from a node. Copying it to key 1 gives the record two equal ends, so no
        // part of it is left at its defaults.
        cameras[0].position[1] = cameras[0].position[0];
        cameras[0].orientation[1] = cameras[0].orientation[0];
        cameras[0].fov[1] = cameras[0].fov[0];
        qzCamera camera;
        // The view is 200 by 100, so a point straight ahead has to land at its centre, (100, 50).
        qzGarageRender::PlaceCamera(camera, cameras[0], 0.0f, 200, 100);
        const qzVector3 ahead = position + Vector3Normalized(direction) * 100.0f;
        const qzPoint2 centre = camera.ProjectToScreen(ahead, 200, 100);
        EXPECT_NEAR(centre.x, 100.0f, 1.0f) << direction.x << " " << direction.z;
        EXPECT_NEAR(centre.y, 50.0f, 1.0f) << direction.x << " " << direction.z;
        // In front of the camera: ProjectToScreen would mirror a point behind it to the same
        // place.
        EXPECT_GT(Vector3TransformTo(ahead, camera.view).z, 0.0f)
            << direction.x << " " << direction.z;
        // Screen y grows downwards, so a point 10 units higher in the world must come out below
        // 50; an upside-down camera would give more.
        const qzPoint2 above = camera.ProjectToScreen(ahead + qzVector3{0, 10, 0}, 200, 100);
        EXPECT_LT(above.y, 50.0f) << direction.x << " " << direction.z;
    }
}

// CameraPhase turns offset, scale and time into a position on the swing, and PlaceCamera blends
// the two keys by it. Position and field of view move together.
TEST(GarageCameras, TheCameraSwingsToKeyOneAndBackEveryTwoUnits) {
    qzGarageRender::CameraRecord record;
    record.position[0] = {0, 0, 0};
    record.position[1] = {100, 0, 0};
    record.fov[0] = 0.5f;
    record.fov[1] = 1.0f;
    struct Case {
        float offset, scale, time;
        float expectedX;
        float expectedFov;
    };
    // A time of 1.5 is halfway back from key one, so x is 50 and the field of view 0.75. An offset
    // of 1 starts at key one, a scale of 2 gets there at time 0.5, and a scale of 0 stays at key
    // zero however late it is.
    const Case cases[] = {
        {0, 1, 0.0f, 0.0f, 0.5f},   {0, 1, 0.5f, 50.0f, 0.75f}, {0, 1, 1.0f, 100.0f, 1.0f},
        {0, 1, 1.5f, 50.0f, 0.75f}, {0, 1, 2.0f, 0.0f, 0.5f},   {1, 1, 0.0f, 100.0f, 1.0f},
        {0, 2, 0.5f, 100.0f, 1.0f}, {0, 0, 7.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        const float phase = qzGarageRender::CameraPhase(c.offset, c.scale, c.time);
        qzCamera camera;
        qzGarageRender::PlaceCamera(camera, record, phase, 480, 300);
        EXPECT_NEAR(camera.GetPosition().x, c.expectedX, 1e-3f)
            << c.offset << " " << c.scale << " " << c.time;
        EXPECT_NEAR(camera.fov, c.expectedFov, 1e-5f) << c.time;
        // The aspect comes from the size passed in, 480 / 300 = 1.6, and the viewport takes the
        // same size.
        EXPECT_FLOAT_EQ(camera.aspect, 480.0f / 300.0f);
        EXPECT_EQ(camera.viewport.right, 480);
        EXPECT_EQ(camera.viewport.bottom, 300);
    }
    // A half cosine wave: a quarter of the way in gives (1 - 0.7071) / 2, about 0.146, so the
    // swing starts slowly. From 1 on the value stays at exactly 1.
    EXPECT_FLOAT_EQ(qzGarageRender::EasedValue(0.25f), (1.0f - std::cos(kPi * 0.25f)) / 2.0f);
    EXPECT_EQ(qzGarageRender::EasedValue(1.0f), 1.0f);
    EXPECT_EQ(qzGarageRender::EasedValue(3.0f), 1.0f);
}

// A caller gets null only while there are no cameras at all; otherwise a name that matches nothing
// falls back to the first one. Case does not matter.
TEST(GarageCameras, AnUnknownOrMissingNameFindsTheFirstCamera) {
    qzGarageRender garage(nullptr);
    EXPECT_EQ(garage.FindCamera(u"Front"), nullptr);
    // Sized once before any address is taken: FindCamera returns pointers into this vector, and
    // growing it later could move the records.
    garage.Cameras().resize(2);
    garage.Cameras()[0].name = u"Front";
    garage.Cameras()[1].name = u"Side";
    EXPECT_EQ(garage.FindCamera(u"side"), &garage.Cameras()[1]);
    EXPECT_EQ(garage.FindCamera(u"Roof"), &garage.Cameras()[0]);
    EXPECT_EQ(garage.FindCamera(u""), &garage.Cameras()[0]);
}

// The update message can reach the preview more than once in a menu frame, so the frame number
// decides whether its frame time is added.
TEST(GarageScene, TimeAdvancesOncePerMenuFrameAndTurnsTheCar) {
    qzGarageRender garage(nullptr);
    qzGameMenuUpdateMsg update(nullptr);
    update.frameTime = 0.5f;
    update.frameNumber = 7;
    SendMessageTo(&garage, qzMessages::qzGameMenuUpdate, &update);
    SendMessageTo(&garage, qzMessages::qzGameMenuUpdate, &update);  // same frame: no time
    EXPECT_FLOAT_EQ(garage.SceneTime(), 0.5f);
    // A new number with the same frame time: 0.5 + 0.5 = 1.0.
    update.frameNumber = 8;
    SendMessageTo(&garage, qzMessages::qzGameMenuUpdate, &update);
    EXPECT_FLOAT_EQ(garage.SceneTime(), 1.0f);

    // After one second the car has turned 0.4 radians about Y and stands lifted by its
    // chassis height.
    qzCarType type;
    // The box reaches from 10 - 14 = -4 to 24 in height, so the car has to be lifted by 4 for its
    // lowest point to stand at 0.
    type.bodyBoxCentre = {0, 10, 0};
    type.bodyBoxHalfSize = {20, 14, 45};
    const qzMatrix world = qzGarageRender::CarWorldMatrix(garage.SceneTime(), type);
    // Turns the car's forward axis, Z, by the matrix. atan2(x, z) is then the angle from Z towards
    // X, so the test also fixes the direction of the turn.
    const qzVector3 front = Vector3Rotate({0, 0, 1}, world);
    EXPECT_NEAR(std::atan2(front.x, front.z), 0.4f, 1e-5f);
    EXPECT_NEAR(front.y, 0.0f, 1e-6f);
    // The car's origin ends up at height 4, the lift worked out from the box.
    EXPECT_FLOAT_EQ(Vector3TransformTo({0, 0, 0}, world).y, 4.0f);
}

// With a null device the constructor makes no room, and LoadCar leaves the slot empty.
TEST(GarageScene, WithoutAVideoDeviceNothingIsDrawnOrLoaded) {
    qzGarageRender garage(nullptr);
    EXPECT_EQ(garage.Room(), nullptr);
    EXPECT_TRUE(garage.Cameras().empty());
    qzCarType type;
    garage.LoadCar(&type, 0, 0, 0, false, {});
    EXPECT_EQ(garage.Slot(0).type, nullptr);

    qzMenuImageMsg image;
    image.parameters.Set(u"Index", u"3");
    SendMessageTo(&garage, qzMessages::qzMenuImage, &image);
    EXPECT_EQ(image.texture, nullptr);
    // The slot is taken from the message even though there is nothing to draw with, so the choice
    // is kept.
    EXPECT_EQ(garage.SelectedSlot(), 3);
}

// The preview starts active. Each click sets the flag from its "Active" parameter rather than
// toggling it, so sending the same click twice would change nothing more.
TEST(GarageScene, ActiveFollowsTheClickAndAnInactivePreviewKeepsItsSlot) {
    qzGarageRender garage(nullptr);
    EXPECT_TRUE(garage.Active());
    qzMenuMessage click;
    SendMessageTo(&garage, qzMessages::qzMenuClicked, &click);  // "Active" missing: 0
    EXPECT_FALSE(garage.Active());
    qzMenuImageMsg image;
    image.parameters.Set(u"Index", u"2");
    SendMessageTo(&garage, qzMessages::qzMenuImage, &image);
    // The index 2 in the message is not taken over: the flag is checked before the slot is stored.
    EXPECT_EQ(garage.SelectedSlot(), 0);  // nothing happens while inactive
    click.parameters.Set(u"Active", u"1");
    SendMessageTo(&garage, qzMessages::qzMenuClicked, &click);
    EXPECT_TRUE(garage.Active());
}

// EnsureGarageRender returns the current preview if there is one and otherwise tries to make one,
// which without a video device gives null and leaves the current preview unset.
TEST(GaragePreview, EnsureMakesNothingWithoutAVideoDeviceAndTheReferenceCanBeSet) {
    EXPECT_EQ(EnsureGarageRender(), nullptr);
    EXPECT_EQ(CurrentGarageRender(), nullptr);
    {
        qzGarageRender garage(nullptr);
        // The reference does not own the preview: here it points at an object on the stack.
        SetCurrentGarageRender(&garage);
        EXPECT_EQ(CurrentGarageRender(), &garage);
        EXPECT_EQ(EnsureGarageRender(), &garage);  // none made: the current one is returned
        // Registered under its class name, by which menus find it. It is taken out again while the
        // object still lives, so the table never holds a dead pointer.
        RegisterMenuFunction(&garage);
        EXPECT_EQ(FindMenuFunctionByName(u"qzGarageRender"), &garage);
        UnregisterMenuFunctionObject(&garage);
    }
    // A preview that goes away is no longer the current one.
    EXPECT_EQ(CurrentGarageRender(), nullptr);
    ReleaseGarageRender();  // nothing made: nothing to do
}

}  // namespace
