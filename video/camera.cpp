#include "video/camera.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr float kPi = 3.1415927f;

qzFrustumPlane MakeFrustumPlane(float a, float b, float c, float e) {
    qzFrustumPlane plane;
    float scale = 1.0f / std::sqrt(a * a + b * b + c * c);
    plane.a = a * scale;
    plane.b = b * scale;
    plane.c = c * scale;
    plane.d = -e * scale;
    plane.absNormal = {std::fabs(plane.a), std::fabs(plane.b), std::fabs(plane.c)};
    return plane;
}

}  // namespace

void qzFrustum::ExtractPlanes(const qzMatrix& view, const qzMatrix& projection) {
    // Clip space keeps 0 <= z <= w and -w <= x, y <= w; each inequality is a combination of the
    // rows of projection * view.
    const qzMatrix k = MatrixMultiply(view, projection);
    const float* r0 = k.m;
    const float* r1 = k.m + 4;
    const float* r2 = k.m + 8;
    const float* r3 = k.m + 12;
    auto sum = [](const float* a, const float* b, float sign, int i) { return a[i] + sign * b[i]; };
    auto combine = [&](const float* a, const float* b, float sign) {
        return MakeFrustumPlane(sum(a, b, sign, 0), sum(a, b, sign, 1), sum(a, b, sign, 2),
                                sum(a, b, sign, 3));
    };
    planes[kNear] = MakeFrustumPlane(r2[0], r2[1], r2[2], r2[3]);
    planes[kFar] = combine(r3, r2, -1.0f);
    planes[kLeft] = combine(r3, r0, 1.0f);
    planes[kRight] = combine(r3, r0, -1.0f);
    planes[kTop] = combine(r3, r1, -1.0f);
    planes[kBottom] = combine(r3, r1, 1.0f);
}

bool qzFrustum::IntersectsBox(const qzBox& box) const {
    for (const qzFrustumPlane& plane : planes) {
        float centreDistance = plane.Distance(box.centre);
        float reach = Vector3Dot(plane.absNormal, box.halfExtents);
        if (-reach >= centreDistance) {
            return false;
        }
    }
    return true;
}

bool qzFrustum::ContainsPoint(const qzVector3& p) const {
    for (const qzFrustumPlane& plane : planes) {
        if (plane.Distance(p) < 0.0f) {
            return false;
        }
    }
    return true;
}

qzMatrix BuildViewMatrix(const qzVector3& position, const qzQuaternion& orientation,
                         const qzVector3& scale) {
    qzMatrix view = kIdentityMatrix;
    view.PreScale(scale);
    view.PreTranslate(Vector3Negate(position));
    view.PreMultiply(MatrixFromQuaternionPosition(orientation, kZeroVector3));
    MatrixRotateWorldAxis(view, {0.0f, 1.0f, 0.0f}, kPi);
    return view;
}

qzMatrix MatrixPerspectiveFov(float aspect, float fov, float nearPlane, float farPlane) {
    float ys = 1.0f / std::tan(fov * 0.5f);
    float xs = ys / aspect;
    float q = farPlane / (farPlane - nearPlane);
    return {xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, -nearPlane * q, 0, 0, 1, 0};
}

qzMatrix MatrixOrtho(float width, float height, float nearPlane, float farPlane) {
    float depth = 1.0f / (farPlane - nearPlane);
    return {2.0f / width,       0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, depth,
            -nearPlane * depth, 0, 0, 0, 1};
}

qzCamera::qzCamera() {
    Reset();
}

void qzCamera::Reset() {
    nearPlane = 1.0f;
    farPlane = 8192.0f;
    SetFov(kDefaultFov);
    frustum.origin = kZeroVector3;
    orientation = qzQuaternion();
    scale = {1.0f, 1.0f, 1.0f};
    flags &= ~kFlagOrthographic;
    factor = 1.0f;
}

void qzCamera::SetFov(float radians) {
    if (radians < kMinFov) {
        radians = kMinFov;
    } else if (radians > kMaxFov) {
        radians = kMaxFov;
    }
    fov = radians;
}

void qzCamera::Update() {
    view = BuildViewMatrix(frustum.origin, orientation, scale);
    UpdateProjection();
    frustum.ExtractPlanes(view, projection);
}

void qzCamera::UpdateProjection() {
    if (IsOrthographic()) {
        projection = MatrixOrtho(orthoWidth, orthoHeight, nearPlane, farPlane);
    } else {
        projection = MatrixPerspectiveFov(aspect, fov, nearPlane, farPlane);
    }
    // The view transform maps the world direction minus the third row of R(orientation) to +Z.
    const qzMatrix3 rotation = Matrix3FromQuaternion(orientation);
    qzVector3 forward{-rotation.m[8], -rotation.m[9], -rotation.m[10]};
    frustum.viewPlane.a = forward.x;
    frustum.viewPlane.b = forward.y;
    frustum.viewPlane.c = forward.z;
    frustum.viewPlane.d = Vector3Dot(forward, frustum.origin);
    frustum.viewPlane.absNormal = {std::fabs(forward.x), std::fabs(forward.y),
                                   std::fabs(forward.z)};
}

void qzCamera::SetViewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    viewport = {x0, y0, x1, y1};
    aspect = static_cast<float>(x1 - x0) / static_cast<float>(y1 - y0);
}

void qzCamera::SetOrthographic(bool orthographic) {
    if (orthographic) {
        flags |= kFlagOrthographic;
    } else {
        flags &= ~kFlagOrthographic;
    }
}

void qzCamera::ComputeFrustumCorners(std::array<qzVector3, 8>& out) const {
    const float* m = view.m;
    qzVector3 right{m[0], m[1], m[2]};
    qzVector3 up{m[4], m[5], m[6]};
    qzVector3 forward{m[8], m[9], m[10]};
    if (IsOrthographic()) {
        // From the camera itself rather than the near plane, so that shadow casters between
        // the camera and the near plane are still enclosed.
        qzBox box{{0.0f, 0.0f, farPlane * 0.5f},
                  {orthoWidth * 0.5f, orthoHeight * 0.5f, farPlane * 0.5f}};
        const qzMatrix transposed = MatrixTranspose(view);
        out = BoxCorners(box);
        for (qzVector3& corner : out) {
            corner = transposed.TransformVector(corner);
        }
        return;
    }
    // The exact section of the frustum (slopes are tangents of the half angles), so that
    // shadow volumes fitted to these corners cover everything the camera sees.
    float halfHeight = std::tan(fov * 0.5f);
    float halfWidth = aspect * halfHeight;
    qzVector3 nearCentre = forward * nearPlane;
    qzVector3 nearRight = right * (halfWidth * nearPlane);
    qzVector3 nearUp = up * (halfHeight * nearPlane);
    out[0] = nearCentre - nearRight - nearUp;
    out[1] = nearCentre - nearRight + nearUp;
    out[2] = nearCentre + nearRight + nearUp;
    out[3] = nearCentre + nearRight - nearUp;
    float farOverNear = farPlane / nearPlane;
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = out[i] * farOverNear;
    }
}

qzMatrix qzCamera::GetTextureProjection(int32_t width, int32_t height, float depthScale,
                                        float depthBias) const {
    const qzMatrix toTexture{0.5f, 0,     0,          0.5f + 0.5f / static_cast<float>(width),
                             0,    -0.5f, 0,          0.5f + 0.5f / static_cast<float>(height),
                             0,    0,     depthScale, -depthBias,
                             0,    0,     0,          1};
    return MatrixMultiply(MatrixMultiply(view, projection), toTexture);
}

qzPoint2 qzCamera::ProjectToScreen(const qzVector3& point, int32_t width, int32_t height) const {
    const qzVector3 clip = MatrixTransformPoint(MatrixMultiply(view, projection), point, 1.0f);
    // Summed in 64 bits: a point far off screen saturates the offset, which must not overflow.
    int64_t x = int64_t{viewport.left} +
                TruncateToInt32((clip.x * 0.5f + 0.5f) * static_cast<float>(width));
    int64_t y = int64_t{viewport.top} +
                TruncateToInt32((0.5f - clip.y * 0.5f) * static_cast<float>(height));
    return {static_cast<float>(x), static_cast<float>(y)};
}

qzPoint2 qzCamera::ProjectToViewport(const qzVector3& point) const {
    return ProjectToScreen(point, viewport.right - viewport.left, viewport.bottom - viewport.top);
}

qzFloatRect qzCamera::GetScreenBounds(const qzBox& box) const {
    qzFloatRect bounds{1e8f, 1e8f, -1e8f, -1e8f};
    for (const qzVector3& corner : BoxCorners(box)) {
        qzPoint2 p = ProjectToViewport(corner);
        if (bounds.x0 > p.x) {
            bounds.x0 = p.x;
        }
        if (p.x > bounds.x1) {
            bounds.x1 = p.x;
        }
        if (bounds.y0 > p.y) {
            bounds.y0 = p.y;
        }
        if (p.y > bounds.y1) {
            bounds.y1 = p.y;
        }
    }
    return bounds;
}
