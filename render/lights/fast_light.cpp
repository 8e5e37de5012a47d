/*
 * Keeps a light's shadow camera and shader constants in step with its plain fields.
 * UpdateParameters clamps the map size, sets up the camera, then fills the constants from the
 * camera and the fields, using UpdateShadowMatrix and UpdateColourConstants for two parts of that
 * work. SetLightType changes fields only, so a new kind reaches the camera and constants at the
 * next update, while CopyParameters runs the update itself. Release of the owned shaders and
 * cached shadow, the reset handler and a ray-plane helper complete the code.
 */
#include "render/lights/fast_light.h"

#include "app/engine.h"
#include "foundation/math/plane.h"
#include "video/shader_instance.h"
#include "video/texture.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kShadowMapSizeWithoutDevice = 16384;

// The conjugate of a unit quaternion is the inverse turn, so this matrix is the transpose of the
// orientation's own. Dropping the conjugate would give another direction for a general turn.
void SetColumnDirection(qzFastLightConstants& constants, const qzQuaternion& orientation) {
    qzMatrix rotation = kIdentityMatrix;
    MatrixFromQuaternionRotation(rotation, QuaternionConjugate(orientation));
    constants.direction = MatrixAxisZ(rotation);
}

}  // namespace

float SafeReciprocal(float x) {
    constexpr float kSmallest = 1e-6f;
    // A NaN fails the first comparison, so it needs its own test; it then also fails x < 0 and
    // gives +1e6. The replacement value matches 1 / 1e-6, so the result does not jump at the
    // threshold.
    if (std::fabs(x) < kSmallest || std::isnan(x)) {
        return x < 0.0f ? -1e6f : 1e6f;
    }
    return 1.0f / x;
}

int32_t ShadowMapSizeLimit() {
    auto* video = dynamic_cast<qzVideo*>(g_Engine.Video());
    // The cast also yields null when the engine has no video object, so one test covers both
    // cases.
    if (video == nullptr || video->maxTextureWidth <= 0) {
        return kShadowMapSizeWithoutDevice;
    }
    return video->maxTextureWidth;
}

int32_t ClampShadowMapSize(int32_t size, int32_t limit) {
    // std::clamp requires its lower bound not to exceed the upper one; raising the limit to 1
    // guarantees that. A size of 512 with a limit of 0 gives 1.
    return std::clamp(size, 1, std::max(limit, 1));
}

qzFastLight::qzFastLight() = default;

// The entity base starts afresh and the owned pointers keep their null or empty defaults, so two
// lights never delete the same shader or texture.
qzFastLight::qzFastLight(const qzFastLight& other) : qzEntity(), qzFastLightFields(other) {}

qzFastLight::~qzFastLight() {
    ReleaseShaderVariants();
    delete cachedShadow;
    cachedShadow = nullptr;
}

void qzFastLight::ReleaseShaderVariants() {
    for (qzShaderInstance* variant : shaderVariants) {
        delete variant;
    }
    shaderVariants.clear();
    // The table refers to the variants just deleted, so it must be emptied together with the
    // owning list. With the pointers cleared, a second release, such as the destructor's, does
    // nothing.
    variantTable.clear();
    delete carShadowShader;
    carShadowShader = nullptr;
}

void qzFastLight::SetLightType(int32_t type) {
    lightType = type;
    switch (type) {
        case kDirectional:
            volume = kFullScreen;
            // Zero makes the next UpdateParameters choose an orthographic camera whose near plane
            // is nearDistance.
            positional = 0;
            shaderName = u"qzDirectionalLight.QZS";
            break;
        case kOmni:
            volume = kSphere;
            positional = 1;
            shaderName = u"qzOmniLight.QZS";
            break;
        case kSpot:
            volume = kCone;
            positional = 1;
            shaderName = u"qzSpotLight.QZS";
            break;
        case kNone:
            volume = kNoVolume;
            positional = 0;
            shaderName = u"qzNull.QZS";
            break;
        default:
            break;
    }
}

// Only intensities count, not colours: a black light of intensity 1 is still lit. An intensity of
// exactly 0.001 is dark.
bool qzFastLight::IsLit() const {
    constexpr float kDark = 0.001f;
    return on != 0 &&
           (diffuseIntensity > kDark || specularIntensity > kDark || fogIntensity > kDark);
}

void qzFastLight::UpdateParameters() {
    // The clamped sizes are written back to the fields, and this must come before the divisions by
    // width and height below.
    const int32_t limit = ShadowMapSizeLimit();
    shadowMapWidth = ClampShadowMapSize(shadowMapWidth, limit);
    shadowMapHeight = ClampShadowMapSize(shadowMapHeight, limit);

    shadowCamera.orthoWidth = orthoWidth;
    shadowCamera.orthoHeight = orthoHeight;
    shadowCamera.SetOrthographic(positional == 0);
    shadowCamera.SetPosition(position);
    // A camera looks along minus the third row of its turn, the light along plus: the shadow
    // camera is the light turned half round, as its cone volume is.
    qzQuaternion facing = orientation;
    QuaternionRotateWorldAxis(facing, kWorldUp, kPi);
    shadowCamera.orientation = facing;
    shadowCamera.SetFov(outerAngle);
    shadowCamera.SetAspectRatio(1.0f);
    // A positional light's camera starts at 0.1 whatever nearDistance says; there nearDistance
    // affects only the constants.
    shadowCamera.SetNearPlane(positional != 0 ? 0.1f : nearDistance);
    shadowCamera.SetFarPlane(farDistance);
    shadowCamera.Update();

    // This reads the camera's view and projection, so it must follow the setters and Update above.
    UpdateShadowMatrix();
    UpdateColourConstants();

    constants.position = position;
    constants.halfInnerAngle = innerAngle * 0.5f;
    SetColumnDirection(constants, orientation);
    constants.fogIntensity = fogIntensity;
    constants.fogFalloff = fogFalloff;
    // The default angles give (0.7853982 - 0.6108653) x 0.5 = 0.0872665, so about 11.46. An inner
    // angle wider than the outer one makes the value negative.
    constants.inverseHalfAngleRange = SafeReciprocal((outerAngle - innerAngle) * 0.5f);

    const float width = static_cast<float>(shadowMapWidth);
    const float height = static_cast<float>(shadowMapHeight);
    constants.shadowMapSize[0] = width;
    constants.shadowMapSize[1] = height;
    constants.shadowMapSize[2] = 1.0f / width;
    constants.shadowMapSize[3] = 1.0f / height;

    // A sphere needs no rotation, only its place and radius. Lights with any other volume than
    // sphere or cone keep the volume constants they had.
    if (volume == kSphere) {
        constants.volumeScale[0] = constants.volumeScale[1] = constants.volumeScale[2] =
            farDistance;
        constants.volumeScale[3] = 0.0f;
        constants.volumeMatrix = MatrixFromTranslation(position);
    } else if (volume == kCone) {
        // Half the outer angle in radians, widened by 30 percent: the default 0.7853982 gives
        // about 0.5105.
        const float spread = outerAngle * 0.5f * 1.3f;
        constants.volumeScale[0] = spread;
        constants.volumeScale[1] = spread;
        constants.volumeScale[2] = farDistance;
        constants.volumeScale[3] = 0.0f;
        qzQuaternion turned = orientation;
        QuaternionRotateWorldAxis(turned, kWorldUp, kPi);
        constants.volumeMatrix =
            MatrixFromQuaternionPosition(QuaternionConjugate(turned), position);
    }
}

// Turns clip space into texture space: x from -w to w becomes u from 0 to w, and y = w becomes v =
// 0 because texture rows run downward. Dividing by w then gives 0 to 1.
void qzFastLight::UpdateShadowMatrix() {
    // u = 0.5 x + 0.5 w, v = -0.5 y + 0.5 w, depth = scale z - bias w.
    const qzMatrix bias{0.5f, 0, 0,          0.5f,       0, -0.5f, 0, 0.5f,
                        0,    0, depthScale, -depthBias, 0, 0,     0, 1};
    const qzMatrix projectedView = MatrixMultiply(shadowCamera.view, shadowCamera.projection);
    constants.shadowMatrix = MatrixMultiply(projectedView, bias);
}

void qzFastLight::UpdateColourConstants() {
    constants.diffuse = Vector3Scale(diffuseColour, diffuseIntensity);
    constants.nearDistance = nearDistance;
    constants.specular = Vector3Scale(specularColour, specularIntensity);
    // The default limits 1 and 1000 give 1 / 999, about 0.001.
    constants.inverseRange = SafeReciprocal(farDistance - nearDistance);
}

// The level, persistent flag, stamp, bounds and render queue stay this light's own. A field added
// to qzFastLightFields reaches the copy constructor by itself but has to be listed here by hand.
void qzFastLight::CopyParameters(const qzFastLight& other) {
    volume = other.volume;
    shaderName = other.shaderName;
    position = other.position;
    orientation = other.orientation;
    diffuseColour = other.diffuseColour;
    diffuseIntensity = other.diffuseIntensity;
    specularColour = other.specularColour;
    specularIntensity = other.specularIntensity;
    shadows = other.shadows;
    shadowMapWidth = other.shadowMapWidth;
    shadowMapHeight = other.shadowMapHeight;
    objectShadows = other.objectShadows;
    positional = other.positional;
    innerAngle = other.innerAngle;
    outerAngle = other.outerAngle;
    nearDistance = other.nearDistance;
    farDistance = other.farDistance;
    fogIntensity = other.fogIntensity;
    fogFalloff = other.fogFalloff;
    orthoWidth = other.orthoWidth;
    orthoHeight = other.orthoHeight;
    depthScale = other.depthScale;
    depthBias = other.depthBias;
    TurnOn();
    // The camera and constants are rebuilt rather than copied, so this has to come after the last
    // field.
    UpdateParameters();
}

void qzFastLight::OnGameReset(int32_t*) {
    if (persistent == 0) {
        Destroy(1);
    }
}

qzVector3 RayPlaneIntersection(const qzPlane& plane, const qzVector3& origin,
                               const qzVector3& direction) {
    const qzVector3 normal{plane.a, plane.b, plane.c};
    const float denominator = Vector3Dot(normal, direction);
    if (denominator == 0.0f) {
        return kNoPointVector;
    }
    // The distance t counts in lengths of direction, which need not be normalised. For the plane y
    // = 0, origin (0, 10, 0) and direction (0, -2, 0), t is -10 / -2 = 5 and the point is (0, 0,
    // 0). An origin on the plane gives t = 0 and is itself the answer.
    const float t = (plane.d - Vector3Dot(normal, origin)) / denominator;
    if (t < 0.0f) {
        return kNoPointVector;
    }
    return Vector3Add(origin, Vector3Scale(direction, t));
}
