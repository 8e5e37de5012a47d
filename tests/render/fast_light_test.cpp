// The dynamic light: its defaults, kinds, shadow camera and constants, copies and game reset.
#include "render/lights/fast_light.h"

#include "foundation/entity_manager.h"
#include "foundation/math/plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

// The light keeps its angles in radians, so the tests write degrees times this factor; 45 gives
// about 0.7854.
constexpr float kDegree = 3.14159265f / 180.0f;

// The smallest manager that can take lights: it supplies NewId by passing on the base class's own
// counter, which lets the game reset test look lights up by id.
class LightManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

TEST(QzFastLight, ANewLightIsAnOffOmniLightOfRange1000) {
    qzFastLight light;
    EXPECT_EQ(light.lightType, qzFastLight::kOmni);
    EXPECT_EQ(light.volume, qzFastLight::kSphere);
    EXPECT_EQ(light.positional, 1);
    EXPECT_TRUE(light.shaderName.EqualsNoCase(u"qzOmniLight.QZS"));
    EXPECT_EQ(light.shadowMapWidth, 512);
    EXPECT_EQ(light.shadowMapHeight, 512);
    EXPECT_NEAR(light.innerAngle, 35 * kDegree, 1e-6);
    EXPECT_NEAR(light.outerAngle, 45 * kDegree, 1e-6);
    EXPECT_EQ(light.nearDistance, 1.0f);
    EXPECT_EQ(light.farDistance, 1000.0f);
    EXPECT_EQ(light.persistent, 0);
    // Being off is the only thing that keeps a new light dark. Its default intensities already
    // pass the threshold, as TurnOn alone changes the answer.
    EXPECT_FALSE(light.IsLit());
    light.TurnOn();
    EXPECT_TRUE(light.IsLit());
    // The constants' offsets are what the light shaders read.
    EXPECT_EQ(offsetof(qzFastLightConstants, inverseHalfAngleRange), 28u);
    EXPECT_EQ(offsetof(qzFastLightConstants, fogIntensity), 64u);
    // The offsets chain together: sixteen floats from 80 end at 144, four more end at 160, and the
    // next matrix ends at 224. A field inserted or resized earlier in the struct moves everything
    // behind it.
    EXPECT_EQ(offsetof(qzFastLightConstants, shadowMatrix), 80u);
    EXPECT_EQ(offsetof(qzFastLightConstants, shadowMapSize), 144u);
    EXPECT_EQ(offsetof(qzFastLightConstants, volumeMatrix), 160u);
    EXPECT_EQ(offsetof(qzFastLightConstants, volumeScale), 224u);
    // The fourth component starts at 1, and UpdateParameters sets it to 0 for spot and omni
    // lights. A later test relies on this start value to see that a directional light leaves it
    // alone.
    EXPECT_EQ(light.constants.volumeScale[3], 1.0f);
}

TEST(QzFastLight, ALightIsLitOnlyWithAnIntensityAboveOneThousandth) {
    qzFastLight light;
    light.TurnOn();
    // All three intensities sit exactly on the limit, so none can light the lamp. This pins the
    // comparison as strictly greater; with "at least" the next check would fail.
    light.diffuseIntensity = light.specularIntensity = light.fogIntensity = 0.001f;
    EXPECT_FALSE(light.IsLit());
    light.diffuseIntensity = 0.0011f;
    EXPECT_TRUE(light.IsLit());
    // The switch overrides intensity: diffuse is still 0.0011 here, yet the light no longer counts
    // as lit.
    light.TurnOff();
    EXPECT_FALSE(light.IsLit());
}

TEST(QzFastLight, TheKindSetsVolumePositionalFlagAndShader) {
    struct Case {
        int32_t type;
        int32_t volume;
        int32_t positional;
        const char16_t* shader;
    };
    // For types 0 to 2 the volume is the type plus one, and only the directional kind is not
    // positional. Type -1 is accepted too and clears volume and flag to 0.
    const Case cases[] = {{0, 1, 0, u"qzDirectionalLight.QZS"},
                          {1, 2, 1, u"qzOmniLight.QZS"},
                          {2, 3, 1, u"qzSpotLight.QZS"},
                          {-1, 0, 0, u"qzNull.QZS"}};
    for (const Case& c : cases) {
        qzFastLight light;
        light.SetLightType(c.type);
        EXPECT_EQ(light.lightType, c.type);
        EXPECT_EQ(light.volume, c.volume) << c.type;
        EXPECT_EQ(light.positional, c.positional) << c.type;
        EXPECT_TRUE(light.shaderName.EqualsNoCase(c.shader)) << c.type;
    }
    // An unknown type is stored, but what depends on it is not recomputed. After 2 and then 5 the
    // light says type 5 while it keeps the volume and shader of a spot.
    qzFastLight odd;
    odd.SetLightType(2);
    odd.SetLightType(5);
    EXPECT_EQ(odd.lightType, 5);
    EXPECT_EQ(odd.volume, 3);
    EXPECT_TRUE(odd.shaderName.EqualsNoCase(u"qzSpotLight.QZS"));
}

TEST(QzFastLight, ADirectionalLightSeesThroughAnOrthographicCameraFromItsNear) {
    qzFastLight light;
    light.SetLightType(0);
    light.orthoWidth = 300.0f;
    light.orthoHeight = 200.0f;
    light.nearDistance = 5.0f;
    light.farDistance = 900.0f;
    // Setting fields changes neither the shadow camera nor the constants. UpdateParameters carries
    // them over, so it has to run after the last field is set.
    light.UpdateParameters();
    EXPECT_TRUE(light.shadowCamera.IsOrthographic());
    EXPECT_EQ(light.shadowCamera.orthoWidth, 300.0f);
    EXPECT_EQ(light.shadowCamera.orthoHeight, 200.0f);
    EXPECT_EQ(light.shadowCamera.nearPlane, 5.0f);
    EXPECT_EQ(light.shadowCamera.farPlane, 900.0f);

    // A light that is not directional gets a perspective camera. Its near plane is 0.1 although
    // nearDistance is 1, so the camera and the shader constants disagree on purpose about where
    // the light begins.
    qzFastLight omni;
    omni.UpdateParameters();
    EXPECT_FALSE(omni.shadowCamera.IsOrthographic());
    EXPECT_NEAR(omni.shadowCamera.nearPlane, 0.1f, 1e-7);
    EXPECT_NEAR(omni.shadowCamera.fov, 45 * kDegree, 1e-6);
    EXPECT_EQ(omni.constants.nearDistance, 1.0f);  // the field, not the camera's 0.1
}

TEST(QzFastLight, TheConstantsFollowTheFields) {
    qzFastLight light;
    light.SetLightType(2);
    light.position = {1, 2, 3};
    light.diffuseColour = {1.0f, 0.5f, 0.25f};
    light.diffuseIntensity = 2.0f;
    light.specularColour = {0.5f, 0.5f, 0.5f};
    light.specularIntensity = 4.0f;
    light.nearDistance = 10.0f;
    light.farDistance = 110.0f;
    light.fogIntensity = 0.3f;
    light.fogFalloff = 0.7f;
    light.shadowMapWidth = 256;
    light.shadowMapHeight = 128;
    light.UpdateParameters();
    const qzFastLightConstants& c = light.constants;
    EXPECT_EQ(c.position, (qzVector3{1, 2, 3}));
    EXPECT_FLOAT_EQ(c.halfInnerAngle, light.innerAngle * 0.5f);
    // With the default angles of 35 and 45 degrees, half the gap is 5 degrees or about 0.0873
    // radians, which gives roughly 11.46.
    EXPECT_FLOAT_EQ(c.inverseHalfAngleRange, 1.0f / ((light.outerAngle - light.innerAngle) * 0.5f));
    // Colour and intensity are multiplied before they reach the shader: 0.5 x 2 gives 1.0 here,
    // and specular 0.5 x 4 gives 2.0.
    EXPECT_EQ(c.diffuse, (qzVector3{2.0f, 1.0f, 0.5f}));
    EXPECT_EQ(c.specular, (qzVector3{2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(c.nearDistance, 10.0f);
    // The range is far minus near, 110 - 10 = 100, and its reciprocal is stored.
    EXPECT_FLOAT_EQ(c.inverseRange, 0.01f);
    EXPECT_FLOAT_EQ(c.fogIntensity, 0.3f);
    EXPECT_FLOAT_EQ(c.fogFalloff, 0.7f);
    EXPECT_EQ(c.shadowMapSize[0], 256.0f);
    EXPECT_EQ(c.shadowMapSize[1], 128.0f);
    // The last two components are the reciprocals of width and height. Both sizes are powers of
    // two, so their reciprocals are exact floats and can be compared without a tolerance.
    EXPECT_EQ(c.shadowMapSize[2], 1.0f / 256.0f);
    EXPECT_EQ(c.shadowMapSize[3], 1.0f / 128.0f);
    // With the identity orientation the light looks along its +Z column.
    EXPECT_EQ(c.direction, (qzVector3{0, 0, 1}));
}

TEST(QzFastLight, ASpotOfFortyFiveDegreesHasItsConeScaledByOnePointThree) {
    qzFastLight spot;
    spot.SetLightType(2);
    spot.position = {10, 20, 30};
    spot.UpdateParameters();
    // Half the default outer angle is 0.3926991 radians, and 0.3926991 x 1.3 = 0.5105088. The
    // angle itself is scaled here, not its tangent, and the third component is the far distance.
    EXPECT_NEAR(spot.constants.volumeScale[0], 0.5105088f, 1e-6);
    EXPECT_NEAR(spot.constants.volumeScale[1], 0.5105088f, 1e-6);
    EXPECT_EQ(spot.constants.volumeScale[2], 1000.0f);
    EXPECT_EQ(spot.constants.volumeScale[3], 0.0f);
    EXPECT_EQ(MatrixTranslation(spot.constants.volumeMatrix), (qzVector3{10, 20, 30}));
    // Identity turned half round about Y, conjugated: x and z point the other way.
    EXPECT_NEAR(spot.constants.volumeMatrix.m[0], -1.0f, 1e-6);
    EXPECT_NEAR(spot.constants.volumeMatrix.m[10], -1.0f, 1e-6);

    // An omni light needs no turning: its volume is scaled by the far distance of 1000 and only
    // moved to the light's position.
    qzFastLight omni;
    omni.position = {4, 5, 6};
    omni.UpdateParameters();
    EXPECT_EQ(omni.constants.volumeScale[0], 1000.0f);
    EXPECT_EQ(omni.constants.volumeScale[3], 0.0f);
    EXPECT_EQ(MatrixTranslation(omni.constants.volumeMatrix), (qzVector3{4, 5, 6}));
    EXPECT_EQ(omni.constants.volumeMatrix.m[0], 1.0f);

    // Full-screen volumes leave the volume fields as they were.
    qzFastLight directional;
    directional.SetLightType(0);
    directional.UpdateParameters();
    EXPECT_EQ(directional.constants.volumeScale[3], 1.0f);
}

TEST(QzFastLight, TheShadowMatrixPutsTheViewCentreInTheTextureCentre) {
    qzFastLight light;
    light.position = {0, 100, 0};
    light.depthScale = 2.0f;
    light.depthBias = 0.25f;
    light.UpdateParameters();
    // The shadow camera looks along -Z from the light (camera.h); a point ahead of it on its
    // axis lands at u = v = 0.5.
    const qzMatrix& m = light.constants.shadowMatrix;
    // The point lies 50 units ahead of the light on the camera's axis.
    const qzVector3 ahead{0, 100, -50};
    // The matrix is applied row by row, with the translation in the fourth element of each row.
    // Row 0 gives u, row 1 gives v and row 3 gives w; the projection is a perspective one, so u
    // and v mean nothing until divided by w.
    const float x = m.m[0] * ahead.x + m.m[1] * ahead.y + m.m[2] * ahead.z + m.m[3];
    const float y = m.m[4] * ahead.x + m.m[5] * ahead.y + m.m[6] * ahead.z + m.m[7];
    const float w = m.m[12] * ahead.x + m.m[13] * ahead.y + m.m[14] * ahead.z + m.m[15];
    EXPECT_NEAR(x / w, 0.5f, 1e-5);
    EXPECT_NEAR(y / w, 0.5f, 1e-5);
    // Depth row = scale x projected z - bias x w.
    const qzMatrix pv = MatrixMultiply(light.shadowCamera.view, light.shadowCamera.projection);
    // Multiplying the bias by w makes it a constant offset after the divide: depth becomes 2 x z/w
    // - 0.25 at every distance.
    for (int column = 0; column < 4; ++column) {
        EXPECT_NEAR(m.m[8 + column], 2.0f * pv.m[8 + column] - 0.25f * pv.m[12 + column], 1e-4);
    }
}

TEST(QzFastLight, ShadowMapSizesBecomeTextureSizesAndLimitsNeverDivideByZero) {
    qzFastLight light;
    // One size is below the permitted range and the other far above it. UpdateParameters writes
    // the clamped sizes back into the light's own fields, not only into the constants.
    light.shadowMapWidth = 0;
    light.shadowMapHeight = 1 << 30;
    // Equal angles and equal distances make both ranges zero, the case in which a plain reciprocal
    // would be infinite. The constants get 1e6 instead.
    light.innerAngle = light.outerAngle = 0.5f;
    light.nearDistance = light.farDistance = 100.0f;
    light.UpdateParameters();
    EXPECT_EQ(light.shadowMapWidth, 1);
    EXPECT_EQ(light.shadowMapHeight, ShadowMapSizeLimit());
    for (float value : light.constants.shadowMapSize) {
        EXPECT_TRUE(std::isfinite(value));
    }
    EXPECT_EQ(light.constants.inverseHalfAngleRange, 1e6f);
    EXPECT_EQ(light.constants.inverseRange, 1e6f);

    EXPECT_EQ(ClampShadowMapSize(-5, 2048), 1);
    EXPECT_EQ(ClampShadowMapSize(4096, 2048), 2048);
    EXPECT_EQ(ClampShadowMapSize(700, 2048), 700);
    // The lower bound of 1 wins even over a limit of 0, so the size can still be used as a
    // divisor.
    EXPECT_EQ(ClampShadowMapSize(700, 0), 1);
    EXPECT_EQ(SafeReciprocal(4.0f), 0.25f);
    // The plain reciprocal would be -1e9; the magnitude is capped at 1e6 and the sign is kept.
    EXPECT_EQ(SafeReciprocal(-1e-9f), -1e6f);
}

TEST(QzFastLight, CopyParametersTakesAllButTheTypeAndSwitchesOn) {
    qzFastLight spot;
    spot.SetLightType(2);
    spot.farDistance = 250.0f;
    spot.shadowMapWidth = 64;
    spot.depthBias = 0.5f;
    qzFastLight target;
    target.SetLightType(0);
    target.CopyParameters(spot);
    // The target keeps its own type but takes volume and shader from the source, so after a copy
    // lightType alone does not tell how the light is drawn.
    EXPECT_EQ(target.lightType, 0);
    EXPECT_EQ(target.volume, 3);
    EXPECT_TRUE(target.shaderName.EqualsNoCase(u"qzSpotLight.QZS"));
    EXPECT_EQ(target.farDistance, 250.0f);
    EXPECT_EQ(target.shadowMapWidth, 64);
    EXPECT_EQ(target.depthBias, 0.5f);
    // The source was never turned on, so this value comes from CopyParameters itself and not from
    // a copied field.
    EXPECT_EQ(target.on, 1);
    // Neither light had UpdateParameters called by the test, so a scale of 250 shows that the copy
    // refreshes the constants.
    EXPECT_EQ(target.constants.volumeScale[2], 250.0f);  // updated
}

TEST(QzFastLight, ACopyTakesTheFieldsButNotTheOwnedShaders) {
    qzFastLight light;
    light.SetLightType(2);
    light.stamp = 77;
    light.persistent = 1;
    light.TurnOn();
    light.UpdateParameters();
    light.renderQueue.countWord = 9;
    qzFastLight copy(light);
    EXPECT_EQ(copy.lightType, 2);
    EXPECT_EQ(copy.stamp, 77u);
    EXPECT_EQ(copy.on, 1);
    EXPECT_EQ(copy.persistent, 1);
    EXPECT_EQ(copy.renderQueue.countWord, 9);
    EXPECT_EQ(copy.constants.volumeScale[0], light.constants.volumeScale[0]);
    // Unlike CopyParameters, the copy constructor takes the type and the on flag as they are, but
    // the copy starts without shader variants or a cached shadow.
    EXPECT_TRUE(copy.shaderVariants.empty());
    EXPECT_EQ(copy.cachedShadow, nullptr);
    EXPECT_EQ(copy.GetEntityId(), 0);
}

TEST(QzFastLight, GameResetDestroysOnlyLightsThatAreNotPersistent) {
    // The lights are on the heap because a game reset destroys those that are not persistent.
    auto* manager = new LightManager;
    auto* passing = new qzFastLight;
    auto* staying = new qzFastLight;
    staying->persistent = 1;
    const int32_t passingId = manager->AddEntity(passing);
    const int32_t stayingId = manager->AddEntity(staying);
    int32_t payload = 0;
    SendMessageTo(passing, qzMessages::qzGameReset, &payload);
    SendMessageTo(staying, qzMessages::qzGameReset, &payload);
    // The lookup goes by id because the passing pointer must not be used once the message has been
    // sent.
    EXPECT_EQ(manager->GetEntity(passingId), nullptr);
    EXPECT_EQ(manager->GetEntity(stayingId), staying);
    manager->Release();
}

TEST(QzFastLight, ARayMeetsAPlaneAheadOfIt) {
    // The fourth value is the dot product of the normal with a point on the plane, not its
    // negative: (0, 1, 0) and 10 describe y = 10.
    const qzPlane ground{0, 1, 0, 10};  // y = 10
    EXPECT_EQ(RayPlaneIntersection(ground, {1, 20, 2}, {0, -1, 0}), (qzVector3{1, 10, 2}));
    // A miss is reported through a marker vector, so callers have to compare with it before using
    // the result as a point.
    EXPECT_EQ(RayPlaneIntersection(ground, {1, 20, 2}, {0, 1, 0}), kNoPointVector);  // behind
    EXPECT_EQ(RayPlaneIntersection(ground, {1, 20, 2}, {1, 0, 0}), kNoPointVector);  // parallel
}

}  // namespace
