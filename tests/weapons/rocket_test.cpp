// The rocket weapons and their rockets: the description's keys and its listing while the weapon
// is in the scene, the recharge and the hidden pod of `qzRocket`; the rocket's speed-up, its
// five flight patterns, homing inside the cone only, and its end: one explosion with damage on
// the first contact that is not its carrier's, or none at the end of its lifetime.
#include "weapons/rocket.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "model/mesh/mesh.h"
#include "tests/weapons/weapons_fixture.h"
#include "weapons/explosion.h"
#include "weapons/rocket_launcher.h"
#include "world/objects/damage_messages.h"

#include <cmath>
#include <string>

namespace {

using namespace weapons_test;

constexpr float kDeg = 3.14159265358979f / 180.0f;

// A target that says where it is and how it moves.
class Target : public qzEntity {
    QZ_CLASS(Target, qzEntity, QZ_ON(qzMessages::qzTargetMessage, OnTarget))
public:
    void OnTarget(qzTargetMessageInfo* info) {
        info->position = position;
        info->velocity = velocity;
        info->health = 1.0f;
        info->priority = 1.0f;
    }
    qzVector3 position;
    qzVector3 velocity;
};

// A carrier that answers its placement and owns a box of "Real" geometry.
class BoxCarrier : public qzEntity {
    QZ_CLASS(BoxCarrier, qzEntity, QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzDamageMessage, OnDamage))
public:
    explicit BoxCarrier(qzPhysicsWorld* world) : box(qzVector3{10.0f, 10.0f, 10.0f}) {
        box.owner = this;
        box.SetCategoryBits(0x4);
        box.SetCollideBits(0);
        world->AddGeometry(&box);
    }
    void OnOrientation(qzCarPlacement* placement) { placement->position = position; }
    void OnDamage(qzDamageMessageInfo*) { ++damaged; }
    qzBoxGeometry box;
    qzVector3 position;
    int damaged = 0;
};

class Rockets : public WeaponsTest {
protected:
    void SetUp() override {
        WeaponsTest::SetUp();
        RegisterRockets();
        ReadRocketDesc(desc, nullptr, 0.25f);
        desc.id = 0x7777;
        ListRocketDesc(&desc);
    }
    void TearDown() override {
        UnlistRocketDesc(&desc);
        WeaponsTest::TearDown();
    }

    // A rocket of the test's description at the origin, flying along -z, in the manager.
    qzNewRocket* Launch(int32_t fireType, float speed = 0.0f, int32_t target = 0,
                        const qzVector3& at = kZeroVector3, int32_t attacker = 0) {
        qzNewRocket* rocket = CreateRocket(at, qzQuaternion{}, speed, {0.0f, 0.0f, 1.0f}, target,
                                           attacker, desc.lifetime, desc.id, fireType);
        manager->AddEntity(rocket);
        return rocket;
    }
    template <typename T>
    std::vector<T*> All() const {
        std::vector<qzEntity*> found;
        manager->GetEntitiesOfType(found, T::kTypeId);
        std::vector<T*> out;
        for (qzEntity* entity : found) {
            out.push_back(static_cast<T*>(entity));
        }
        return out;
    }
    static qzVector3 Forward(const qzNewRocket* rocket) {
        qzQuaternion rotation;
        const_cast<qzNewRocket*>(rocket)->box.GetQuaternion(rotation);
        return MatrixAxisZ(QuaternionToMatrix(rotation)) * -1.0f;
    }

    qzRocketDesc desc;
};

TEST_F(Rockets, KeysFillTheDescriptionWithEachWeaponsRechargeDefault) {
    qzPropertyList none;
    qzWeaponSetup plain{carrier, nullptr, &none};
    auto* launcher = static_cast<qzRocketLauncher*>(CreateWeapon(u"qzRocketLauncher", plain));
    auto* pod = static_cast<qzRocket*>(CreateWeapon(u"qzRocket", plain));
    ASSERT_NE(launcher, nullptr);
    ASSERT_NE(pod, nullptr);
    const qzRocketDesc& d = launcher->state.desc;
    EXPECT_EQ(d.maxVelocity, 11500.0f);
    EXPECT_FLOAT_EQ(d.velocityLerp, 0.9f);
    EXPECT_FLOAT_EQ(d.homingLerp, 2.5f);
    EXPECT_NEAR(d.homingCone, std::cos(45.0f * kDeg), 1e-6f);
    EXPECT_EQ(d.baseDamage, 200.0f);
    EXPECT_EQ(d.damageMult, 1.0f);
    EXPECT_EQ(d.lifetime, 10.0f);
    EXPECT_EQ(d.fireType, 0);
    EXPECT_TRUE(d.explosion.EqualsNoCase(u"Fx\\Explosion.xml"));
    EXPECT_TRUE(d.loopSound.EqualsNoCase(u"Rocket_Loop.WAV"));
    EXPECT_TRUE(d.fireSound.EqualsNoCase(u"Rocket_Fire.WAV"));
    EXPECT_TRUE(launcher->state.modelFile.EqualsNoCase(u"Models\\Rocket.QZM"));
    EXPECT_EQ(d.rechargeTime, 0.25f);
    EXPECT_EQ(pod->state.desc.rechargeTime, 1.0f);
    delete launcher;
    delete pod;

    qzPropertyList keys;
    keys.Set(u"HOMINGLIMIT", u"60");
    keys.Set(u"RECHARGETIME", u"3");
    keys.Set(u"ROCKETFIRETYPE", u"4");
    keys.Set(u"MAXVELOCITY", u"2000");
    keys.Set(u"EXPLOSION", u"FX\\Other.xml");
    qzWeaponSetup keyed{carrier, nullptr, &keys};
    auto* set = static_cast<qzRocket*>(CreateWeapon(u"qzRocket", keyed));
    EXPECT_NEAR(set->state.desc.homingCone, 0.5f, 1e-6f);
    EXPECT_EQ(set->state.desc.rechargeTime, 3.0f);
    EXPECT_EQ(set->state.desc.fireType, 4);
    EXPECT_EQ(set->state.desc.maxVelocity, 2000.0f);
    EXPECT_TRUE(set->state.desc.explosion.EqualsNoCase(u"FX\\Other.xml"));
    delete set;
}

TEST_F(Rockets, TheDescriptionIsListedUnderTheWeaponsIdOnlyWhileInTheScene) {
    qzPropertyList none;
    qzWeaponSetup setup{carrier, nullptr, &none};
    auto* launcher = static_cast<qzRocketLauncher*>(CreateWeapon(u"qzRocketLauncher", setup));
    EXPECT_FALSE(IsRocketDescListed(&launcher->state.desc));
    const int32_t id = manager->AddEntity(launcher);
    EXPECT_EQ(FindRocketDesc(id), &launcher->state.desc);
    ASSERT_NE(launcher->state.desc.model, nullptr);
    EXPECT_NE(launcher->state.desc.model->data, nullptr);  // the demo's rocket model

    qzTurretFireInfo fire;
    SendMessageTo(launcher, qzMessages::qzTurretFire, &fire);
    EXPECT_EQ(fire.fired, 1);
    ASSERT_EQ(All<qzNewRocket>().size(), 1u);
    EXPECT_EQ(All<qzNewRocket>()[0]->attacker, carrier->GetEntityId());

    manager->RemoveEntity(launcher, 1);
    EXPECT_EQ(FindRocketDesc(id), nullptr);
    EXPECT_EQ(launcher->state.desc.model, nullptr);
    // Out of the scene it does not fire, ready or not.
    launcher->state.rechargeTimer = 0.0f;
    qzTurretFireInfo outside;
    SendMessageTo(launcher, qzMessages::qzTurretFire, &outside);
    EXPECT_EQ(outside.fired, 0);
    EXPECT_EQ(All<qzNewRocket>().size(), 1u);

    manager->AddEntity(launcher);
    EXPECT_EQ(FindRocketDesc(launcher->GetEntityId()), &launcher->state.desc);
    launcher->Destroy(1);
    EXPECT_EQ(FindRocketDesc(id), nullptr);
}

TEST_F(Rockets, OneRocketPerRechargeAndOnlyTheRocketPodHidesItsTurretWhileReloading) {
    for (const char16_t* kind : {u"qzRocketLauncher", u"qzRocket"}) {
        SCOPED_TRACE(std::string(qzSharedString(kind).NewNarrow().get()));
        const bool pod = qzSharedString(kind).EqualsNoCase(u"qzRocket");
        qzSubmesh submesh;
        std::vector<qzSubmesh*> submeshes{&submesh};
        qzPropertyList keys;
        keys.Set(u"RECHARGETIME", u"0.5");
        qzWeaponSetup setup{carrier, &submeshes, &keys};
        qzEntity* weapon = CreateWeapon(kind, setup);
        manager->AddEntity(weapon);
        qzRender firstPass;
        qzRender otherPass;
        otherPass.pass = 2;
        qzRender otherStyle;
        otherStyle.techniqueOverride = 5;

        int fired = 0;
        for (int frame = 0; frame < 16; ++frame) {  // 2 s in steps of 1/8 s
            qzTurretFireInfo fire;
            SendMessageTo(weapon, qzMessages::qzTurretFire, &fire);
            fired += fire.fired;
            EXPECT_EQ(fire.fired, frame % 4 == 0 ? 1 : 0);
            // Only the first pass of the default style hides the pod.
            const bool before = submesh.hidden;
            SendMessageTo(weapon, qzMessages::qzRender, &otherPass);
            SendMessageTo(weapon, qzMessages::qzRender, &otherStyle);
            EXPECT_EQ(submesh.hidden, before);
            SendMessageTo(weapon, qzMessages::qzRender, &firstPass);
            EXPECT_EQ(submesh.hidden, pod);  // reloading in every frame of this loop
            Update(0.125f);
            if (frame % 4 == 3) {
                EXPECT_FALSE(submesh.hidden);  // ready again: shown
            }
        }
        EXPECT_EQ(fired, 4);
        for (qzNewRocket* rocket : All<qzNewRocket>()) {
            rocket->Destroy(1);
        }
        weapon->Destroy(1);
    }
}

TEST_F(Rockets, ARocketFromACarrierAtRestSpeedsUpTowardsItsMaximum) {
    qzNewRocket* rocket = Launch(0);
    EXPECT_EQ(rocket->speed, 0.0f);
    float expected = 0.0f;
    qzVector3 position{};
    for (float dt : {0.1f, 0.05f, 0.5f}) {
        Update(dt);
        expected += (11500.0f - expected) * 0.9f * dt;
        position.z -= expected * dt;
        EXPECT_NEAR(rocket->speed, expected, 1e-2f);
        EXPECT_NEAR(Vector3Length(rocket->box.GetPosition() - position), 0.0f, 0.05f);
    }
    // A step so long that the lerp would overshoot stops at the maximum.
    Update(2.0f);
    EXPECT_NEAR(rocket->speed, 11500.0f, 1e-2f);
}

TEST_F(Rockets, EachFireTypeGivesItsFlightShape) {
    // Positions after one update of 0.1 s, from the origin along -z at speed 100, no homing
    // target (the homing vector is the flight's own back).
    const float s1 = 100.0f + (11500.0f - 100.0f) * 0.09f;
    const float straight = -s1 * 0.1f;
    struct Case {
        int32_t fireType;
        qzVector3 after;
        float tolerance;
    };
    const float wobble = 2.0f * std::sin(12.0f * kDeg);
    const Case cases[] = {
        {0, {0.0f, 0.0f, straight}, 0.05f},
        {1, {0.0f, 0.0f, straight}, 0.05f},
        {-3, {0.0f, 0.0f, straight}, 0.05f},
        {3, {0.0f, wobble, straight}, 0.05f},
        // the first update lifts it by 5; the spiral waits 0.2 s, so no offset yet
        {4, {0.0f, 5.0f, straight}, 0.05f},
        {5, {0.0f, 0.0f, 0.0f}, 0.0f},
        {99, {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fireType);
        qzNewRocket* rocket = Launch(c.fireType, 100.0f);
        Update(0.1f);
        EXPECT_NEAR(Vector3Length(rocket->box.GetPosition() - c.after), 0.0f, c.tolerance);
        rocket->Destroy(1);
    }

    // The spiral: once its delay is spent every update adds the offset at its angle.
    qzNewRocket* spiral = Launch(4, 100.0f);
    for (int i = 0; i < 3; ++i) {
        Update(0.1f);
    }
    const qzVector3 before = spiral->box.GetPosition();
    const float speedBefore = spiral->speed;
    const float angleBefore = spiral->spiralAngle;
    Update(0.1f);
    ASSERT_LE(spiral->spiralDelay, 0.0f);
    EXPECT_GT(spiral->spiralAngle, angleBefore);
    EXPECT_LE(spiral->spiralAngle - angleBefore, 5.0f);
    const float step = speedBefore + (11500.0f - speedBefore) * 0.09f;
    const qzVector3 offset{0.5f * std::cos(spiral->spiralAngle * kDeg),
                           0.5f * std::sin(spiral->spiralAngle * kDeg), -step * 0.1f};
    EXPECT_NEAR(Vector3Length(spiral->box.GetPosition() - before - offset), 0.0f, 0.05f);
}

TEST_F(Rockets, TheClimbingRocketRisesAboveItsCarrierThenFliesOn) {
    auto* owner = new BoxCarrier(physics.get());
    owner->box.SetPosition({500.0f, -500.0f, 500.0f});  // out of the rocket's way
    owner->position = {40.0f, 0.0f, -30.0f};
    manager->AddEntity(owner);
    qzNewRocket* rocket = Launch(2, 0.0f, 0, {10.0f, 2.0f, 10.0f}, owner->GetEntityId());
    // 100 a second: 15 above the launch point after 0.15 s; the carrier moves meanwhile.
    Update(0.05f);
    EXPECT_NEAR(Vector3Length(rocket->box.GetPosition() - qzVector3{40.0f, 7.0f, -30.0f}), 0.0f,
                1e-4f);
    owner->position = {41.0f, 0.0f, -31.0f};
    Update(0.05f);
    Update(0.05f);
    EXPECT_NEAR(Vector3Length(rocket->box.GetPosition() - qzVector3{41.0f, 17.0f, -31.0f}), 0.0f,
                1e-3f);
    EXPECT_EQ(rocket->speed, 0.0f);  // climbing does not speed it up
    EXPECT_EQ(rocket->climbed, 0);
    // At the height: along its rotation from now on, and never back to the carrier.
    owner->position = {0.0f, 0.0f, 0.0f};
    Update(0.05f);
    EXPECT_EQ(rocket->climbed, 1);
    const qzVector3 at = rocket->box.GetPosition();
    EXPECT_NEAR(at.x, 41.0f, 1e-4f);
    EXPECT_NEAR(at.y, 17.0f, 1e-3f);
    EXPECT_LT(at.z, -31.0f);
}

TEST_F(Rockets, HomingTurnsOnlyTowardsATargetInsideTheConeAndAboveTheMinimumSpeed) {
    struct Case {
        float degreesOff;
        float speed;
        bool turns;
    };
    const Case cases[] = {
        {30.0f, 1000.0f, true},  {90.0f, 1000.0f, false}, {44.0f, 1000.0f, true},
        {46.0f, 1000.0f, false}, {30.0f, 9.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degreesOff);
        auto* target = new Target;
        target->position = {1000.0f * std::sin(c.degreesOff * kDeg), 0.0f,
                            -1000.0f * std::cos(c.degreesOff * kDeg)};
        manager->AddEntity(target);
        qzNewRocket* rocket = Launch(5, c.speed, target->GetEntityId());  // 5: hangs in place
        Update(0.05f);
        const qzVector3 forward = Forward(rocket);
        const qzVector3 towards = Vector3Normalized(target->position);
        const float before = std::acos(-towards.z);
        const float after = std::acos(std::clamp(Vector3Dot(forward, towards), -1.0f, 1.0f));
        if (c.turns) {
            // A target at rest triples the rate: 2.5 x 3 x 0.05 of the way.
            EXPECT_NEAR(after, before * (1.0f - 0.375f), 2e-3f);
        } else {
            EXPECT_NEAR(Vector3Length(forward - qzVector3{0.0f, 0.0f, -1.0f}), 0.0f, 1e-6f);
        }
        rocket->Destroy(1);
        target->Destroy(1);
    }
}

TEST_F(Rockets, ARocketAimsAheadOfAMovingTarget) {
    auto* target = new Target;
    target->position = {0.0f, 0.0f, -1000.0f};
    target->velocity = {500.0f, 0.0f, 0.0f};  // fast: no tripled rate
    manager->AddEntity(target);
    qzNewRocket* rocket = Launch(5, 1000.0f, target->GetEntityId());
    Update(0.05f);
    // One second to reach it: it aims 500 to the side, and turns 2.5 x 0.05 of the way.
    const qzVector3 aim = Vector3Normalized(qzVector3{500.0f, 0.0f, -1000.0f});
    EXPECT_NEAR(Vector3Length(rocket->homing + aim), 0.0f, 1e-4f);
    const float full = std::acos(-aim.z);
    EXPECT_NEAR(std::acos(-Forward(rocket).z), full * 0.125f, 2e-3f);
}

TEST_F(Rockets, ItPassesItsCarrierAndExplodesOnceOnTheFirstOtherContact) {
    auto* owner = new BoxCarrier(physics.get());
    manager->AddEntity(owner);
    // Two targets overlapping where the rocket stops: both touch it in one collision pass.
    auto* first = new ExtTarget(physics.get(), {0.0f, 0.0f, -40.0f}, 5.0f, 0x4);
    auto* second = new PlainTarget(physics.get(), {0.0f, 0.0f, -42.0f}, 5.0f, 0x4);
    manager->AddEntity(first);
    manager->AddEntity(second);
    desc.damageMult = 1.5f;
    qzNewRocket* rocket = Launch(5, 0.0f, 0, kZeroVector3, owner->GetEntityId());
    Update(0.1f);  // inside the carrier's box: passes on
    EXPECT_EQ(All<qzNewRocket>().size(), 1u);
    EXPECT_EQ(owner->damaged, 0);
    EXPECT_TRUE(All<qzNewExplosion>().empty());

    rocket->box.SetPosition({0.0f, 0.0f, -41.0f});
    Update(0.1f);
    EXPECT_TRUE(All<qzNewRocket>().empty());
    ASSERT_EQ(All<qzNewExplosion>().size(), 1u);
    const size_t hits = first->taken.size() + second->taken.size();
    ASSERT_EQ(hits, 1u);
    const TakenDamage& taken = first->taken.empty() ? second->taken[0] : first->taken[0];
    EXPECT_EQ(taken.damage.amount, 300.0f);
    EXPECT_EQ(taken.damage.kind, 5);
    EXPECT_EQ(taken.damage.attacker, owner->GetEntityId());
    EXPECT_NEAR(Vector3Length(taken.damage.position - qzVector3{0.0f, 0.0f, -41.0f}), 0.0f, 1e-5f);
    EXPECT_EQ(owner->damaged, 0);
}

TEST_F(Rockets, TheLevelsOwnGeometryStopsARocketEvenWithoutACarrier) {
    // A box without an owning entity, of the "World" category.
    qzBoxGeometry ground(qzVector3{50.0f, 5.0f, 50.0f});
    ground.SetPosition({0.0f, -5.0f, 0.0f});
    ground.SetCategoryBits(0x1);
    ground.SetCollideBits(0);
    physics->AddGeometry(&ground);
    Launch(5);
    Update(0.1f);
    EXPECT_TRUE(All<qzNewRocket>().empty());
    EXPECT_EQ(All<qzNewExplosion>().size(), 1u);
    // Updated on its own, outside a broadcast, it still ends only after its collision.
    qzNewRocket* alone = Launch(5);
    float dt = 0.1f;
    SendMessageTo(alone, qzMessages::qzUpdate, &dt);
    EXPECT_TRUE(All<qzNewRocket>().empty());
    EXPECT_EQ(All<qzNewExplosion>().size(), 2u);
    physics->RemoveGeometry(&ground);
}

TEST_F(Rockets, WithoutAHitItVanishesAtTheEndOfItsLifetimeWithoutExploding) {
    Launch(0, 0.0f);
    for (int i = 0; i < 99; ++i) {
        Update(0.1f);
    }
    EXPECT_EQ(All<qzNewRocket>().size(), 1u);
    Update(0.1f);
    Update(0.1f);
    EXPECT_TRUE(All<qzNewRocket>().empty());
    EXPECT_TRUE(All<qzNewExplosion>().empty());

    // A game reset takes a rocket away, too.
    Launch(5);
    int32_t reset = 0;
    manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    EXPECT_TRUE(All<qzNewRocket>().empty());
}

TEST_F(Rockets, TheBoxTakesTheModelsRocketNodeStretchedAlongItsFlight) {
    qzStaticMesh model(u"Models\\Rocket.QZM");
    ASSERT_NE(model.data, nullptr);
    desc.model = &model;
    qzVector3 node{};
    for (const qzSubmesh& submesh : model.submeshes) {
        if (submesh.name.StartsWithNoCase(qzSharedString(u"ROCKET"))) {
            node = submesh.box.halfExtents;
        }
    }
    ASSERT_GT(node.z, 0.0f);
    qzNewRocket* rocket = CreateRocket(kZeroVector3, qzQuaternion{}, 0.0f, {0.0f, 0.0f, 1.0f}, 0, 0,
                                       1.0f, desc.id, 0);
    const qzVector3 half = rocket->box.GetHalfExtents();
    EXPECT_NEAR(Vector3Length(half - qzVector3{node.x, node.y, node.z * 4.0f}), 0.0f, 1e-5f);
    rocket->Destroy(1);
    desc.model = nullptr;
}

}  // namespace
