// The demo car as a player sees it in a race: standing on the demo track's start line, drawn by
// the client world through the forward renderer, seen from its type's chase camera (1.CAM), and
// compared exactly with a golden image (QZ_WRITE_GOLDEN=1 writes a missing one). Skips where
// headless GL is missing.
#include "app/engine.h"
#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "foundation/entity_manager.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_library.h"
#include "platform/d3d/direct3d.h"
#include "render/lights/fast_light.h"
#include "render/variants/fast_lighting.h"
#include "scene/entity_view.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "tests/golden_image.h"
#include "tools/demo_race_lighting.h"
#include "tools/demo_worlds.h"
#include "vehicles/car/car.h"
#include "vehicles/car/driver_figure.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/texture_decoders.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "world/environment/sky.h"
#include "world/load/client_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

class LookManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class LookContext : public qzGameContext {
public:
    qzEntityManager* GetEntityManager() override { return manager; }
    qzEntityManager* manager = new LookManager;
};

// The camera orientation looking along `d` without roll. A camera keeps the turn from the world
// into its view, the inverse of the turn that points its -z along `d`.
qzQuaternion LookAlong(qzVector3 d) {
    Vector3Normalize(d);
    const qzQuaternion turn =
        QuaternionMultiply(QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, std::asin(d.y)),
                           QuaternionFromAxisAngle(kWorldUp, std::atan2(-d.x, -d.z)));
    return QuaternionConjugate(turn);
}

size_t CountDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t differing = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        differing += a[i] != b[i] ? 1u : 0u;
    }
    return differing;
}

class CarLook : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterPhysics();
        // The game's texture decoders (the landscape's maps, the sky's textures): once
        // registered they stay for the process, so every test here has them from the start.
        RegisterTextureDecoders();
        LoadCarTypes();
        window_ = qzWindow::CreateHeadless({0, 0, kWidth, kHeight}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {kWidth, kHeight}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        SetCurrentVideoDevice(video_.get());
        shaderFolders_ = g_ShaderFactory.folders;
        g_ShaderFactory.folders = shaderFolders;
        g_Engine.spriteRenderer = new qzSpriteRenderer(video_.get());

        level.gameContext = &context;
        level.worldPath = u"Maps\\Demo.QZW";
        world_ = std::make_unique<qzClientWorld>(&level, video_.get(), false);
        world_->CreateSceneObjects(false);
        qzWorldLoading loading;
        for (int i = 0; i < 200 && !loading.Loaded(); ++i) {
            loading.Advance(*world_);
        }
        ASSERT_TRUE(loading.Loaded());
        started_ = true;
    }

    void TearDown() override {
        if (!started_ && video_ == nullptr) {
            return;
        }
        context.manager->Release();
        world_.reset();
        delete g_Engine.spriteRenderer;
        g_Engine.spriteRenderer = nullptr;
        SetCurrentVideoDevice(nullptr);
        g_ShaderFactory.folders = shaderFolders_;
        video_.reset();
        window_.reset();
        ShutdownPhysics();
        ReleaseCarTypes();
        std::filesystem::current_path(previous_);
    }

    // A car of the type on the start line (or `along` the road from it), facing along the road,
    // settled on its wheels.
    qzCar* SettleAtStart(const char16_t* typeName, float along = 0.0f) {
        qzCarType* type = CarTypeAt(FindCarTypeIndexByName(typeName, false));
        EXPECT_NE(type, nullptr);
        qzCarSetup setup;
        auto* car = new qzCar(&level, type, setup);
        const TrackPoint start = DemoTrackPoint(along);
        const qzQuaternion heading =
            QuaternionFromAxisAngle(kWorldUp, std::atan2(-start.forward.x, -start.forward.z));
        qzCar::Spawn(car, start.position, heading, kZeroVector3, 0);
        float dt = 1.0f / 60.0f;
        for (int frame = 0; frame < 240; ++frame) {
            world_->StepPhysics(dt);
            SendMessageTo(car, qzMessages::qzUpdate, &dt);
        }
        return car;
    }

    // The type's chase camera (its first camera record): placed and aimed in the car's frame.
    void AimChase(qzCamera& camera, qzCar& car) {
        const qzCamMode& chase = car.Type()->cameras[0];
        const qzMatrix body = MatrixFromQuaternionPosition(car.GetQuaternion(), car.GetPosition());
        const qzVector3 eye = Vector3TransformTo(chase.Position, body);
        const qzVector3 target = Vector3TransformTo(chase.Target, body);
        camera.SetPosition(eye);
        camera.orientation = LookAlong(target - eye);
        camera.SetAspectRatio(static_cast<float>(kWidth) / static_cast<float>(kHeight));
        camera.SetFov(chase.Data[0].FOV);
        camera.SetNearPlane(5.0f);
        camera.SetFarPlane(20000.0f);
        camera.Update();
    }

    std::vector<uint32_t> Draw(qzCamera& camera, int32_t passCount = 2) {
        qzRender view;
        view.camera = &camera;
        video_->BeginScene();
        world_->CollectAndRender(&view, 0, passCount, &world_->RenderQueue());
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        return pixels;
    }

    std::vector<qzSharedString> shaderFolders = {u"Shaders", u"Shaders\\Sprite"};
    LookContext context;
    qzLevelMLP level;
    std::unique_ptr<qzClientWorld> world_;

    std::unique_ptr<qzD3D9Video> video_;

private:
    std::filesystem::path previous_;
    std::unique_ptr<qzWindow> window_;
    std::vector<qzSharedString> shaderFolders_;
    bool started_ = false;
};

TEST_F(CarLook, TheCoupeOnTheStartLineFromItsChaseCamera) {
    qzCar* car = SettleAtStart(u"Runner");
    qzCamera camera;
    AimChase(camera, *car);
    // In the scene's pass the car draws its model; the model entity, which the scene lists as
    // well, leaves the drawing to the car, so that the car is drawn once and only when seen.
    qzRender pass;
    pass.camera = &camera;
    pass.pass = 1;
    pass.passMask = RenderPassMask(1);
    video_->BeginScene();
    uint32_t before = video_->drawCalls;
    car->CurrentModel()->Render(pass, nullptr);
    const uint32_t modelDraws = video_->drawCalls - before;
    before = video_->drawCalls;
    SendMessageTo(car->CurrentModel(), qzMessages::qzRender, &pass);
    EXPECT_EQ(video_->drawCalls, before);
    SendMessageTo(car, qzMessages::qzRender, &pass);
    EXPECT_EQ(video_->drawCalls - before, modelDraws);
    video_->EndScene();
    EXPECT_GT(modelDraws, 0u);

    const std::vector<uint32_t> withCar = Draw(camera);
    ExpectGoldenImage(withCar, kWidth, kHeight, "car_demo_start_chase");

    // The car is really drawn by the scene: without it the picture differs where it stood (a
    // car seen from behind covers about 700 of these pixels).
    car->Destroy(1);
    EXPECT_GT(CountDiffering(withCar, Draw(camera)), 300u);
}

// A camera that follows a car, as the game's entity camera tells the car what it shows.
class FollowingCamera : public qzCamera, public qzEntityView {
public:
    bool HidesEntity(int32_t entityId) const override {
        return !entityVisible && entityId == followedId;
    }
    int32_t followedId = 0;
    bool entityVisible = true;
};

// A camera in a view from inside the car it follows (its settings' "EntityVisible" 0, the
// coupe's second camera) does not see that car, so the eye never looks out through the body;
// any other car it sees.
TEST_F(CarLook, AViewFromInsideTheFollowedCarDoesNotSeeIt) {
    qzCar* car = SettleAtStart(u"Runner");
    ASSERT_GE(car->Type()->cameras.size(), 2u);
    EXPECT_FALSE(car->Type()->cameras[1].EntityVisible);
    FollowingCamera camera;
    AimChase(camera, *car);
    const auto seen = [&camera, car] {
        qzVisTest test;
        test.camera = &camera;
        SendMessageTo(car, qzMessages::qzVisTest, &test);
        return test.visible != 0;
    };
    camera.followedId = car->GetEntityId();
    EXPECT_TRUE(seen());
    camera.entityVisible = false;
    EXPECT_FALSE(seen());
    EXPECT_FALSE(car->visible);
    camera.followedId = car->GetEntityId() + 1;
    EXPECT_TRUE(seen());
}

// The coupe with its driver, seen from above its left front wheel: the figure sits at the seat,
// hands on the wheel, drawn by the scene with the car.
TEST_F(CarLook, TheCoupeWithItsDriver) {
    qzCar* car = SettleAtStart(u"Runner");
    ASSERT_TRUE(car->Type()->hasDriverSeat);
    qzAnimatedDriver* figure = CreateDriverFigure(car, u"Driver");
    ASSERT_NE(figure, nullptr);
    float dt = 1.0f / 60.0f;
    for (int frame = 0; frame < 10; ++frame) {
        world_->StepPhysics(dt);
    }
    const qzMatrix body = MatrixFromQuaternionPosition(car->GetQuaternion(), car->GetPosition());
    const qzVector3 eye = Vector3TransformTo({-40.0f, 30.0f, -28.0f}, body);
    const qzVector3 target = Vector3TransformTo({-7.0f, 16.0f, 0.0f}, body);
    qzCamera camera;
    camera.SetPosition(eye);
    camera.orientation = LookAlong(target - eye);
    camera.SetAspectRatio(static_cast<float>(kWidth) / static_cast<float>(kHeight));
    camera.SetFov(1.0f);
    camera.SetNearPlane(5.0f);
    camera.SetFarPlane(20000.0f);
    camera.Update();
    const std::vector<uint32_t> withDriver = Draw(camera);
    ExpectGoldenImage(withDriver, kWidth, kHeight, "car_demo_driver");

    // The figure is really drawn: without it the seat is empty.
    figure->Destroy(1);
    EXPECT_GT(CountDiffering(withDriver, Draw(camera)), 100u);
}

// Under the demo sky the coupe's body mirrors it, most where it is seen at a glancing angle
// (the roof and the bonnet from the chase camera): the sky's cube where the scene is not
// rendered round the car. Without a sky nothing is mirrored (the picture above).
TEST_F(CarLook, UnderTheSkyTheCoupeMirrorsIt) {
    qzCar* car = SettleAtStart(u"Runner");
    qzCamera camera;
    AimChase(camera, *car);
    const std::vector<uint32_t> bare = Draw(camera);
    auto* sky = new qzSky(&level, 0.0f, u"Skies\\Demo");
    context.manager->AddEntity(sky);
    ASSERT_NE(sky->ReflectionTexture(), nullptr);
    EXPECT_EQ(sky->ReflectionTexture()->GetKind(), kTextureKindCube);
    const std::vector<uint32_t> mirrored = Draw(camera);
    EXPECT_GT(CountDiffering(bare, mirrored), 200u);
    ExpectGoldenImage(mirrored, kWidth, kHeight, "car_demo_sky_mirrored");
}

// The deferred renderer draws the car from its buffers, and a spot light with a dynamic shadow
// map over the road just past the car draws the car into that map.
class CarLookDeferred : public CarLook {
protected:
    void SetUp() override {
        g_Variables.Set(u"LightingQuality", u"1");
        g_Variables.Set(u"ShadowQuality", u"1");
        shaderFolders = {u"Shaders\\Wii", u"Shaders", u"Shaders\\Sprite", u"Shaders\\Utils"};
        CarLook::SetUp();
        if (world_ != nullptr) {
            // The race's sun: the data's track leaves it to the race's mission.
            auto* sun = new qzFastLight();
            SetDemoSun(*sun);
            context.manager->AddEntity(sun);
            sun->TurnOn();
        }
    }
    void TearDown() override {
        CarLook::TearDown();
        g_Variables.Set(u"LightingQuality", u"");
        g_Variables.Set(u"ShadowQuality", u"");
    }

    // A spot light pointing straight down with a dynamic shadow map.
    qzFastLight* AddShadowingSpot(const qzVector3& position, const qzVector3& colour,
                                  float intensity, float innerAngle, float outerAngle) {
        auto* light = new qzFastLight();
        light->SetLightType(qzFastLight::kSpot);
        light->position = position;
        light->orientation = QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, -1.5707963f);
        light->diffuseColour = colour;
        light->diffuseIntensity = intensity;
        light->specularIntensity = 0.0f;
        light->farDistance = 1500.0f;
        light->outerAngle = outerAngle;
        light->innerAngle = innerAngle;
        light->shadows = 2;
        light->TurnOn();
        context.manager->AddEntity(light);
        return light;
    }
};

TEST_F(CarLookDeferred, TheCarIsDrawnFromTheBuffersAndIntoASpotLightsShadowMap) {
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzCar* car = SettleAtStart(u"Runner");
    qzCamera camera;
    AimChase(camera, *car);
    const qzVector3 forward = MatrixAxisZ(camera.view) * -1.0f;
    qzFastLight* light =
        AddShadowingSpot(car->GetPosition() + forward * 60.0f + qzVector3{0.0f, 120.0f, 0.0f},
                         {1.0f, 0.9f, 0.6f}, 3.0f, 0.6f, 0.8f);
    const std::vector<uint32_t> lit = Draw(camera, 21);
    ExpectGoldenImage(lit, kWidth, kHeight, "fast_lighting_car_spot");
    // The shadow camera looks where the light shines: down onto the car.
    const auto& casters = light->renderQueue.renderEntities;
    EXPECT_NE(std::find(casters.begin(), casters.end(), car), casters.end());
    // Without the car the picture differs where it stood: the buffers hold it.
    car->Destroy(1);
    EXPECT_GT(CountDiffering(lit, Draw(camera, 21)), 300u);
}

// How many pixels the second picture shows darker than the first by more than a few levels.
size_t CountDarker(const std::vector<uint32_t>& lit, const std::vector<uint32_t>& shadowed) {
    size_t darker = 0;
    for (size_t i = 0; i < lit.size() && i < shadowed.size(); ++i) {
        int32_t drop = 0;
        for (int shift : {0, 8, 16}) {
            drop += static_cast<int32_t>((lit[i] >> shift) & 0xFF) -
                    static_cast<int32_t>((shadowed[i] >> shift) & 0xFF);
        }
        darker += drop > 24 ? 1u : 0u;
    }
    return darker;
}

// A low spot light beside the coupe with a dynamic shadow map: the car's shadow falls on the
// road on its far side.
TEST_F(CarLookDeferred, TheCarsShadowDarkensTheRoad) {
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzCar* car = SettleAtStart(u"Runner");
    qzCamera camera;
    AimChase(camera, *car);
    const qzVector3 right{camera.view.m[0], camera.view.m[1], camera.view.m[2]};
    qzFastLight* light =
        AddShadowingSpot(car->GetPosition() + right * 80.0f + qzVector3{0.0f, 60.0f, 0.0f},
                         {1.0f, 0.95f, 0.8f}, 2.0f, 2.0f, 2.4f);
    const std::vector<uint32_t> shadowed = Draw(camera, 21);
    ExpectGoldenImage(shadowed, kWidth, kHeight, "fast_lighting_car_shadow");
    light->shadows = 0;  // the same shader, reading no map: nothing is in the way
    const std::vector<uint32_t> unshadowed = Draw(camera, 21);
    EXPECT_GT(CountDarker(unshadowed, shadowed), 40u) << "the car casts no shadow";
}

// The centre, in pixels, of what the second picture shows darker than the first.
struct DarkArea {
    double x = 0.0;
    double y = 0.0;
    size_t count = 0;
};

DarkArea Darkened(const std::vector<uint32_t>& lit, const std::vector<uint32_t>& shadowed) {
    DarkArea area;
    for (size_t i = 0; i < lit.size() && i < shadowed.size(); ++i) {
        int32_t drop = 0;
        for (int shift : {0, 8, 16}) {
            drop += static_cast<int32_t>((lit[i] >> shift) & 0xFF) -
                    static_cast<int32_t>((shadowed[i] >> shift) & 0xFF);
        }
        if (drop > 24) {
            area.x += static_cast<double>(i % kWidth);
            area.y += static_cast<double>(i / kWidth);
            ++area.count;
        }
    }
    if (area.count > 0) {
        area.x /= static_cast<double>(area.count);
        area.y /= static_cast<double>(area.count);
    }
    return area;
}

// The low spot light moved from the coupe's right to its left between two frames: the car's
// shadow crosses over with it.
TEST_F(CarLookDeferred, ALightMovedBetweenTwoFramesMovesTheCarsShadow) {
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzCar* car = SettleAtStart(u"Runner");
    qzCamera camera;
    AimChase(camera, *car);
    const qzVector3 right{camera.view.m[0], camera.view.m[1], camera.view.m[2]};
    const qzVector3 above{0.0f, 60.0f, 0.0f};
    qzFastLight* light = AddShadowingSpot(car->GetPosition() + right * 80.0f + above,
                                          {1.0f, 0.95f, 0.8f}, 2.0f, 2.0f, 2.4f);
    auto shadow = [&] {
        light->shadows = 2;
        const std::vector<uint32_t> shadowed = Draw(camera, 21);
        light->shadows = 0;
        return Darkened(Draw(camera, 21), shadowed);
    };
    const DarkArea fromTheRight = shadow();
    light->position = car->GetPosition() - right * 80.0f + above;
    light->UpdateParameters();
    const DarkArea fromTheLeft = shadow();
    ASSERT_GT(fromTheRight.count, 40u);
    ASSERT_GT(fromTheLeft.count, 40u);
    EXPECT_GT(fromTheLeft.x, fromTheRight.x + 8.0) << "the shadow did not cross with the light";
}

// The demo track's sun with object shadows: each car the view sees is drawn alone into a map
// of its own from the sun, and its shadow falls on the road beside it (the static map holds
// the track only). The shadow follows the car.
class CarLookSunShadow : public CarLookDeferred {
protected:
    void SetUp() override {
        g_Variables.Set(u"LocalShadowQuality", u"3");  // every car casts
        CarLookDeferred::SetUp();
    }
    void TearDown() override {
        CarLookDeferred::TearDown();
        g_Variables.Set(u"LocalShadowQuality", u"");
    }

    // The sun, prepared again with object shadows.
    qzFastLight* SunWithObjectShadows() {
        qzFastLighting* lighting = world_->FastLighting();
        if (lighting == nullptr || lighting->lights.size() != 1) {
            return nullptr;
        }
        qzFastLight* sun = lighting->lights[0];
        sun->objectShadows = 1;
        sun->Prepare(&level, &lighting->Variables(), video_.get(), lighting);
        return sun;
    }

    // The picture with the sun's object shadows, and the same without them.
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> DrawWithAndWithout(qzCamera& camera) {
        g_Variables.Set(u"LocalShadowQuality", u"3");
        std::vector<uint32_t> with = Draw(camera, 21);
        g_Variables.Set(u"LocalShadowQuality", u"0");
        std::vector<uint32_t> without = Draw(camera, 21);
        g_Variables.Set(u"LocalShadowQuality", u"3");
        return {std::move(with), std::move(without)};
    }
};

TEST_F(CarLookSunShadow, TheSunCastsTheCarsShadowOnTheRoadAndTheShadowMovesWithTheCar) {
    ASSERT_NE(world_->FastLighting(), nullptr);
    qzFastLight* sun = SunWithObjectShadows();
    ASSERT_NE(sun, nullptr);
    // On the far straight, out of the grandstand's shadow over the start.
    constexpr float kAlong = 9000.0f;
    qzCar* car = SettleAtStart(u"Runner", kAlong);
    qzCamera camera;
    AimChase(camera, *car);
    // Back and up, so that the car and the road round it are in view.
    camera.SetPosition(camera.GetPosition() + qzVector3{0.0f, 40.0f, 0.0f} -
                       MatrixAxisZ(camera.view) * -60.0f);
    camera.Update();
    const auto [shadowed, plain] = DrawWithAndWithout(camera);
    EXPECT_EQ(sun->objectShadowsThisFrame, 0) << "no light mask without local shadows";
    ExpectGoldenImage(shadowed, kWidth, kHeight, "fast_lighting_car_sun_shadow");
    const DarkArea first = Darkened(plain, shadowed);
    // The sun stands high: the shadow lies close round the car.
    ASSERT_GT(first.count, 12u) << "the sun casts no shadow of the car";

    // The same camera, the car further down the road: the shadow goes the way the car went.
    const qzPoint2 was = camera.ProjectToScreen(car->GetPosition(), kWidth, kHeight);
    car->Destroy(1);
    qzCar* moved = SettleAtStart(u"Runner", kAlong + 40.0f);
    const qzPoint2 is = camera.ProjectToScreen(moved->GetPosition(), kWidth, kHeight);
    const auto [movedShadowed, movedPlain] = DrawWithAndWithout(camera);
    const DarkArea second = Darkened(movedPlain, movedShadowed);
    ASSERT_GT(second.count, 5u);
    const double shadowX = second.x - first.x;
    const double shadowY = second.y - first.y;
    EXPECT_GT(std::hypot(shadowX, shadowY), 4.0) << "the shadow stayed where the car was";
    EXPECT_GT(shadowX * (is.x - was.x) + shadowY * (is.y - was.y), 0.0)
        << "the shadow moved against the car";
}

}  // namespace
