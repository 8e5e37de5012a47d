// The sun's lens flare: where the sun lies, how the fade follows the sun's visibility, and which
// views ask anything of it.
#include "effects/world/lens_flare.h"

#include "foundation/property_list.h"
#include "scene/level.h"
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
