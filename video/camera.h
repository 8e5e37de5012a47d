// qzCamera: a position, an orientation and a lens (perspective or orthographic), from which the
// camera derives its view and projection matrices, the world-space frustum planes used for
// visibility tests, the frustum corners used to fit shadow volumes, a texture projection for
// projected textures, and the screen position of world points and boxes.
//
// Use: write the pose fields (SetPosition, orientation, scale) and the lens (SetFov,
// SetNearPlane, SetFarPlane, SetViewport or SetAspectRatio, the orthographic flag and size),
// then call Update; read the matrices, planes and tests afterwards. Nothing is rebuilt until
// Update.
//
// Conventions: with the identity orientation the camera looks along world -Z with +Y up (and
// world -X to the right of the image). Projections follow the device's left-handed clip space:
// x right and y up in clip space, depth 0 at the near plane and 1 at the far plane. Screen
// positions are pixels from the viewport's top-left corner, y downwards.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/engine_class.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/math/plane.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector3.h"

// A frustum plane, inside where n.p >= d, with the absolute values of its normal kept for the
// box test.
struct qzFrustumPlane : qzPlane {
    qzVector3 absNormal;
};

struct qzFrustum {
    enum PlaneIndex { kNear, kFar, kLeft, kRight, kTop, kBottom, kPlaneCount };

    qzVector3 origin;  // the camera position
    qzFrustumPlane planes[kPlaneCount];
    // Normal = the viewing direction, d = its dot product with the origin: n.p - d is a point's
    // depth in front of the camera.
    qzFrustumPlane viewPlane;

    // The six normalised planes of projection * view.
    void ExtractPlanes(const qzMatrix& view, const qzMatrix& projection);
    // False when the box lies entirely outside one plane; a box that only touches a plane from
    // outside counts as outside. Boxes near a frustum corner may pass without being visible.
    bool IntersectsBox(const qzBox& box) const;
    bool ContainsPoint(const qzVector3& p) const;
};

// The view transform: scale component-wise, subtract the position, rotate by the orientation,
// then turn half a turn about Y so that the viewing direction maps to +Z.
qzMatrix BuildViewMatrix(const qzVector3& position, const qzQuaternion& orientation,
                         const qzVector3& scale);

// Left-handed perspective lens; fov is the vertical field of view in radians.
qzMatrix MatrixPerspectiveFov(float aspect, float fov, float nearPlane, float farPlane);

// Left-handed orthographic lens of width x height world units.
qzMatrix MatrixOrtho(float width, float height, float nearPlane, float farPlane);

// The camera's pose, lens and derived matrices: everything a copy of a camera carries.
struct qzCameraState {
    static constexpr uint8_t kFlagOrthographic = 1;
    static constexpr float kDefaultFov = 3.14159265358979f / 180.0f * 75.0f;
    static constexpr float kMinFov = 3.14159265358979f / 180.0f;
    static constexpr float kMaxFov = 3.14159265358979f / 180.0f * 150.0f;

    qzFrustum frustum;
    qzQuaternion orientation;
    qzVector3 scale{1.0f, 1.0f, 1.0f};
    float fov = kDefaultFov;
    // Width / height of the image. Owners set it (SetViewport, SetAspectRatio) before the first
    // Update; the square default only keeps a forgotten setting finite.
    float aspect = 1.0f;
    float nearPlane = 1.0f;
    float farPlane = 8192.0f;
    qzIntRect viewport;
    qzMatrix projection = kIdentityMatrix;
    qzMatrix view;  // holds the unset marker until the first Update
    std::array<qzVector3, 8> corners{};
    uint8_t flags = 0;
    float orthoWidth = 1.0f;
    float orthoHeight = 1.0f;
    // Carried by copies for the camera's owners; no camera operation reads it.
    float factor = 1.0f;
};

// A camera is an engine object (type name "qzCamera", no messages of its own: classes derived
// from it add theirs). A copy is a new object with the same pose and lens and an identity of
// its own; assignment copies the pose and lens and keeps the target's identity.
class qzCamera : public qzEntity, public qzCameraState {
    QZ_CLASS(qzCamera, qzEntity)

public:
    qzCamera();
    virtual ~qzCamera() = default;
    qzCamera(const qzCamera& other) : qzEntity(), qzCameraState(other) {}
    qzCamera& operator=(const qzCamera& other) {
        qzCameraState::operator=(other);
        return *this;
    }

    // Restores the pose and lens defaults (fov 75 degrees, near 1, far 8192, perspective)
    // without rebuilding the matrices.
    void Reset();

    // Clamped to [1, 150] degrees so that the projection stays finite.
    virtual void SetFov(float radians);
    // Rebuilds view, projection, the view plane and the frustum planes.
    virtual void Update();
    // Rebuilds the projection and the view plane from the current lens and pose.
    void UpdateProjection();

    void SetNearPlane(float value) { nearPlane = value; }
    void SetFarPlane(float value) { farPlane = value; }
    void SetAspectRatio(float value) { aspect = value; }
    // Also sets the aspect ratio to the rectangle's width / height.
    void SetViewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    const qzVector3& GetPosition() const { return frustum.origin; }
    void SetPosition(const qzVector3& position) { frustum.origin = position; }
    bool IsOrthographic() const { return (flags & kFlagOrthographic) != 0; }
    void SetOrthographic(bool orthographic);

    // The eight frustum corners relative to the position, in world axes, numbered as box
    // corners: near rectangle 0..3, far rectangle 4..7. Reads the view of the last Update.
    void ComputeFrustumCorners(std::array<qzVector3, 8>& out) const;

    // World points to projective texture coordinates of a width x height texture (half-texel
    // centred); depth comes out as depthScale * z - depthBias.
    qzMatrix GetTextureProjection(int32_t width, int32_t height, float depthScale,
                                  float depthBias) const;

    // The pixel position of a world point in a width x height area placed at the viewport's
    // top-left corner. Points behind the camera are not treated specially.
    qzPoint2 ProjectToScreen(const qzVector3& point, int32_t width, int32_t height) const;
    qzPoint2 ProjectToViewport(const qzVector3& point) const;
    // The rectangle around a box's eight projected corners, not clamped to the viewport.
    qzFloatRect GetScreenBounds(const qzBox& box) const;
};
