// The sun's lens flare: where the sun lies, how the fade follows the sun's visibility, and which
// views ask anything of it.
#include "effects/world/lens_flare.h"

#include "foundation/property_list.h"
#include "scene/level.h"
#include "tests/world/environment_fixture.h"
#include "video/camera.h"
#include "world/environment/sky.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(QzLensFlare, TheSunLiesTenThousandAwayAlongTheSkysTurnedDirection) {
    const qzVector3 eye{100.0f, 50.0f, -20.0f};
    const qzVector3 straight = LensFlareSunPoint(eye, {0.0f, 0.0f, -1.0f}, 0.0f);
    EXPECT_NEAR(straight.x, 100.0f, 1e-3f);
    EXPECT_NEAR(straight.y, 50.0f, 1e-3f);
    EXPECT_NEAR(straight.z, -10020.0f, 1e-3f);
    // A quarter turn about the vertical takes -Z to -X or +X; either way the sun stays level
    // and 10,000 away.
    const qzVector3 turned = LensFlareSunPoint(eye, {0.0f, 0.0f, -1.0f}, 1.5707964f);
    EXPECT_NEAR(std::fabs(turned.x - 100.0f), 10000.0f, 1e-2f);
    EXPECT_NEAR(turned.y, 50.0f, 1e-3f);
    EXPECT_NEAR(turned.z, -20.0f, 1e-2f);
}

TEST(QzLensFlare, WithoutTheSunInViewTheFadeFallsAndOnlyPlayersCamerasAreServed) {
    g_Variables.Set(u"LensflareScale", u"2");
    qzLevelMLP level;
    qzCamera playerCamera;
    level.players.push_back({&playerCamera, 0});
    qzLensFlare flare(&level);
    EXPECT_FLOAT_EQ(flare.Scale(), 2.0f);
    g_Variables.Set(u"LensflareScale", u"");

    // Never seen: the fade stays at 0 however long the frames run.
    float frame = 0.05f;
    for (int i = 0; i < 10; ++i) {
        flare.Update(&frame);
    }
    EXPECT_EQ(flare.Fade(0), 0.0f);

    // A result for a player out of range changes nothing; one in range is kept.
    flare.OnQueryVisibility(true, 40);
    flare.OnQueryVisibility(true, 0);
    EXPECT_TRUE(flare.Occluded(0));

    // Without a sky, and for a camera of no player, nothing is asked or drawn.
    qzCamera freeCamera;
    for (qzCamera* camera : {&playerCamera, &freeCamera}) {
        for (int32_t pass : {qzLensFlare::kOcclusionPass, qzLensFlare::kSpritePass}) {
            qzRender message;
            message.camera = camera;
            message.pass = pass;
            message.passMask = RenderPassMask(pass);
            flare.Render(&message);
        }
    }
    EXPECT_EQ(flare.QueriesBegun(), 0);
    EXPECT_EQ(flare.SpritesDrawn(), 0);
}

namespace {

class LensFlareSceneTest : public EnvironmentTest {
protected:
    void SetUp() override {
        EnvironmentTest::SetUp();
        if (IsSkipped() || !video_) {
            return;
        }
        WriteWorld("Models/LensflareTest.qzm", MakeLensflareTestModel().ToBytes());
    }

    // A camera at `eye` turned towards `forward` (a turn about the vertical, then a tilt).
    static void LookAlong(qzCamera& camera, const qzVector3& eye, const qzVector3& forward) {
        const float yaw = std::atan2(forward.x, -forward.z);
        const float pitch =
            -std::atan2(forward.y, std::sqrt(forward.x * forward.x + forward.z * forward.z));
        qzQuaternion orientation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, yaw);
        QuaternionRotateLocalAxis(orientation, {1.0f, 0.0f, 0.0f}, pitch);
        camera.orientation = orientation;
        camera.SetPosition(eye);
        camera.SetAspectRatio(static_cast<float>(kWidth) / static_cast<float>(kHeight));
        camera.SetNearPlane(10.0f);
        camera.SetFarPlane(20000.0f);
        camera.Update();
    }

    // Frames of the player's view with the world's update between them: the query asked in one
    // frame answers in a later one.
    std::vector<uint32_t> Frames(qzCamera& camera, qzLensFlare& flare, int32_t count) {
        std::vector<uint32_t> pixels;
        for (int32_t i = 0; i < count; ++i) {
            pixels = Draw(camera, qzLensFlare::kSpritePass + 1);
            float frame = 0.05f;
            flare.Update(&frame);
        }
        return pixels;
    }
};

}  // namespace

// Over the start line, the player looks towards the afternoon sun: the flare fades in and its
// five sprites string from the sun through the screen's centre. Turned away, it fades out again.
TEST_F(LensFlareSceneTest, TheSunInViewFlaresAndFadesOutOnceTheViewTurnsAway) {
    Load(DemoTrackWorld());
    auto* sky = new qzSky(&level, 0.0f, u"Skies\\Demo");
    Manager()->AddEntity(sky);
    ASSERT_TRUE(sky->HasFlare());
    auto* flare = new qzLensFlare(&level);
    Manager()->AddEntity(flare);
    qzCamera camera;
    level.players.push_back({&camera, 0});

    const qzVector3 eye{0.0f, 80.0f, 0.0f};
    const qzVector3 sun = Vector3Normalized(sky->FlareDirection());
    // The sun off the view's centre, so that the sprites string across the picture.
    LookAlong(camera, eye, sun + qzVector3{0.25f, -0.2f, 0.0f});
    ASSERT_GT(Vector3Dot(camera.frustum.viewPlane.Normal(), sun), 0.9f);
    const std::vector<uint32_t> flared = Frames(camera, *flare, 6);
    EXPECT_GT(flare->QueriesBegun(), 0);
    EXPECT_TRUE(flare->InFrustum(0));
    EXPECT_FALSE(flare->Occluded(0));
    EXPECT_GT(flare->Fade(0), 0.0f);
    EXPECT_EQ(flare->SpritesDrawn(), qzLensFlare::kSprites);
    ExpectGoldenImage(flared, kWidth, kHeight, "lens_flare_demo_sun");

    LookAlong(camera, eye, {-sun.x, 0.0f, -sun.z});
    Frames(camera, *flare, 6);
    EXPECT_FALSE(flare->InFrustum(0));
    EXPECT_EQ(flare->Fade(0), 0.0f);
    level.players.clear();
}
