/*
 * Pins down what a player slot starts with, that its copies are independent, how it is looked up
 * by name, and how a car setup shares its setup block.
 */
#include "vehicles/drivers/player_slot.h"

#include <gtest/gtest.h>

TEST(QzPlayerSlot, DefaultsAreThoseOfAFreshPlayer) {
    const qzPlayerSlot slot;
    EXPECT_EQ(slot.name.View(), u"Player");
    EXPECT_EQ(slot.carName.View(), u"Random");
    EXPECT_EQ(slot.playerListIndex, -1);
    EXPECT_EQ(slot.connected, 1);
    EXPECT_EQ(slot.factors[5], 5.0f);
    EXPECT_EQ(slot.factors[6], 1.0f);
}

TEST(QzPlayerSlot, ChangingACopyNeverChangesTheSource) {
    qzPlayerSlot source;
    source.name = u"Tavi";
    qzPlayerSlot copied(source);
    qzPlayerSlot assigned;
    assigned = source;
    // Appending in place would show in the source if the copies shared its text buffer.
    copied.name.Append(u"X");
    assigned.name.Append(u"Y");
    EXPECT_EQ(source.name.View(), u"Tavi");
    EXPECT_EQ(copied.name.View(), u"TaviX");
    EXPECT_EQ(assigned.name.View(), u"TaviY");
}

TEST(QzPlayerSlot, FindByNameIgnoresCaseAndFallsBackToTheFirstSlot) {
    std::vector<qzPlayerSlot> slots;
    // Named through the returned reference at once, as the next add may reallocate the vector.
    AddPlayerSlot(slots, qzPlayerSlot()).name = u"AI";
    AddPlayerSlot(slots, qzPlayerSlot()).name = u"Tavi";
    EXPECT_EQ(&FindPlayerSlotByName(slots, u"TAVI"), &slots[1]);
    EXPECT_EQ(&FindPlayerSlotByName(slots, u"nobody"), &slots[0]);
}

TEST(QzPlayerSlot, TheSetupBlockCarriesTheCarSetupAndKeepsTheRest) {
    qzPlayerSlot slot;
    // A marker byte that storing the setup must leave untouched.
    slot.setup[500] = 0x5A;
    slot.SetCarSetup(qzCarSetup(1));
    EXPECT_EQ(slot.CarSetup().manualGear, 1);
    EXPECT_EQ(slot.setup[500], 0x5A);
}
