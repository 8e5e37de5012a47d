// The camera effects read from descriptions and run against entity cameras of a level's player
// list: the rumble's shake by distance and range, its lifetime and its range sphere; the motion
// blur's falloff; the texture and shader containers' loading and registries; and the demo's side
// ram effect shaking the player's chase camera.
#include "effects/camera/camera_effects.h"
#include "effects/camera/camera_rumble.h"
#include "effects/camera/motion_blur.h"
#include "effects/camera/resource_containers.h"

#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "foundation/file_system.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "race/camera/entity_camera.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "tests/stub_video.h"
#include "tests/temp_folder.h"
#include "vehicles/types/camera_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

class Manager : public qzEntityManager {
public:
    Manager() { SetNextId(0x20000); }
    int32_t NewId() override { return TakeNextId(); }
};

class Owner final : public qzCameraOwner {
public:
    int32_t PlayerCount() const override { return 2; }
    int32_t PlayerIndexOf(const qzEntityCamera*) const override { return 0; }
    bool CameraEditOn() const override { return false; }
};

// Makes the object of one element and hands it the element, as the effect does; stays the
// handler of everything else.
template <typename Object>
class Root : public qzDescriptionHandler {
public:
    Root(const char* element) : element_(element) {}
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override {
        if (DescriptionNameIs(name, element_)) {
            made.push_back(std::make_unique<Object>());
            made.back()->OnDescriptionElement(stack, name, attributes);
        } else {
            stack.Push(this);
        }
    }
    std::vector<std::unique_ptr<Object>> made;

private:
    const char* element_;
};

template <typename Object>
std::unique_ptr<Object> Read(const char* element, const std::string& xml) {
    Root<Object> root(element);
    qzDescriptionStack stack;
    stack.Push(&root);
    EXPECT_TRUE(ReadDescription(stack, xml.data(), xml.size()));
    EXPECT_EQ(stack.Depth(), 1);
    EXPECT_EQ(root.made.size(), 1u);
    return root.made.empty() ? nullptr : std::move(root.made.front());
}

void Place(qzEntity& entity, const qzVector3& position) {
    qzUpdateOrientationMsg orientation;
    orientation.placement = MatrixFromTranslation(position);
    SendMessageTo(&entity, qzMessages::qzUpdateOrientation, &orientation);
}

void Step(qzEntity& entity, float dt) {
    SendMessageTo(&entity, qzMessages::qzUpdate, &dt);
}

// Two players whose entity cameras stand where a test puts them.
class PlayerCameras : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& camera : cameras) {
            camera = std::make_unique<qzEntityCamera>(&owner);
            level.players.push_back({camera.get(), 0});
        }
        level.players.pop_back();  // one player unless a test adds the second
    }
    void AddSecondPlayer() { level.players.push_back({cameras[1].get(), 0}); }

    Owner owner;
    qzLevelMLP level;
    std::unique_ptr<qzEntityCamera> cameras[2];
};

using CameraRumbles = PlayerCameras;

TEST_F(CameraRumbles, ShakeGrowsWithTheDistanceInsideEachRangeAndStopsBeyondIt) {
    auto rumble = Read<qzCameraRumble>("cameraRUMBLE", R"(<FX><cameraRUMBLE TTL="2">
        <rumble posintensity="5" PosRange="10" RotIntensity="3" RotRange="15" Other="1"/>
        </cameraRUMBLE></FX>)");
    ASSERT_TRUE(rumble);
    EXPECT_EQ(rumble->lifetimeLeft, 2.0f);
    rumble->SetLevel(&level);
    Place(*rumble, {100.0f, 0.0f, 0.0f});
    struct Case {
        float distance;
        float position;  // per second
        float rotation;
    };
    // The distance is the engine's approximation, a few millionths off: the edges are tested
    // just inside.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},                  // at the rumble itself: nothing
        {9.0f, 4.5f, 9.0f * 3 / 15},         // both ranges
        {9.999f, 4.9995f, 9.999f * 3 / 15},  // the edge of the position range: its intensity
        {12.0f, 0.0f, 12.0f * 3 / 15},       // the rotation range only
        {14.999f, 0.0f, 14.999f * 3 / 15},   // the edge of the rotation range
        {15.5f, 0.0f, 0.0f},                 // beyond both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        qzEntityCamera& camera = *cameras[0];
        camera.positionShock = camera.rotationShock = 0.0f;
        camera.SetPosition({100.0f, 0.0f, c.distance});
        Step(*rumble, 0.1f);
        EXPECT_NEAR(camera.positionShock, c.position * 0.1f, 1e-4f);
        EXPECT_NEAR(camera.rotationShock, c.rotation * 0.1f, 1e-4f);
    }
}

TEST_F(CameraRumbles, TwoPlayersAreShakenEachByTheirOwnDistance) {
    AddSecondPlayer();
    auto rumble = Read<qzCameraRumble>(
        "CameraRumble",
        R"(<FX><CameraRumble><Rumble PosIntensity="8" PosRange="20"/></CameraRumble></FX>)");
    rumble->SetLevel(&level);
    cameras[0]->SetPosition({5.0f, 0.0f, 0.0f});
    cameras[1]->SetPosition({0.0f, -15.0f, 0.0f});
    Step(*rumble, 0.5f);
    EXPECT_NEAR(cameras[0]->positionShock, 8.0f * 5 / 20 * 0.5f, 1e-4f);
    EXPECT_NEAR(cameras[1]->positionShock, 8.0f * 15 / 20 * 0.5f, 1e-4f);
    EXPECT_EQ(cameras[0]->rotationShock, 0.0f);  // no rotation range
}

// Without "TTL" the rumble outlives any update; without "Rumble" its ranges are 0 and it shakes
// nothing, not even a camera at its own position (where the formula is 0 / 0).
TEST_F(CameraRumbles, ABareRumbleLastsAndShakesNothing) {
    auto rumble = Read<qzCameraRumble>("CameraRumble", "<FX><CameraRumble/></FX>");
    rumble->SetLevel(&level);
    Step(*rumble, 1e6f);
    EXPECT_EQ(cameras[0]->positionShock, 0.0f);
    EXPECT_EQ(cameras[0]->rotationShock, 0.0f);
    EXPECT_FALSE(std::isnan(cameras[0]->positionShock));
    EXPECT_GT(rumble->lifetimeLeft, 1e11f);
}

// TTL 0.5 with updates of 0.2 s: lifetimes 0.3, 0.1 and -0.1; three updates shake and the third
// ends the rumble.
TEST_F(CameraRumbles, TheUpdateThatEndsTheLifetimeStillShakes) {
    Manager& manager = *new Manager;
    auto* rumble = Read<qzCameraRumble>("CameraRumble", R"(<FX><CameraRumble TTL="0.5">
        <Rumble PosIntensity="5" PosRange="10"/></CameraRumble></FX>)")
                       .release();
    rumble->SetLevel(&level);
    manager.AddEntity(rumble);
    const int32_t id = rumble->GetEntityId();
    cameras[0]->SetPosition({9.0f, 0.0f, 0.0f});
    for (int update = 1; update <= 3; ++update) {
        SCOPED_TRACE(update);
        ASSERT_NE(manager.GetEntity(id), nullptr);
        Step(*rumble, 0.2f);
        EXPECT_NEAR(cameras[0]->positionShock, update * 4.5f * 0.2f, 1e-4f);
    }
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    manager.Release();
}

// Records the debug draws.
class DrawingVideo : public StubVideo {
public:
    void DrawIndexedUserPrimitives(const uint32_t* indices, qzRange indexRange,
                                   const qzVector3* positions, qzRange vertexRange,
                                   const qzColour& colour, int32_t type) override {
        ++draws;
        indexCount = indexRange.count;
        this->type = type;
        this->colour = colour;
        used.clear();
        for (int32_t i = 0; i < indexRange.count; ++i) {
            ASSERT_LT(static_cast<int32_t>(indices[i]), vertexRange.count);
            used.push_back(positions[vertexRange.first + static_cast<int32_t>(indices[i])]);
        }
    }
    int draws = 0;
    int32_t indexCount = 0;
    int32_t type = -1;
    qzColour colour{};
    std::vector<qzVector3> used;
};

TEST_F(CameraRumbles, ShowRumbleDrawsTheLargerRangeAsAGreenSphereInTheDebugPass) {
    DrawingVideo video;
    SetCurrentVideoDevice(&video);
    auto rumble = Read<qzCameraRumble>("CameraRumble", R"(<FX><CameraRumble>
        <Rumble PosRange="30" RotRange="12"/></CameraRumble></FX>)");
    Place(*rumble, {1.0f, 2.0f, 3.0f});
    auto render = [&](int32_t pass, int32_t technique) {
        qzRender message;
        message.pass = pass;
        message.techniqueOverride = technique;
        SendMessageTo(rumble.get(), qzMessages::qzRender, &message);
    };
    render(26, 0);  // "ShowRumble" is 0 by default
    g_Variables.Set(u"ShowRumble", u"1");
    render(25, 0);
    render(26, 7);
    EXPECT_EQ(video.draws, 0);
    render(26, 0);
    g_Variables.Set(u"ShowRumble", u"");
    SetCurrentVideoDevice(nullptr);
    ASSERT_EQ(video.draws, 1);
    EXPECT_EQ(video.type, kPrimitiveTriangles);
    EXPECT_EQ(video.indexCount, 80 * 3);  // an icosahedron split once
    EXPECT_EQ(video.colour.r, 0.0f);
    EXPECT_EQ(video.colour.g, 1.0f);
    EXPECT_EQ(video.colour.b, 0.0f);
    EXPECT_EQ(video.colour.a, 1.0f);
    for (const qzVector3& p : video.used) {
        EXPECT_NEAR(Vector3Length(p - qzVector3{1.0f, 2.0f, 3.0f}), 30.0f, 1e-3f);
    }
}

using MotionBlurs = PlayerCameras;

TEST_F(MotionBlurs, BlurIsFullWithinTheMinimumRangeAndFadesToNothingAtTheMaximum) {
    AddSecondPlayer();
    auto blur = Read<qzEffectMotionBlur>("motionblur", R"(<FX><motionblur ttl="3">
        <BLUR Intensity="2" MinRange="10" MaxRange="30"/></motionblur></FX>)");
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->lifetimeLeft, 3.0f);
    blur->SetLevel(&level);
    Place(*blur, {0.0f, 50.0f, 0.0f});
    struct Case {
        float distance;
        float perSecond;
    };
    const Case cases[] = {{0.0f, 2.0f}, {10.0f, 2.0f}, {20.0f, 1.0f}, {30.0f, 0.0f}, {40.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        cameras[0]->extraA = 0.0f;
        cameras[1]->extraA = 0.5f;
        cameras[0]->SetPosition({c.distance, 50.0f, 0.0f});
        cameras[1]->SetPosition({0.0f, 50.0f, 100.0f});  // far away: keeps its own amount
        Step(*blur, 0.25f);
        EXPECT_NEAR(cameras[0]->extraA, c.perSecond * 0.25f, 1e-4f);
        EXPECT_EQ(cameras[1]->extraA, 0.5f);
    }
}

TEST_F(MotionBlurs, EqualRangesMakeAHardEdge) {
    qzEffectMotionBlur blur;
    blur.minimumRange = blur.maximumRange = 10.0f;
    EXPECT_EQ(blur.Falloff(0.0f), 0.0f);
    EXPECT_EQ(blur.Falloff(9.9f), 0.0f);
    EXPECT_EQ(blur.Falloff(10.0f), 1.0f);
    EXPECT_EQ(blur.Falloff(50.0f), 1.0f);
}

TEST_F(MotionBlurs, TheUpdateThatEndsTheLifetimeBlursNothing) {
    Manager& manager = *new Manager;
    auto* blur = Read<qzEffectMotionBlur>("MotionBlur", R"(<FX><MotionBlur TTL="0.3">
        <Blur Intensity="1" MinRange="100" MaxRange="200"/></MotionBlur></FX>)")
                     .release();
    blur->SetLevel(&level);
    manager.AddEntity(blur);
    const int32_t id = blur->GetEntityId();
    Step(*blur, 0.2f);
    EXPECT_NEAR(cameras[0]->extraA, 0.2f, 1e-5f);
    Step(*blur, 0.2f);
    EXPECT_NEAR(cameras[0]->extraA, 0.2f, 1e-5f);
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    manager.Release();
}

// Loads whatever it is asked for except the names in `missing`, and remembers the order.
class LoadingVideo : public StubVideo {
public:
    class Texture : public qzTexture2DBase {
    public:
        explicit Texture(int* alive) : alive_(alive) { ++*alive_; }
        ~Texture() override { --*alive_; }
        float GetUsedWidth() const override { return 1.0f; }
        float GetUsedHeight() const override { return 1.0f; }
        uint32_t GetFormat() const override { return 0; }

    private:
        int* alive_;
    };
    qzTexture* LoadTexture(const qzSharedString& name) override {
        loaded.emplace_back(name.View());
        return name.EqualsNoCase(missing) ? nullptr : new Texture(&textures);
    }
    qzShaderInstance* LoadShader(const qzSharedString& name,
                                 const qzPropertyList& parameters) override {
        loaded.emplace_back(name.View());
        parameters.ForEach([&](const auto&, const auto&) { ++defines; });
        return new qzShaderInstance(nullptr, name, parameters);
    }
    std::vector<std::u16string> loaded;
    qzSharedString missing;
    int textures = 0;
    int defines = 0;
};

class ResourceContainers : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        SetCurrentVideoDevice(&video);
        for (const char* file : {"Textures/Fx/b_spark.qzt", "Textures/Fx/A_Glow.QZT",
                                 "Textures/Fx/c.png", "Shaders/qzGlow.QZS"}) {
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            std::ofstream(file) << "x";
        }
    }
    void TearDown() override {
        SetCurrentVideoDevice(nullptr);
        TempFolderTest::TearDown();
    }
    LoadingVideo video;
};

TEST_F(ResourceContainers, ATextureContainerLoadsEveryMatchSortedAndKeepsEmptyEntries) {
    video.missing = u"Textures\\Fx\\b_spark.qzt";
    LogCapture log;
    auto container = Read<qzTextureContainer>(
        "TextureContainer",
        R"(<FX><TextureContainer Name="Glows" FileName="Textures\Fx\*.QZT"/></FX>)");
    ASSERT_TRUE(container);
    EXPECT_EQ(container->name.View(), u"Glows");
    const std::vector<std::u16string> expected = {u"Textures\\Fx\\A_Glow.QZT",
                                                  u"Textures\\Fx\\b_spark.qzt"};
    EXPECT_EQ(video.loaded, expected);
    ASSERT_EQ(container->resources.size(), 2u);
    EXPECT_NE(container->resources[0], nullptr);
    EXPECT_EQ(container->resources[1], nullptr);  // matched but did not load
    auto empty = Read<qzTextureContainer>(
        "TextureContainer", R"(<FX><TextureContainer FileName="Textures\Fx\*.tga"/></FX>)");
    EXPECT_TRUE(empty->resources.empty());
    EXPECT_EQ(log.Count(u"Textures\\Fx\\*.tga not found"), 1u);
    EXPECT_EQ(video.textures, 1);
    container.reset();
    EXPECT_EQ(video.textures, 0);  // released with the container
}

TEST_F(ResourceContainers, AShaderContainerLoadsItsShadersWithoutDefines) {
    auto container = Read<qzShaderContainer>(
        "ShaderContainer",
        R"(<FX><ShaderContainer Name="Glow" FileName="Shaders\qzGlow.QZS"/></FX>)");
    ASSERT_TRUE(container);
    EXPECT_EQ(video.loaded, std::vector<std::u16string>{u"Shaders\\qzGlow.QZS"});
    EXPECT_EQ(video.defines, 0);
    ASSERT_EQ(container->resources.size(), 1u);
    EXPECT_NE(container->resources[0], nullptr);
}

// Each kind has its own registry: entered in the scene, found by name without regard to case,
// kept by the first of a name, left by its owner alone, and never left pointing at a container
// that went.
TEST_F(ResourceContainers, ContainersAreFoundByNameWhileInTheScene) {
    Manager& manager = *new Manager;
    auto* first = new qzTextureContainer;
    first->name = u"Glows";
    auto* second = new qzTextureContainer;
    second->name = u"GLOWS";
    auto* shaders = new qzShaderContainer;
    shaders->name = u"Glows";
    qzTextureContainer* found = nullptr;
    EXPECT_FALSE(FindInNameMap(TextureContainerRegistry(), u"glows", found));
    manager.AddEntity(first);
    manager.AddEntity(second);
    manager.AddEntity(shaders);
    ASSERT_TRUE(FindInNameMap(TextureContainerRegistry(), u"glows", found));
    EXPECT_EQ(found, first);
    qzShaderContainer* foundShaders = nullptr;
    ASSERT_TRUE(FindInNameMap(ShaderContainerRegistry(), u"GLOWS", foundShaders));
    EXPECT_EQ(foundShaders, shaders);

    // The second leaving takes nothing with it; the first leaving takes its entry.
    delete manager.RemoveEntityById(second->GetEntityId(), 1);
    ASSERT_TRUE(FindInNameMap(TextureContainerRegistry(), u"Glows", found));
    EXPECT_EQ(found, first);
    qzEntity* removed = manager.RemoveEntityById(first->GetEntityId(), 1);
    EXPECT_EQ(TextureContainerRegistry().count(u"Glows"), 0u);
    manager.AddEntity(removed);
    EXPECT_EQ(TextureContainerRegistry().count(u"Glows"), 1u);
    manager.Release();
    EXPECT_TRUE(TextureContainerRegistry().empty());
    EXPECT_TRUE(ShaderContainerRegistry().empty());
}

// A car standing still that asks its chase camera to sit 130 units behind it and follow at
// once, with no shake of its own: whatever shakes the camera comes from outside.
class StillCar : public qzEntity {
    QZ_CLASS_NAMED(StillCar, qzEntity, "qzTestStillCar",
                   QZ_ON(qzMessages::qzCamOrientation, OnOrientation),
                   QZ_ON(qzMessages::qzCamModeOverride, OnOverride),
                   QZ_ON(qzMessages::qzCamMode, OnMode))
public:
    void OnOrientation(qzCamOrientationRequest* ask) {
        ask->position = position;
        QuaternionIdentity(ask->attached);
        QuaternionIdentity(ask->detached);
        QuaternionIdentity(ask->aim);
    }
    void OnOverride(qzCamModeOverrideRequest*) {}
    void OnMode(qzCamMode* record) {
        record->Position = kEye;
        record->Target = {0.0f, 0.0f, 0.0f};
        record->Attached = false;
        record->RumbleScale = 0.0f;
        record->Shock = 0.0f;
    }
    static constexpr qzVector3 kEye{0.0f, 40.0f, 124.0f};
    qzVector3 position{500.0f, 0.0f, 500.0f};
};

// The demo's side ram: its effect, read from the demo data through the element table, shakes
// the player's chase camera (about 130 units behind the car) for a moment, then ends.
class SideRamEffect : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterCameraEffects();
        const std::filesystem::path demo =
            std::filesystem::path(QZ_DATA_DIR) / "FX" / "UniqueSideRamEffect.xml";
        std::ifstream in(demo, std::ios::binary);
        ASSERT_TRUE(in) << demo;
        std::filesystem::create_directories("FX");
        std::ofstream("FX/UniqueSideRamEffect.xml", std::ios::binary)
            << std::string(std::istreambuf_iterator<char>(in), {});
        camera = new qzEntityCamera(&owner);
        level.players.push_back({camera, 0});
        manager.AddEntity(camera);
    }
    void TearDown() override {
        manager.Release();
        ClearEffectElements();
        TempFolderTest::TearDown();
    }
    void Update(float seconds) {
        manager.EnterBusy();
        std::vector<qzEntity*> targets;
        manager.CollectHandlers(targets, qzMessages::qzUpdate.Id());
        for (qzEntity* entity : targets) {
            SendMessageTo(entity, qzMessages::qzUpdate, &seconds);
        }
        manager.LeaveBusy();
    }

    Owner owner;
    qzLevelMLP level;
    Manager& manager = *new Manager;  // Release deletes it
    qzEntityCamera* camera = nullptr;
};

TEST_F(SideRamEffect, ShakesThePlayersChaseCameraBrieflyAndEnds) {
    LogCapture log;
    auto* effect = new qzEffectSystem(u"FX\\UniqueSideRamEffect.xml", 1);
    int rumbles = 0;
    for (qzEffectComponent& component : effect->components) {
        if (auto* rumble = dynamic_cast<qzCameraRumble*>(component.entity)) {
            rumble->SetLevel(&level);
            ++rumbles;
        } else if (auto* blur = dynamic_cast<qzEffectMotionBlur*>(component.entity)) {
            blur->SetLevel(&level);
        }
    }
    EXPECT_EQ(rumbles, 1);
    // The file's other blocks belong to elements this test does not register; the camera's
    // own elements read without a word.
    for (const std::u16string& line : log.Lines()) {
        EXPECT_EQ(line.find(u"Rumble"), std::u16string::npos);
        EXPECT_EQ(line.find(u"MotionBlur"), std::u16string::npos);
    }
    Place(*effect, {500.0f, 0.0f, 500.0f});
    camera->SetPosition({500.0f, 40.0f, 624.0f});
    manager.AddEntity(effect);
    const int32_t id = effect->GetEntityId();
    float shakeAt = -1.0f;
    float seconds = 0.0f;
    for (; seconds < 3.0f && manager.GetEntity(id) != nullptr; seconds += 1.0f / 60.0f) {
        Update(1.0f / 60.0f);
        if (shakeAt < 0.0f && camera->positionShock > 0.0f) {
            shakeAt = seconds;
        }
    }
    EXPECT_EQ(shakeAt, 0.0f);  // from the first frame
    EXPECT_LT(seconds, 1.0f);  // a moment, then the effect is gone
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    // Without a followed car nothing decays it: this is all the rumble gave. Units are 20 to the
    // metre: a shake of a few tenths of a metre and a degree or so.
    EXPECT_GT(camera->positionShock, 4.0f);
    EXPECT_LT(camera->positionShock, 20.0f);
    EXPECT_GT(camera->rotationShock, 0.01f);
    EXPECT_LT(camera->rotationShock, 0.1f);
    EXPECT_GT(camera->extraA, 0.5f);  // and blurred at full strength, 2 a second
}

// The same on the real chase camera: the view jumps about by a few tenths of a metre while the
// rumble lasts and is back in its place a second after the effect has ended.
TEST_F(SideRamEffect, TheChaseCameraShakesForAMomentThenSettles) {
    auto* car = new StillCar;
    manager.AddEntity(car);
    camera->followedId = car->GetEntityId();
    camera->SetMode(0);
    camera->Settle();
    const qzVector3 still = car->position + StillCar::kEye;
    ASSERT_LT(Vector3Length(camera->GetPosition() - still), 1e-3f);

    auto* effect = new qzEffectSystem(u"FX\\UniqueSideRamEffect.xml", 1);
    for (qzEffectComponent& component : effect->components) {
        if (auto* rumble = dynamic_cast<qzCameraRumble*>(component.entity)) {
            rumble->SetLevel(&level);
        }
    }
    Place(*effect, car->position);
    const int32_t id = manager.AddEntity(effect);
    float largest = 0.0f;
    float frameTime = 1.0f / 60.0f;
    for (int frame = 0; frame < 30; ++frame) {  // the rumble's 0.4 s and a little more
        Update(frameTime);
        camera->OnFinalUpdate(&frameTime);
        largest = std::max(largest, Vector3Length(camera->GetPosition() - still));
    }
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    EXPECT_GT(largest, 2.0f);   // a tenth of a metre at least
    EXPECT_LT(largest, 20.0f);  // but never a metre
    for (int frame = 0; frame < 60; ++frame) {
        camera->OnFinalUpdate(&frameTime);
    }
    EXPECT_LT(Vector3Length(camera->GetPosition() - still), 0.1f);
    EXPECT_LT(camera->positionShock, 0.05f);
}

}  // namespace
