// The saucer of the cars' "Ufo" special over real demo cars on the demo track: its heights over
// its life, its jitter, its end, touching the ground, a target that goes, and the launch from a
// car's special.
#include "aircraft/special_ufo.h"
#include "aircraft/registration.h"

#include "effects/system/effect_system.h"
#include "race/camera/entity_camera.h"
#include "tests/log_capture.h"
#include "tests/vehicles/demo_track_fixture.h"
#include "vehicles/car/ufo_maker.h"
#include "world/objects/world_geometry.h"

#include <cmath>
#include <vector>

namespace {

// The demo track as a level that offers its static world geometry, as the level runtime does.
class GroundLevel : public qzLevelMLP, public qzCameraOwner {
public:
    int32_t PlayerCount() const override { return 0; }
    int32_t PlayerIndexOf(const qzEntityCamera*) const override { return -1; }
    bool CameraEditOn() const override { return false; }
    // Null until SetUp hands over the loaded world, so anything asking for the ground earlier must
    // cope with having none.
    qzGeometry* StaticWorld() const override {
        return world != nullptr ? world->Geometry() : nullptr;
    }
    // Borrowed: the fixture's unique_ptr owns the world, and this pointer is set only once loading
    // has finished.
    qzWorld* world = nullptr;
};

class SpecialUfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        // Has to come before the types and the map are loaded, because the map's path is relative
        // to the demo data folder.
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterPhysics();
        LoadCarTypes();
        // The level gets its context, manager and map path before the world is built, since the
        // world is constructed on this level.
        level.gameContext = &context;
        level.entityManager = context.manager;
        level.worldPath = u"Maps\\Demo.QZW";
        world = std::make_unique<qzWorld>(&level);
        world->SetUpEntities(false);
        qzWorldLoading loading;
        // Loading goes in steps. The cap of 100 makes a load that never completes fail the
        // assertion below instead of hanging the test run.
        for (int i = 0; i < 100 && !loading.Loaded(); ++i) {
            loading.Advance(*world);
        }
        ASSERT_TRUE(loading.Loaded());
        level.world = world.get();
        ASSERT_NE(level.StaticWorld(), nullptr);
    }
    void TearDown() override {
        // The maker is global state that would outlive the fixture. The launch test needs to start
        // without one, so it is cleared after every test.
        SetSpecialUfoMaker(nullptr);
        // The manager is released while the world and the physics still exist; the physics library
        // is shut down only after both are gone.
        context.manager->Release();
        world.reset();
        ShutdownPhysics();
        std::filesystem::current_path(previous_);
    }

    qzCar* CarAt(const char16_t* typeName, float along) {
        qzCarSetup setup;
        auto* car = new qzCar(&level, CarTypeAt(FindCarTypeIndexByName(typeName, false)), setup);
        const TrackPoint point = DemoTrackPoint(along);
        // The heading is 0 for a road running along -z, the direction an unturned car faces. A
        // road along -x gives atan2(1, 0), a quarter turn about the vertical.
        const float turn = std::atan2(-point.forward.x, -point.forward.z);
        qzCar::Spawn(car, point.position, QuaternionFromAxisAngle(kWorldUp, turn), kZeroVector3, 0);
        return car;
    }
    // Tests that wait for the saucer's end note its id right after this call and ask the manager
    // for it later, so they need not touch the pointer once the saucer has been removed.
    qzSpecialUFO* Launch(qzCar* target, float add, float mul, float move, float hang, float life) {
        auto* saucer = new qzSpecialUFO(target, add, mul, move, hang, life, 0x777);
        context.manager->AddEntity(saucer);
        return saucer;
    }
    static void Update(qzEntity* entity, float dt) {
        SendMessageTo(entity, qzMessages::qzUpdate, &dt);
    }
    // Stands in for counting explosions: a blast shows up as an effect system entity in the
    // manager.
    size_t Effects() const {
        std::vector<qzEntity*> effects;
        context.manager->GetEntitiesOfType(effects, qzEffectSystem::kTypeId);
        return effects.size();
    }

    std::filesystem::path previous_;
    DemoTrackContext context;
    GroundLevel level;
    std::unique_ptr<qzWorld> world;
};

TEST(SpecialUfoHeight, DescendsHangsAndClimbsBackWithTheTypesTimes) {
    // Height add 10, multiplier 40, move time 2, hang time 8, lifetime 10.
    const qzSpecialUFO saucer(nullptr, 10.0f, 40.0f, 2.0f, 8.0f, 10.0f, 0);
    // Height is the add plus a share of the multiplier. The share falls from 1 to 0 over the first
    // 2 s and rises again from 8 s to 10 s, so at 1 s and at 9 s it is one half: 10 + 40 x 0.5 =
    // 30.
    const struct {
        float time;
        float height;
    } cases[] = {{0.0f, 50.0f}, {1.0f, 30.0f}, {2.0f, 10.0f}, {5.0f, 10.0f},
                 {8.0f, 10.0f}, {9.0f, 30.0f}, {10.0f, 50.0f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(saucer.HeightAt(c.time), c.height, 1e-4f) << "at " << c.time << " s";
    }
    // Times of no length are over at once rather than dividing by zero.
    const qzSpecialUFO sudden(nullptr, 10.0f, 40.0f, 0.0f, 0.0f, 0.0f, 0);
    // At time 0 the descent already counts as finished, leaving the bare add of 10; at 1 s the
    // climb is finished too, giving 10 + 40 = 50.
    EXPECT_EQ(sudden.HeightAt(0.0f), 10.0f);
    EXPECT_EQ(sudden.HeightAt(1.0f), 50.0f);
}

TEST_F(SpecialUfoTest, FollowsItsTargetFromAboveWithJitterAndGoesAfterItsLifetime) {
    qzCar* car = CarAt(u"Runner", 0.0f);
    // Read once is enough: the car gets no updates here, so it stays put while the saucer moves.
    const qzVector3 below = car->GetPosition();
    qzSpecialUFO* saucer = Launch(car, 60.0f, 40.0f, 2.0f, 8.0f, 10.0f);
    const int32_t id = saucer->GetEntityId();
    std::vector<qzVector3> offsets;
    float time = 0.0f;
    // These are times since launch, turned into steps by subtraction. The last one stops just
    // short of the 10 s lifetime so that the saucer still exists for the checks.
    for (float until : {0.01f, 1.0f, 2.0f, 5.0f, 8.0f, 9.0f, 9.9f}) {
        const float dt = until - time;
        time = until;
        Update(saucer, dt);
        ASSERT_EQ(context.manager->GetEntity(id), saucer) << "at " << time << " s";
        const qzVector3 at = saucer->GetWorldPosition();
        // With the car's position and the planned height taken away, only the jitter is left.
        const qzVector3 offset = at - (below + qzVector3{0.0f, saucer->HeightAt(time), 0.0f});
        EXPECT_LE(Vector3Length(offset), kSpecialUfoJitter + 1e-3f) << "at " << time << " s";
        // Entries 3 and 4 belong to 5 s and 8 s, both at the hang height, so a difference between
        // them can come only from the jitter.
        offsets.push_back(offset);
    }
    // High over the car at launch, down at the hang height in between.
    EXPECT_GT(saucer->HeightAt(0.01f), 99.0f);
    EXPECT_EQ(saucer->HeightAt(5.0f), 60.0f);
    // A fresh jitter every update.
    EXPECT_NE(offsets[3], offsets[4]);
    // The lifetime runs out: the saucer goes, and without an explosion.
    Update(saucer, 0.1f);
    EXPECT_EQ(context.manager->GetEntity(id), nullptr);
    EXPECT_EQ(Effects(), 0u);
}

TEST_F(SpecialUfoTest, ExplodesOnceWhenItsBottomTouchesTheGroundAndGoesNextUpdate) {
    qzCar* car = CarAt(u"Runner", 0.0f);
    // The centre 6 above the road (the jitter moves it by 5 at most), the bottom 10 below it.
    const float road = DemoTrackPoint(0.0f).position.y;
    // The saucer's height is measured from the car's position, not from the road, so the car's own
    // height is taken out. The zero multiplier below keeps this height constant for the whole
    // flight.
    const float add = road + 6.0f - car->GetPosition().y;
    qzSpecialUFO* saucer = Launch(car, add, 0.0f, 1.0f, 5.0f, 10.0f);
    const int32_t id = saucer->GetEntityId();
    Update(saucer, 0.02f);
    EXPECT_EQ(Effects(), 1u);
    ASSERT_EQ(context.manager->GetEntity(id), saucer);
    // Touching the ground moves the clock to the end of the lifetime. The saucer stays registered
    // for now, and the next update removes it as if its time had run out.
    EXPECT_EQ(saucer->elapsed, saucer->lifetime);
    Update(saucer, 0.02f);
    EXPECT_EQ(context.manager->GetEntity(id), nullptr);
    // Still one: the removing update must not add a second blast.
    EXPECT_EQ(Effects(), 1u);
}

TEST_F(SpecialUfoTest, StaysWhereItWasWhileItsTargetIsGone) {
    qzCar* car = CarAt(u"Runner", 0.0f);
    qzSpecialUFO* saucer = Launch(car, 60.0f, 40.0f, 2.0f, 8.0f, 10.0f);
    const int32_t id = saucer->GetEntityId();
    Update(saucer, 1.0f);
    const qzVector3 last = saucer->GetWorldPosition();
    car->Destroy(1);
    // At 1 s the planned height was 80 and at 5 s it would be 60, so an unchanged position shows
    // that both the descent and the jitter stop without a target.
    Update(saucer, 4.0f);
    EXPECT_EQ(saucer->GetWorldPosition(), last);
    // The clock kept running meanwhile: 1 + 4 + 5 s reaches the lifetime of 10.
    Update(saucer, 5.0f);
    EXPECT_EQ(context.manager->GetEntity(id), nullptr);
}

TEST_F(SpecialUfoTest, TheUfoSpecialLaunchesOverTheLaunchingCarWithoutARace) {
    qzCar* car = CarAt(u"Hauler", 0.0f);
    const qzCarType* type = car->Type();
    // The rest of the test depends on this kind being the one that launches a saucer.
    ASSERT_EQ(type->specialActionKind, 3);
    std::vector<qzEntity*> saucers;

    // Without the aircraft the special says so once and launches nothing.
    {
        LogCapture log;
        // Used twice to show that the message is not repeated.
        car->UseUniqueSpecial();
        car->UseUniqueSpecial();
        EXPECT_EQ(log.Count(u"The car's flying saucer special is not available yet: this version "
                            u"has no aircraft"),
                  1u);
    }
    context.manager->GetEntitiesOfType(saucers, qzSpecialUFO::kTypeId);
    EXPECT_TRUE(saucers.empty());

    RegisterAircraft();
    // The same car now succeeds, so the earlier refusals did not use up or block its special.
    car->UseUniqueSpecial();
    context.manager->GetEntitiesOfType(saucers, qzSpecialUFO::kTypeId);
    ASSERT_EQ(saucers.size(), 1u);
    auto* saucer = static_cast<qzSpecialUFO*>(saucers.front());
    // The launching car is both the target the saucer follows and its owner.
    EXPECT_EQ(saucer->targetId, car->GetEntityId());
    EXPECT_EQ(saucer->ownerId, car->GetEntityId());
    EXPECT_EQ(saucer->heightAdd, type->ufoHeightAdd);
    EXPECT_EQ(saucer->heightMul, type->ufoHeightMul);
    EXPECT_EQ(saucer->moveTime, type->ufoMoveTime);
    EXPECT_EQ(saucer->hangTime, type->ufoHangTime);
    EXPECT_EQ(saucer->lifetime, type->ufoLifetime);
    EXPECT_TRUE(saucer->IsKindOf(qzAdvancedMesh::kTypeId));
    ASSERT_NE(saucer->mesh, nullptr);  // the demo's "Models\SpecialUfo.QZM"
}

}  // namespace
