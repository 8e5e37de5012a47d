// Breakable objects: damage scaling and the break threshold under a real physics hit, the
// debris and its life, the game reset, and lifetimes that end in any order.
#include "world/objects/damage_object.h"

#include "foundation/property_list.h"
#include "tests/log_capture.h"
#include "tests/world/breakable_fixture.h"

#include <gtest/gtest.h>

namespace {

// Keeps a copy of every qzEntityKilled message it gets, so a test can check after the send both
// how many breaks were announced and what each one said.
class Listener : public qzEntity {
    QZ_CLASS(Listener, qzEntity, QZ_ON(qzMessages::qzEntityKilled, OnKilled))
public:
    // The struct is copied, not its pointer kept, because the entry is read after the message has
    // been handled.
    void OnKilled(qzEntityKilledInfo* info) { killed.push_back(*info); }
    std::vector<qzEntityKilledInfo> killed;
};

// The text holds one property name and value per line, such as "HP 100\n". An empty text leaves
// the prop without HP, which the damage table uses as a case of its own.
qzDamageObject* MakeProp(qzLevelMLP* level, const char16_t* text) {
    auto* prop = new qzDamageObject(level, u"");
    prop->LoadProperties(qzPropertyList(text, u""));
    return prop;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class DamageObject : public BreakableTest {};

TEST_F(DamageObject, ARamAtTheThresholdBreaksThePropAndSpawnsItsDebrisBelowItDoesNot) {
    BuildMesh({{0, 1, 0}, {0, 1, 10}});
    qzDamageObject* strong = Place(MakeProp(&level, u"HP 100\n"), 0, {0, 1, 0});
    qzDamageObject* weak = Place(MakeProp(&level, u"HP 100\n"), 1, {0, 1, 10});
    // Each rammer starts 4 units before its prop on the same z and heads along +x, so this one
    // meets the prop at z 10 and the other the prop at z 0. Damage comes out at ten times the
    // speed: 10.0 gives 100 and takes all 100 HP, 9.9 gives 99 and leaves 1.
    Rammer* atThreshold = MakeRammer({-4, 1, 10}, {10.0f, 0, 0});  // 100 damage
    Rammer* below = MakeRammer({-4, 1, 0}, {9.9f, 0, 0});          // 99 damage
    Run(1.0f);

    // Exactly one hit each, so the hit points below are the result of a single impact and not of
    // repeated contacts.
    ASSERT_EQ(atThreshold->hit.size(), 1u);
    EXPECT_TRUE(weak->Broken());
    ASSERT_EQ(weak->debris.size(), 1u);
    EXPECT_TRUE(weak->debris[0]->Alive());
    ASSERT_NE(weak->Companion(), nullptr);
    EXPECT_LT(weak->position.y, 1.0f);  // the whole object falls with its piece

    ASSERT_EQ(below->hit.size(), 1u);
    EXPECT_FALSE(strong->Broken());
    EXPECT_FLOAT_EQ(strong->hitPoints, 1.0f);
    EXPECT_TRUE(strong->debris.empty());
    // A standing prop is one-sided for cars: the rammer drove on through both.
    EXPECT_GT(below->body.GetPosition().x, 2.0f);
    // From x = -4 at about 10 units a second, one second of free travel ends near x = 6; a rammer
    // stopped by its prop would stay below 2.
    EXPECT_GT(atThreshold->body.GetPosition().x, 2.0f);
}

// The order of the steps matters: the amount is scaled by its kind first and compared with
// MinDamage after. With MinDamage 20, 150 of kind 1 becomes 150 x 0.125 = 18.75 and is ignored,
// although the raw amount is well above 20.
TEST_F(DamageObject, DamageIsScaledByKindCappedAndIgnoredBelowTheMinimum) {
    BuildMesh({{0, 1, 0}});
    struct Case {
        const char16_t* properties;
        std::vector<std::pair<float, int32_t>> hits;  // amount, kind
        float hitPoints;
    };
    // Expected values follow from the kind's factor and the limits: 80 of kind 1 is 80 x 0.125 =
    // 10, leaving 90 of 100. With MaxDamage 50 a hit of 300 takes only 50, so it needs two to
    // reach 0.
    const Case cases[] = {
        {u"HP 100\n", {{300, 2}}, 0.0f},                           // 1.0 x 300 breaks it
        {u"HP 100\n", {{300, 0}, {300, 4}}, 100.0f},               // factor 0
        {u"HP 100\n", {{80, 1}}, 90.0f},                           // impact: 0.125
        {u"HP 100\nMaxDamage 50\n", {{300, 2}}, 50.0f},            // capped
        {u"HP 100\nMaxDamage 50\n", {{300, 2}, {300, 2}}, 0.0f},   // two hits
        {u"HP 100\nMinDamage 20\n", {{19, 2}, {150, 1}}, 100.0f},  // below the minimum
        {u"", {{0, 2}}, 0.0f},  // no HP: the first hit that reaches MinDamage breaks it
    };
    for (const Case& c : cases) {
        qzDamageObject* prop = Place(MakeProp(&level, c.properties), 0, {0, 1, 0});
        for (auto [amount, kind] : c.hits) {
            qzDamageMessageInfo damage;
            damage.amount = amount;
            damage.kind = kind;
            SendMessageTo(prop, qzMessages::qzDamageMessage, &damage);
        }
        EXPECT_FLOAT_EQ(prop->hitPoints, c.hitPoints) << (&c - cases);
        // Zero hit points stand for a broken prop in this table, which then has exactly one piece
        // of debris.
        EXPECT_EQ(prop->debris.size(), c.hitPoints == 0.0f ? 1u : 0u);
        // Every case places its prop on the same mesh piece and position, so the last one has to
        // go first.
        manager->DestroyEntity(prop, 1);
    }
}

TEST_F(DamageObject, TheBreakTellsListenersAndAHitOnTheBrokenPropIsAbsorbed) {
    LogCapture log;
    BuildMesh({{0, 1, 0}});
    qzDamageObject* prop = Place(MakeProp(&level, u"HP 10\nEXPLOSIVE 1\n"), 0, {0, 1, 0});
    auto* listener = new Listener;
    int32_t id = manager->AddEntity(listener);
    SendMessageTo(prop, qzMessages::qzAddEntityListener, &id);

    qzDamageMessageInfo damage;
    damage.attacker = 77;
    damage.amount = 50.0f;
    damage.kind = 2;
    SendMessageTo(prop, qzMessages::qzDamageMessage, &damage);
    ASSERT_EQ(listener->killed.size(), 1u);
    EXPECT_EQ(listener->killed[0].attacker, 77);
    EXPECT_EQ(listener->killed[0].victim, prop->GetEntityId());
    EXPECT_EQ(damage.absorbed, 1);
    EXPECT_EQ(
        log.Count(u"Explosions are not available yet: this version has no weapons (no effect)"),
        1u);

    // A fresh message, so the absorbed flag checked below cannot be left over from the first hit.
    qzDamageMessageInfo again;
    again.amount = 50.0f;
    again.kind = 2;
    SendMessageTo(prop, qzMessages::qzDamageMessage, &again);
    EXPECT_EQ(again.absorbed, 1);
    EXPECT_EQ(listener->killed.size(), 1u);
    EXPECT_EQ(prop->debris.size(), 1u);  // no second break
}

TEST_F(DamageObject, TheDebrisLivesTenSecondsAndAResetStandsThePropUpAgain) {
    BuildMesh({{0, 1, 0}});
    qzDamageObject* prop = Place(MakeProp(&level, u"HP 1\n"), 0, {3, 1, 0});
    qzDamageMessageInfo damage;
    damage.amount = 5.0f;
    damage.kind = 2;
    SendMessageTo(prop, qzMessages::qzDamageMessage, &damage);
    // The id is kept because the companion is destroyed later in the test; looking it up by id
    // avoids touching a dangling pointer.
    const int32_t companionId = prop->Companion()->GetEntityId();

    // The standing prop's triangles no longer hold anything.
    qzBoxGeometry toucher({1, 1, 1});
    toucher.SetCategoryBits(0x200);
    qzTriangleContactInfo contact{geometry, &toucher, prop, nullptr, 0, 1};
    SendMessageTo(prop, qzMessages::qzTriangleContact, &contact);
    EXPECT_EQ(contact.keep, 0);

    // The two runs bracket the ten seconds: still alive after 9.5, gone after 10.5.
    Run(9.5f);
    EXPECT_TRUE(prop->debris[0]->Alive());
    EXPECT_NE(manager->GetEntity(companionId), nullptr);
    Run(1.0f);
    EXPECT_FALSE(prop->debris[0]->Alive());
    EXPECT_EQ(manager->GetEntity(companionId), nullptr);  // gone with its debris
    EXPECT_EQ(prop->Companion(), nullptr);
    qzVisTest test;
    prop->VisTestBroken(&test);
    EXPECT_EQ(test.visible, 0);

    int32_t reset = 0;
    // Sent through the level's reset group and not to the prop itself, so this also proves that
    // the prop belongs to that group.
    level.groups[qzLevelMLP::kGameResetGroup].SendMessage(qzMessages::qzGameReset.Id(), &reset,
                                                          sizeof(reset), 0);
    EXPECT_FALSE(prop->Broken());
    EXPECT_FLOAT_EQ(prop->hitPoints, 1.0f);
    EXPECT_TRUE(prop->debris.empty());
    // The broken object fell with its debris, so the reset has to restore the position as well as
    // the hit points.
    EXPECT_EQ(prop->position.y, 1.0f);
    EXPECT_EQ(prop->position.x, 3.0f);
    // The earlier contact cleared this flag, so it is set again before the standing prop is asked.
    contact.keep = 1;
    SendMessageTo(prop, qzMessages::qzTriangleContact, &contact);
    EXPECT_EQ(contact.keep, 1);
}

TEST_F(DamageObject, AToucherWithoutCategoryOrWithBit0x10NeverCollidesWithIt) {
    BuildMesh({{0, 1, 0}});
    qzDamageObject* prop = Place(MakeProp(&level, u"HP 100\n"), 0, {0, 1, 0});
    // 0x210 joins the rejected bit 0x10 with 0x200, which a standing prop accepts alone: the
    // rejected bit wins.
    for (uint32_t bits : {0u, 0x10u, 0x210u}) {
        qzBoxGeometry toucher({1, 1, 1});
        toucher.SetCategoryBits(bits);
        qzTriangleContactInfo contact{geometry, &toucher, prop, nullptr, 0, 1};
        SendMessageTo(prop, qzMessages::qzTriangleContact, &contact);
        EXPECT_EQ(contact.keep, 0) << bits;
    }
}

TEST_F(DamageObject, NothingDanglesWhenThePropGoesBeforeItsCompanionOrDebris) {
    BuildMesh({{0, 1, 0}, {0, 1, 10}});
    qzDamageObject* first = Place(MakeProp(&level, u"HP 1\n"), 0, {0, 1, 0});
    qzDamageObject* second = Place(MakeProp(&level, u"HP 1\n"), 1, {0, 1, 10});
    for (qzDamageObject* prop : {first, second}) {
        qzDamageMessageInfo damage;
        damage.amount = 5.0f;
        damage.kind = 2;
        SendMessageTo(prop, qzMessages::qzDamageMessage, &damage);
    }
    const int32_t firstCompanion = first->Companion()->GetEntityId();
    // Destroyed while its companion refers to it and its debris is in the physics world.
    manager->DestroyEntity(first, 1);
    // Half a second is far short of the debris's ten, so the companion goes because its prop went,
    // not because its time ran out.
    Run(0.5f);
    EXPECT_EQ(manager->GetEntity(firstCompanion), nullptr);
    // The companion goes first: the prop forgets it, and a reset and a new break work.
    manager->DestroyEntity(second->Companion(), 1);
    // Checked before the next run: the prop must drop its pointer during the destruction itself.
    EXPECT_EQ(second->Companion(), nullptr);
    Run(0.1f);
    int32_t reset = 0;
    SendMessageTo(second, qzMessages::qzGameReset, &reset);
    qzDamageMessageInfo damage;
    damage.amount = 5.0f;
    damage.kind = 2;
    SendMessageTo(second, qzMessages::qzDamageMessage, &damage);
    EXPECT_NE(second->Companion(), nullptr);
    Run(0.1f);
    // Teardown releases the manager with the prop, its companion and live debris.
}

}  // namespace
