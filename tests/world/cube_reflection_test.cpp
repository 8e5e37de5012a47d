// The real-time cube reflection: where each face looks, what the scene variable holds at each
// quality and pass, the faces drawn through the deferred renderer round the camera, and the
// record it pushes.
#include "world/environment/cube_reflection.h"

#include "render/variants/fast_lighting.h"
#include "tests/world/environment_fixture.h"
#include "video/d3d9/d3d9_cube_texture.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"
#include "video/texture.h"
#include "world/environment/sky.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char16_t* const kVariables[] = {u"LightingQuality", u"ReflectionQuality", u"RefFSAA",
                                      u"RefFaceMin", u"RefFaceMax"};

// Receives the face passes of a reflection without a level.
class FaceScene : public qzEntity {
    QZ_CLASS(FaceScene, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    void OnRender(qzRender* message) {
        ++passes;
        lastPass = message->pass;
    }
    int passes = 0;
    int lastPass = 0;
};

}  // namespace

TEST(QzCubeFaces, EachFaceLooksAlongItsAxisWithItsUp) {
    // The cube texture's faces in order, +X, -X, +Y, -Y, +Z, -Z, each seen with the up of the
    // device's cube faces.
    const struct {
        qzVector3 forward;
        qzVector3 up;
    } faces[] = {{{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
                 {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}};
    for (int face = 0; face < 6; ++face) {
        qzCamera camera;
        camera.SetViewport(0, 0, 256, 256);
        camera.SetFov(3.1415927f * 0.5f);
        camera.orientation = CubeFaceOrientation(face);
        camera.Update();
        const qzFrustumPlane& view = camera.frustum.viewPlane;
        EXPECT_NEAR(view.a, faces[face].forward.x, 1e-5f) << "face " << face;
        EXPECT_NEAR(view.b, faces[face].forward.y, 1e-5f) << "face " << face;
        EXPECT_NEAR(view.c, faces[face].forward.z, 1e-5f) << "face " << face;
        // The view matrix's second row is the camera's up in the world.
        EXPECT_NEAR(camera.view.m[4], faces[face].up.x, 1e-5f) << "face " << face;
        EXPECT_NEAR(camera.view.m[5], faces[face].up.y, 1e-5f) << "face " << face;
        EXPECT_NEAR(camera.view.m[6], faces[face].up.z, 1e-5f) << "face " << face;
    }
}

class CubeReflectionTest : public EnvironmentTest {
protected:
    void TearDown() override {
        EnvironmentTest::TearDown();
        for (const char16_t* name : kVariables) {
            g_Variables.Set(name, u"");
        }
    }

    // The demo track through the deferred renderer, with the demo sky.
    qzReflection* LoadDeferred() {
        g_Variables.Set(u"LightingQuality", u"1");
        Load(DemoTrackWorld());
        sky_ = new qzSky(&level, 0.0f, u"Skies\\Demo");
        Manager()->AddEntity(sky_);
        auto* reflection =
            static_cast<qzReflection*>(Manager()->FindEntityOfType(qzReflection::kTypeId));
        EXPECT_NE(reflection, nullptr);
        if (reflection != nullptr) {
            EXPECT_NE(reflection->lighting, nullptr);
        }
        return reflection;
    }

    const void* Published() {
        qzShaderVarSet& variables = world_->SceneVariables();
        qzShaderVar* record = nullptr;
        const int32_t id =
            variables.Declare(u"RealtimeReflectionTex", kShaderVarObject, true, false);
        return variables.Find(id, record) ? record->Pointer() : nullptr;
    }

    static void Send(qzReflection& reflection, qzCamera& camera, int32_t pass) {
        qzRender message;
        message.camera = &camera;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        reflection.OnRender(&message);
    }

    qzSky* sky_ = nullptr;
};

TEST_F(CubeReflectionTest, BelowQualityThreeTheSkysTextureIsReflectedAndNoFaceIsDrawn) {
    qzReflection* reflection = LoadDeferred();
    ASSERT_NE(reflection, nullptr);
    ASSERT_NE(reflection->CubeTexture(), nullptr);
    EXPECT_EQ(reflection->CubeTexture()->GetKind(), kTextureKindCube);
    g_Variables.Set(u"ReflectionQuality", u"2");
    EXPECT_EQ(reflection->Quality(), 2);
    qzCamera camera;
    LookAt(camera, {0.0f, 200.0f, 0.0f}, {1000.0f, 100.0f, 0.0f});
    Send(*reflection, camera, 0);
    EXPECT_EQ(Published(), static_cast<const void*>(sky_->ReflectionTexture()));
    Send(*reflection, camera, 3);
    EXPECT_EQ(Published(), static_cast<const void*>(sky_->ReflectionTexture()));
    EXPECT_EQ(reflection->FacesDrawn(), 0);
}

TEST_F(CubeReflectionTest, FromQualityThreeTheFirstPassZeroDrawsSixFacesRoundTheCamera) {
    qzReflection* reflection = LoadDeferred();
    ASSERT_NE(reflection, nullptr);
    g_Variables.Set(u"ReflectionQuality", u"3");
    qzCamera camera;
    LookAt(camera, {0.0f, 200.0f, 0.0f}, {1000.0f, 100.0f, 0.0f});
    const size_t records = reflection->lighting->settings.size();

    // A pass other than 0 draws nothing but points the variable at the cube.
    Send(*reflection, camera, 3);
    EXPECT_EQ(reflection->FacesDrawn(), 0);
    EXPECT_EQ(Published(), static_cast<const void*>(reflection->CubeTexture()));

    video_->BeginScene();
    Send(*reflection, camera, 0);
    video_->EndScene();
    EXPECT_EQ(reflection->FacesDrawn(), 6);
    EXPECT_EQ(reflection->LastCentre(), camera.GetPosition());  // no player's car
    EXPECT_EQ(reflection->LastContext(), 0);
    EXPECT_EQ(Published(), static_cast<const void*>(reflection->CubeTexture()));
    EXPECT_EQ(reflection->lighting->settings.size(), records);  // its record was popped

    // Its own faces' views never start another cube.
    Send(*reflection, reflection->Camera(), 0);
    EXPECT_EQ(reflection->FacesDrawn(), 6);

    // A face range past the cube pushes and pops its record and draws nothing.
    g_Variables.Set(u"RefFaceMin", u"6");
    video_->BeginScene();
    Send(*reflection, camera, 0);
    video_->EndScene();
    EXPECT_EQ(reflection->FacesDrawn(), 6);
    EXPECT_EQ(Published(), static_cast<const void*>(reflection->CubeTexture()));
    EXPECT_EQ(reflection->lighting->settings.size(), records);
}

TEST_F(CubeReflectionTest, AntiAliasedFacesDrawEachBufferTargetInItsOwnPass) {
    qzReflection* reflection = LoadDeferred();
    ASSERT_NE(reflection, nullptr);
    g_Variables.Set(u"ReflectionQuality", u"3");
    g_Variables.Set(u"RefFaceMax", u"0");  // the record alone
    qzCamera camera;
    LookAt(camera, {0.0f, 200.0f, 0.0f}, {1000.0f, 100.0f, 0.0f});
    const int32_t targets = video_->maxRenderTargets;
    video_->maxRenderTargets = 4;
    g_Variables.Set(u"RefFSAA", u"2");
    Send(*reflection, camera, 0);
    EXPECT_EQ(reflection->LastMultipleTargets(), 0);
    EXPECT_EQ(reflection->LastRecordAntiAliasing(), 2);
    g_Variables.Set(u"RefFSAA", u"0");
    Send(*reflection, camera, 0);
    EXPECT_EQ(reflection->LastMultipleTargets(), 1);
    EXPECT_EQ(reflection->LastRecordAntiAliasing(), 0);
    video_->maxRenderTargets = targets;
}

TEST_F(CubeReflectionTest, WithoutALevelTheFacesGoToTheSceneEntityRoundTheOrigin) {
    qzReflection* reflection = LoadDeferred();
    ASSERT_NE(reflection, nullptr);
    // The performance test's way: no level, its own renderer and scene entity.
    qzReflection bare(nullptr, &world_->SceneVariables());
    FaceScene scene;
    bare.lighting = reflection->lighting;
    bare.sceneEntity = &scene;
    g_Variables.Set(u"ReflectionQuality", u"0");  // not asked without a level
    qzCamera camera;
    LookAt(camera, {500.0f, 200.0f, 0.0f}, {1000.0f, 100.0f, 0.0f});
    video_->BeginScene();
    Send(bare, camera, 0);
    video_->EndScene();
    EXPECT_EQ(scene.passes, 6 * 20);
    EXPECT_EQ(scene.lastPass, 20);
    EXPECT_EQ(bare.LastCentre(), (qzVector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Published(), static_cast<const void*>(bare.CubeTexture()));
}

// The six faces drawn above the start line, read back as the shaders sample them: the sky above,
// the ground below, the horizon around, and no face black. The picture lays the faces out in
// the cube's order (+X, -X, +Y on the top row; -Y, +Z, -Z below), each scaled to 32 x 32.
TEST_F(CubeReflectionTest, TheFacesShowTheSkyAboveAndTheGroundBelow) {
    qzReflection* reflection = LoadDeferred();
    ASSERT_NE(reflection, nullptr);
    g_Variables.Set(u"ReflectionQuality", u"3");
    qzCamera camera;
    AimAtStart(camera, 60.0f);
    video_->BeginScene();
    Send(*reflection, camera, 0);
    video_->EndScene();
    ASSERT_EQ(reflection->FacesDrawn(), 6);

    auto* cube = static_cast<qzD3D9CubeTexture*>(reflection->CubeTexture()->GetNative());
    ASSERT_NE(cube->Texture(), nullptr);
    constexpr int kEdge = qzReflection::kCubeSize;
    constexpr int kSmall = 32;
    constexpr int kStep = kEdge / kSmall;
    std::vector<uint32_t> picture(3 * kSmall * 2 * kSmall);
    struct Mean {
        float red = 0.0f, green = 0.0f, blue = 0.0f;
    } means[6];
    for (uint32_t face = 0; face < 6; ++face) {
        std::vector<uint32_t> argb;
        ASSERT_TRUE(cube->Texture()->ReadLevelArgb(0, argb, face));
        ASSERT_EQ(argb.size(), static_cast<size_t>(kEdge * kEdge));
        for (uint32_t pixel : argb) {
            means[face].red += static_cast<float>((pixel >> 16) & 0xFF) / (kEdge * kEdge);
            means[face].green += static_cast<float>((pixel >> 8) & 0xFF) / (kEdge * kEdge);
            means[face].blue += static_cast<float>(pixel & 0xFF) / (kEdge * kEdge);
        }
        const int left = static_cast<int>(face % 3) * kSmall;
        const int top = static_cast<int>(face / 3) * kSmall;
        for (int y = 0; y < kSmall; ++y) {
            for (int x = 0; x < kSmall; ++x) {
                picture[static_cast<size_t>((top + y) * 3 * kSmall + left + x)] =
                    argb[static_cast<size_t>((y * kStep + kStep / 2) * kEdge + x * kStep +
                                             kStep / 2)] |
                    0xFF000000u;
            }
        }
    }
    for (int face = 0; face < 6; ++face) {
        EXPECT_GT(means[face].red + means[face].green + means[face].blue, 60.0f)
            << "face " << face << " is black";
    }
    // Up is sky (blue over red), down is ground (not blue over red).
    EXPECT_GT(means[2].blue, means[2].red + 20.0f);
    EXPECT_LT(means[3].blue, means[3].red + 10.0f);
    ExpectGoldenImage(picture, 3 * kSmall, 2 * kSmall, "cube_reflection_faces");
}
