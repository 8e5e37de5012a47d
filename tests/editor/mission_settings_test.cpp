// The exchange of the "Mission" and "Car settings" dialogs, apart from their windows.
#include "editor/nodes/mission_settings.h"
#include "mission/core/start_trigger.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Text(const qzSharedString& text) {
    return std::u16string(text.View());
}

// The shown number is the stored index plus one, so -1 shows as 0 and 3 as 4. ApplyTo takes the
// one off again: the 0 chosen below is stored as -1.
TEST(MissionSettings, ForcedColoursShowOneAboveTheStoredIndex) {
    qzStartTrigger trigger;
    trigger.forcedCars[0].colour = -1;
    trigger.forcedCars[1].colour = 3;
    qzMissionSettings settings = qzMissionSettings::FromTrigger(trigger);
    EXPECT_EQ(settings.forcedColoursShown[0], 0);
    EXPECT_EQ(settings.forcedColoursShown[1], 4);
    settings.forcedColoursShown[1] = 0;
    settings.ApplyTo(trigger);
    EXPECT_EQ(trigger.forcedCars[0].colour, -1);
    EXPECT_EQ(trigger.forcedCars[1].colour, -1);
}

TEST(MissionSettings, AnUncheckedTeamLosesItsRecordAndCarsAndComesBackEmpty) {
    qzStartTrigger trigger;
    // The record sits at position 0 of the trigger's list but has index 2. The settings are
    // addressed by that index, so it turns up as teams[2].
    trigger.teams.push_back({2, 5, {u"Runner"}});
    qzMissionSettings settings = qzMissionSettings::FromTrigger(trigger);
    ASSERT_TRUE(settings.teams[2].present);
    settings.InitTeamLists({u"Brick", u"RUNNER"});
    EXPECT_FALSE(settings.teams[2].listSelected[0]);
    EXPECT_TRUE(settings.teams[2].listSelected[1]);  // any case
    settings.teams[2].present = false;
    // The order matters: the list selections become the team's cars first, and only then does
    // ApplyTo write the teams to the trigger.
    settings.TakeTeamSelections();
    settings.ApplyTo(trigger);
    EXPECT_TRUE(trigger.teams.empty());

    // These settings are read from the trigger after its team was removed, so the list starts with
    // nothing selected. Checking team 2 again gives a record with index 2 and no cars; the earlier
    // "Runner" is not remembered.
    qzMissionSettings again = qzMissionSettings::FromTrigger(trigger);
    again.InitTeamLists({u"Brick", u"Runner"});
    again.teams[2].present = true;
    again.TakeTeamSelections();
    again.ApplyTo(trigger);
    ASSERT_EQ(trigger.teams.size(), 1u);
    EXPECT_EQ(trigger.teams[0].index, 2);
    EXPECT_TRUE(trigger.teams[0].cars.empty());
}

// All 70 names, Car0 to Car69, are selected. The first 64 are kept, so the last one is Car63 at
// position 63, and Car64 to Car69 are dropped.
TEST(MissionSettings, ATeamKeepsAtMost64SelectedCarsInListOrder) {
    qzMissionSettings settings;
    std::vector<qzSharedString> names;
    for (int i = 0; i < 70; ++i) {
        names.push_back(FormatString(u"Car%d", i));
    }
    settings.InitTeamLists(names);
    settings.teams[0].present = true;
    settings.teams[0].listSelected.assign(70, true);
    settings.TakeTeamSelections();
    ASSERT_EQ(settings.teams[0].cars.size(), 64u);
    EXPECT_EQ(Text(settings.teams[0].cars[63]), std::u16string(u"Car63"));
}

TEST(CarSettingsText, GearsAndTorqueShowOneValueALineAndReadBack) {
    // The line break goes between values and not after the last one, so reading the text back adds
    // no extra value. "%.0f" rounds: 120.4 gives 120 and 300.6 gives 301.
    EXPECT_EQ(Text(FormatValueLines({-3.5f, 0.0f, 2.25f}, "%.3f")),
              std::u16string(u"-3.500\r\n0.000\r\n2.250"));
    EXPECT_EQ(Text(FormatValueLines({120.4f, 300.6f}, "%.0f")), std::u16string(u"120\r\n301"));
    EXPECT_EQ(Text(FormatValueLines({}, "%.0f")), std::u16string(u""));
    // Three lines give four values, because the break at the end opens an empty fourth line, which
    // reads as 0. "abc" also reads as 0 and keeps its place, and "2.5x" reads as far as its number
    // goes.
    const std::vector<float> values = ParseValueLines(u"1.5\r\nabc\r\n2.5x\r\n");
    ASSERT_EQ(values.size(), 4u);
    EXPECT_FLOAT_EQ(values[0], 1.5f);
    EXPECT_FLOAT_EQ(values[1], 0.0f);
    EXPECT_FLOAT_EQ(values[2], 2.5f);
    EXPECT_FLOAT_EQ(values[3], 0.0f);
}

// Three lines count as one forward gear, since the first two are not counted. A single line gives
// 0 and not a negative count.
TEST(CarSettingsText, ThreeGearLinesGiveOneForwardGear) {
    qzCarType type;
    ApplyGearText(type, u"-3.0\r\n0\r\n3.2");
    EXPECT_EQ(type.forwardGearCount, 1);
    ASSERT_EQ(type.gearRatios.size(), 3u);
    EXPECT_FLOAT_EQ(type.gearRatios[2], 3.2f);
    ApplyGearText(type, u"2.0");
    EXPECT_EQ(type.forwardGearCount, 0);
}

}  // namespace
