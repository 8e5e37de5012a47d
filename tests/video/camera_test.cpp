/*
 * Checks how a camera turns its pose, lens and viewport into a view matrix, a projection matrix
 * and frustum planes, and how points and boxes are measured against them. Setters change the
 * camera's fields, Update builds the matrices and planes, and the projection, box and corner
 * checks then read what it built, so the pose and lens have to be set first. World -X is on the
 * right of the image and distances to the planes are positive inside. The last test puts a camera
 * under an entity manager and tells what copies carry over.
 */
#include "video/camera.h"
#include "foundation/entity_manager.h"
#include "foundation/name_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Compares each component on its own, so the tolerance is not a limit on the distance. A NaN in
// either vector makes the result false.
bool Near(const qzVector3& a, const qzVector3& b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

// The usual set-up: an 800x600 view from the origin with the default lens.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera.SetViewport(0, 0, 800, 600);
        camera.Update();
    }
    qzCamera camera;
};

TEST(Camera, ConstructionDefaults) {
    qzCamera camera;
    EXPECT_EQ(camera.GetPosition(), (qzVector3{0, 0, 0}));
    EXPECT_EQ(camera.orientation, qzQuaternion());
    EXPECT_EQ(camera.scale, (qzVector3{1, 1, 1}));
    EXPECT_FLOAT_EQ(camera.fov, 1.3089969f);
    EXPECT_EQ(camera.nearPlane, 1.0f);
    EXPECT_EQ(camera.farPlane, 8192.0f);
    EXPECT_EQ(camera.viewport, (qzIntRect{0, 0, 0, 0}));
    EXPECT_EQ(camera.projection.m[0], 1.0f);
    EXPECT_EQ(camera.projection.m[1], 0.0f);
    // Until the first Update the view carries a marker in its first element, so it must not be
    // used for transforms before then.
    EXPECT_EQ(camera.view.m[0], kMatrixUnsetMarker);
    EXPECT_FALSE(camera.IsOrthographic());
    EXPECT_EQ(camera.factor, 1.0f);
}

TEST(Camera, ResetRestoresPoseAndLensWithoutRebuilding) {
    qzCamera camera;
    camera.SetViewport(0, 0, 800, 600);
    camera.Update();
    const qzMatrix view = camera.view;
    camera.SetPosition({1, 2, 3});
    QuaternionRotateWorldZ(camera.orientation, 1);
    camera.scale = {2, 2, 2};
    camera.SetFov(0.5f);
    camera.SetNearPlane(5);
    camera.SetFarPlane(50);
    camera.SetOrthographic(true);
    camera.factor = 3;
    camera.Reset();
    EXPECT_EQ(camera.GetPosition(), (qzVector3{0, 0, 0}));
    EXPECT_EQ(camera.orientation, qzQuaternion());
    EXPECT_EQ(camera.scale, (qzVector3{1, 1, 1}));
    EXPECT_FLOAT_EQ(camera.fov, 1.3089969f);
    EXPECT_EQ(camera.nearPlane, 1.0f);
    EXPECT_EQ(camera.farPlane, 8192.0f);
    EXPECT_FALSE(camera.IsOrthographic());
    EXPECT_EQ(camera.factor, 1.0f);
    EXPECT_FLOAT_EQ(camera.aspect, 800.0f / 600.0f);  // the aspect is the owner's
    EXPECT_EQ(std::memcmp(camera.view.m, view.m, sizeof view.m), 0);
}

// Values outside the range are stored as the nearer bound: 0 and -1 give 0.017453292, 3 gives
// 2.6179938. A value inside the range, or on the upper bound, is stored unchanged.
TEST(Camera, FieldOfViewIsClamped) {
    struct Case {
        float input, stored;
    } cases[] = {
        {0.0f, 0.017453292f}, {-1.0f, 0.017453292f},    {3.0f, 2.6179938f},
        {1.0f, 1.0f},         {2.6179938f, 2.6179938f},
    };
    qzCamera camera;
    for (const Case& c : cases) {
        camera.SetFov(c.input);
        EXPECT_FLOAT_EQ(camera.fov, c.stored) << c.input;
    }
    // NaN is not moved to a bound but stored as it is, so the clamp does not filter it out.
    camera.SetFov(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(camera.fov));
}

TEST_F(CameraTest, IdentityCameraLooksDownNegativeZ) {
    EXPECT_EQ(camera.aspect, 1.3333334f);
    qzPoint2 centre = camera.ProjectToViewport({0, 0, -10});
    EXPECT_EQ(centre.x, 400.0f);
    EXPECT_EQ(centre.y, 300.0f);
    EXPECT_TRUE(camera.frustum.ContainsPoint({0, 0, -10}));
    // Distances are signed and positive inside, so a point behind the camera is negative against
    // the near plane. That one plane is enough to put it outside the frustum.
    EXPECT_LT(camera.frustum.planes[qzFrustum::kNear].Distance({0, 0, 10}), 0.0f);
    EXPECT_FALSE(camera.frustum.ContainsPoint({0, 0, 10}));
    // World -X is on the right of the image and +Y at the top.
    EXPECT_GT(camera.ProjectToViewport({-1, 0, -10}).x, 400.0f);
    EXPECT_LT(camera.ProjectToViewport({0, 1, -10}).y, 300.0f);
    // Depth runs from 0 at the near plane to 1 at the far plane.
    const qzMatrix clip = MatrixMultiply(camera.view, camera.projection);
    // The view is applied first and the projection second. The result is already divided by w:
    // without that the far plane would give 8192 here and not 1.
    EXPECT_NEAR(MatrixTransformPoint(clip, {0, 0, -1}, 1).z, 0.0f, 1e-6f);
    EXPECT_NEAR(MatrixTransformPoint(clip, {0, 0, -8192}, 1).z, 1.0f, 1e-6f);
    // The view plane measures depth in front of the camera.
    EXPECT_NEAR(camera.frustum.viewPlane.Distance({3, 4, -10}), 10.0f, 1e-5f);
}

TEST_F(CameraTest, ProjectionUsesTheViewportOrigin) {
    // The rectangle holds edges, not a size: 900 - 100 and 650 - 50 give 800 x 600 again, so the
    // lens from SetUp still fits and only the origin moves.
    camera.SetViewport(100, 50, 900, 650);
    qzPoint2 p = camera.ProjectToViewport({0, 0, -10});
    EXPECT_EQ(p.x, 500.0f);
    EXPECT_EQ(p.y, 350.0f);
    qzPoint2 half = camera.ProjectToScreen({0, 0, -10}, 400, 300);
    // The given size replaces the viewport's, but the origin is added unscaled: 400 / 2 + 100 =
    // 300 and 300 / 2 + 50 = 200.
    EXPECT_EQ(half.x, 300.0f);
    EXPECT_EQ(half.y, 200.0f);
    // A point in the camera's plane projects to (nearly) infinity; the result saturates instead
    // of overflowing.
    qzPoint2 sideways = camera.ProjectToViewport({-5, 0, 0});
    EXPECT_TRUE(std::isfinite(sideways.x));
    EXPECT_GT(std::fabs(sideways.x), 1e9f);
}

TEST_F(CameraTest, ScreenBoundsAreNotClampedToTheViewport) {
    // A box is a centre and half sizes: this one spans -1 to 1 in x and y, and -11 to -9 in z.
    qzFloatRect inside = camera.GetScreenBounds({{0, 0, -10}, {1, 1, 1}});
    EXPECT_GT(inside.x0, 0);
    EXPECT_LT(inside.x0, 400);
    EXPECT_GT(inside.x1, 400);
    EXPECT_LT(inside.x1, 800);
    EXPECT_LT(inside.y0, 300);
    EXPECT_GT(inside.y1, 300);
    // Halfway off the left edge (world +X is on the left).
    qzFloatRect partly = camera.GetScreenBounds({{9, 0, -10}, {3, 1, 1}});
    // The box spans world x from 6 to 12. The rectangle keeps its negative left edge, so a caller
    // that needs pixels inside the viewport has to cut it.
    EXPECT_LT(partly.x0, 0);
    EXPECT_GT(partly.x1, 0);
    EXPECT_TRUE(camera.frustum.IntersectsBox({{9, 0, -10}, {3, 1, 1}}));
}

// The depth cases follow from the box's range in z: -3 to 3 crosses the near plane at -1 and is
// visible, -9100 to -8900 lies wholly past the far plane at -8192 and is not, and -8193 to -8191
// crosses it and is.
TEST_F(CameraTest, BoxTestAgainstThePlanes) {
    struct Case {
        qzBox box;
        bool visible;
    } cases[] = {
        {{{0, 0, -10}, {1, 1, 1}}, true},      {{{0, 0, 10}, {1, 1, 1}}, false},  // behind
        {{{0, 0, 0}, {0.5f, 0.5f, 3}}, true},   // straddles the near plane
        {{{100, 0, -10}, {1, 1, 1}}, false},    // far to the side
        {{{0, 0, -9000}, {1, 1, 100}}, false},  // beyond the far plane
        {{{0, 0, -8192}, {1, 1, 1}}, true},     // across the far plane
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camera.frustum.IntersectsBox(c.box), c.visible)
            << c.box.centre.x << ", " << c.box.centre.y << ", " << c.box.centre.z;
    }
}

TEST(Frustum, TouchingAPlaneFromOutsideIsOutside) {
    // An orthographic lens with exact numbers: inside is -1 <= x, y <= 1 and 0 <= z <= 1.
    qzFrustum frustum;
    frustum.ExtractPlanes(kIdentityMatrix, MatrixOrtho(2, 2, 0, 1));
    EXPECT_FALSE(frustum.IntersectsBox({{0, 0, 2}, {1, 1, 1}}));  // nearest face on far plane
    // The nearest face is at 1.999 - 1 = 0.999, just inside the far plane; the box above had it at
    // 2 - 1 = 1, on the plane.
    EXPECT_TRUE(frustum.IntersectsBox({{0, 0, 1.999f}, {1, 1, 1}}));
    EXPECT_FALSE(frustum.IntersectsBox({{-1.5f, 0, 0.5f}, {0.5f, 1, 1}}));  // left plane
    EXPECT_TRUE(frustum.IntersectsBox({{-1.4f, 0, 0.5f}, {0.5f, 1, 1}}));
    // Normals point inwards, so the far plane's is (0, 0, -1); absNormal holds the components
    // without their signs.
    EXPECT_EQ(frustum.planes[qzFrustum::kFar].absNormal, (qzVector3{0, 0, 1}));
}

TEST(CameraProperty, AnyPoseLooksAlongItsViewPlaneNormal) {
    // The fixed seed gives the same engine sequence on each run, so a failing pose can be found
    // again.
    std::mt19937 engine(160);
    std::uniform_real_distribution<float> unit(-1, 1);
    qzCamera camera;
    camera.SetViewport(0, 0, 800, 600);
    for (int i = 0; i < 100; ++i) {
        qzVector3 axis = Vector3Normalized({unit(engine), unit(engine), unit(engine)});
        camera.orientation = QuaternionFromAxisAngle(axis, unit(engine) * 3);
        camera.SetPosition({unit(engine) * 100, unit(engine) * 100, unit(engine) * 100});
        camera.Update();
        const qzFrustumPlane& viewPlane = camera.frustum.viewPlane;
        // The view plane goes through the camera with its normal along the line of sight. A point
        // 20 units along it lies between the near plane at 1 and the far plane at 8192, so it must
        // be visible, project to the viewport's centre and measure 20 from the plane.
        qzVector3 ahead = camera.GetPosition() + viewPlane.Normal() * 20.0f;
        qzPoint2 p = camera.ProjectToViewport(ahead);
        EXPECT_NEAR(p.x, 400, 1);
        EXPECT_NEAR(p.y, 300, 1);
        EXPECT_TRUE(camera.frustum.ContainsPoint(ahead));
        EXPECT_FALSE(camera.frustum.ContainsPoint(camera.GetPosition() - viewPlane.Normal()));
        EXPECT_NEAR(viewPlane.Distance(ahead), 20.0f, 1e-3f);
    }
}

TEST_F(CameraTest, PerspectiveCornersLieOnTheFrustumPlanes) {
    camera.SetPosition({5, -3, 2});
    QuaternionRotateWorldAxis(camera.orientation, Vector3Normalized({1, 2, 0.5f}), 0.8f);
    // With the far plane at 100 and not 8192 the far corners have small coordinates, so float
    // rounding fits the tolerance of 1e-2.
    camera.SetFarPlane(100);
    camera.Update();
    std::array<qzVector3, 8> corners;
    camera.ComputeFrustumCorners(corners);
    const qzFrustum& f = camera.frustum;
    for (int i = 0; i < 8; ++i) {
        // Corners are relative to the camera's position but already turned into world axes, so
        // only the position is added.
        qzVector3 world = corners[i] + camera.GetPosition();
        const qzFrustumPlane& depthPlane = f.planes[i < 4 ? qzFrustum::kNear : qzFrustum::kFar];
        float tolerance = i < 4 ? 1e-4f : 1e-2f;
        EXPECT_NEAR(depthPlane.Distance(world), 0, tolerance) << "corner " << i;
        // Corners 0, 1 on the left, 2, 3 on the right; 1, 2 at the top, 0, 3 at the bottom.
        int k = i % 4;
        // Corner 6, for example, has k = 2 and lies on the far, right and top planes; the
        // orthographic test finds the same corner at (-10, 5, -50).
        const qzFrustumPlane& side = f.planes[k < 2 ? qzFrustum::kLeft : qzFrustum::kRight];
        const qzFrustumPlane& edge =
            f.planes[k == 1 || k == 2 ? qzFrustum::kTop : qzFrustum::kBottom];
        EXPECT_NEAR(side.Distance(world), 0, tolerance) << "corner " << i;
        EXPECT_NEAR(edge.Distance(world), 0, tolerance) << "corner " << i;
    }
}

TEST(Camera, OrthographicLensAndCorners) {
    qzCamera camera;
    camera.SetViewport(0, 0, 100, 100);
    camera.SetOrthographic(true);
    camera.orthoWidth = 20;
    camera.orthoHeight = 10;
    camera.SetNearPlane(0);
    camera.SetFarPlane(50);
    camera.Update();
    // The view's right edge is world -X.
    EXPECT_EQ(camera.ProjectToViewport({-5, 0, -10}).x, 75.0f);
    // 2.5 is half of the half height 5, so the point is midway between the centre at 50 and the
    // top at 0. Its depth has no effect with this lens.
    EXPECT_EQ(camera.ProjectToViewport({0, 2.5f, -30}).y, 25.0f);
    std::array<qzVector3, 8> corners;
    camera.ComputeFrustumCorners(corners);
    // From the camera to the far plane, in world axes.
    EXPECT_TRUE(Near(corners[0], {10, -5, 0}, 1e-5f));
    EXPECT_TRUE(Near(corners[6], {-10, 5, -50}, 1e-4f));
}

TEST_F(CameraTest, TextureProjectionCentresTheViewAxis) {
    const qzMatrix texture = camera.GetTextureProjection(512, 512, 1, 0);
    for (float depth : {2.0f, 10.0f, 1000.0f}) {
        qzVector3 uvz = MatrixTransformPoint(texture, {0, 0, -depth}, 1);
        // Half a texel of a 512 texture is 0.5 / 512 = 1 / 1024. Points on the view axis land that
        // far past the middle at each depth tried.
        EXPECT_NEAR(uvz.x, 0.5f + 1.0f / 1024, 1e-6f) << depth;
        EXPECT_NEAR(uvz.y, 0.5f + 1.0f / 1024, 1e-6f) << depth;
    }
    // Depth scale and bias act on the projected depth; up in the world is up in the texture.
    const qzMatrix biased = camera.GetTextureProjection(512, 512, 2, 0.5f);
    // The near plane projects to depth 0, so the scale of 2 drops out and only the bias is left:
    // it is subtracted.
    EXPECT_NEAR(MatrixTransformPoint(biased, {0, 0, -1}, 1).z, -0.5f, 1e-5f);
    EXPECT_LT(MatrixTransformPoint(biased, {0, 1, -10}, 1).y, 0.5f);
}

TEST(Camera, CopiesCarryTheWholeState) {
    qzCamera camera;
    camera.SetViewport(0, 0, 640, 480);
    camera.SetPosition({1, 2, 3});
    camera.factor = 4;
    camera.Update();
    qzCamera copy(camera);
    EXPECT_EQ(copy.GetPosition(), camera.GetPosition());
    EXPECT_EQ(copy.factor, 4.0f);
    EXPECT_EQ(copy.viewport, camera.viewport);
    EXPECT_EQ(copy.frustum.planes[qzFrustum::kLeft], camera.frustum.planes[qzFrustum::kLeft]);
    qzCamera assigned;
    assigned = camera;
    EXPECT_EQ(std::memcmp(assigned.view.m, camera.view.m, sizeof camera.view.m), 0);
}

}  // namespace

namespace {

class CameraManager : public qzEntityManager {
public:
    // Counting from 1 keeps the ids given out apart from 0, which an object outside a manager
    // reports.
    CameraManager() { SetNextId(1); }
    int32_t NewId() override { return TakeNextId(); }
};

TEST(CameraObject, IsAnEngineObjectWithoutMessagesAndCopiesGetTheirOwnIdentity) {
    auto* manager = new CameraManager;  // Release deletes it
    auto* camera = new qzCamera;
    camera->fov = 1.0f;
    int32_t id = manager->AddEntity(camera);
    EXPECT_EQ(camera->GetTypeName()->View(), u"qzCamera");
    EXPECT_EQ(camera->GetTypeId(), HashName("qzCamera"));
    EXPECT_TRUE(camera->IsKindOf(HashName("qzCamera")));
    EXPECT_FALSE(camera->HandlesMessage(qzMessages::qzSceneAdd.Id()));
    EXPECT_EQ(camera->Dispatch(qzMessages::qzSceneAdd.Id(), nullptr, 0, 0), 0);

    // Copying takes the lens but not the registration, so two cameras cannot claim the same id.
    qzCamera copy(*camera);
    EXPECT_EQ(copy.fov, 1.0f);
    EXPECT_EQ(copy.GetManager(), nullptr);
    EXPECT_EQ(copy.GetEntityId(), 0);

    qzCamera assigned;
    assigned = *camera;
    EXPECT_EQ(assigned.fov, 1.0f);
    EXPECT_EQ(assigned.GetEntityId(), 0);
    EXPECT_EQ(camera->GetEntityId(), id);
    manager->Release();
}

}  // namespace
