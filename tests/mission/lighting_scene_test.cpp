// The lighting mission objects firing in a drawn level: the demo track before and after, through
// the forward and the deferred renderer, and firing again after a reset.
#include "app/engine.h"
#include "mission/core/trigger_payloads.h"
#include "mission/objects/create_fast_light.h"
#include "mission/objects/create_post_effect.h"
#include "mission/objects/global_lighting.h"
#include "mission/objects/lighting_settings.h"
#include "mission/objects/spot_light.h"
#include "render/pipeline/post_effects.h"
#include "render/variants/fast_lighting.h"
#include "render/variants/simple_lighting.h"
#include "tests/golden_image.h"
#include "tests/world/client_world_fixture.h"
#include "tools/demo_race_lighting.h"
#include "tools/demo_worlds.h"
#include "video/shader_instance.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    const std::vector<uint32_t> before = Draw(camera, 21);

    int32_t sender = 0;
    SendMessageTo(maker, qzMessages::qzTriggerMessage, &sender);
    SendMessageTo(maker, qzMessages::qzTriggerMessage, &sender);
    ASSERT_EQ(lighting.lights.size(), sun + 2);
    EXPECT_NE(lighting.lights[sun], lighting.lights[sun + 1]);
    EXPECT_EQ(lighting.lights[sun]->stamp, maker->light.stamp);
    EXPECT_TRUE(lighting.lights[sun + 1]->IsLit());
    const std::vector<uint32_t> lit = Draw(camera, 21);
    int changed = 0;
    for (size_t i = 0; i < lit.size(); ++i) {
        changed += lit[i] != before[i] ? 1 : 0;
    }
    EXPECT_GT(changed, 100) << "the lights lit too little round the camera";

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

// The races bring the track's sun in their mission, with the cars' shadows: fired over the track
// as the data writes it (without a sun), it draws what the world file's sun drew.
TEST_F(LightingSceneTest, TheDemoRacesSunLightsTheTrackAsTheWorldFilesSunDid) {
    g_Variables.Set(u"LightingQuality", u"1");
    Load(DemoRaceTrackWorld());
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzFastLighting& lighting = *world_->FastLighting();
    EXPECT_TRUE(lighting.lights.empty());
    const std::vector<int32_t> ids = AddDemoRaceLighting(context.manager);
    auto* sun = static_cast<qzCreateFastLight*>(context.manager->GetEntity(ids.at(2)));
    ASSERT_TRUE(sun->IsKindOf(qzCreateFastLight::kTypeId));
    int32_t sender = 0;
    SendMessageTo(sun, qzMessages::qzTriggerMessage, &sender);
    ASSERT_EQ(lighting.lights.size(), 1u);
    EXPECT_EQ(lighting.lights[0]->objectShadows, 1);
    EXPECT_EQ(lighting.lights[0]->shadows, 1);
    qzCamera camera;
    AimAtStart(camera);
    camera.SetFarPlane(20000.0f);
    camera.Update();
    ExpectGoldenImage(Draw(camera, 21), kWidth, kHeight, "fast_lighting_demo_q1");
}

// Counts the captured images it is offered; it pushes a target and leaves it there when asked,
// as a faulty effect would.
class PostProbe : public qzEntity {
    QZ_CLASS_NAMED(PostProbe, qzEntity, "qzTestPostProbe",
                   QZ_ON(qzMessages::qzPostRenderMessage, Render))
public:
    void Render(qzPostEffects** manager) {
        ++offered;
        imageSeen = (*manager)->CapturedImage() != nullptr;
        if (leaveTargetPushed) {
            EngineVideo()->PushRenderTarget((*manager)->CapturedImage(), 0);
        }
    }
    int32_t offered = 0;
    bool imageSeen = false;
    bool leaveTargetPushed = false;
};

// The cartoon and the bloom effect over the forward renderer's picture: each trigger firing adds
// one effect, a game reset takes them away and leaves the manager, and without "PostFX" the
// picture is the plain one.
TEST_F(LightingSceneTest, PostEffectsDrawOverTheFinishedFrameUntilAGameReset) {
    Load(DemoTrackWorld());
    qzPostEffects* effects = qzPostEffects::Current();
    ASSERT_NE(effects, nullptr);
    qzCamera camera;
    AimAtStart(camera);
    const std::vector<uint32_t> unset = Draw(camera, 21);
    g_Variables.Set(u"PostFX", u"1");
    const std::vector<uint32_t> plain = Draw(camera, 21);
    ExpectGoldenImage(plain, kWidth, kHeight, "post_effect_none");

    auto* trigger = new qzCreatePostEffect;
    trigger->choice = qzCreatePostEffect::kCartoon;
    context.manager->AddEntity(trigger);
    int32_t sender = 0;
    SendMessageTo(trigger, qzMessages::qzTriggerMessage, &sender);
    ASSERT_EQ(effects->Effects().Entities().size(), 1u);
    EXPECT_TRUE(effects->Effects().Entities()[0]->IsKindOf(qzPostCartoon::kTypeId));
    const size_t depth = video_->renderTargetStack.size();
    ExpectGoldenImage(Draw(camera, 21), kWidth, kHeight, "post_effect_cartoon");
    EXPECT_EQ(video_->renderTargetStack.size(), depth);
    EXPECT_FALSE(effects->IsArmed());
    // Fired twice: two effects, each drawing over the other's result.
    SendMessageTo(trigger, qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(effects->Effects().Entities().size(), 2u);
    Draw(camera, 21);

    int32_t reset = 0;
    context.manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    EXPECT_TRUE(effects->Effects().Entities().empty());
    EXPECT_EQ(qzPostEffects::Current(), effects);
    EXPECT_EQ(Draw(camera, 21), plain);

    uint8_t unused = 0;
    SendMessageTo(trigger, qzMessages::qzTriggerReset, &unused);
    SendMessageTo(trigger, qzMessages::qzTriggerMessage, &sender);
    ASSERT_EQ(effects->Effects().Entities().size(), 1u);
    EXPECT_TRUE(effects->Effects().Entities()[0]->IsKindOf(qzPostBloom::kTypeId));
    const std::vector<uint32_t> bloom = Draw(camera, 21);
    ExpectGoldenImage(bloom, kWidth, kHeight, "post_effect_bloom");
    EXPECT_NE(bloom, plain);

    g_Variables.Set(u"PostFX", u"");
    EXPECT_EQ(Draw(camera, 21), unset) << "no effect without PostFX";
}

// The manager acts only on the main view's pass 20, offers the image to each effect once, takes
// off a target an effect left pushed and nothing below it, and survives a device reset.
TEST_F(LightingSceneTest, PostEffectsTouchOnlyTheMainViewAndPopOnlyWhatWasPushed) {
    Load(DemoTrackWorld());
    qzPostEffects* effects = qzPostEffects::Current();
    ASSERT_NE(effects, nullptr);
    auto* probe = new PostProbe;
    context.manager->AddEntity(probe);
    qzCamera camera;
    AimAtStart(camera);

    qzRender view;
    view.camera = &camera;
    view.pass = qzPostEffects::kPass;
    view.passMask = RenderPassMask(view.pass);
    video_->BeginScene();
    SendMessageTo(effects, qzMessages::qzRender, &view);
    EXPECT_EQ(probe->offered, 0) << "PostFX is not set";
    g_Variables.Set(u"PostFX", u"1");
    view.context = 1;
    SendMessageTo(effects, qzMessages::qzRender, &view);
    EXPECT_EQ(probe->offered, 0) << "another view's pass";
    view.context = 0;
    view.pass = 19;
    SendMessageTo(effects, qzMessages::qzRender, &view);
    EXPECT_EQ(probe->offered, 0) << "another pass";
    view.pass = qzPostEffects::kPass;

    // Someone else's target stays where it is.
    std::unique_ptr<qzTexture> other(video_->CreateRenderTarget(
        []() {
            qzTextureDesc desc;
            desc.format = kTextureA8R8G8B8;
            desc.usedWidth = desc.width = kWidth;
            desc.usedHeight = desc.height = kHeight;
            desc.mipLevels = 1;
            return desc;
        }(),
        0, 0));
    ASSERT_NE(other, nullptr);
    video_->PushRenderTarget(other.get(), 0);
    const size_t depth = video_->renderTargetStack.size();
    probe->leaveTargetPushed = true;
    SendMessageTo(effects, qzMessages::qzRender, &view);
    EXPECT_EQ(probe->offered, 1);
    EXPECT_TRUE(probe->imageSeen);
    EXPECT_EQ(video_->renderTargetStack.size(), depth);
    EXPECT_EQ(video_->renderTargetStack.back().texture, other.get());
    video_->PopRenderTarget();
    video_->EndScene();
    EXPECT_FALSE(effects->IsArmed());
    EXPECT_EQ(effects->CapturedImage(), nullptr);

    // A device reset in between: the next frame is offered again, once, and effects made after
    // it draw.
    video_->SetVideoMode(window_.get(), {kWidth, kHeight}, 1);
    probe->leaveTargetPushed = false;
    Draw(camera, 21);
    EXPECT_EQ(probe->offered, 2);
    auto* trigger = new qzCreatePostEffect;
    context.manager->AddEntity(trigger);
    int32_t sender = 0;
    SendMessageTo(trigger, qzMessages::qzTriggerMessage, &sender);
    SendMessageTo(trigger, qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(effects->Effects().Entities().size(), 3u);
    Draw(camera, 21);
    EXPECT_EQ(probe->offered, 3);
    int32_t reset = 0;
    context.manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    EXPECT_EQ(effects->Effects().Entities().size(), 1u) << "the probe stays";
}

// The global light's bake: the track seen from the first light above the start, as a grey
// image of the baked depths. The bake registers the device listener once however often it runs;
// a reset unregisters it, and a device reset or a moved light makes the bake stale.
TEST_F(LightingSceneTest, GlobalLightingBakesTheTrackSeenFromItsFirstLight) {
    Load(DemoTrackWorld());
    auto* global = new qzGlobalLighting;
    global->SetOwner(&level);
    context.manager->AddEntity(global);
    qzCamera view;
    AimAtStart(view, 800.0f, 1.5f);
    global->diffuse[0].position = view.GetPosition();
    global->diffuse[0].orientation = view.orientation;
    global->shadowWidth = kWidth;
    global->shadowHeight = kHeight;
    global->aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    global->fieldOfView = 1.2f;
    global->nearDistance = 10.0f;
    global->farDistance = 6000.0f;
    uint8_t unused = 0;
    int32_t sender = 0;
    SendMessageTo(global, qzMessages::qzTriggerPreCache, &unused);
    EXPECT_NE(global->ids.lightShadow, 0);
    SendMessageTo(global, qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(qzGlobalLighting::Current(), global);

    auto registrations = [&]() {
        const std::vector<qzVideoListener*>& listeners = video_->Listeners();
        return std::count(listeners.begin(), listeners.end(), global);
    };
    EXPECT_TRUE(global->IsBakeStale(u"Demo"));
    global->Bake(*world_, u"Demo");
    global->Bake(*world_, u"Demo");
    EXPECT_EQ(registrations(), 1);
    EXPECT_FALSE(global->IsBakeStale(u"DEMO"));
    EXPECT_TRUE(global->IsBakeStale(u"Other"));
    ASSERT_NE(global->ShadowTexture(), nullptr);
    std::vector<uint32_t> texels(static_cast<size_t>(kWidth * kHeight));
    ASSERT_TRUE(video_->ReadRenderTarget(global->ShadowTexture(), texels.data(),
                                         static_cast<uint32_t>(texels.size() * 4)));
    // The red channel holds 1 - the clip depth, and the clear value 1 where nothing was drawn
    // (shown red). Shown as the distance along the light's axis: near white, far black.
    std::vector<uint32_t> grey;
    int32_t drawn = 0;
    for (uint32_t texel : texels) {
        const float depth = static_cast<float>((texel >> 16) & 0xFF) / 255.0f;
        if (depth >= 1.0f) {
            grey.push_back(0xFFFF0000u);
            continue;
        }
        ++drawn;
        const float n = global->nearDistance;
        const float f = global->farDistance;
        const float z = n / (1.0f - (1.0f - depth) * (f - n) / f);
        const float shade = std::clamp(1.0f - (z - n) / (f - n), 0.0f, 1.0f);
        const auto level = static_cast<uint32_t>(shade * 255.0f);
        grey.push_back(0xFF000000u | level << 16 | level << 8 | level);
    }
    EXPECT_GT(drawn, kWidth * kHeight / 4) << "the track is in the light's view";
    ExpectGoldenImage(grey, kWidth, kHeight, "global_lighting_bake");

    SendMessageTo(global, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(registrations(), 0);
    global->Bake(*world_, u"Demo");
    EXPECT_EQ(registrations(), 1);
    video_->SetVideoMode(window_.get(), {kWidth, kHeight}, 1);
    EXPECT_TRUE(global->IsBakeStale(u"Demo"));
    global->Bake(*world_, u"Demo");
    global->diffuse[0].position.y += 1.0f;
    EXPECT_TRUE(global->IsBakeStale(u"Demo"));

    // The frusta on the mission objects' pass, only with the debug view on.
    video_->BeginScene();
    qzTriggerRenderRequest request;
    request.pass = qzGlobalLighting::kDebugPass;
    SendMessageTo(global, qzMessages::qzTriggerRender, &request);
    const uint32_t without = video_->drawCalls;
    global->debugView = 1;
    request.pass = 24;
    SendMessageTo(global, qzMessages::qzTriggerRender, &request);
    EXPECT_EQ(video_->drawCalls, without);
    request.pass = qzGlobalLighting::kDebugPass;
    SendMessageTo(global, qzMessages::qzTriggerRender, &request);
    EXPECT_GT(video_->drawCalls, without);
    video_->EndScene();

    SendMessageTo(global, qzMessages::qzTriggerDestroy, &unused);
    EXPECT_EQ(registrations(), 0);
    EXPECT_EQ(qzGlobalLighting::Current(), nullptr);
}

}  // namespace

// Every style of the light effects compiles on the device, the instanced volumes too: their
// record has more rows than a vertex has texture coordinates.
TEST_F(LightingSceneTest, EveryStyleOfTheVolumeLightsCompiles) {
    g_Variables.Set(u"LightingQuality", u"1");
    Load(DemoTrackWorld());
    for (const char16_t* file : {u"qzOmniLight.QZS", u"qzSpotLight.QZS"}) {
        for (const char16_t* shadow : {u"0", u"1"}) {
            qzPropertyList defines;
            defines.Set(u"DIFFUSE", u"1");
            defines.Set(u"LightCount", u"1");
            if (shadow[0] == u'1') {
                defines.Set(u"SHADOW", u"1");
            }
            std::unique_ptr<qzShaderInstance> instance(video_->LoadShader(file, defines));
            ASSERT_NE(instance, nullptr);
            for (const char16_t* style : {u"Default", u"Single", u"Instanced"}) {
                ASSERT_TRUE(instance->SelectStyleByName(style));
                EXPECT_TRUE(instance->HasAllPrograms())
                    << std::string(file, file + 15) << " style " << std::string(style, style + 4)
                    << " shadow " << char(shadow[0]);
            }
        }
    }
}
