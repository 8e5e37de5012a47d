// The lighting mission objects firing in a drawn level: the demo track before and after, through
// the forward and the deferred renderer, and firing again after a reset.
#include "app/engine.h"
#include "mission/core/trigger_payloads.h"
#include "mission/objects/create_fast_light.h"
#include "mission/objects/lighting_settings.h"
#include "mission/objects/spot_light.h"
#include "render/variants/fast_lighting.h"
#include "render/variants/simple_lighting.h"
#include "tests/golden_image.h"
#include "tests/world/client_world_fixture.h"
#include "tools/demo_race_lighting.h"
#include "tools/demo_worlds.h"

#include <gtest/gtest.h>

namespace {

class LightingSceneTest : public ClientWorldTest {
protected:
    // The triggers act only where the engine has a video device.
    void SetUp() override {
        ClientWorldTest::SetUp();
        if (video_) {
            g_Engine.Attach(video_.get(), nullptr, nullptr);
        }
    }
    void TearDown() override {
        g_Engine.Attach(nullptr, nullptr, nullptr);
        g_Variables.Set(u"LightingQuality", u"");
        ClientWorldTest::TearDown();
    }

    // The demo race's look, added to the level and fired.
    qzLightingSettings* FireDemoLook() {
        const std::vector<int32_t> ids = AddDemoRaceLighting(context.manager);
        auto* look = static_cast<qzLightingSettings*>(context.manager->GetEntity(ids.at(0)));
        int32_t sender = 0;
        SendMessageTo(look, qzMessages::qzTriggerMessage, &sender);
        return look;
    }
};

TEST_F(LightingSceneTest, LightingSettingsChangeTheForwardRenderersPicture) {
    Load(DemoTrackWorld());
    ASSERT_NE(world_->Lighting(), nullptr);
    qzCamera camera;
    AimAtStart(camera);
    ExpectGoldenImage(Draw(camera), kWidth, kHeight, "client_world_demo_start");
    const qzLightingSettings* look = FireDemoLook();
    EXPECT_EQ(world_->Lighting()->fogNear, look->fogNear);
    EXPECT_EQ(world_->Lighting()->fogColour[1], look->fog[1] * look->fog[3]);
    ExpectGoldenImage(Draw(camera), kWidth, kHeight, "lighting_settings_forward");
}

TEST_F(LightingSceneTest, LightingSettingsChangeTheDeferredRenderersPicture) {
    g_Variables.Set(u"LightingQuality", u"1");
    Load(DemoTrackWorld());
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzCamera camera;
    AimAtStart(camera);
    camera.SetFarPlane(20000.0f);
    camera.Update();
    ExpectGoldenImage(Draw(camera, 21), kWidth, kHeight, "fast_lighting_demo_q1");
    const qzLightingSettings* look = FireDemoLook();
    EXPECT_EQ(world_->FastLighting()->fogFar, look->fogFar);
    EXPECT_EQ(world_->FastLighting()->ambient[2], look->ambient[2] * look->ambient[3]);
    const std::vector<uint32_t> after = Draw(camera, 21);
    ExpectGoldenImage(after, kWidth, kHeight, "lighting_settings_deferred");

    // Firing again gives the same picture; the trigger holds nothing of the renderer, so a reset
    // leaves the next firing drawing the same.
    int32_t sender = 0;
    SendMessageTo(const_cast<qzLightingSettings*>(look), qzMessages::qzTriggerMessage, &sender);
    uint8_t unused = 0;
    SendMessageTo(const_cast<qzLightingSettings*>(look), qzMessages::qzTriggerReset, &unused);
    SendMessageTo(const_cast<qzLightingSettings*>(look), qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(Draw(camera, 21), after);
}

// Each firing adds one light; a game reset takes them all and a device reset in between leaves
// the next firing's light the only one the renderer lists (ASan sees any dangling pointer).
TEST_F(LightingSceneTest, DynamicLightTriggersAddLightsThatAResetTakesAway) {
    g_Variables.Set(u"LightingQuality", u"1");
    Load(DemoTrackWorld());
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzFastLighting& lighting = *world_->FastLighting();
    const size_t sun = lighting.lights.size();
    auto* maker = new qzCreateFastLight;
    maker->light.SetLightType(qzFastLight::kOmni);
    maker->light.farDistance = 400.0f;
    context.manager->AddEntity(maker);
    qzCamera camera;
    AimAtStart(camera);
    maker->light.position = camera.GetPosition();

    int32_t sender = 0;
    SendMessageTo(maker, qzMessages::qzTriggerMessage, &sender);
    SendMessageTo(maker, qzMessages::qzTriggerMessage, &sender);
    ASSERT_EQ(lighting.lights.size(), sun + 2);
    EXPECT_NE(lighting.lights[sun], lighting.lights[sun + 1]);
    EXPECT_EQ(lighting.lights[sun]->stamp, maker->light.stamp);
    EXPECT_TRUE(lighting.lights[sun + 1]->IsLit());
    Draw(camera, 21);

    int32_t reset = 0;
    context.manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    EXPECT_EQ(lighting.lights.size(), sun);
    video_->SetVideoMode(window_.get(), {kWidth, kHeight}, 1);
    SendMessageTo(maker, qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(lighting.lights.size(), sun + 1);
    Draw(camera, 21);
}

// The demo's floodlight over the start line: made at precache, lit when fired, switched off by
// a reset; firing twice lights one light, and a game reset and a device reset leave the next
// firing's light the only one.
TEST_F(LightingSceneTest, TheDemoFloodlightLightsTheStartLineThroughTheDeferredRenderer) {
    g_Variables.Set(u"LightingQuality", u"1");
    Load(DemoTrackWorld());
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzFastLighting& lighting = *world_->FastLighting();
    const size_t sun = lighting.lights.size();
    const std::vector<int32_t> ids = AddDemoRaceLighting(context.manager);
    auto* flood = static_cast<qzCreateSpotLight*>(context.manager->GetEntity(ids.at(1)));
    ASSERT_TRUE(flood->IsKindOf(qzCreateSpotLight::kTypeId));
    uint8_t unused = 0;
    SendMessageTo(flood, qzMessages::qzTriggerPreCache, &unused);
    SendMessageTo(flood, qzMessages::qzTriggerPreCache, &unused);
    qzSpotLight* spot = flood->SpotLight();
    ASSERT_NE(spot, nullptr);
    EXPECT_FALSE(spot->IsActive());
    qzCamera camera;
    AimAtStart(camera);
    const std::vector<uint32_t> before = Draw(camera, 21);

    int32_t sender = 0;
    SendMessageTo(flood, qzMessages::qzTriggerMessage, &sender);
    SendMessageTo(flood, qzMessages::qzTriggerMessage, &sender);
    EXPECT_TRUE(spot->IsActive());
    ASSERT_EQ(lighting.lights.size(), sun + 1);
    const std::vector<uint32_t> lit = Draw(camera, 21);
    EXPECT_GT(lighting.counts.singleLights + lighting.counts.fullScreenBatches +
                  lighting.counts.instancedBatches,
              0);

    SendMessageTo(flood, qzMessages::qzTriggerReset, &unused);
    EXPECT_FALSE(spot->IsActive());
    EXPECT_EQ(lighting.lights.size(), sun);
    EXPECT_EQ(Draw(camera, 21), before);

    SendMessageTo(flood, qzMessages::qzTriggerMessage, &sender);
    int32_t reset = 0;
    context.manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    EXPECT_EQ(lighting.lights.size(), sun);
    EXPECT_EQ(spot->Light(), nullptr);
    video_->SetVideoMode(window_.get(), {kWidth, kHeight}, 1);
    SendMessageTo(flood, qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(lighting.lights.size(), sun + 1);
    Draw(camera, 21);
}

}  // namespace
