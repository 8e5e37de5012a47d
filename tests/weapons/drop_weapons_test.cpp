// Bombs, mines and the tank cannon: the bomb's fall, its single explosion and whom it passes;
// the mine's roll, arming, trigger categories and timeout; the cannon's nearest hit, damage,
// reload and muzzle flash.
#include "effects/system/effect_system.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "tests/weapons/weapons_fixture.h"
#include "weapons/bomb.h"
#include "weapons/explosion.h"
#include "weapons/mine.h"
#include "weapons/tank_cannon.h"

#include <cmath>

namespace {

using namespace weapons_test;

// Weapons are made here by kind name and fired by message, and what they leave behind is found
// again by type through the entity manager. Tests that need exact starting values skip the
// launcher and call CreateBomb or CreateMine directly.
class DropWeaponsTest : public WeaponsTest {
protected:
    void SetUp() override {
        WeaponsTest::SetUp();
        // Has to run before the first MakeWeapon, which finds its weapon by the kind's name.
        RegisterDropWeapons();
    }

    qzEntity* MakeWeapon(const char16_t* kind,
                         std::initializer_list<std::pair<const char16_t*, const char16_t*>> keys) {
        qzPropertyList properties;
        for (const auto& [name, value] : keys) {
            properties.Set(name, value);
        }
        // The setup points at the local property list, so that pointer is good only until this
        // function returns; a weapon that needs a key later has to take its value during
        // CreateWeapon.
        qzWeaponSetup setup{carrier, nullptr, &properties};
        qzEntity* weapon = CreateWeapon(qzSharedString(kind), setup);
        // A null weapon is handed back without being added, so a caller can assert on it before
        // firing.
        if (weapon != nullptr) {
            manager->AddEntity(weapon);
        }
        return weapon;
    }

    template <typename T>
    std::vector<T*> All() const {
        std::vector<qzEntity*> found;
        manager->GetEntitiesOfType(found, T::kTypeId);
        std::vector<T*> typed;
        for (qzEntity* entity : found) {
            // The cast is unchecked; it relies on the query for T::kTypeId having returned nothing
            // but T or types derived from it.
            typed.push_back(static_cast<T*>(entity));
        }
        return typed;
    }

    size_t Explosions() const { return All<qzNewExplosion>().size(); }

    // Sends one fire request and returns the flag the weapon wrote into the message while handling
    // it. The meaning differs by weapon: the bomb and mine launchers answer 1 when something was
    // dropped, the cannon answers 0 even when it hits.
    uint8_t Fire(qzEntity* weapon, const qzVector3& at, const qzVector3& velocity = {},
                 const qzQuaternion& rotation = {}) {
        qzTurretFireInfo fire;
        fire.position = at;
        fire.velocity = velocity;
        fire.rotation = rotation;
        SendMessageTo(weapon, qzMessages::qzTurretFire, &fire);
        return fire.fired;
    }
};

// A piece of ground no entity owns.
struct Ground {
    // The slab is 1 unit thick to either side of its centre, so ground placed at y = 0 has its
    // surface at y = 1. It collides with nothing on its own account (collide bits 0); contact
    // depends on the other geometry testing category 0x1.
    Ground(qzPhysicsWorld* world, const qzVector3& at, float half) : box({half, 1.0f, half}) {
        box.SetPosition(at);
        box.SetCategoryBits(0x1);
        box.SetCollideBits(0);
        world->AddGeometry(&box);
    }
    qzBoxGeometry box;
};

// ---- bombs

TEST_F(DropWeaponsTest, ABombFallsWithGravityAndDragItsZAxisAlongItsVelocity) {
    qzEntity* launcher = MakeWeapon(u"qzBombLauncher", {});
    ASSERT_NE(launcher, nullptr);
    struct Case {
        qzVector3 velocity;
    };
    for (const Case& c : {Case{{0.0f, 0.0f, 0.0f}}, Case{{200.0f, 0.0f, -100.0f}}}) {
        auto* bomb = CreateBomb({0.0f, 5000.0f, 0.0f}, {}, c.velocity, 0, 0, 10.0f);
        manager->AddEntity(bomb);
        qzVector3 velocity = c.velocity;
        qzVector3 position{0.0f, 5000.0f, 0.0f};
        // Repeats the bomb's integration step by step: velocity first, then position with the new
        // velocity. The order shows in the result: eight steps of 1/8 s drop it 353.16 / 64 x (1 +
        // ... + 8) = 198.65 units, where the closed formula gives 176.58. Drag acts on x and z
        // alone; 200 shrinks by the factor 0.9625 a step to about 147.3.
        for (int i = 0; i < 8; ++i) {
            const float dt = 0.125f;
            Update(dt);
            velocity.x -= dt * velocity.x * 0.3f;
            velocity.y -= dt * 353.16f;
            velocity.z -= dt * velocity.z * 0.3f;
            position += velocity * dt;
        }
        EXPECT_NEAR(bomb->velocity.y, -353.16f, 1e-3f);  // one second of gravity
        EXPECT_NEAR(bomb->velocity.x, velocity.x, 1e-3f);
        EXPECT_NEAR(Vector3Length(bomb->box.GetPosition() - position), 0.0f, 1e-2f);
        qzMatrix3 rotation;
        bomb->box.GetRotationMatrix(rotation);
        // The third column of the rotation, with four floats to a row, is the box's Z axis in
        // world space.
        const qzVector3 z{rotation.m[2], rotation.m[6], rotation.m[10]};
        EXPECT_NEAR(Vector3Length(z - Vector3Normalized(velocity)), 0.0f, 1e-4f);
        bomb->Destroy(1);
    }
    // No velocity at all: the Z axis points along -z.
    qzMatrix3 still = Matrix3FromQuaternion(BombRotation(kZeroVector3));
    // A zero velocity has no direction to normalize, so BombRotation needs a fixed answer for it.
    EXPECT_NEAR(still.m[10], -1.0f, 1e-4f);
}

TEST_F(DropWeaponsTest, TheLauncherRechargesAQuarterSecondAndTheBombTakesItsMeshSize) {
    qzEntity* launcher = MakeWeapon(u"qzBombLauncher", {});
    EXPECT_EQ(Fire(launcher, {0.0f, 1000.0f, 0.0f}, {10.0f, 0.0f, 0.0f}), 1);
    EXPECT_EQ(Fire(launcher, {0.0f, 1000.0f, 0.0f}), 0);  // recharging
    // The refused request must not have dropped anything, so there is still one bomb.
    ASSERT_EQ(All<qzBomb>().size(), 1u);
    qzBomb* bomb = All<qzBomb>()[0];
    EXPECT_EQ(bomb->attacker, carrier->GetEntityId());
    EXPECT_EQ(bomb->lifetime, 10.0f);
    EXPECT_EQ(bomb->velocity, (qzVector3{10.0f, 0.0f, 0.0f}));
    ASSERT_NE(bomb->mesh, nullptr);
    EXPECT_GT(bomb->mesh->bounds.halfExtents.y, 0.0f);
    // A half extent of 1 on all three axes would mean the box had not been sized from the mesh.
    EXPECT_NE(bomb->box.GetHalfExtents(), (qzVector3{1.0f, 1.0f, 1.0f}));
    Update(0.125f);
    EXPECT_EQ(Fire(launcher, {0.0f, 1000.0f, 0.0f}), 0);
    // Two steps of 0.125 add up to 0.25 without rounding, so this tests the limit itself: a timer
    // at exactly 0 lets the next bomb go.
    Update(0.125f);
    EXPECT_EQ(Fire(launcher, {0.0f, 1000.0f, 0.0f}), 1);  // the timer is at 0
}

TEST_F(DropWeaponsTest, ABombExplodesOnceAndShowsItsEffectOnlyWhereNothingTookTheDamage) {
    struct Case {
        bool onTarget;  // a target that takes damage, else plain ground
        size_t explosions;
    };
    for (const Case& c : {Case{true, 0}, Case{false, 1}}) {
        SCOPED_TRACE(c.onTarget);
        Ground ground(physics.get(), {0.0f, 0.0f, 0.0f}, 200.0f);
        PlainTarget* target = nullptr;
        if (c.onTarget) {
            // The target fills y = 0 to 40 and so covers the ground's surface at y = 1; the bomb
            // coming down from 60 meets the target first.
            target = new PlainTarget(physics.get(), {0.0f, 20.0f, 0.0f}, 20.0f, 0x4);
            manager->AddEntity(target);
        }
        // Dropped flat, so that the box meets the ground with several corners at once.
        auto* bomb = CreateBomb({0.0f, 60.0f, 0.0f}, {}, {0.0f, -10.0f, 0.0f}, 0, 0, 10.0f);
        manager->AddEntity(bomb);
        const int32_t id = bomb->GetEntityId();
        // Up to two seconds of fall. The bomb needs little more than half a second to reach the
        // ground, so running out of steps means it never went off.
        for (int i = 0; i < 40 && manager->GetEntity(id) != nullptr; ++i) {
            Update(0.05f);
        }
        EXPECT_EQ(manager->GetEntity(id), nullptr);
        EXPECT_EQ(Explosions(), c.explosions);
        if (target != nullptr) {
            // A single entry although several contacts can arise in one step: the first one has to
            // end the bomb for the rest.
            ASSERT_EQ(target->taken.size(), 1u);
            EXPECT_EQ(target->taken[0].damage.amount, 100.0f);
            EXPECT_EQ(target->taken[0].damage.kind, 5);
            EXPECT_EQ(target->taken[0].damage.geometry, nullptr);
            EXPECT_EQ(target->taken[0].damage.position, kZeroVector3);
            target->Destroy(1);
        }
        for (qzNewExplosion* explosion : All<qzNewExplosion>()) {
            EXPECT_EQ(explosion->name.View(), u"FX\\Explosion.xml");
            explosion->Destroy(1);
        }
        Update(0.0f);
        // The game object's counts run on over both cases, so a bomb that was added but not taken
        // off again would still show after the second.
        EXPECT_EQ(game->added, game->removed);
    }
}

TEST_F(DropWeaponsTest, ABombPassesItsCarrierAndTimesOutAfterTenSeconds) {
    auto* own = new PlainTarget(physics.get(), {0.0f, -100.0f, 0.0f}, 50.0f, 0x4);
    manager->AddEntity(own);
    // The fifth argument is the id of the entity the bomb passes. With steps of 0.25 s it stands
    // at y = -66.2 after the second update and -132.4 after the third, both inside the box from
    // -50 to -150, so contacts do arise and have to be ignored.
    auto* bomb = CreateBomb({0.0f, 0.0f, 0.0f}, {}, {}, 0, own->GetEntityId(), 10.0f);
    manager->AddEntity(bomb);
    const int32_t id = bomb->GetEntityId();
    for (int i = 0; i < 40; ++i) {
        Update(0.25f);  // ten seconds: falling through its carrier the whole time
    }
    // At an age of exactly ten seconds the bomb still exists; it takes one more update to pass its
    // lifetime. The mine differs, going off when its age reaches the limit.
    EXPECT_NE(manager->GetEntity(id), nullptr);
    EXPECT_TRUE(own->taken.empty());
    Update(0.25f);
    EXPECT_EQ(manager->GetEntity(id), nullptr);
    EXPECT_TRUE(own->taken.empty());
    EXPECT_EQ(Explosions(), 1u);
}

// ---- mines

TEST_F(DropWeaponsTest, MinesRollOutWithTheCarriersSpeedAndEveryRequestDropsOne) {
    qzEntity* launcher = MakeWeapon(u"qzMineLauncher", {{u"BASEDAMAGE", u"150"}});
    float mult = 2.0f;
    // Sent before firing, because the mine gets its damage when it is dropped: 150 x 2 = 300.
    SendMessageTo(launcher, qzMessages::qzTurretSetDamageMult, &mult);
    EXPECT_EQ(Fire(launcher, {0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 40.0f}), 1);
    // No update lies between the two requests, so a recharge time like the bomb launcher's would
    // refuse this one. The 100 units between the mines keep their spheres of radius 3 apart.
    EXPECT_EQ(Fire(launcher, {100.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 40.0f}), 1);
    ASSERT_EQ(All<qzMine>().size(), 2u);
    qzMine* mine = All<qzMine>()[0];
    EXPECT_EQ(mine->damage, 300.0f);
    EXPECT_EQ(mine->explosionFile.View(), u"Fx\\Explosion.xml");
    EXPECT_EQ(mine->attacker, carrier->GetEntityId());
    EXPECT_EQ(mine->lifetime, 5.0f);
    ASSERT_NE(mine->body.GetBodyId(), nullptr);
    EXPECT_EQ(mine->body.GetLinearVel(), (qzVector3{0.0f, 0.0f, 40.0f}));
    EXPECT_EQ(mine->body.GetMass(), 10.0f);
    EXPECT_EQ(mine->sphere.GetRadius(), 3.0f);
    // Each update takes the fraction dt of its speed.
    Update(0.25f);
    // 40 x (1 - 0.25) = 30.
    EXPECT_NEAR(mine->body.GetLinearVel().z, 30.0f, 1e-4f);
    EXPECT_TRUE(mine->body.IsEnabled());
    EXPECT_EQ(mine->sphere.GetCollideBits(), 0x40261u);
    // Past its first second it lies still and no longer tests the world's geometry.
    for (int i = 0; i < 4; ++i) {
        // Four more quarters bring the age to 1.25 s, past the limit of one second. The collide
        // bits then differ by 0x1 alone, the category that Ground carries.
        Update(0.25f);
    }
    EXPECT_FALSE(mine->body.IsEnabled());
    EXPECT_EQ(mine->sphere.GetCollideBits(), 0x40260u);
}

TEST_F(DropWeaponsTest, AMineSparesItsCarrierForOneSecondThenAnyTriggerSetsItOff) {
    struct Case {
        bool own;           // the carrier touches it, else somebody else
        uint32_t category;  // of what touches it
        float touchAfter;   // seconds
        bool explodes;
    };
    const Case cases[] = {
        {true, 0x200, 0.5f, false},   // its own car within the first second
        {true, 0x200, 1.25f, true},   // armed for everybody
        {false, 0x200, 0.25f, true},  // another car at once
        {false, 0x40, 0.25f, true},
        {false, 0x4, 0.25f, false},  // not a trigger category: the mine rests on it
    };
    for (const Case& c : cases) {
        // The index comes from the element's address, so c must stay a reference into the array.
        SCOPED_TRACE(static_cast<int>(&c - cases));
        // Parked 500 units up, out of the mine's reach, until it is moved onto it below.
        auto* toucher = new PlainTarget(physics.get(), {0.0f, 500.0f, 0.0f}, 2.0f, c.category);
        manager->AddEntity(toucher);
        const int32_t attacker = c.own ? toucher->GetEntityId() : carrier->GetEntityId();
        qzMine* mine = CreateMine({0.0f, 0.0f, 0.0f}, {}, {}, attacker, 5.0f);
        // CreateMine takes neither damage nor an effect file; for a dropped mine the launcher
        // fills in both.
        mine->damage = 200.0f;
        mine->explosionFile = u"FX\\Explosion.xml";
        manager->AddEntity(mine);
        const int32_t id = mine->GetEntityId();
        float age = 0.0f;
        // Stops at the chosen age, and the touch is tested in the update after it. For 0.5 that is
        // two updates and a touch at 0.75 s, still within the first second; for 1.25 it is five
        // and a touch at 1.5 s. Quarters add up exactly, so the comparison is not upset by
        // rounding.
        while (age + 0.25f <= c.touchAfter) {
            Update(0.25f);
            age += 0.25f;
        }
        toucher->box.SetPosition({0.0f, 0.0f, 0.0f});
        // Past its first second the mine tests no world geometry; the toucher collides
        // through its own bits as a car's hull would.
        toucher->box.SetCollideBits(0x20);
        Update(0.25f);
        EXPECT_EQ(manager->GetEntity(id) == nullptr, c.explodes);
        EXPECT_EQ(Explosions(), c.explodes ? 1u : 0u);
        if (c.explodes) {
            ASSERT_EQ(toucher->taken.size(), 1u);
            EXPECT_EQ(toucher->taken[0].damage.amount, 200.0f);
            EXPECT_EQ(toucher->taken[0].damage.kind, 5);
            EXPECT_EQ(toucher->taken[0].damage.attacker, attacker);
        } else {
            EXPECT_TRUE(toucher->taken.empty());
            // A mine that did not go off has to be removed here, or it would lie at the origin
            // when the next case moves its toucher there.
            mine->Destroy(1);
        }
        for (qzNewExplosion* explosion : All<qzNewExplosion>()) {
            explosion->Destroy(1);
        }
        toucher->Destroy(1);
        Update(0.0f);
    }
}

// The bystander has a trigger category but stays 500 units away, so the timeout is what sets the
// mine off. Nineteen updates give 4.75 s and the twentieth exactly 5.0, which already counts as
// expired.
TEST_F(DropWeaponsTest, AMineNothingTouchesExplodesAfterExactlyFiveSecondsWithoutDamage) {
    auto* bystander = new PlainTarget(physics.get(), {0.0f, 500.0f, 0.0f}, 2.0f, 0x200);
    manager->AddEntity(bystander);
    qzMine* mine = CreateMine({0.0f, 0.0f, 0.0f}, {}, {}, carrier->GetEntityId(), 5.0f);
    mine->explosionFile = u"FX\\Explosion.xml";
    manager->AddEntity(mine);
    const int32_t id = mine->GetEntityId();
    for (int i = 0; i < 19; ++i) {
        Update(0.25f);
    }
    EXPECT_NE(manager->GetEntity(id), nullptr);
    EXPECT_EQ(Explosions(), 0u);
    Update(0.25f);  // age 5.0
    EXPECT_EQ(manager->GetEntity(id), nullptr);
    ASSERT_EQ(Explosions(), 1u);
    EXPECT_TRUE(bystander->taken.empty());
}

// ---- the tank cannon

TEST_F(DropWeaponsTest, TheCannonHitsOnlyTheNearestThingOnItsRayForFiveHundred) {
    struct Case {
        bool nearHandles;  // the nearer entity takes damage
        size_t explosions;
    };
    for (const Case& c : {Case{true, 0}, Case{false, 1}}) {
        SCOPED_TRACE(c.nearHandles);
        // The carrier itself stands nearest on the ray: it counts like anything else.
        qzEntity* nearer = nullptr;
        PlainTarget* nearTarget = nullptr;
        if (c.nearHandles) {
            nearTarget = new PlainTarget(physics.get(), {0.0f, 0.0f, -300.0f}, 20.0f, 0x4);
            nearer = nearTarget;
        } else {
            // An entity whose geometry is on the ray but that ignores damage.
            auto* silent = new Carrier;
            nearer = silent;
        }
        manager->AddEntity(nearer);
        qzBoxGeometry silentBox({20.0f, 20.0f, 20.0f});
        if (!c.nearHandles) {
            // The owner is how a hit on this box leads to the entity's id, which nearestId is
            // checked against.
            silentBox.owner = nearer;
            silentBox.SetPosition({0.0f, 0.0f, -300.0f});
            silentBox.SetCategoryBits(0x4);
            silentBox.SetCollideBits(0);
            physics->AddGeometry(&silentBox);
        }
        auto* farther = new PlainTarget(physics.get(), {0.0f, 0.0f, -2000.0f}, 20.0f, 0x4);
        manager->AddEntity(farther);
        auto* cannon = static_cast<qzTankCannon*>(MakeWeapon(u"qzTankCannon", {}));
        ASSERT_NE(cannon, nullptr);
        EXPECT_EQ(Fire(cannon, kZeroVector3), 0);  // the cannon never reports a shot
        EXPECT_EQ(cannon->nearestId, nearer->GetEntityId());
        // The box is centred 300 away with a half extent of 20, so its near face is at 280. No
        // update has run since the request: the shot strikes while the message is handled.
        EXPECT_NEAR(cannon->nearestDistance, 280.0f, 0.01f);
        EXPECT_TRUE(farther->taken.empty());
        if (nearTarget != nullptr) {
            ASSERT_EQ(nearTarget->taken.size(), 1u);
            EXPECT_EQ(nearTarget->taken[0].damage.amount, 500.0f);
            EXPECT_EQ(nearTarget->taken[0].damage.kind, 5);
            EXPECT_EQ(nearTarget->taken[0].damage.attacker, carrier->GetEntityId());
        }
        ASSERT_EQ(Explosions(), c.explosions);
        for (qzNewExplosion* explosion : All<qzNewExplosion>()) {
            EXPECT_NEAR(explosion->placement.m[11], -280.0f, 0.01f);  // at the hit point
            explosion->Destroy(1);
        }
        if (!c.nearHandles) {
            // The box is a local that the physics world knows by address, so it must be taken out
            // before it goes out of scope, and before its owner is destroyed.
            physics->RemoveGeometry(&silentBox);
        }
        cannon->Destroy(1);
        nearer->Destroy(1);
        farther->Destroy(1);
        Update(0.0f);
    }
}

TEST_F(DropWeaponsTest, TheCannonReloadsFiveSecondsWhileItsFlashFades) {
    auto* target = new PlainTarget(physics.get(), {0.0f, 0.0f, -300.0f}, 20.0f, 0x4);
    manager->AddEntity(target);
    auto* cannon = static_cast<qzTankCannon*>(MakeWeapon(u"qzTankCannon", {}));
    EXPECT_EQ(cannon->ray.GetLength(), 10000.0f);
    Fire(cannon, kZeroVector3);
    EXPECT_EQ(cannon->reloadTimer, 5.0f);
    // The flash is (timer - 4.5) to the power 0.3: about 0.81 at 5.0, 0.66 at 4.75 and 0 from 4.5
    // down, so it lasts the first half second of the reload.
    EXPECT_NEAR(qzTankCannon::FlashFor(cannon->reloadTimer), std::pow(0.5f, 0.3f), 1e-6f);
    Update(0.25f);
    EXPECT_NEAR(qzTankCannon::FlashFor(cannon->reloadTimer), std::pow(0.25f, 0.3f), 1e-6f);
    Update(0.25f);
    EXPECT_EQ(qzTankCannon::FlashFor(cannon->reloadTimer), 0.0f);
    // Requests during the reload change nothing.
    for (int i = 0; i < 17; ++i) {
        Fire(cannon, kZeroVector3);
        Update(0.25f);
    }
    EXPECT_EQ(cannon->reloadTimer, 0.25f);
    EXPECT_EQ(target->taken.size(), 1u);
    Update(0.25f);
    Fire(cannon, kZeroVector3);
    EXPECT_EQ(target->taken.size(), 2u);
    // Below 4.5 the base of the power is negative, which std::pow turns into NaN for a fractional
    // exponent, so the function has to answer 0 without computing it.
    EXPECT_EQ(qzTankCannon::FlashFor(-3.0f), 0.0f);  // idle: no flash

    // A ray that meets nothing still starts the reload.
    target->Destroy(1);
    Update(5.0f);
    Fire(cannon, kZeroVector3);
    // The shot before left the target's id here, so 0 shows that a new shot clears the old result.
    EXPECT_EQ(cannon->nearestId, 0);
    EXPECT_EQ(cannon->reloadTimer, 5.0f);
    EXPECT_EQ(Explosions(), 0u);
}

}  // namespace
