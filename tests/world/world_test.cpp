// The world's staged load and its physics ticks: the demo track loaded step by step, a car-sized
// box coming to rest on its road, the tick counts and remainders of the fixed step, the message
// phases of a tick, and a missing world loading empty with a warning.
#include "world/load/world.h"

#include "foundation/console.h"
#include "foundation/engine_class.h"
#include "foundation/property_list.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_world.h"
#include "render/pipeline/material_table.h"
#include "scene/frame_messages.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "tools/demo_worlds.h"
#include "world/objects/world_geometry.h"
#include "world/roads/car_net.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Counts the frame phases it is sent.
class PhaseCounter : public qzEntity {
    QZ_CLASS(PhaseCounter, qzEntity, QZ_ON(qzMessages::qzPreUpdate, OnPreUpdate),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzFinalUpdate, OnFinalUpdate),
             QZ_ON(qzMessages::qzPreRender, OnPreRender))
public:
    void OnPreUpdate(float*) { ++preUpdates; }
    void OnUpdate(float*) { ++updates; }
    void OnFinalUpdate(float* step) { finalSteps.push_back(*step); }
    void OnPreRender(qzPreRenderInfo*) { ++preRenders; }
    int preUpdates = 0;
    int updates = 0;
    int preRenders = 0;
    std::vector<float> finalSteps;
};

class ScopedVariable {
public:
    ScopedVariable(const char16_t* name, const char16_t* value) : name_(name) {
        previous_ = g_Variables.Get(name).Text();
        g_Variables.Set(name, value, true);
    }
    ~ScopedVariable() { g_Variables.Set(name_, previous_, true); }

private:
    const char16_t* name_;
    qzSharedString previous_;
};

std::vector<float> LoadAll(qzWorld& world) {
    std::vector<float> progress;
    qzWorldLoading loading;
    while (!loading.Loaded() && progress.size() < 100) {
        progress.push_back(loading.Advance(world));
    }
    return progress;
}

TEST_F(WorldTest, TheDemoTrackLoadsStepByStepAndACarSizedBoxComesToRestOnTheRoad) {
    WriteWorld("Maps/Demo.QZW", EncodeWorld(DemoTrackWorld()));
    level.worldPath = u"Maps\\Demo.QZW";
    LogCapture log;
    qzWorld world(&level);
    world.SetUpEntities(false);
    const std::vector<float> progress = LoadAll(world);
    const float expected[] = {1.0f, 1.1f, 1.3f, 1.5f, 1.9f, 2.0f, 2.4f, 2.5f,
                              3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 8.0f};
    ASSERT_EQ(progress.size(), std::size(expected));
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_FLOAT_EQ(progress[i], expected[i] / 8.0f) << i;
    }
    EXPECT_TRUE(log.Lines().empty());

    // What the load made: the mesh in the space, both networks owned by the manager.
    ASSERT_NE(world.Geometry(), nullptr);
    EXPECT_GT(world.Geometry()->GetIndices().size(), 1000u);
    EXPECT_EQ(world.Geometry()->OwnerCount(), world.Geometry()->GetIndices().size());
    EXPECT_TRUE(world.Physics()->IsInSpace(world.Geometry()));
    EXPECT_TRUE(world.Physics()->IsInSpace(world.Geometry()->KillPlane()));
    ASSERT_NE(level.roadNetworks[0], nullptr);
    ASSERT_NE(level.roadNetworks[1], nullptr);
    EXPECT_EQ(level.roadNetworks[1]->nodes.count, 96u);
    EXPECT_EQ(level.roadNetworks[0]->nodes.count, 192u);
    EXPECT_EQ(level.roadNetworks[1]->GetEntityId(), 1001);  // the geometry took 1000
    EXPECT_EQ(CurrentMaterialTable(), &world.RenderQueue().materialTable);
    EXPECT_EQ(world.Reader(), nullptr);
    EXPECT_FLOAT_EQ(world.worldBounds.halfExtents.y, 600.0f);

    // A 4.5 x 1.5 x 2 m box (20 units a metre) let go half a metre above the start line.
    const TrackPoint start = DemoTrackPoint(0.0f);
    qzBody body(world.Physics());
    qzBoxGeometry box({20.0f, 15.0f, 45.0f});
    box.SetCollideBits(1);
    body.SetGeometry(&box);
    qzVector3 lengths;
    body.SetMass(1200.0f);
    body.SetBoxInertia(lengths, {20.0f, 15.0f, 45.0f});
    body.SetPosition(start.position + qzVector3{0.0f, 25.0f, 0.0f});
    body.Enable();
    box.AddToWorld(world.Physics());
    // Once down it rests: over the last second it neither bounces on the asphalt (a contact
    // lost every other step moved it at up to one step of gravity, 3 units a second) nor
    // creeps.
    float fastest = 0.0f;
    qzVector3 settled;
    for (int frame = 0; frame < 180; ++frame) {
        world.StepPhysics(1.0f / 60.0f);
        if (frame == 120) {
            settled = body.GetPosition();
        }
        if (frame >= 120) {
            fastest = std::max(fastest, Vector3Length(body.GetLinearVel()));
        }
    }
    const qzVector3 rest = body.GetPosition();
    EXPECT_NEAR(rest.y, 15.0f, 0.1f);  // its half height above the asphalt
    EXPECT_NEAR(rest.x, start.position.x, 1.0f);
    EXPECT_LT(fastest, 0.1f);
    EXPECT_LT(Vector3Length(rest - settled), 0.05f);
}

TEST_F(WorldTest, StepPhysicsRunsFixedTicksAndCarriesTheRemainder) {
    qzWorld world(&level);
    struct Frame {
        float start;  // the remainder before
        float elapsed;
        int32_t ticks;
        float remainder;
    };
    const float step = 1.0f / 60.0f;
    const Frame frames[] = {
        {0.0f, 0.04f, 3, -0.01f},               // three steps overshoot by 0.01
        {-0.01f, 0.02f, 1, -0.0066667f},        // 0.01 still to run: one more
        {0.0f, 1.0f, 7, 0.1f - 7 * step},       // clamped to 0.1: 7 ticks in single precision
        {-0.5f * step, 0.0f, 0, -0.5f * step},  // nothing due
        {0.0f, step, 1, 0.0f},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.elapsed);
        world.physicsRemainder = frame.start;
        EXPECT_EQ(world.StepPhysics(frame.elapsed), frame.ticks);
        EXPECT_NEAR(world.physicsRemainder, frame.remainder, 1e-5f);
    }

    ScopedVariable size(u"StepSize", u"64");
    ScopedVariable limit(u"MaxElapsedTime", u"0.5");
    world.physicsRemainder = 0.0f;
    EXPECT_EQ(world.StepPhysics(1.0f), 32);
    EXPECT_EQ(world.physicsRemainder, 0.0f);
    world.StepPhysicsFixed(1.0f);  // the server's: no limit, 64 ticks
    EXPECT_EQ(world.physicsRemainder, 0.0f);
}

TEST_F(WorldTest, ATickSendsItsPhasesAndPauseStopsOnlyTheSimulation) {
    qzWorld world(&level);
    world.SetUpEntities(false);
    auto* counter = new PhaseCounter;
    context.manager->AddEntity(counter);
    EXPECT_EQ(counter->GetEntityId(), 1000);

    EXPECT_EQ(world.StepPhysics(2.0f / 60.0f + 0.001f), 3);
    EXPECT_EQ(counter->preUpdates, 3);
    EXPECT_EQ(counter->updates, 3);
    EXPECT_EQ(counter->finalSteps.size(), 3u);
    EXPECT_EQ(counter->preRenders, 1);

    {
        ScopedVariable pause(u"INTPause", u"1");
        world.StepPhysics(1.0f / 60.0f);
    }
    EXPECT_EQ(counter->updates, 3);
    EXPECT_EQ(counter->finalSteps.size(), 4u);
    EXPECT_EQ(counter->preRenders, 2);

    // Half-speed camera: a final update of two steps' length every second tick.
    ScopedVariable camera(u"CameraMultiplier", u"0.5");
    counter->finalSteps.clear();
    world.cameraAccumulator = 0.0f;
    world.physicsRemainder = 0.0f;
    world.StepPhysics(4.0f / 60.0f - 0.001f);
    ASSERT_EQ(counter->finalSteps.size(), 2u);
    EXPECT_FLOAT_EQ(counter->finalSteps[0], 2.0f / 60.0f);
}

TEST_F(WorldTest, AMissingWorldLoadsEmptyAndSaysSo) {
    level.worldPath = u"Maps\\Nowhere.QZW";
    LogCapture log;
    qzWorld world(&level);
    world.SetUpEntities(false);
    const std::vector<float> progress = LoadAll(world);
    EXPECT_EQ(progress.size(), 10u);  // the collision step still takes its last two calls
    EXPECT_EQ(progress.back(), 1.0f);
    ASSERT_GE(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], u"World Maps\\Nowhere.QZW not found: the level loads empty");
    EXPECT_EQ(level.roadNetworks[0], nullptr);
    ASSERT_NE(world.Geometry(), nullptr);
    EXPECT_TRUE(world.Physics()->IsInSpace(world.Geometry()->KillPlane()));
    EXPECT_EQ(CurrentMaterialTable(), &world.RenderQueue().materialTable);
}

TEST_F(WorldTest, TheBaseWorldKeepsAnIdForEveryDecoRouteAndCutsTheFirstNetworksLinks) {
    TestWorld file = SampleWorld();
    file.firstNetwork[0].links = {1, 2, 0, 1, 2, 0, 1};
    file.secondNetwork[0].links = {1, 0, 1, 0, 1, 0, 1};
    WriteWorld("Maps/Test.QZW", EncodeWorld(file));
    LogCapture quiet;
    qzWorld world(&level);
    world.SetUpEntities(false);
    LoadAll(world);
    EXPECT_EQ(level.roadNetworks[1]->nodes[0].links.size(), 5u);
    EXPECT_EQ(level.roadNetworks[0]->nodes[0].links.size(), 7u);
    // The geometry, two networks, and one id for each of the two routes.
    EXPECT_EQ(context.manager->NextId(), 1000 + 3 + 2);
}

}  // namespace
