/*
 * Checks the car setup record as a block of 444 bytes and as the source of the factors derived
 * from its tuning values. One test writes fields and looks for them at fixed offsets in the
 * ToBytes output, and another sends those bytes through ReadFrom and expects the same bytes back.
 * The other two compare the derived factors of a fresh record and of a tuned one. A field that is
 * added, moved or resized breaks the offsets even when the round trip still passes.
 */
#include "vehicles/types/car_setup.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CarSetup, FieldsSitAtTheirByteOffsets) {
    qzCarSetup setup(1);
    setup.skinIndex = 0x01020304;
    setup.reserved4 = 7;
    setup.partVariants[31] = 9;
    setup.plateText[0] = u'Q';
    setup.plateText[14] = u'Z';
    setup.reserved184 = 11;
    setup.decalVariants[0] = 5;
    setup.engineLevel = 3;
    setup.engineFactors[9] = 2.5f;
    setup.transmissionLevel = 4;
    setup.gearTuning = 0.5f;
    setup.maxAmmo[2] = 77;
    const auto bytes = setup.ToBytes();
    ASSERT_EQ(bytes.size(), 444u);

    // Copying the bytes out avoids reading a value through a pointer of the wrong type or
    // alignment.
    auto word = [&](size_t offset) {
        uint32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    auto real = [&](size_t offset) {
        float value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    struct Case {
        size_t offset;
        uint32_t word;
    };
    // Offsets follow from element sizes: the last part variant is at 8 + 31 * 4 = 132, and the
    // fifteenth plate character at 152 + 14 * 2 = 180.
    const Case cases[] = {
        {0, 0x01020304}, {4, 7},   {8 + 31 * 4, 9}, {152, u'Q'},   {152 + 28, u'Z'},      {184, 11},
        {188, 5},        {316, 3}, {360, 4},        {432 + 8, 77}, {428, 1 /* manual */},
    };
    for (const Case& c : cases) {
        // Plate characters are two bytes wide, so the other half of the word is masked off: at 152
        // it holds the next character, at 180 whatever follows the text. The manual flag is
        // compared as a single byte.
        const uint32_t value = c.offset == 152 || c.offset == 180 ? word(c.offset) & 0xFFFF
                               : c.offset == 428                  ? bytes[428]
                                                                  : word(c.offset);
        EXPECT_EQ(value, c.word) << "offset " << c.offset;
    }
    EXPECT_EQ(real(136), 1.0f);
    EXPECT_EQ(real(320 + 9 * 4), 2.5f);
    EXPECT_EQ(real(364), 1.0f);
    EXPECT_EQ(real(404), 0.5f);
    EXPECT_EQ(real(412), 1.0f);
    EXPECT_EQ(real(424), 1.0f);
}

TEST(CarSetup, FreshRecordHasItsDefaults) {
    const qzCarSetup setup(0);
    struct Case {
        const char* what;
        float value;
        float expected;
    };
    // The argument of GetEngineFactor is held to 0..1 and scales the result from half to full, so
    // -3 gives 0.5 and 7 gives 1.
    const Case cases[] = {
        {"gear factor", setup.GetGearFactor(), 1.0f},
        {"steer factor", setup.GetSteerFactor(), 1.0f},
        {"drag addend", setup.GetDragAddend(), 0.04f},
        {"engine factor at 1", setup.GetEngineFactor(1.0f), 1.0f},
        {"engine factor at 0", setup.GetEngineFactor(0.0f), 0.5f},
        {"engine factor at -3", setup.GetEngineFactor(-3.0f), 0.5f},
        {"engine factor at 7", setup.GetEngineFactor(7.0f), 1.0f},
        {"condition", setup.condition, 1.0f},
        {"max health factor", setup.maxHealthFactor, 1.0f},
        {"nitro", setup.nitro, 1.0f},
        {"boost maximum", setup.boostMaximum, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.value, c.expected) << c.what;
    }
    EXPECT_EQ(setup.manualGear, 0);
    EXPECT_EQ(qzCarSetup(1).manualGear, 1);
    for (int32_t ammo : setup.maxAmmo) {
        EXPECT_EQ(ammo, 1000);
    }
}

TEST(CarSetup, TuningValuesChangeTheDerivedFactors) {
    qzCarSetup setup;
    setup.gearTuning = 1.0f;
    setup.handlingTuning = 1.0f;
    EXPECT_FLOAT_EQ(setup.GetGearFactor(), 0.75f);
    EXPECT_FLOAT_EQ(setup.GetSteerFactor(), 0.75f);
    EXPECT_FLOAT_EQ(setup.GetDragAddend(), 0.02f);
    setup.engineLevel = 2;
    setup.engineFactors[2] = 1.5f;
    setup.transmissionLevel = 9;
    setup.transmissionFactors[9] = 2.0f;
    // Engine and transmission entries multiply: 1.5 * 2.0 = 3.0 at full input. At 0.5 the scale is
    // 0.75, giving 2.25.
    EXPECT_FLOAT_EQ(setup.GetEngineFactor(1.0f), 3.0f);
    EXPECT_FLOAT_EQ(setup.GetEngineFactor(0.5f), 2.25f);
    // A damaged level reads the nearest table entry, never beyond the table.
    setup.engineLevel = 1000;
    // Level 1000 is held to 9, the last entry, so the result is 4.0 * 2.0, with the transmission
    // still at level 9.
    setup.engineFactors[9] = 4.0f;
    EXPECT_FLOAT_EQ(setup.GetEngineFactor(1.0f), 8.0f);
}

TEST(CarSetup, BytesRoundTripIncludingReservedFieldsAndPadding) {
    qzCarSetup setup(1);
    setup.reserved4 = -5;
    setup.reserved136[2] = 3.25f;
    setup.reserved184 = 123456;
    setup.padding[1] = 0xAB;
    setup.InitBase();  // clears only the dressing
    // Set again after InitBase, so the check on the copy does not depend on what InitBase does to
    // this field.
    setup.reserved4 = -5;
    setup.condition = 0.25f;
    // All fifteen characters are filled, A to O, leaving no terminator, so the copy must go by
    // length and not stop at a zero.
    for (int i = 0; i < 15; ++i) {
        setup.plateText[i] = static_cast<char16_t>(u'A' + i);
    }
    const auto bytes = setup.ToBytes();
    // Built with 0 where the source had 1, so the manual flag matches only if ReadFrom overwrites
    // it.
    qzCarSetup copy(0);
    copy.ReadFrom(bytes.data());
    EXPECT_EQ(copy.ToBytes(), bytes);
    EXPECT_EQ(copy.padding[1], 0xAB);
    EXPECT_EQ(copy.reserved4, -5);
    EXPECT_FLOAT_EQ(copy.condition, 0.25f);
    // A plain copy of the record carries every byte too.
    const qzCarSetup assigned = copy;
    EXPECT_EQ(std::memcmp(&assigned, &copy, sizeof(qzCarSetup)), 0);
}

}  // namespace
