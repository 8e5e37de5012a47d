// The single race: the player slots and set-up a start gives each race mode (headless, on the
// demo track), the bounds put on configured indices, the track rows of each mode, the car and
// skin stepping, the track list's texts and colour, and the registrar's functions.
#include "frontend/single_race_menus.h"
#include "app/engine.h"
#include "foundation/language.h"
#include "frontend/car_customisation_registrar.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_function.h"
#include "menu/text_button.h"
#include "net/online/car_config.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "tests/log_capture.h"
#include "tests/race/race_fixture.h"
#include "vehicles/drivers/ghost.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The race set-up lives in the global SingleRace() and in configuration variables, so both are
// reset before and after each test. StartSingleRace reads them and leaves its result in
// CurrentGameRoot(), where the tests look at the player slots.
class SingleRaceTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoDataWithCars();
        RegisterRaceCommands(g_Engine);
        LoadCarTypes();
        SingleRace() = qzSingleRaceState();
        for (const char16_t* name : kVariables) {
            g_Variables.Set(name, u"", true);
        }
        // Has to follow the loop above, which blanks CAR along with the others. The tests count on
        // Runner being the chosen car unless they pick another.
        qzCarConfig::SetCar(u"Runner");
    }
    void TearDown() override {
        for (const char16_t* name : kVariables) {
            g_Variables.Set(name, u"", true);
        }
        SingleRace() = qzSingleRaceState();
        RaceTest::TearDown();
        ReleaseCarTypes();
    }

    // The values are picked to be told apart: Hauler is not the configured Runner, and the race
    // time of 71.5 differs from the recorded time of 74, so a test can see which of them was used.
    static void WriteGhost(int32_t slot, const qzSharedString& driver) {
        qzGhost ghost;
        ghost.driverName = driver;
        ghost.carTypeName = u"Hauler";
        ghost.slotNumber = slot;
        ghost.raceTime = 71.5f;
        ghost.recordedTime = 74.0f;
        ghost.setup.skinIndex = 1;
        WriteFile("Scripts\\Ghost.qzGhost", ghost.ToBytes());
    }

    // g_Variables outlives a test, so a test that sets a further configuration variable has to add
    // its name here, or the value reaches the tests that run after it.
    static constexpr const char16_t* kVariables[] = {u"CAR",   u"SKIN",  u"Decal",
                                                     u"PART0", u"PART1", u"LicensePlate"};
};

TEST_F(SingleRaceTest, ARaceStartsThePlayerAndSevenComputerCarsInTheSameCar) {
    qzCarConfig::SetSkin(1);
    qzCarConfig::SetPart(0, 1);
    // Twenty letters, A to T, are more than the plate holds: the set-up keeps A to O, which is 15,
    // and ends them with a 0.
    g_Variables.Set(u"LicensePlate", u"ABCDEFGHIJKLMNOPQRST");
    ASSERT_TRUE(StartSingleRace());
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->Level(), nullptr);
    EXPECT_EQ(root->hudPrefix.View(), u"SR_");
    EXPECT_TRUE(root->ghostFile.IsEmpty());
    ASSERT_EQ(root->players.size(), 8u);
    const qzPlayerSlot& player = root->players[0];
    EXPECT_EQ(player.name.View(), OnlinePlayerName().View());
    EXPECT_EQ(player.aiFlag, 0);
    EXPECT_EQ(player.slotNumber, 0);
    const qzCarSetup setup = player.CarSetup();
    EXPECT_EQ(setup.skinIndex, 1);
    EXPECT_EQ(setup.reserved4, 1);  // the coupe's one part group
    EXPECT_EQ(setup.partVariants[0], 1);
    EXPECT_EQ(std::u16string(setup.plateText), u"ABCDEFGHIJKLMNO");  // 15 characters, then 0
    // Skin and part may differ from one computer car to the next, so only their bounds are
    // checked, while the car type must match the player's.
    for (size_t i = 1; i < root->players.size(); ++i) {
        const qzPlayerSlot& ai = root->players[i];
        EXPECT_EQ(ai.aiFlag, 1);
        EXPECT_EQ(ai.carName.View(), u"Runner");
        const qzCarSetup other = ai.CarSetup();
        EXPECT_GE(other.skinIndex, 0);
        EXPECT_LE(other.skinIndex, 8);
        EXPECT_GE(other.partVariants[0], 0);
        EXPECT_LE(other.partVariants[0], 2);
    }
}

TEST_F(SingleRaceTest, AGhostRaceSeatsTheGhostInItsRecordedSlotUnderTheOwnGhostName) {
    // The ghost is recorded in slot 0 under the player's own name. It therefore takes players[0]
    // and pushes the player to slot 1, and it is shown under language text 80031 instead of the
    // driver's name.
    WriteGhost(0, OnlinePlayerName());
    SingleRace().raceMode = 1;
    ASSERT_TRUE(StartSingleRace());
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->hudPrefix.View(), u"GR_");
    EXPECT_EQ(root->ghostFile.View(), u"Scripts\\Ghost.qzGhost");
    ASSERT_EQ(root->players.size(), 2u);
    EXPECT_EQ(root->players[0].name.View(), g_Engine.Language().GetText(80031).View());
    EXPECT_EQ(root->players[0].carName.View(), u"Hauler");
    EXPECT_NE(root->players[0].ghost, nullptr);
    EXPECT_EQ(root->players[1].slotNumber, 1);
    EXPECT_EQ(root->players[1].carName.View(), u"Runner");
    // The best time comes from the ghost's raceTime, not from its recordedTime of 74.
    EXPECT_FLOAT_EQ(SingleRace().bestGhostTime, 71.5f);
}

TEST_F(SingleRaceTest, AMissingGhostIsSaidOnceAndThePlayerRacesAlone) {
    LogCapture log;
    // Mode 1 comes twice with mode 2 in between, so a message logged at each ghost start would be
    // counted at least twice below.
    for (int32_t mode : {1, 2, 1}) {
        SingleRace().raceMode = mode;
        ASSERT_TRUE(StartSingleRace());
        qzGameRoot* root = CurrentGameRoot();
        ASSERT_EQ(root->players.size(), 1u);
        EXPECT_EQ(root->players[0].aiFlag, 0);
        // Only the ghost race saves a ghost.
        EXPECT_EQ(root->ghostFile.IsEmpty(), mode != 1);
    }
    size_t said = 0;
    for (const std::u16string& line : log.Lines()) {
        said += line.find(u"Ghost.qzGhost is not there") != std::u16string::npos ? 1 : 0;
    }
    EXPECT_EQ(said, 1u);
}

TEST_F(SingleRaceTest, ConfiguredIndicesTheCarDoesNotHaveCountAsTheFirst) {
    const qzCarType* runner = CarTypeAt(FindCarTypeIndexByName(u"Runner", false));
    ASSERT_NE(runner, nullptr);
    // Two skins make 0 and 1 the valid indices, so the "2" among the cases is the first one past
    // the end. The other cases cover a negative number, one too large for 32 bits and a text that
    // is no number.
    ASSERT_EQ(runner->skins.size(), 2u);
    const struct {
        const char16_t* skin;
        const char16_t* part;
        int32_t skinIndex, partValue;
    } cases[] = {
        {u"1", u"1", 1, 1}, {u"2", u"2", 0, 0}, {u"-3", u"-1", 0, 0}, {u"99999999999", u"x", 0, 0}};
    for (const auto& c : cases) {
        g_Variables.Set(u"SKIN", c.skin);
        g_Variables.Set(u"PART0", c.part);
        const qzCarSetup setup = ConfiguredCarSetup(*runner);
        EXPECT_EQ(setup.skinIndex, c.skinIndex) << std::u16string(c.skin).size();
        EXPECT_EQ(setup.partVariants[0], c.partValue);
    }
}

TEST_F(SingleRaceTest, EachModeListsItsTracksUpToTheFirstMissingScript) {
    RegisterMenuElementKinds();
    WriteHostFile("Menu/Row.qzMenu", "<qzTextButton><Size x=\"200\" y=\"24\"/></qzTextButton>");
    qzTVLTrackList list;
    std::vector<qzGameMenuItem*> rows;
    // The rows vector is shared by all the updates, so each call also has to remove what the mode
    // before it left behind.
    auto update = [&](int32_t mode) {
        SingleRace().raceMode = mode;
        qzMenuItemUpdateItemsMsg items;
        items.rows = &rows;
        items.parameters.Set(u"Template", u"Row.qzMenu");
        list.OnItems(&items);
    };
    // The demo has tracks 1 and 2 and the ghost track.
    update(0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->internalName.View(), u"1");
    EXPECT_EQ(static_cast<qzTextButton*>(rows[1])->request.text.View(),
              g_Engine.Language().GetText(6031).View());
    update(1);
    EXPECT_EQ(rows.size(), 1u);
    // A single byte is enough, because the list only needs the script to be there and does not run
    // it.
    WriteFile("Scripts\\Vantorel_TRACK3.qzScript", {1});
    WriteFile("Scripts\\Vantorel_TRACK4.qzScript", {1});
    update(0);
    // The ghost race's TRACK5 is present as well, yet the plain race stops at four rows.
    EXPECT_EQ(rows.size(), 4u);
    std::filesystem::remove("Scripts/Vantorel_TRACK5.qzScript");
    update(7);
    EXPECT_TRUE(rows.empty());
    // A row number outside the mode's tracks selects nothing.
    SingleRace() = qzSingleRaceState();
    qzMenuItemSelectionChangedMsg chosen;
    qzTextButton row;
    row.internalName = u"9";
    chosen.row = &row;
    list.OnSelectionChanged(&chosen);
    EXPECT_EQ(SingleRace().trackIndex, 0);
    row.internalName = u"3";
    // The row's internal name is read as a track index counted from 0, so "3" is the last of the
    // four tracks while "9" above left the index at 0.
    list.OnSelectionChanged(&chosen);
    EXPECT_EQ(SingleRace().trackIndex, 3);
    // Indices count from 0 and script numbers from 1, so index 3 is TRACK4. In the ghost mode the
    // same index leads to TRACK5.
    EXPECT_EQ(SingleRaceScript(0, 3).View(), u"Scripts\\Vantorel_TRACK4.qzScript");
    EXPECT_EQ(SingleRaceScript(1, 3).View(), u"Scripts\\Vantorel_TRACK5.qzScript");
}

TEST_F(SingleRaceTest, StepsWrapAroundTheCarTypesAndTheSkins) {
    // With a single type, a step back would land on the same car and the wrap would prove nothing.
    ASSERT_GE(CarTypeCount(), 2);
    const qzSharedString first = CarTypeAt(0)->name;
    const qzSharedString last = CarTypeAt(CarTypeCount() - 1)->name;
    qzTVLPlayerCar car;
    qzTVLCarSkins skins;
    // Carries no "Next" parameter, which is what makes the click a step back.
    qzMenuMessage back;
    qzMenuMessage forward;
    forward.parameters.Set(u"Next", u"1");
    qzCarConfig::SetCar(first);
    car.OnClicked(&back);
    EXPECT_EQ(qzCarConfig::GetCar().View(), last.View());
    // Forward from the last type of its name wraps to the first type.
    const int32_t lastIndex = FindCarTypeIndexByName(last, false);
    car.OnClicked(&forward);
    EXPECT_EQ(qzCarConfig::GetCar().View(),
              CarTypeAt((lastIndex + 1) % CarTypeCount())->name.View())
        << CarTypeCount();

    qzCarConfig::SetCar(u"Runner");
    qzCarConfig::SetSkin(1);
    // Runner's two skins wrap both ways: forward from 1 gives 0, and back from 0 gives 1.
    skins.OnClicked(&forward);
    EXPECT_EQ(qzCarConfig::GetSkin(), 0);
    skins.OnClicked(&back);
    EXPECT_EQ(qzCarConfig::GetSkin(), 1);
}

TEST_F(SingleRaceTest, TheTrackListShowsTheBestGhostTimeAndHidesInTheGhostMode) {
    qzTVLTrackList list;
    qzMenuTextMsg text;
    text.text = u"Own";
    list.OnText(&text);
    EXPECT_EQ(text.text.View(), u"Own");
    // 83.75 seconds are 1 minute and 23 seconds; the fraction is dropped, so the text ends in .00.
    SingleRace().bestGhostTime = 83.75f;
    list.OnText(&text);
    EXPECT_EQ(text.text.View(), u"1:23.00");
    for (int32_t mode : {0, 1, 2}) {
        SingleRace().raceMode = mode;
        // A new message for each mode, so the alpha of 0 set in mode 1 cannot carry over into mode
        // 2.
        qzMenuColorMsg colour;
        list.OnColor(&colour);
        EXPECT_EQ(colour.colour.a, mode == 1 ? 0.0f : 1.0f);
    }
    // A click only asks; the next frame starts the race, once.
    qzMenuMessage click;
    list.OnClicked(&click);
    EXPECT_EQ(CurrentGameRoot(), nullptr);
    // The loop above left the mode at 2, so the plain race is chosen again before the frame that
    // starts it.
    SingleRace().raceMode = 0;
    list.OnFrame(0.0f);
    EXPECT_NE(CurrentGameRoot(), nullptr);
    // The request is cleared by the frame that serves it, so a later frame does not start the race
    // again.
    EXPECT_EQ(list.pendingStart, 0);
}

TEST_F(SingleRaceTest, TheRegistrarRegistersTheFamilyAndWatchesTheLicencePlate) {
    RegisterCarCustomisationFunctions();
    const int32_t ids[] = {
        qzTVLPlayerCar::kTypeId,    qzTVLCarSkins::kTypeId,  qzTVLCarDecals::kTypeId,
        qzTVLLicensePlate::kTypeId, qzTVLCarParts::kTypeId,  qzTVLCarPartVariations::kTypeId,
        qzTVLRaceMode::kTypeId,     qzTVLTrackList::kTypeId, qzTVLDifficulty::kTypeId};
    for (int32_t id : ids) {
        EXPECT_NE(FindMenuFunction(id), nullptr) << id;
    }
    auto* plate = static_cast<qzTVLLicensePlate*>(FindMenuFunction(qzTVLLicensePlate::kTypeId));
    // The plate is tied both ways: setting the variable refreshes the edit field, and text typed
    // into the field goes back to the car configuration.
    g_Variables.Set(u"LicensePlate", u"QZ 42");
    EXPECT_EQ(plate->editBuffer.text.View(), u"QZ 42");
    qzTextChangedMsg typed;
    typed.text = u"NEW 1";
    plate->OnTextChanged(&typed);
    EXPECT_EQ(qzCarConfig::GetLicensePlate().View(), u"NEW 1");
    EXPECT_EQ(SingleRaceTrackList(), FindMenuFunction(qzTVLTrackList::kTypeId));
}

}  // namespace
