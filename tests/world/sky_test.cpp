// The sky: flare files of every shape, the dome's placement round the camera, one dome at a
// time, the variables it publishes and drops, and the demo track under its sky (a golden image).
#include "world/environment/sky.h"
#include "model/mesh/mesh.h"
#include "tests/world/environment_fixture.h"
#include "video/shader_var.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(QzSkyFlareFile, OnlyTheMagicAndTenBytesMakeAFlareFile) {
    const std::vector<uint8_t> valid = EncodeFlareFile({0.25f, 0.5f, -0.75f});
    ASSERT_EQ(valid.size(), 19u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool flare;
        qzVector3 direction;
    } cases[] = {
        {"whole", valid, true, {0.25f, 0.5f, -0.75f}},
        {"with more after it",
         [&] {
             std::vector<uint8_t> b = valid;
             b.resize(40, 0xAB);
             return b;
         }(),
         true,
         {0.25f, 0.5f, -0.75f}},
        {"nine bytes", {valid.begin(), valid.begin() + 9}, false, {0.0f, 0.0f, -1.0f}},
        {"ten bytes: the direction's missing bytes read 0",
         {valid.begin(), valid.begin() + 10},
         true,
         {0.0f, 0.0f, 0.0f}},
        {"third byte not 2",
         [&] {
             std::vector<uint8_t> b = valid;
             b[2] = '3';
             return b;
         }(),
         false,
         {0.0f, 0.0f, -1.0f}},
        {"empty", {}, false, {0.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qzVector3 direction{9.0f, 9.0f, 9.0f};
        EXPECT_EQ(ReadFlareFile(c.bytes.data(), c.bytes.size(), direction), c.flare);
        if (c.bytes.size() != 10) {
            EXPECT_EQ(direction, c.direction);
        } else {
            // Three bytes of x: only its low bytes are there.
            EXPECT_EQ(direction.y, 0.0f);
            EXPECT_EQ(direction.z, 0.0f);
        }
    }
}

TEST(QzSkyNames, RemovingANameTakesTheFirstEqualEntryWithoutRegardToCase) {
    std::vector<qzSharedString> list = {u"Textures", u"Skies\\Demo", u"SKIES\\demo"};
    EXPECT_TRUE(RemoveNameFromList(list, u"skies\\DEMO"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].View(), u"SKIES\\demo");
    EXPECT_FALSE(RemoveNameFromList(list, u"Maps"));
}

class SkyTest : public EnvironmentTest {};

TEST_F(SkyTest, TheDomeLiesAtFourFifthsOfTheFarDistanceRoundTheCameraWhateverItsRotation) {
    qzSky sky(&level, 1.0f, u"Skies\\Demo");
    const qzVector3 camera{100.0f, 50.0f, -300.0f};
    const qzMatrix world = sky.DomeMatrix(camera, 8192.0f);
    // The dome's centre stays on the camera; a point of the dome lies at 0.8 x far from it.
    EXPECT_EQ(world.TransformPoint({0.0f, 0.0f, 0.0f}), camera);
    const qzVector3 up = world.TransformPoint({0.0f, qzSky::kMeshRadius, 0.0f}) - camera;
    EXPECT_NEAR(Vector3Length(up), 8192.0f * 0.8f, 0.01f);
    EXPECT_NEAR(8192.0f * 0.8f / qzSky::kMeshRadius, 0.258f, 0.001f);
    // Turned about the vertical by the rotation.
    const qzVector3 east = world.TransformPoint({qzSky::kMeshRadius, 0.0f, 0.0f}) - camera;
    EXPECT_NEAR(std::fabs(std::atan2(east.z, east.x)), 1.0f, 1e-4f);
}

TEST_F(SkyTest, ASecondSkyTakesTheDomeAndTheFirstDrawsNothing) {
    level.sceneVariables = nullptr;
    auto first = std::make_unique<qzSky>(&level, 0.0f, u"Skies\\Demo");
    EXPECT_TRUE(first->HasFlare());
    EXPECT_NE(first->Mesh(), nullptr);
    EXPECT_EQ(CurrentSky(), first.get());
    {
        qzSky second(&level, 0.0f, u"Skies\\Missing");
        EXPECT_EQ(first->Mesh(), nullptr);
        EXPECT_EQ(CurrentSky(), &second);
        EXPECT_FALSE(second.HasFlare());
        EXPECT_EQ(second.FlareDirection(), (qzVector3{0.0f, 0.0f, -1.0f}));
        // The folder only helps the dome's textures load: it leaves the search list again.
        EXPECT_EQ(g_TextureFactory.folders.size(), 1u);
        qzCamera camera;
        LookAt(camera, {0, 10, 0}, {0, 10, -100});
        qzRender message;
        message.camera = &camera;
        message.passMask = ~0u;
        first->OnRender(&message);  // nothing to draw with, nothing drawn
    }
    EXPECT_EQ(CurrentSky(), nullptr);
}

TEST_F(SkyTest, TheDemoTrackDrawsUnderItsSkyAndTheSkyTakesItsTexturesAlongWhenItGoes) {
    Load(DemoTrackWorld());
    auto* sky = new qzSky(&level, 0.0f, u"Skies\\Demo");
    Manager()->AddEntity(sky);
    qzShaderVarSet& scene = world_->SceneVariables();
    const int32_t reflectionId = scene.Declare(u"ReflectionTex", kShaderVarObject, false, false);
    qzShaderVar* reflection = nullptr;
    ASSERT_TRUE(scene.Find(reflectionId, reflection));
    EXPECT_EQ(reflection->Pointer(), sky->ReflectionTexture());
    EXPECT_NE(sky->ReflectionTexture(), nullptr);

    // From the grass inside the first bend, looking up the main straight towards the stand.
    qzCamera camera;
    LookAt(camera, {-3000.0f, 80.0f, 300.0f}, {0.0f, 300.0f, -1400.0f});
    ExpectGoldenImage(Draw(camera), kWidth, kHeight, "sky_demo_track");

    Manager()->DestroyEntity(sky, 1);
    ASSERT_TRUE(scene.Find(reflectionId, reflection));
    EXPECT_EQ(reflection->Pointer(), nullptr);
}
