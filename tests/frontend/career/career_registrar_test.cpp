// LOADRACINGFUNCTIONS on a data folder: the career it loads, the queue it releases, what it
// says is missing and the RaceDataSave command it adds; and the demo's own career files.
#include "frontend/career/career_registrar.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/file_system.h"
#include "frontend/career/career.h"
#include "frontend/career/career_data_file.h"
#include "frontend/career/photo_score_menus.h"
#include "frontend/career/profile_file.h"
#include "frontend/career/race_start_functions.h"
#include "menu/menu_function.h"
#include "net/session/racing_tvl.h"
#include "net/session/session_career.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

// Runs LOADRACINGFUNCTIONS against a small data folder and checks what it sets up: the career, the
// multiplayer session, the menu functions, the race starter and the RaceDataSave command. The
// fixture registers the commands and writes three data files before the command can run, and
// releases the career before the folder is torn down. Its test runs the command twice, with a
// Block after each run, to show that a second load replaces the career but not the registrations.
// A separate test reads the demo's own files into a local career and compares the names in them
// with the files on disk.
class CareerRegistrar : public TempFolderTest {
protected:
    // The base set-up comes first because folder_, used by the writes below, belongs to it.
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterCareerCommands(g_Engine);
        WriteHostFile(folder_ / "Scripts" / "Cars.XML", R"(<Cars><Car Name="Runner"/></Cars>)");
        WriteHostFile(folder_ / "Scripts" / "Races.XML",
                      R"(<Races><Race Name="Demo" RaceScreen=""/></Races>)");
        WriteHostFile(folder_ / "Scripts" / "Available.XML",
                      R"(<New><AvailableMoney Value="3000"/><PlayerCar Name="Runner"/></New>)");
    }
    // The career is global and would otherwise outlive the test and be seen by the next one.
    void TearDown() override {
        ReleaseCareer();
        TempFolderTest::TearDown();
    }
};

TEST_F(CareerRegistrar, LoadsTheDefaultProfileReleasesTheQueueAndAddsRaceDataSave) {
    LogCapture log;
    // The command queue is global too, so the test compares against the count it finds instead of
    // assuming zero.
    const int32_t hold = g_CommandQueue.HoldCount();
    ASSERT_TRUE(RunCommand(&g_Engine, u"LOADRACINGFUNCTIONS", u""));
    // The command leaves one extra hold and the Block after it takes that back. Over the two runs
    // the changes have to cancel out, which the last comparison of the count checks.
    EXPECT_EQ(g_CommandQueue.HoldCount(), hold + 1);
    g_CommandQueue.Block();  // the BLOCK the configuration writes after the command
    ASSERT_NE(g_Career, nullptr);
    // The fixture writes no profile, so on this first run the path is set although no such file
    // exists, and the 3000 comes from Available.XML.
    EXPECT_EQ(g_Career->profilePath.View(), u"Misc\\Default.ZRW");
    EXPECT_EQ(g_Career->money, 3000);
    // The multiplayer race session exists and reads this career.
    ASSERT_NE(RacingSession(), nullptr);
    ASSERT_NE(GetSessionCareer(), nullptr);
    EXPECT_EQ(GetSessionCareer()->PlayerName().View(), g_Career->playerName.View());
    // These functions are looked up by type id; the id is added to the message to tell which one
    // is missing.
    for (int32_t id : {qzPlayerName::kTypeId, qzRacingUpdates::kTypeId, qzPhotos::kTypeId,
                       qzDeletePhoto::kTypeId, qzPlayerScore::kTypeId}) {
        EXPECT_NE(FindMenuFunction(id), nullptr) << id;
    }
    // The race start functions are registered; the first race start counts down every frame.
    ASSERT_NE(RaceStarter(), nullptr);
    EXPECT_EQ(FindMenuFunction(qzRaceStart::kTypeId), RaceStarter());
    EXPECT_NE(
        std::find(g_Engine.frameListeners.begin(), g_Engine.frameListeners.end(), RaceStarter()),
        g_Engine.frameListeners.end());
    for (int32_t id : {qzRaceDataSave::kTypeId, qzUnlockAllRaces::kTypeId, qzUnlockAllCars::kTypeId,
                       qzPLFStart::kTypeId, qzPLFReset::kTypeId, qzPLFContinue::kTypeId,
                       qzGhostLapCount::kTypeId}) {
        EXPECT_NE(FindMenuFunction(id), nullptr) << id;
    }
    // The car statistics, car lists, shop, opponent, race selection and tournament functions are
    // registered under their class names; the five name fields under their own.
    for (const char16_t* name : {u"qzCarGear",
                                 u"qzCarGraphRender",
                                 u"qzPrevAvailableCar",
                                 u"qzNextAvailableCar",
                                 u"qzAvailableCars",
                                 u"qzPlayerCars",
                                 u"qzCarSkins",
                                 u"qzCarParts",
                                 u"qzCarPartVariations",
                                 u"qzBuyCar",
                                 u"qzSellCar",
                                 u"qzRepairCar",
                                 u"qzBuyEngine",
                                 u"qzBuyTransmission",
                                 u"qzBuyNitro",
                                 u"qzBuyRepair",
                                 u"qzCarUpgrade",
                                 u"qzPlayerCash",
                                 u"qzPrevAICar",
                                 u"qzNextAICar",
                                 u"qzAICars",
                                 u"qzAISkill",
                                 u"qzAIEnabled",
                                 u"qzAICarSkins",
                                 u"qzAIList",
                                 u"qzAIImage",
                                 u"qzAvailableRaces",
                                 u"qzPrevRace",
                                 u"qzNextRace",
                                 u"qzRacePanel",
                                 u"qzGhostRacePanel",
                                 u"qzRaceText",
                                 u"qzRaceLocked",
                                 u"qzRaceFinished",
                                 u"qzRacePopup",
                                 u"qzRaceScreen",
                                 u"qzAcceptChallenge",
                                 u"qzTournaments",
                                 u"qzTournamentCheck",
                                 u"qzTournamentFinished",
                                 u"qzTournamentInitPlayers",
                                 u"qzTournamentLocked",
                                 u"qzTournamentPlayers",
                                 u"qzTournamentReset",
                                 u"qzTournamentScreen",
                                 u"qzUnlockTournament",
                                 u"qzMPFindServers",
                                 u"qzMPServers",
                                 u"qzMPCreateServer",
                                 u"qzMPDestroyServer",
                                 u"qzMPJoinServer",
                                 u"qzMPHostName",
                                 u"qzMPTrack",
                                 u"qzMPMaxPlayers",
                                 u"qzMPPlayers",
                                 u"qzMPLapCount",
                                 u"qzMPChatWindow",
                                 u"qzMPChatField",
                                 u"qzMPPushLinkFunc",
                                 u"qzMPPopLinkFunc",
                                 u"qzMPClearStackFunc",
                                 u"qzMPServer",
                                 u"qzMPFixedTuning",
                                 u"qzMPFixedCar",
                                 u"qzMPKick",
                                 u"qzMPBroadcast",
                                 u"qzMPConnectField",
                                 u"qzMPConnect"}) {
        // The narrow copy is a temporary that lives until the end of the statement, long enough to
        // be written into the failure message.
        EXPECT_NE(FindMenuFunctionByName(name), nullptr) << qzSharedString(name).NewNarrow().get();
    }
    // The numbered name fields are separate objects. The null check comes first because the
    // comparison after it would also pass if only one of the two were registered.
    EXPECT_NE(FindMenuFunctionByName(u"qzAIName3"), nullptr);
    EXPECT_NE(FindMenuFunctionByName(u"qzAIName3"), FindMenuFunctionByName(u"qzAIName4"));

    // 4321 differs from the 3000 in Available.XML, so after the second run the amount tells
    // whether the profile or the data files supplied it.
    g_Career->money = 4321;
    ASSERT_TRUE(RunCommand(&g_Engine, u"RaceDataSave", u""));
    // The Misc folder is not part of the fixture's files, so saving has to work without it having
    // been prepared here.
    ASSERT_TRUE(std::filesystem::exists(folder_ / "Misc" / "Default.ZRW"));
    EXPECT_EQ(log.Count(u"RaceDataSave: the career is saved to Misc\\Default.ZRW"), 1u);

    // The next start finds the profile; the second run replaces the first career, registers
    // nothing new and keeps the same race starter.
    const std::map<int32_t, qzEntity*> registered = MenuFunctionRegistry();
    // The starter and the listener count are noted before the second run, to be compared with what
    // it leaves behind.
    qzRaceStart* starter = RaceStarter();
    const size_t listeners = g_Engine.frameListeners.size();
    ASSERT_TRUE(RunCommand(&g_Engine, u"LOADRACINGFUNCTIONS", u""));
    g_CommandQueue.Block();
    // The saved profile wins over the starting money in the data files.
    EXPECT_EQ(g_Career->money, 4321);
    EXPECT_EQ(g_CommandQueue.HoldCount(), hold);
    // Comparing the maps compares ids and entity pointers, so a function replaced by a new object
    // under the same id fails here as well as an added one.
    EXPECT_TRUE(MenuFunctionRegistry() == registered);
    EXPECT_EQ(RaceStarter(), starter);
    // An unchanged count shows that the starter was not added to the listeners a second time.
    EXPECT_EQ(g_Engine.frameListeners.size(), listeners);
}

// Reads one of the demo's files below QZ_DATA_DIR, with forward slashes in the path. A file that
// cannot be opened gives an empty string, which the caller asserts against.
std::string DemoFile(const char* relative) {
    std::ifstream in(std::filesystem::path(QZ_DATA_DIR) / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Guards the shipped data: a car type, script or menu that is renamed on disk but not in the XML,
// or the other way round, fails here.
TEST(DemoCareer, TheDemoCareerFilesNameTheDemosCarsRacesAndScripts) {
    LogCapture log;
    qzCareer career;
    // FindRaceDefinition below searches the global career, so the local one has to be published
    // first.
    g_Career = &career;
    // The order matters. Available.XML refers to cars and races by name, and a PlayerCar whose car
    // has not been read yet is skipped with a message, which would fail the empty log check.
    for (const char* file : {"Scripts/Cars.XML", "Scripts/Races.XML", "Scripts/Available.XML"}) {
        SCOPED_TRACE(file);
        const std::string text = DemoFile(file);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(ReadCareerDataText(career, text.data(), static_cast<int32_t>(text.size()),
                                       qzSharedString::FromNarrow(file)));
    }
    // Runs after all three files, so that a race may refer to one defined later.
    career.CheckDefinitions();
    // The streamed text is evaluated only when the expectation fails, so the first line is not
    // touched while the list is empty.
    EXPECT_TRUE(log.Lines().empty()) << std::string(log.Lines()[0].begin(), log.Lines()[0].end());
    ASSERT_FALSE(career.cars.empty());
    for (const std::unique_ptr<qzCareerCar>& car : career.cars) {
        for (const qzSharedString& type : car->typeNames) {
            // Holding the narrow copy in a variable keeps its buffer alive for both the path and
            // the failure message.
            auto name = type.NewNarrow();
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(QZ_DATA_DIR) / "Vehicles" /
                                                (std::string(name.get()) + ".QZC")))
                << name.get();
        }
    }
    for (const std::unique_ptr<qzCareerRace>& race : career.races) {
        std::string script(race->script.NewNarrow().get());
        // The data uses backslashes, which are ordinary characters in a path outside Windows.
        // Scripts\Demo.qzScript becomes Scripts/Demo.qzScript before the disk is asked.
        std::replace(script.begin(), script.end(), '\\', '/');
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(QZ_DATA_DIR) / script)) << script;
        // A race that gives no RaceScreen keeps the start value CarSelect.qzMenu, so that menu
        // must exist as well.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(QZ_DATA_DIR) / "Menu" /
                                            race->raceScreen.NewNarrow().get()));
    }
    EXPECT_EQ(FindRaceDefinition(u"Demo").script.View(), u"Scripts\\Demo.qzScript");
    EXPECT_GT(career.money, 0);
    ASSERT_EQ(career.playerCars.size(), 1u);
    ASSERT_EQ(career.careerRaces.size(), 1u);
    // Two cups, the second locked, each with one race open and four players.
    ASSERT_EQ(career.tournaments.size(), 2u);
    EXPECT_TRUE(career.tournaments[1].locked);
    for (const qzCareerTournament& tournament : career.tournaments) {
        EXPECT_EQ(tournament.races.size(), 1u);
        EXPECT_EQ(tournament.players.size(), 4u);
    }
    EXPECT_EQ(career.currentRace.View(), u"Demo");
    // The career is a local variable, so the global pointer is cleared before it is destroyed.
    g_Career = nullptr;
}

}  // namespace
