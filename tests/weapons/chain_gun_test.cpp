// The chain gun: its rate of fire over frames, the fired flag it answers, its spread; its bullets'
// flight, hits, damage and impact effects; and the explosion entity's placement.
#include "effects/system/effect_system.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "tests/weapons/weapons_fixture.h"
#include "weapons/explosion.h"

#include <cmath>
#include <string>

namespace {

using namespace weapons_test;

constexpr float kScale = 5.75f;

TEST_F(WeaponsTest, BulletsPerSecondCarryOverBetweenFrames) {
    struct Case {
        const char16_t* bps;
        std::vector<float> frames;  // a fire request in each
        size_t bullets;
    };
    const Case cases[] = {
        {u"10", {0.01f}, 1},                       // one request after a pause: one round
        {u"10", {0.25f}, 3},                       // -0.25, -0.15, -0.05, then +0.05
        {u"10", {0.04f, 0.04f, 0.04f, 0.04f}, 2},  // -0.04 fires; 0.06, 0.02; -0.02 fires
        {u"8", {0.5f}, 4},                         // the timer ends at exactly 0: no fifth
        {u"0", {0.25f}, 0},
        {u"-5", {0.25f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(qzSharedString(c.bps).NewNarrow().get()));
        qzChainGun* gun = MakeGun({{u"BPS", c.bps}, {u"BULLETDIEVELOCITY", u"0"}});
        ASSERT_NE(gun, nullptr);
        for (float dt : c.frames) {
            Frame(gun, dt, true);
        }
        EXPECT_EQ(Bullets().size(), c.bullets);
        // Without requests nothing more leaves and the timer runs down to 0.
        Frame(gun, 1.0f, false);
        EXPECT_EQ(gun->fireTimer, 0.0f);
        for (qzNewBullet* bullet : Bullets()) {
            bullet->Destroy(1);
        }
        gun->Destroy(1);
    }
}

TEST_F(WeaponsTest, FiredFlagTellsWhetherRoundsLeftSinceThePreviousRequest) {
    qzChainGun* gun = MakeGun({});
    EXPECT_EQ(Frame(gun, 0.01f, true), 0);  // the first request of a burst
    EXPECT_EQ(Bullets().size(), 1u);
    EXPECT_EQ(Frame(gun, 0.01f, true), 1);  // a round left in the last update
    qzTurretFireInfo again;
    SendMessageTo(gun, qzMessages::qzTurretFire, &again);
    EXPECT_EQ(again.fired, 0);  // nothing left since the request before
}

TEST_F(WeaponsTest, RoundsLeaveAlongTheMuzzleWithinTheSpread) {
    // Turned a quarter about y: the muzzle's -z points along world -x.
    const qzQuaternion turned = QuaternionFromAxisAngle(kWorldUp, 1.5707964f);
    const qzVector3 forward{-1.0f, 0.0f, 0.0f};
    qzChainGun* exact = MakeGun({{u"SPREAD", u"0"}, {u"BPS", u"64"}});
    Frame(exact, 0.125f, true, turned);
    ASSERT_EQ(Bullets().size(), 8u);
    for (qzNewBullet* bullet : Bullets()) {
        qzVector3 origin, direction;
        bullet->ray.Get(origin, direction);
        EXPECT_NEAR(Vector3Length(direction - forward), 0.0f, 1e-5f);
        bullet->Destroy(1);
    }
    exact->Destroy(1);

    const float spread = 0.05f;
    qzChainGun* wide = MakeGun({{u"SPREAD", u"0.05"}, {u"BPS", u"128"}});
    Frame(wide, 0.5f, true, turned);
    ASSERT_EQ(Bullets().size(), 64u);
    float widest = 0.0f;
    for (qzNewBullet* bullet : Bullets()) {
        qzVector3 origin, direction;
        bullet->ray.Get(origin, direction);
        EXPECT_NEAR(Vector3Length(direction), 1.0f, 1e-5f);
        widest = std::max(widest, Vector3Length(direction - forward));
    }
    // Each axis is offset by at most the spread before the direction is made unit length.
    EXPECT_LE(widest, spread * std::sqrt(3.0f) * 1.01f);
    EXPECT_GT(widest, 0.0f);
}

TEST_F(WeaponsTest, BulletsSlowDownAndGoBelowTheDieVelocity) {
    qzChainGun* gun = MakeGun({{u"SPREAD", u"0"}});
    Frame(gun, 0.0001f, true);
    ASSERT_EQ(Bullets().size(), 1u);
    qzNewBullet* bullet = Bullets()[0];
    EXPECT_EQ(bullet->speed, 1500.0f);  // the first update moved it by almost nothing
    bullet->speed = 1500.0f;
    bullet->ray.Set(kZeroVector3, {0.0f, 0.0f, -1.0f});
    for (int i = 1; i <= 4; ++i) {
        Update(0.5f);
        ASSERT_EQ(Bullets().size(), 1u) << "after " << i << " half seconds";
        EXPECT_EQ(bullet->speed, 1500.0f - 25.0f * static_cast<float>(i));
    }
    // Each half second moves it speed x 0.5 x 5.75 at the speed it had.
    qzVector3 origin, direction;
    bullet->ray.Get(origin, direction);
    const float flown = (1500.0f + 1475.0f + 1450.0f + 1425.0f) * 0.5f * kScale;
    EXPECT_NEAR(origin.z, -flown, 0.05f);
    EXPECT_NEAR(bullet->GetWorldPosition().z, -flown, 0.05f);
    // At exactly the die velocity it still flies; the next step takes it below.
    EXPECT_EQ(bullet->speed, 1400.0f);
    Update(0.5f);
    EXPECT_TRUE(Bullets().empty());
}

TEST_F(WeaponsTest, HitsPassTheAttackerAndDamageByTheRemainingSpeed) {
    // The carrier stands in the line of fire first; the target behind it.
    auto* own = new ExtTarget(physics.get(), {0.0f, 0.0f, -150.0f}, 20.0f, 0x4);
    manager->AddEntity(own);
    auto* target = new ExtTarget(physics.get(), {0.0f, 0.0f, -400.0f}, 20.0f, 0x4);
    manager->AddEntity(target);
    qzChainGun* gun = MakeGun({{u"SPREAD", u"0"}});
    gun->carrier = own;
    float mult = 2.0f;
    SendMessageTo(gun, qzMessages::qzTurretSetDamageMult, &mult);
    Frame(gun, 0.001f, true);
    ASSERT_EQ(Bullets().size(), 1u);
    const int32_t bulletId = Bullets()[0]->GetEntityId();
    for (int i = 0; i < 20 && target->taken.empty(); ++i) {
        Update(0.01f);
    }
    EXPECT_TRUE(own->taken.empty());
    ASSERT_EQ(target->taken.size(), 1u);
    const TakenDamage& hit = target->taken[0];
    EXPECT_TRUE(hit.ext);
    EXPECT_EQ(hit.damage.attacker, own->GetEntityId());
    EXPECT_EQ(hit.damage.geometry, &target->box);
    EXPECT_EQ(hit.damage.kind, 3);
    EXPECT_EQ(hit.damage.forced, 0);
    EXPECT_EQ(hit.damage.position, kZeroVector3);
    EXPECT_EQ(hit.damage.actionKind, -1);
    EXPECT_NEAR(hit.point.z, -380.0f, 0.01f);  // the box's near face
    // The bullet's speed at the hit: 50 a second less for every update before the one that hit
    // (the bullet joined during the update that fired it and missed that one).
    const float speed = 1500.0f - 50.0f * 0.01f * static_cast<float>(hit.frame - 2);
    const float square = Vector3LengthSquared(hit.point);
    const uint32_t seed = static_cast<uint32_t>(static_cast<uint64_t>(square));
    const double r = static_cast<double>(seed * 1664525u + 1013904223u) / 4294967296.0;
    EXPECT_NEAR(hit.damage.amount, (2.0 + r * 2.5) * 2.0 * speed / 1500.0, 1e-4);
    EXPECT_LT(hit.damage.amount, (2.0 + r * 2.5) * 2.0);

    // One impact effect, and the bullet goes at its next update.
    std::vector<qzEntity*> effects;
    manager->GetEntitiesOfType(effects, qzEffectSystem::kTypeId);
    EXPECT_EQ(effects.size(), 1u);
    EXPECT_NE(manager->GetEntity(bulletId), nullptr);
    Update(0.01f);
    EXPECT_EQ(manager->GetEntity(bulletId), nullptr);
    EXPECT_EQ(target->taken.size(), 1u);
    EXPECT_EQ(game->added, game->removed);
}

TEST_F(WeaponsTest, PlainDamageWhereExtendedDamageIsNotTakenAndTheEffectByCategory) {
    struct Case {
        bool ext;
        uint32_t category;
        const char16_t* effect;
    };
    const Case cases[] = {
        {true, 0x4, u"FX\\Car_Crash.xml"},  // real geometry: the damage impact effect
        {false, 0x4, u"FX\\Car_Crash.xml"},
        {false, 0x1, u"FX\\BulletImpact.xml"},  // the world's: the plain impact effect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category * 10 + c.ext);
        PlainTarget* target = c.ext
                                  ? new ExtTarget(physics.get(), {0, 0, -300}, 20.0f, c.category)
                                  : new PlainTarget(physics.get(), {0, 0, -300}, 20.0f, c.category);
        manager->AddEntity(target);
        qzChainGun* gun =
            MakeGun({{u"SPREAD", u"0"}, {u"DamageImpactEffect", u"FX\\Car_Crash.xml"}});
        Frame(gun, 0.001f, true);
        for (int i = 0; i < 20 && target->taken.empty(); ++i) {
            Update(0.01f);
        }
        ASSERT_EQ(target->taken.size(), 1u);
        EXPECT_EQ(target->taken[0].ext, c.ext);
        EXPECT_EQ(target->taken[0].damage.kind, 3);
        EXPECT_EQ(target->taken[0].damage.attacker, carrier->GetEntityId());
        std::vector<qzEntity*> effects;
        manager->GetEntitiesOfType(effects, qzEffectSystem::kTypeId);
        ASSERT_EQ(effects.size(), 1u);
        auto* effect = static_cast<qzEffectSystem*>(effects[0]);
        EXPECT_EQ(effect->name.View(), std::u16string_view(c.effect));
        // Placed at the hit with the normal (here along z) as its up axis, and a whole turn.
        const float* m = effect->placement.m;
        EXPECT_NEAR(m[11], -280.0f, 0.01f);
        EXPECT_NEAR(std::fabs(m[9]), 1.0f, 1e-4f);
        const qzVector3 right{m[0], m[4], m[8]}, up{m[1], m[5], m[9]}, ahead{m[2], m[6], m[10]};
        EXPECT_NEAR(Vector3Dot(Vector3Cross(right, up), ahead), 1.0f, 1e-4f);
        effect->Destroy(1);
        target->Destroy(1);
        gun->Destroy(1);
        Update(0.01f);
        EXPECT_TRUE(Bullets().empty());
    }
}

TEST_F(WeaponsTest, TheProbeDropsTheWorldFromBulletsWhoseRangeIsClear) {
    // Two seconds of flight reach 1500 x 2 x 5.75 = 17,250 units.
    struct Case {
        float distance;
        uint32_t collide;
    };
    for (const Case& c : {Case{5000.0f, 0x405u}, Case{30000.0f, 0x404u}}) {
        auto* wall = new PlainTarget(physics.get(), {0.0f, 0.0f, -c.distance}, 50.0f, 0x1);
        manager->AddEntity(wall);
        qzChainGun* gun = MakeGun({{u"SPREAD", u"0"}});
        Frame(gun, 0.001f, true);
        ASSERT_EQ(Bullets().size(), 1u);
        EXPECT_EQ(Bullets()[0]->ray.GetCollideBits(), c.collide);
        EXPECT_EQ(Bullets()[0]->ray.GetCategoryBits(), 0xA0u);
        EXPECT_TRUE(wall->taken.empty());  // the probe damages nothing
        wall->Destroy(1);
        gun->Destroy(1);
        Bullets()[0]->Destroy(1);
    }
}

TEST_F(WeaponsTest, AGameResetRemovesTheBullets) {
    qzChainGun* gun = MakeGun({{u"BPS", u"64"}});
    Frame(gun, 0.125f, true);
    ASSERT_EQ(Bullets().size(), 8u);
    int32_t reset = 0;
    manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    EXPECT_TRUE(Bullets().empty());
    EXPECT_EQ(game->removed, 8);
    EXPECT_NE(manager->GetEntity(gun->GetEntityId()), nullptr);
}

TEST_F(WeaponsTest, TheGunTurnsWhatTakesItsPlacementWithTheBarrel) {
    qzChainGun* gun = MakeGun({});
    Frame(gun, 0.01f, true);
    EXPECT_NEAR(gun->barrelAngle, 0.01f * 6.2831853f * 19.25f, 1e-5f);
    qzCarPlacement placement;
    SendMessageTo(gun, qzMessages::qzOrientationQuery, &placement);
    const qzQuaternion expected = QuaternionFromAxisAngle({0, 0, 1}, gun->barrelAngle);
    EXPECT_NEAR(placement.rotation.z, expected.z, 1e-6f);
    EXPECT_NEAR(placement.rotation.w, expected.w, 1e-6f);
}

TEST_F(WeaponsTest, TheExplosionStandsAtItsPosition) {
    auto* explosion = new qzNewExplosion({10.0f, 20.0f, -30.0f}, 7, 8, u"FX\\BulletImpact.xml");
    EXPECT_TRUE(explosion->IsKindOf(qzEffectSystem::kTypeId));
    EXPECT_TRUE(explosion->IsKindOf(qzNewExplosion::kTypeId));
    EXPECT_EQ(explosion->autoDelete, 1);
    EXPECT_EQ(explosion->name.View(), u"FX\\BulletImpact.xml");
    const qzMatrix expected = MatrixFromTranslation({10.0f, 20.0f, -30.0f});
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(explosion->placement.m[i], expected.m[i]) << i;
    }
    manager->AddEntity(explosion);
    int32_t reset = 0;
    manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    manager->FlushDeletes();
    std::vector<qzEntity*> left;
    manager->GetEntitiesOfType(left, qzNewExplosion::kTypeId);
    EXPECT_TRUE(left.empty());
}

}  // namespace
