// The bloom renderer: its light list, the lighting and fog variables of pass 0, its blur taps,
// and the buffers that follow the player count.
#include "render/variants/wii_lighting.h"

#include "foundation/entity_manager.h"
#include "model/mesh/mesh_services.h"
#include "render/lights/fast_light.h"
#include "scene/level.h"
#include "tests/golden_image.h"
#include "tests/menu/menu_screen_fixture.h"
#include "tests/temp_folder.h"
#include "video/camera.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"
#include "video/texture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class WiiManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// Adds the moving-camera interface to an ordinary camera and lets a test set the speed. A plain
// qzCamera lacks that interface, which the radial blur test uses as its contrast.
class SpeedCamera : public qzCamera, public qzMovingCamera {
public:
    float SmoothedSpeed() const override { return speed; }
    float speed = 0.0f;
};

class WiiLightingTest : public ::testing::Test {
protected:
    void SetUp() override { level.entityManager = manager; }
    // TearDown runs before the fixture's members are destroyed, so whatever Release tears down
    // still finds level and scene alive.
    void TearDown() override { manager->Release(); }

    // Looks a variable up by name and returns the address it holds, or null if none is found.
    // Tests compare that address with the renderer's own data, so they check that the block itself
    // is published and not a copy.
    const void* Value(const char16_t* name) {
        qzShaderVar* var = nullptr;
        scene.Find(scene.Declare(name, kShaderVarBlock, true, false), var);
        return var != nullptr ? var->Pointer() : nullptr;
    }

    WiiManager* manager = new WiiManager;
    qzLevelMLP level;
    qzShaderVarSet scene;
};

TEST_F(WiiLightingTest, EveryLightOfTheLevelIsListedInTheOrderAdded) {
    // One light joins before the renderer and one after, so the list must both gather the lights
    // already present and follow later additions.
    auto* before = new qzFastLight;
    manager->AddEntity(before);
    auto* lighting = new qzWiiLighting(&level, &scene, false);
    manager->AddEntity(lighting);
    auto* spot = new qzFastLight;
    spot->SetLightType(qzFastLight::kSpot);
    manager->AddEntity(spot);
    ASSERT_EQ(lighting->Lights().size(), 2u);  // positional lights too
    EXPECT_EQ(lighting->Lights()[0], before);
    EXPECT_EQ(lighting->Lights()[1], spot);
    // Removing with 0 takes the light out of the scene but leaves the object alive, so the test
    // deletes it at the end. The spot light leaves through Destroy instead and must not be touched
    // afterwards.
    manager->RemoveEntity(before, 0);
    ASSERT_EQ(lighting->Lights().size(), 1u);
    spot->Destroy(1);
    EXPECT_TRUE(lighting->Lights().empty());
    delete before;
}

TEST_F(WiiLightingTest, PassZeroPublishesLightsAndFog) {
    auto* lighting = new qzWiiLighting(&level, &scene, false);
    manager->AddEntity(lighting);
    auto* light = new qzFastLight;
    light->diffuseColour = {1.0f, 0.5f, 0.0f};
    light->diffuseIntensity = 2.0f;
    manager->AddEntity(light);
    lighting->ambientColour = {0.2f, 0.4f, 0.6f, 1.0f};
    lighting->fogNear = 100.0f;
    lighting->fogFar = 300.0f;
    qzCamera camera;
    camera.SetNearPlane(2.0f);
    camera.SetFarPlane(1002.0f);
    camera.Update();
    qzRender message;
    message.camera = &camera;
    message.pass = 0;
    SendMessageTo(lighting, qzMessages::qzRender, &message);

    const qzWiiLightData& data = lighting->LightData();
    EXPECT_EQ(Value(u"LightData"), &data);
    // Ambient is halved on its way into the block: green 0.4 becomes 0.2.
    EXPECT_FLOAT_EQ(data.ambient.g, 0.2f);
    ASSERT_EQ(data.count, 1);
    const qzWiiLightRecord& record = data.records[0];
    EXPECT_EQ(record.direction, (qzVector3{-0.0f, -0.0f, -1.0f}));
    EXPECT_FLOAT_EQ(record.diffuse.r, 1.0f);  // 1 x 2 x 0.5
    EXPECT_FLOAT_EQ(record.diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(record.diffuse.a, 2.0f);  // 2 x 2 x 0.5
    EXPECT_FLOAT_EQ(record.specular.r, 0.5f);

    const qzWiiFogData& fog = lighting->FogData();
    EXPECT_EQ(fog.fogNear, 100.0f);
    EXPECT_EQ(fog.fogFar, 300.0f);
    EXPECT_EQ(fog.cameraNear, 2.0f);
    // The camera range is 1002 - 2 = 1000, and its inverse is 0.001.
    EXPECT_FLOAT_EQ(fog.inverseCameraRange, 0.001f);
    // The second fog block carries twice the far distance: 300 becomes 600.
    EXPECT_EQ(lighting->FogData2().fogFar, 600.0f);
    EXPECT_EQ(Value(u"FogData2"), &lighting->FogData2());
    // The fog matrix's first row gives (d - near) / (far - near) for d = -z.
    const qzMatrix& m = lighting->FogMatrix();
    const qzVector3 p{7, 3, -200};
    // The point is at depth 200, so the result is (200 - 100) / (300 - 100) = 0.5. Its x and y are
    // not zero, so a stray factor on either would show.
    EXPECT_NEAR(m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3], 0.5f, 1e-6);

    // Other passes and overridden techniques publish nothing new.
    lighting->fogNear = 0.0f;
    message.pass = 1;
    SendMessageTo(lighting, qzMessages::qzRender, &message);
    message.pass = 0;
    message.techniqueOverride = 5;
    SendMessageTo(lighting, qzMessages::qzRender, &message);
    // fogNear was set to 0 before both messages, so a block published again would read 0 here. The
    // value 100 shows that neither pass 1 nor the overridden pass 0 refreshed it.
    EXPECT_EQ(lighting->FogData().fogNear, 100.0f);
}

TEST_F(WiiLightingTest, EqualFogLimitsAndBloomLimitsStayFinite) {
    auto* lighting = new qzWiiLighting(&level, &scene, false);
    manager->AddEntity(lighting);
    // Both ranges are zero here: 50 - 50 for the fog and 10 - 10 for the camera planes. A plain
    // division by either would give infinity or NaN, which would then reach the shaders.
    lighting->fogNear = lighting->fogFar = 50.0f;
    qzCamera camera;
    camera.SetNearPlane(10.0f);
    camera.SetFarPlane(10.0f);
    qzRender message;
    message.camera = &camera;
    SendMessageTo(lighting, qzMessages::qzRender, &message);
    for (float value : lighting->FogMatrix().m) {
        EXPECT_TRUE(std::isfinite(value));
    }
    EXPECT_TRUE(std::isfinite(lighting->FogData().inverseCameraRange));
    EXPECT_TRUE(std::isfinite(WiiFogMatrix(1.0f, 1.0f).m[0]));
}

TEST_F(WiiLightingTest, TheBlurTapsStepThroughAQuarterSizedBuffer) {
    // The tap matrices are read straight after construction, without a manager or a render
    // message, so the constructor has to fill them.
    qzWiiLighting lighting(&level, &scene, true);
    for (int tap = 0; tap < 7; ++tap) {
        // Direction 0 shifts x through element 3 and direction 1 shifts y through element 7. An
        // offset of 1 would move the sample by 1/160 = 0.00625 across or 1/120 down. The other
        // axis stays unshifted and the scale stays 1.
        EXPECT_FLOAT_EQ(lighting.TapMatrix(0, tap).m[3], kWiiBlurOffsets[tap] / 160.0f);
        EXPECT_FLOAT_EQ(lighting.TapMatrix(1, tap).m[7], kWiiBlurOffsets[tap] / 120.0f);
        EXPECT_EQ(lighting.TapMatrix(0, tap).m[7], 0.0f);
        EXPECT_EQ(lighting.TapMatrix(1, tap).m[0], 1.0f);
    }
}

TEST_F(WiiLightingTest, TheRadialBlurNeedsAMovingCamera) {
    auto* lighting = new qzWiiLighting(&level, &scene, true);
    manager->AddEntity(lighting);
    qzRender message;
    qzCamera still;
    message.camera = &still;
    message.pass = 3;
    SendMessageTo(lighting, qzMessages::qzRender, &message);
    EXPECT_FALSE(lighting->RadialBlurOn());
    SpeedCamera moving;
    // The speeds 0.009 and 0.01 bracket the threshold: the first leaves the blur off and the
    // second, equal to the limit, turns it on. Comparing with a strict "greater than 0.01" would
    // break this.
    moving.speed = 0.009f;
    message.camera = &moving;
    SendMessageTo(lighting, qzMessages::qzRender, &message);
    EXPECT_FALSE(lighting->RadialBlurOn());
    moving.speed = 0.01f;
    SendMessageTo(lighting, qzMessages::qzRender, &message);
    EXPECT_TRUE(lighting->RadialBlurOn());
}

TEST_F(WiiLightingTest, FivePlayersGetNoBuffersButStillTheirVariables) {
    // The player count is set before the renderer is made. With five players OrgBuffer is null, so
    // code using the buffers has to allow for that, while the fog variable is still published.
    level.players.resize(5);
    auto* lighting = new qzWiiLighting(&level, &scene, true);
    manager->AddEntity(lighting);
    qzCamera camera;
    camera.Update();
    qzRender message;
    message.camera = &camera;
    SendMessageTo(lighting, qzMessages::qzRender, &message);
    EXPECT_EQ(lighting->OrgBuffer(), nullptr);
    EXPECT_NE(Value(u"FogData"), nullptr);
}

}  // namespace

// The bloom on a headless screen: a white square on a dark ground gets its glow.

namespace {

class WiiBloomScreen : public MenuScreenTest<TempFolderTest> {
protected:
    void SetUp() override {
        MenuScreenTest<TempFolderTest>::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the folder is used. TearDown still runs in that case, and manager
        // exists by then because its member initialiser created it.
        if (this->IsSkipped() || this->HasFatalFailure()) {
            return;
        }
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(kDemoData / "Shaders" / "Wii")) {
            // Only the file name is kept, so the shaders land directly in the test folder.
            // copy_file throws if a file of that name is already there.
            fs::copy_file(entry.path(), this->folder_ / entry.path().filename());
        }
        level.entityManager = manager;
        level.players.resize(1);
    }
    void TearDown() override {
        // The entities are released while the video device is still current. The global device
        // pointer is then cleared before the base fixture cleans up, so that it cannot outlive the
        // device.
        manager->Release();
        SetCurrentVideoDevice(nullptr);
        MenuScreenTest<TempFolderTest>::TearDown();
    }
    void Open(int32_t width, int32_t height) {
        OpenScreen(width, height);
        // video_ keeps ownership and the global only borrows the pointer, so this has to follow
        // OpenScreen.
        SetCurrentVideoDevice(video_.get());
    }

    WiiManager* manager = new WiiManager;
    qzLevelMLP level;
    qzShaderVarSet scene;
};

TEST_F(WiiBloomScreen, TheBloomGlowsAroundWhatIsBright) {
    Open(128, 96);
    auto* lighting = new qzWiiLighting(&level, &scene, true);
    manager->AddEntity(lighting);
    // The limits separate the two squares: white at 1.0 reaches the end of the range, while grey
    // at 0.5 stays below the start of 0.6 and gives no glow.
    lighting->bloomStart = 0.6f;
    lighting->bloomEnd = 1.0f;
    lighting->bloomColour = {1.0f, 0.9f, 0.6f, 1.0f};
    qzCamera camera;
    camera.Update();
    qzRender message;
    message.camera = &camera;
    message.pass = 0;
    SendMessageTo(lighting, qzMessages::qzRender, &message);
    // The buffers of one player.
    ASSERT_NE(lighting->OrgBuffer(), nullptr);
    // The buffer sizes do not follow the 128 x 96 screen: the first is 640 wide and the smallest
    // blur buffer a quarter of that, 160.
    EXPECT_EQ(lighting->OrgBuffer()->GetWidth(), 640.0f);
    EXPECT_EQ(lighting->BlurBuffer4()->GetHeight(), 228.0f);
    EXPECT_EQ(lighting->BlurBuffer16()->GetWidth(), 160.0f);

    BeginFrame({0.1f, 0.15f, 0.25f, 1.0f});
    renderer_->FillRect({16, 16, 48, 48}, {1, 1, 1, 1}, SpriteShaderSolid);            // bright
    renderer_->FillRect({80, 40, 112, 72}, {0.5f, 0.5f, 0.5f, 1}, SpriteShaderSolid);  // dim
    message.pass = 10;
    // Pass 10 comes after both squares are drawn, because the bloom works from what is already in
    // the frame. The pixels are read back only after it.
    SendMessageTo(lighting, qzMessages::qzRender, &message);
    const std::vector<uint32_t> pixels = Pixels();
    // Around the white square the ground is lit; around the grey one it is not.
    const auto green = [&](int x, int y) { return (pixels[y * 128 + x] >> 8) & 0xFF; };
    // Each sample lies 4 pixels outside a square at its middle height: x = 52 is right of the
    // white edge at 48, and x = 76 is left of the grey edge at 80. The margin of 8 levels keeps
    // small rounding differences from passing as a glow.
    EXPECT_GT(green(52, 32), green(76, 56) + 8);
    ExpectGoldenImage(pixels, 128, 96, "wii_bloom");
}

}  // namespace
