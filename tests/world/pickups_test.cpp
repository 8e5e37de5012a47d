// Pickups, mines and action objects: what a pickup gives, taken once and back after its
// respawn time, mines that explode and re-arm, and touchers that are no cars.
#include "world/objects/pickups.h"

#include "foundation/entity_manager.h"
#include "model/mesh/mesh_messages.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_library.h"
#include "scene/effect_maker.h"
#include "tests/log_capture.h"
#include "world/objects/damage_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Stands in for a car and records what a pickup or mine does to it. Fuel, health, ammo and
// specials add up, so a pickup given twice shows as a doubled total. The slot passed to AddAmmo
// indexes a three-element array unchecked, so tests must keep weaponId within 0 to 2.
class PickupCar : public qzEntity, public qzPickupCar {
    QZ_CLASS(PickupCar, qzEntity, QZ_ON(qzMessages::qzDamageMessage, OnDamage))
public:
    void AddBoostFuel(float amount) override { fuel += amount; }
    // Overwrites instead of adding, so forced alone cannot show that the same boost was given
    // twice.
    void ForceBoost(float duration) override { forced = duration; }
    void AddHealth(float amount) override { health += amount; }
    void AddAmmo(int32_t slot, int32_t rounds) override { ammo[slot] += rounds; }
    void AddSpecialCharge(int32_t count) override { specials += count; }
    // Stores a copy, because the message belongs to the sender and the tests read it after the
    // dispatch has returned.
    void OnDamage(qzDamageMessageInfo* damage) { damages.push_back(*damage); }

    float fuel = 0.0f;
    float forced = 0.0f;
    float health = 0.0f;
    int32_t ammo[3] = {};
    int32_t specials = 0;
    std::vector<qzDamageMessageInfo> damages;
};

// A box body that can touch an object without a running simulation. Pickups take the default
// category 0x200 for a car's, and the owner is the entity that receives what the object gives.
struct Touch {
    explicit Touch(qzEntity* owner, uint32_t category = 0x200) : body({1, 1, 1}) {
        body.owner = owner;
        body.SetCategoryBits(category);
    }
    // Sends one contact synchronously and returns the keep flag as the receiver left it. Each call
    // builds a fresh contact with the same starting values, so a different result comes from the
    // object and not from the touch before. 1 means the contact is physical, 0 that the body
    // passes through.
    uint8_t On(qzEntity* object) {
        qzTriangleContactInfo contact{nullptr, &body, object, body.owner, 0, 1};
        SendMessageTo(object, qzMessages::qzTriangleContact, &contact);
        return contact.keep;
    }
    qzBoxGeometry body;
};

// Physics has to be registered before a Touch builds its geometry. Objects local to a test body
// are destroyed before TearDown runs, so no body outlives the library.
class Pickups : public ::testing::Test {
protected:
    void SetUp() override { RegisterPhysics(); }
    void TearDown() override { ShutdownPhysics(); }
};

// The message carries a pointer to the elapsed seconds, which stays valid because the dispatch
// ends before this function returns.
void Update(qzEntity* object, float seconds) {
    SendMessageTo(object, qzMessages::qzUpdate, &seconds);
}

TEST_F(Pickups, BonusEachTypeGivesItsAmountOnceAndLetsTheCarThrough) {
    struct Case {
        int32_t type;
        float amount;
    };
    // Car and pickup are new for each type, and every total is checked each time, so a type that
    // also fed a wrong total would fail. The 2.9 rounds of type 2 must arrive as 2: the fraction
    // is dropped, not rounded up to 3.
    for (Case c : {Case{0, 50}, Case{1, 30}, Case{2, 2.9f}, Case{3, 1}, Case{4, 3}}) {
        PickupCar car;
        qzBonus bonus;
        bonus.type = c.type;
        // Selects the ammo slot, which is why the rounds are looked for in ammo[1].
        bonus.weaponId = 1;
        bonus.amount = c.amount;
        Touch touch(&car);
        EXPECT_EQ(touch.On(&bonus), 0);
        EXPECT_EQ(touch.On(&bonus), 0);  // taken: the second touch gives nothing
        EXPECT_FLOAT_EQ(car.fuel, c.type == 0 ? 50.0f : 0.0f);
        EXPECT_FLOAT_EQ(car.health, c.type == 1 ? 30.0f : 0.0f);
        EXPECT_EQ(car.ammo[1], c.type == 2 ? 2 : 0);  // whole rounds
        EXPECT_EQ(car.specials, c.type == 3 ? 1 : 0);
        EXPECT_FLOAT_EQ(car.forced, c.type == 4 ? 3.0f : 0.0f);
        EXPECT_FALSE(bonus.Available());
    }
}

TEST_F(Pickups, BonusATakenPickupHidesAndComesBackAfterItsRespawnTimeOrAtAReset) {
    PickupCar car;
    qzBonus bonus;
    bonus.respawnTime = 10.0f;
    Touch touch(&car);
    touch.On(&bonus);
    // Ten steps of one second use up the respawn time exactly. The pickup is still hidden after
    // the tenth, although it is available by then: it shows itself only in the update after the
    // one that ends the timer.
    for (int32_t second = 0; second < 10; ++second) {
        Update(&bonus, 1.0f);
        EXPECT_EQ(bonus.hidden, 1) << second;
    }
    EXPECT_TRUE(bonus.Available());
    Update(&bonus, 1.0f);
    EXPECT_EQ(bonus.hidden, 0);
    touch.On(&bonus);
    EXPECT_FLOAT_EQ(car.fuel, 0.0f);  // type 0 with amount 0, but taken twice
    EXPECT_FALSE(bonus.Available());
    // The second take has started the timer again, so the reset must make the pickup available
    // with no time passing.
    int32_t reset = 0;
    SendMessageTo(&bonus, qzMessages::qzGameReset, &reset);
    EXPECT_TRUE(bonus.Available());

    qzBonus instant;  // RespawnTime 0: its timer becomes minus zero, which counts as available
    instant.respawnTime = 0.0f;
    touch.On(&instant);
    EXPECT_TRUE(instant.Available());
    // Minus zero compares equal to zero, so only the sign bit can tell the two apart.
    EXPECT_TRUE(std::signbit(instant.timer));
}

class EffectManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// Stands in for an effect: keeps where it was put and the variables it was given.
class PlacedEffect : public qzEntity {
    QZ_CLASS(PlacedEffect, qzEntity, QZ_ON(qzMessages::qzUpdateOrientation, OnOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnVariable))
public:
    // Keeps only the translation of the placement; any rotation in it is dropped.
    void OnOrientation(qzUpdateOrientationMsg* message) {
        at = MatrixTranslation(message->placement);
    }
    void OnVariable(qzUpdateEffectVarMsg* message) {
        // Joins name and value into one string, so a single comparison checks both.
        variables.push_back(std::u16string(message->name) + u"=" + message->value);
    }
    qzVector3 at{};
    std::vector<std::u16string> variables;
};

// Records each requested file name and answers with a PlacedEffect. Both vectors grow together, so
// effects[i] belongs to made[i]. The pointers do not own the effects, which the test expects to
// find registered with the entity manager.
class PlacedEffectMaker final : public qzEffectMaker {
public:
    qzEntity* MakeEffect(const qzSharedString& fileName, uint8_t autoDelete) override {
        made.push_back(std::u16string(fileName.View()));
        EXPECT_EQ(autoDelete, 1);
        effects.push_back(new PlacedEffect);
        return effects.back();
    }
    std::vector<std::u16string> made;
    std::vector<PlacedEffect*> effects;
};

// A coin bursts where it stands when taken (naming its taker as "HitID") and glimmers when it
// comes back; a special pickup glimmers too; the other kinds start no effect.
TEST_F(Pickups, CoinsAndSpecialsStartTheirEffectsAtThePickup) {
    PlacedEffectMaker maker;
    SetEffectMaker(&maker);
    auto* manager = new EffectManager;  // Release deletes it
    auto* car = new PickupCar;
    manager->AddEntity(car);
    // The pickups are handled one after another, so the effects of one are all recorded before
    // those of the next. Four types run but only three effects are expected, which proves that the
    // remaining kinds start none.
    for (int32_t type : {0, 1, 3, 5}) {
        auto* bonus = new qzBonus;
        bonus->type = type;
        bonus->position = {5.0f, 1.0f, -2.0f};
        bonus->respawnTime = 2.0f;
        manager->AddEntity(bonus);
        Touch touch(car);
        {
            LogCapture log;  // the special pickup says what it cannot give
            touch.On(bonus);
        }
        // With a respawn time of 2 seconds, two updates run the timer out and the third shows the
        // pickup again.
        Update(bonus, 1.0f);
        Update(bonus, 1.0f);  // back again
        Update(bonus, 1.0f);
    }
    const std::vector<std::u16string> expected{u"FX\\Coin.xml", u"FX\\Coin_Appear.xml",
                                               u"FX\\Pickup_Appear.xml"};
    EXPECT_EQ(maker.made, expected);
    ASSERT_EQ(maker.effects.size(), 3u);
    // The id consists of ASCII digits, so widening it character by character gives the right
    // UTF-16 text.
    const std::string id = std::to_string(car->GetEntityId());
    EXPECT_EQ(maker.effects[0]->variables,
              std::vector<std::u16string>{u"HitID=" + std::u16string(id.begin(), id.end())});
    EXPECT_TRUE(maker.effects[1]->variables.empty());
    for (PlacedEffect* effect : maker.effects) {
        // The car was never placed at this position, so the effect must have taken it from the
        // pickup.
        EXPECT_EQ(effect->at, (qzVector3{5.0f, 1.0f, -2.0f}));
        EXPECT_EQ(manager->GetEntity(effect->GetEntityId()), effect);
    }
    manager->Release();
    // The maker is a local object, so the global pointer to it has to be cleared before the test
    // returns.
    SetEffectMaker(nullptr);
}

TEST_F(Pickups, BonusBodiesThatAreNoCarsLeaveItAndItSpinsAboutItsAxis) {
    PickupCar car;
    qzEntity* nobody = nullptr;
    qzBonus bonus;
    bonus.amount = 5.0f;
    // Each toucher fails one condition only: the crate has a car as owner but another category,
    // the orphan has the car category but no owner. The amount of 5 would show up as fuel if
    // either were accepted.
    Touch crate(&car, 0x4);
    Touch orphan(nobody);
    EXPECT_EQ(crate.On(&bonus), 0);
    EXPECT_EQ(orphan.On(&bonus), 0);
    EXPECT_TRUE(bonus.Available());
    EXPECT_FLOAT_EQ(car.fuel, 0.0f);

    for (int32_t axis : {0, 3}) {
        qzBonus spinner;
        spinner.axis = axis;
        spinner.rotationSpeed = 3.14159265f;
        Update(&spinner, 0.5f);  // a quarter turn
        // Half a second at pi radians per second is pi / 2. About y that carries (1, 0, 0) onto
        // the z axis; fabs leaves the sense of the turn open.
        const qzVector3 x = Vector3Rotate({1, 0, 0}, spinner.worldMatrix);
        if (axis == 0) {
            EXPECT_NEAR(std::fabs(x.z), 1.0f, 1e-4f);  // about y
            EXPECT_NEAR(x.y, 0.0f, 1e-4f);
        } else {
            EXPECT_NEAR(x.x, 1.0f, 1e-6f);  // no spin
        }
    }
}

TEST_F(Pickups, GroundMineAnArmedMineHurtsAndExplodesThenLetsCarsThroughUntilItRearms) {
    LogCapture log;
    PickupCar car;
    qzGroundMine mine;
    Touch touch(&car);
    EXPECT_EQ(touch.On(&mine), 1);  // an armed mine's contact is physical
    // Stops the test here if no damage arrived, since the next lines read element 0.
    ASSERT_EQ(car.damages.size(), 1u);
    EXPECT_FLOAT_EQ(car.damages[0].amount, 300.0f);
    EXPECT_EQ(car.damages[0].kind, kDamageKindExplosion);
    EXPECT_EQ(touch.On(&mine), 0);  // disarmed: passable
    EXPECT_EQ(car.damages.size(), 1u);
    // A mine with default settings re-arms after 30 seconds: at 29 it is still hidden, and one
    // more second makes it physical and harmful again.
    Update(&mine, 29.0f);
    EXPECT_EQ(mine.hidden, 1);
    Update(&mine, 1.0f);
    EXPECT_EQ(touch.On(&mine), 1);
    EXPECT_EQ(car.damages.size(), 2u);
}

}  // namespace
