// The alpha-blended objects' screen matrices.
#include "world/environment/alpha_blend.h"

#include "model/mesh/mesh_services.h"
#include "tests/world/line_video.h"
#include "video/camera.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"

#include <gtest/gtest.h>

namespace {

class AlphaBlendTest : public ::testing::Test {
protected:
    // The device has to be current before a test constructs its qzAlphaBlend, because the light
    // matrix is expected to be filled in without any reset call.
    void SetUp() override { SetCurrentVideoDevice(&video); }
    void TearDown() override { SetCurrentVideoDevice(nullptr); }

    // Goes through the variable set as a shader would, by name to id to variable. The result
    // points at the referenced matrix itself, not a copy, so it shows later changes; it is null
    // while the variable has no value.
    const float* Value(const char16_t* name) {
        const int32_t id = world.Declare(name, kShaderVarMatrix, true, false);
        qzShaderVar* var = nullptr;
        world.Find(id, var);
        return var != nullptr ? static_cast<const float*>(var->Pointer()) : nullptr;
    }

    LineVideo video{1024, 768};
    qzShaderVarSet world;
};

TEST_F(AlphaBlendTest, TheLightMatrixIsTheScreenScaleBiasOfTheCurrentSize) {
    qzAlphaBlend alpha(&world);
    const float* light = Value(u"AlphaLightMatrix");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light, alpha.LightMatrix().m);  // the variable refers to the object's matrix
    EXPECT_FLOAT_EQ(light[0], 0.5f);
    EXPECT_FLOAT_EQ(light[5], -0.5f);
    // Half a pixel is added to the bias: 0.5 + 0.5 / 1024 = 0.50048828125 across, and 0.5 + 0.5 /
    // 768 = 0.50065104 down.
    EXPECT_FLOAT_EQ(light[3], 0.50048828125f);
    EXPECT_FLOAT_EQ(light[7], 0.5006510416f);

    video.screenWidth = 800;
    video.screenHeight = 600;
    // The matrix is rewritten in place, so the pointer fetched earlier now reads 0.5 + 0.5 / 800 =
    // 0.500625.
    alpha.OnDeviceReset(&video);
    EXPECT_FLOAT_EQ(light[3], 0.500625f);
    EXPECT_FLOAT_EQ(light[7], 0.5008333333f);
}

TEST_F(AlphaBlendTest, OnlyPassZeroTakesTheCameraProjection) {
    qzAlphaBlend alpha(&world);
    qzCamera camera;
    camera.SetAspectRatio(4.0f / 3.0f);
    camera.Update();
    qzRender message;
    message.camera = &camera;
    // Pass 1 goes first, while the variable is still unset; after pass 0 a null could no longer
    // show that the message was ignored.
    message.pass = 1;
    SendMessageTo(&alpha, qzMessages::qzRender, &message);
    const float* projection = Value(u"AlphaLightProjMatrix");
    EXPECT_EQ(projection, nullptr);  // never set

    message.pass = 0;
    SendMessageTo(&alpha, qzMessages::qzRender, &message);
    projection = Value(u"AlphaLightProjMatrix");
    ASSERT_NE(projection, nullptr);
    const qzMatrix expected = MatrixMultiply(camera.projection, ScreenScaleBias(1024.0f, 768.0f));
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(projection[i], expected.m[i]) << i;
    }
}

TEST_F(AlphaBlendTest, AlphaLightingIsDeclaredAndLeftEmpty) {
    qzAlphaBlend alpha(&world);
    qzShaderVar* var = nullptr;
    ASSERT_TRUE(world.Find(alpha.AlphaLightingId(), var));
    EXPECT_EQ(var->type, kShaderVarObject);
    // The variable can be found, yet it refers to nothing until something gives it a value.
    EXPECT_EQ(var->Pointer(), nullptr);
}

TEST_F(AlphaBlendTest, WithoutADeviceOnlyTheVariablesExist) {
    SetCurrentVideoDevice(nullptr);
    qzAlphaBlend alpha(&world);
    qzCamera camera;
    camera.Update();
    qzRender message;
    message.camera = &camera;
    SendMessageTo(&alpha, qzMessages::qzRender, &message);
    EXPECT_EQ(Value(u"AlphaLightProjMatrix"), nullptr);
    EXPECT_EQ(Value(u"AlphaLightMatrix"), nullptr);
}

TEST_F(AlphaBlendTest, ADeviceThatGoesFirstLeavesTheObjectQuiet) {
    auto device = std::make_unique<LineVideo>(640, 480);
    SetCurrentVideoDevice(device.get());
    qzAlphaBlend alpha(&world);
    // The current device is switched before the old one is destroyed, so the global never points
    // at a dead device. The object was made under the old one and is expected to set no
    // projection, even though another device is current when the message arrives.
    SetCurrentVideoDevice(&video);
    device.reset();
    qzCamera camera;
    camera.Update();
    qzRender message;
    message.camera = &camera;
    SendMessageTo(&alpha, qzMessages::qzRender, &message);
    EXPECT_EQ(Value(u"AlphaLightProjMatrix"), nullptr);
}

}  // namespace
