// The chain gun in the demo level: made by its kind name as a turret makes it, carried by a
// stand-in vehicle, it fires a burst at a demo car standing at the start line. The rounds fly,
// hit the car and take health off it, and leave the demo's impact effect; a burst into the road
// leaves marks in the level's "Bullet" decal pool.
#include "effects/decals/decal_container.h"
#include "effects/system/effect_system.h"
#include "foundation/math/matrix.h"
#include "race/camera/entity_camera.h"
#include "tests/vehicles/demo_track_fixture.h"
#include "tests/weapons/weapons_fixture.h"

#include <cmath>

namespace {

using weapons_test::Carrier;
using weapons_test::GameObject;

class ChainGunInTheDemoLevel : public DemoTrackCarTest {
protected:
    void SetUp() override {
        DemoTrackCarTest::SetUp();
        RegisterChainGun();
        game = new GameObject(level.physicsWorld);
        context.manager->AddEntity(game);
        carrier = new Carrier;
        context.manager->AddEntity(carrier);
    }
    void TearDown() override {
        ClearWeaponKinds();
        DemoTrackCarTest::TearDown();
    }

    qzChainGun* MakeGun() {
        qzPropertyList properties;  // the turret's keys: the defaults
        qzWeaponSetup setup{carrier, nullptr, &properties};
        auto* gun = static_cast<qzChainGun*>(CreateWeapon(u"qzChaingun", setup));
        context.manager->AddEntity(gun);
        return gun;
    }

    // A burst from `from` towards `at`: a fire request and an update per frame of 1/30 s.
    void Burst(qzChainGun* gun, const qzVector3& from, const qzVector3& at, int frames) {
        const qzVector3 towards = Vector3Normalized(at - from);
        for (int i = 0; i < frames; ++i) {
            qzTurretFireInfo fire;
            fire.position = from;
            // The muzzle's -z along the line to the car.
            fire.rotation = QuaternionFromMatrix3(
                MatrixFromMatrix3Position(Matrix3FromForward(-towards), kZeroVector3));
            SendMessageTo(gun, qzMessages::qzTurretFire, &fire);
            float dt = 1.0f / 30.0f;
            context.manager->BroadcastMessage(qzMessages::qzUpdate.Id(), &dt, sizeof(dt), 0);
        }
    }

    // Updates without fire requests.
    void Tick(int frames) {
        for (int i = 0; i < frames; ++i) {
            float dt = 1.0f / 30.0f;
            context.manager->BroadcastMessage(qzMessages::qzUpdate.Id(), &dt, sizeof(dt), 0);
        }
    }

    std::vector<qzEffectSystem*> Impacts() const {
        std::vector<qzEntity*> found;
        context.manager->GetEntitiesOfType(found, qzEffectSystem::kTypeId);
        std::vector<qzEffectSystem*> impacts;
        for (qzEntity* entity : found) {
            auto* effect = static_cast<qzEffectSystem*>(entity);
            if (effect->name.View() == u"FX\\BulletImpact.xml") {
                impacts.push_back(effect);
            }
        }
        return impacts;
    }

    GameObject* game = nullptr;
    Carrier* carrier = nullptr;
};

TEST_F(ChainGunInTheDemoLevel, ABurstAtACarTakesHealthOffIt) {
    qzCar* car = SpawnAtStart(u"Runner");
    const float full = car->health;
    ASSERT_GT(full, 0.0f);
    // The middle of its body.
    qzBox body;
    car->ChassisBox().GetBoundingBox(body);
    const qzVector3 carAt = body.centre;
    const TrackPoint start = DemoTrackPoint(0.0f);
    // 400 units behind the car along the road, at the height of its body.
    const qzVector3 muzzle = carAt - start.forward * 400.0f;
    qzChainGun* gun = MakeGun();
    // Half a second of fire: five rounds. The frame a round strikes, its impact effect starts.
    bool impactSeen = false;
    for (int frame = 0; frame < 15; ++frame) {
        const float before = car->health;
        Burst(gun, muzzle, carAt, 1);
        if (car->health < before) {
            impactSeen = impactSeen || !Impacts().empty();
        }
    }
    EXPECT_LT(car->health, full);
    EXPECT_TRUE(impactSeen);
    // Each round takes at most (2 + 2.5) of health; five rounds, at least one hit.
    EXPECT_GE(car->health, full - 5 * 4.5f - 0.01f);
    // The rounds that hit are gone; none flies on past the car.
    Tick(10);
    std::vector<qzEntity*> bullets;
    context.manager->GetEntitiesOfType(bullets, qzNewBullet::kTypeId);
    EXPECT_TRUE(bullets.empty());
}

TEST_F(ChainGunInTheDemoLevel, RoundsIntoTheRoadLeaveMarks) {
    // The level the pool lays its marks on: the demo world's static geometry.
    struct DecalLevel : qzLevelMLP, qzCameraOwner {
        int32_t PlayerCount() const override { return 0; }
        int32_t PlayerIndexOf(const qzEntityCamera*) const override { return -1; }
        bool CameraEditOn() const override { return false; }
        qzGeometry* StaticWorld() const override { return world->Geometry(); }
        qzWorld* world = nullptr;
    } decalLevel;
    decalLevel.world = world.get();
    auto* marks = new qzDecalContainer;
    marks->SetLevel(&decalLevel);
    marks->Init(16);
    qzSharedString name(u"Bullet");
    // A pool of the name the bullets look for, as the level's own effect registers it.
    const char* attributes[] = {"Name", "Bullet", nullptr};
    qzDescriptionStack stack;
    marks->OnDescriptionElement(stack, "DecalContainer", attributes);
    context.manager->AddEntity(marks);
    ASSERT_EQ(FindDecalContainer(name), marks);

    const TrackPoint start = DemoTrackPoint(0.0f);
    const qzVector3 road = start.position + start.forward * 300.0f;
    const qzVector3 muzzle = road + qzVector3{0.0f, 150.0f, 0.0f} - start.forward * 150.0f;
    qzChainGun* gun = MakeGun();
    Burst(gun, muzzle, road, 10);
    EXPECT_GT(marks->Tail(), marks->Head());
    EXPECT_FALSE(Impacts().empty());  // the sparks and dust end within a second
    Tick(5);
}

}  // namespace
