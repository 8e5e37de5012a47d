// The rain: the drop count from the density, drops falling without drifting and wrapping into
// the box round the camera, the cap on the drops written in one frame, and rain over the demo
// track (a golden image).
#include "world/environment/rain.h"
#include "platform/text/random.h"
#include "tests/world/environment_fixture.h"
#include "world/environment/sky.h"

#include <gtest/gtest.h>

namespace {

// Planes that every point lies inside.
constexpr float kEverywhere[6][4] = {{0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1},
                                     {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}};

}  // namespace

TEST(QzFastWeather, TheDensityGivesTheDropCountUpToTheStore) {
    for (const auto& [density, count] : std::vector<std::pair<float, int32_t>>{
             {15000.0f, 15000}, {40000.0f, 32768}, {0.0f, 0}, {99.9f, 99}, {-5.0f, 0}}) {
        qzFastWeather rain(nullptr, nullptr);
        rain.density = density;
        rain.Init(u"Rain.QZT", u"qzRain.QZS");
        EXPECT_EQ(rain.DropCount(), count) << density;
    }
}

TEST(QzFastWeather, DropsFallStraightDownAndWrapOnceIntoTheBoxRoundTheCamera) {
    qzFastWeather rain(nullptr, nullptr);
    rain.density = 6;
    rain.Init(u"Rain.QZT", u"qzRain.QZS");
    const qzVector3 camera{1000.0f, 50.0f, -2000.0f};
    struct Case {
        qzVector3 offset;  // from the camera, before the step
        float step;
        qzVector3 expected;
    } cases[] = {
        {{250.0f, 0.0f, 0.0f}, 0.0f, {-150.0f, 0.0f, 0.0f}},          // east out, west in
        {{0.0f, 101.0f, 0.0f}, 0.0f, {0.0f, -499.0f, 0.0f}},          // above the top
        {{0.0f, -501.0f, 0.0f}, 0.0f, {0.0f, 99.0f, 0.0f}},           // below the bottom
        {{0.0f, 0.0f, -230.0f}, 0.0f, {0.0f, 0.0f, 170.0f}},          // north out, south in
        {{10.0f, 80.0f, 10.0f}, -100.0f, {10.0f, -20.0f, 10.0f}},     // a plain fall
        {{-150.0f, -450.0f, 0.0f}, -100.0f, {-150.0f, 50.0f, 0.0f}},  // falls out of the bottom
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        rain.Drops()[i].position = camera + cases[i].offset;
    }
    // The steps differ per case: move every drop by its own step in turn.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        qzFastWeather one(nullptr, nullptr);
        one.density = 1;
        one.Init(u"", u"");
        one.Drops()[0].position = camera + cases[i].offset;
        EXPECT_EQ(one.MoveAndTest(camera, cases[i].step, kEverywhere), 1);
        const qzVector3 moved = one.Drops()[0].position - camera;
        EXPECT_NEAR(moved.x, cases[i].expected.x, 1e-3f);
        EXPECT_NEAR(moved.y, cases[i].expected.y, 1e-3f);
        EXPECT_NEAR(moved.z, cases[i].expected.z, 1e-3f);
    }
    // A drop outside one plane is not drawn.
    float behind[6][4];
    std::memcpy(behind, kEverywhere, sizeof(behind));
    behind[3][0] = 1.0f;
    behind[3][3] = camera.x + 100.0f;  // only x > camera + 100 is inside
    EXPECT_EQ(rain.MoveAndTest(camera, 0.0f, behind), 0);
    EXPECT_EQ(rain.Drops()[0].visible, 0);
}

class RainTest : public EnvironmentTest {};

TEST_F(RainTest, AtMostSixteenThousandDropsAreWrittenInOneFrame) {
    Load(DemoTrackWorld());
    auto* rain = new qzFastWeather(&level, &world_->SceneVariables());
    rain->density = 40000.0f;
    rain->fallMagnitude = 1000.0f;
    rain->wind = {500.0f, 0.0f, 0.0f};
    rain->Init(u"Rain.QZT", u"qzRain.QZS");
    Manager()->AddEntity(rain);
    ASSERT_NE(rain->Shader(), nullptr);
    qzCamera camera;
    LookAt(camera, {0.0f, 60.0f, 0.0f}, {0.0f, 60.0f, -100.0f});
    // Every drop in view.
    for (qzFrustumPlane& plane : camera.frustum.planes) {
        plane.a = plane.b = plane.c = 0.0f;
        plane.d = -1.0f;
    }
    qzRender message;
    message.camera = &camera;
    message.pass = 5;
    message.passMask = RenderPassMask(5);
    float second = 1.0f;
    SendMessageTo(rain, qzMessages::qzUpdate, &second);
    rain->OnRender(&message);
    EXPECT_EQ(rain->VisibleCount(), qzFastWeather::kMaxDrops);
    EXPECT_EQ(rain->WrittenCount(), qzFastWeather::kMaxWrittenDrops);
    EXPECT_FLOAT_EQ(rain->velocity.x, 500.0f);
    EXPECT_FLOAT_EQ(rain->velocity.y, -1000.0f);
    // A second frame writes as many again: the ring starts afresh where it would overrun.
    rain->OnRender(&message);
    EXPECT_EQ(rain->WrittenCount(), qzFastWeather::kMaxWrittenDrops);
}

TEST_F(RainTest, RainFallsOverTheDemoTrack) {
    Load(DemoTrackWorld());
    Manager()->AddEntity(new qzSky(&level, 0.0f, u"Skies\\Demo"));
    auto* rain = new qzFastWeather(&level, &world_->SceneVariables());
    rain->density = 6000.0f;
    rain->fallMagnitude = 900.0f;
    rain->size[0] = 1.0f;
    rain->size[1] = 40.0f;
    rain->Init(u"Rain.QZT", u"qzRain.QZS");
    Manager()->AddEntity(rain);
    qz::platform::SeedRand(7);
    qzCamera camera;
    LookAt(camera, {-3000.0f, 80.0f, 300.0f}, {0.0f, 300.0f, -1400.0f});
    float frame = 0.05f;
    SendMessageTo(rain, qzMessages::qzUpdate, &frame);
    ExpectGoldenImage(Draw(camera), kWidth, kHeight, "rain_demo_track");
    EXPECT_GT(rain->WrittenCount(), 100);
}
