// The career data files: what each element does, the load's checks, missing and damaged files,
// and the reader over mutated files.
#include "frontend/career/career_data_file.h"
#include "foundation/file_system.h"
#include "frontend/career/career.h"
#include "fuzz/career_data_fuzz_entries.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Feeds career XML to the reader and checks the records it builds. The text cases go through Read,
// which names the source Test.XML so that expected log lines can begin with that name, and then
// inspect the qzCareer it filled. Elements such as Nitro or Unlock name no owner, so document
// order decides which car, race or tournament they fill. One fixture case writes real files to
// follow File includes, and the last case hands damaged bytes to the fuzz entry instead. A
// LogCapture has to exist before the read whose messages a case counts.
void Read(qzCareer& career, const std::string& text) {
    ReadCareerDataText(career, text.data(), static_cast<int32_t>(text.size()), u"Test.XML");
}

// Asks for exactly one match, so a message reported twice fails just like one that is absent.
bool Logged(const LogCapture& log, const std::u16string& line) {
    return log.Count(line) == 1;
}

// The two texts hold the same values under opposite spellings of the names, so both must produce
// the same career.
TEST(CareerDataFile, ElementAndAttributeNamesIgnoreCase) {
    LogCapture quiet;
    for (const char* text : {
             R"(<X><Car Name="Runner"/><Race Name="Demo" GHOST="1" career="0"/>
                <script name="Scripts\Demo.qzScript" LAPCOUNT="3"/><RESULTS win="50" Lose="7"/>
                <availablerace NAME="Demo"/><AVAILABLEMONEY value="900"/>
                <PLAYERCAR name="runner"/></X>)",
             R"(<X><CAR NAME="Runner"/><race name="Demo" Ghost="1" Career="0"/>
                <Script Name="Scripts\Demo.qzScript" LapCount="3"/><Results Win="50" LOSE="7"/>
                <AvailableRace Name="Demo"/><AvailableMoney Value="900"/>
                <PlayerCar Name="RUNNER"/></X>)",
         }) {
        qzCareer career;
        Read(career, text);
        ASSERT_EQ(career.races.size(), 1u);
        const qzCareerRace& race = *career.races[0];
        EXPECT_TRUE(race.ghost);
        EXPECT_FALSE(race.career);
        // Case is ignored for names only; the attribute's value comes back exactly as written.
        EXPECT_EQ(race.script.View(), u"Scripts\\Demo.qzScript");
        EXPECT_EQ(race.lapCount, 3);
        EXPECT_EQ(race.win, 50);
        EXPECT_EQ(race.lose, 7);
        ASSERT_EQ(career.careerRaces.size(), 1u);
        // The list entry points at the record in career.races instead of holding a copy, hence the
        // comparison of addresses.
        EXPECT_EQ(career.careerRaces[0].race, &race);
        EXPECT_EQ(career.money, 900);
        ASSERT_EQ(career.playerCars.size(), 1u);
        // The texts ask for "runner" and "RUNNER" while the car is "Runner", so the car look-up
        // ignores case as well.
        EXPECT_EQ(career.playerCars[0].car, career.cars[0].get());
    }
}

// Attributes are applied in the order they are written, and MinMax sets both bounds, so a later
// attribute overrides an earlier one.
TEST(CareerDataFile, UnlockCountBoundsFollowTheirAttributesInOrder) {
    struct Case {
        const char* element;
        int32_t min;
        int32_t max;
    };
    // In the second row MinMax makes 3 and 3, then Min lowers the first to 1. In the third row Max
    // gives 4, then MinMax replaces both bounds with 2. The last row shows that a leading space is
    // skipped and that text which is no number reads as 0.
    const Case cases[] = {
        {R"(<UnlockCount MinMax="3"/>)", 3, 3},
        {R"(<UnlockCount MinMax="3" Min="1"/>)", 1, 3},
        {R"(<UnlockCount Max="4" MinMax="2"/>)", 2, 2},
        {R"(<UnlockCount Min=" -2" Max="x"/>)", -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        qzCareer career;
        // The element is a sibling after the Race, not a child; it still fills that race because
        // it was the last one opened.
        Read(career, std::string(R"(<X><Race Name="R"/>)") + c.element + "</X>");
        EXPECT_EQ(career.races[0]->unlockCountMin, c.min);
        EXPECT_EQ(career.races[0]->unlockCountMax, c.max);
    }
}

// One document covers many elements at once. Attributes that are present must land in their field,
// and those left out must leave the start value alone.
TEST(CareerDataFile, RecordsTakeTheirAttributesAndKeepTheirStartValues) {
    qzCareer career;
    Read(career, R"(<X>
        <Car Name="Runner" DisplayText="Coupe">
          <Price Buy="12000" Sell="8000.5"/><Repair Cost="150" ValuePerc="0.1" Default="1"/>
          <Nitro Cost="400" ValuePerc="0.05" Max="1.5" Default="0.75"/>
          <Engine Cost="2500" ValuePerc="0.15" TorqueScale="1.1"/>
          <Engine Cost="5000" TorqueScale="1.25"/>
          <Transmission Cost="1800" ValuePerc="0.1" TransmissionEff="1.05"/>
          <MaxAmmo Weapon1="200" Weapon2="10" Weapon3="5"/></Car>
        <Car Name="Hauler"/>
        <Race Popup="Pop.qzMenu" TournamentIndex="2"><Script Name="Scripts\Chase.qzScript"/>
          <AI Name="Rival" Car="Hauler" Skin="2" Tuning0="0.5" HP="1.5" Delay="3"/>
          <AI/>
          <Unlock Race="Demo" Choice="A.qzMenu"/>
          <Unlock Chance="0.3" TournamentIndex="1"/>
          <TournamentPoints Value="10"/><TournamentPoints Value="6"/><UnlockCar Name="Hauler"/>
          <GiveCar Name="Runner"/><GiveCar Name="Hauler"/>
          <Display Name="Chase" Panel="P.qzMenu" Text="T"/></Race>
        <Tournament Name="Cup" AvailableRace="Scripts\Chase.qzScript" Locked="1"
                    UnlockTournament="2" WonScreen="Won.qzMenu">
          <TournamentPlayer Name="Ace" Car="Runner" Accel="1.2"/>
          <TournamentGiveCar Name="Runner"/></Tournament>
        <PlayerCar Name="Runner"/><AvailableCar Name="Hauler"/><AvailableCar Name="Runner"/>
        <ActiveAvailableCar Name="Runner"/><ActiveRace Name="Chase"/>
        <AvailableGhostRace Name="Scripts\Chase.qzScript"/><AvailableMPRace Name="Nowhere"/>
        </X>)");
    ASSERT_EQ(career.cars.size(), 2u);
    const qzCareerCar& runner = *career.cars[0];
    EXPECT_EQ(runner.displayText.View(), u"Coupe");
    // Floats are compared exactly. 8000.5 has an exact float form, but values such as 0.3 and 1.2
    // below match only if the reader rounds to the same float as the literal.
    EXPECT_EQ(runner.sell, 8000.5f);
    EXPECT_EQ(runner.repairDefault, 1.0f);
    ASSERT_EQ(runner.engineUpgrades.size(), 2u);
    // The second Engine gives no ValuePerc. Getting 0 instead of the first one's 0.15 shows that
    // each upgrade starts from its own defaults.
    EXPECT_EQ(runner.engineUpgrades[1].valuePerc, 0.0f);
    EXPECT_EQ(runner.engineUpgrades[1].torqueScale, 1.25f);
    ASSERT_EQ(runner.transmissionUpgrades.size(), 1u);
    EXPECT_EQ(runner.maxAmmo[2], 5);
    const qzCareerCar& hauler = *career.cars[1];
    // Hauler has neither Nitro nor MaxAmmo, so it keeps 1.0 and 1000 although Runner, read just
    // before, set 1.5 and 200.
    EXPECT_EQ(hauler.nitroMax, 1.0f);
    EXPECT_EQ(hauler.maxAmmo[0], 1000);

    const qzCareerRace& race = *career.races[0];
    // This race has no Name, so its key is its script. The tournament and the ghost list below
    // refer to it by that key.
    EXPECT_EQ(race.Key().View(), u"Scripts\\Chase.qzScript");
    EXPECT_EQ(race.raceScreen.View(), u"CarSelect.qzMenu");
    EXPECT_EQ(race.ghostPanel.View(), u"Default_GhostRaceWindow.qzMenu");
    EXPECT_EQ(race.panel.View(), u"P.qzMenu");
    // The nested Unlock carries a TournamentIndex of 1, which must not overwrite the 2 of the race
    // around it.
    EXPECT_EQ(race.tournamentIndex, 2);
    ASSERT_EQ(race.opponents.size(), 2u);
    EXPECT_EQ(race.opponents[0].skin, 2);
    EXPECT_EQ(race.opponents[0].hp, 1.5f);
    EXPECT_EQ(race.opponents[0].delay, 3.0f);
    // An AI element without attributes still adds an opponent, made of start values alone.
    EXPECT_EQ(race.opponents[1].name.View(), u"");
    EXPECT_EQ(race.opponents[1].delay, 5.0f);
    EXPECT_EQ(race.opponents[1].rand, 0.1f);
    EXPECT_EQ(race.opponents[1].image, nullptr);  // no video device
    ASSERT_EQ(race.unlocks.size(), 2u);
    EXPECT_EQ(race.unlocks[0].choice.size(), 1u);
    // The first Unlock gives neither Chance nor TournamentIndex, so -1 and -2 are the start values
    // that mark them as not given.
    EXPECT_EQ(race.unlocks[0].chance, -1.0f);
    EXPECT_EQ(race.unlocks[0].tournamentIndex, -2);
    EXPECT_EQ(race.unlocks[1].chance, 0.3f);
    // Each TournamentPoints element appends one value, so document order becomes the order of the
    // list.
    EXPECT_EQ(race.tournamentPoints, (std::vector<int32_t>{10, 6}));
    EXPECT_EQ(race.giveCars.size(), 2u);

    ASSERT_EQ(career.tournaments.size(), 1u);
    const qzCareerTournament& cup = career.tournaments[0];
    EXPECT_TRUE(cup.locked);
    EXPECT_EQ(cup.unlockTournament, 2);
    ASSERT_EQ(cup.races.size(), 1u);
    EXPECT_EQ(cup.races[0].race, &race);
    ASSERT_EQ(cup.players.size(), 1u);
    EXPECT_EQ(cup.players[0].accel, 1.2f);
    EXPECT_EQ(cup.players[0].points, 0);
    EXPECT_EQ(cup.giveCars.size(), 1u);

    // The order follows the AvailableCar elements, Hauler first, and not the order in which the
    // cars were defined.
    EXPECT_EQ(career.availableCars,
              (std::vector<qzCareerCar*>{career.cars[1].get(), career.cars[0].get()}));
    EXPECT_EQ(career.activeAvailableCar, career.cars[0].get());
    // ActiveRace is stored as plain text without a look-up: the only race here is keyed by its
    // script, yet "Chase" is kept.
    EXPECT_EQ(career.currentRace.View(), u"Chase");
    EXPECT_EQ(career.ghostRaces.size(), 1u);
    ASSERT_EQ(career.multiplayerRaces.size(), 1u);
    // An unknown race still gets a list entry, pointing at the shared invalid definition, whereas
    // an unknown car is skipped.
    EXPECT_EQ(career.multiplayerRaces[0].race, &InvalidRaceDefinition());
}

// A PlayerCar takes its set-up from the definition as read so far, so the car and its upgrades
// stand before it in the text.
TEST(CareerDataFile, APlayerCarIsDressedFromItsDefinition) {
    qzCareer career;
    Read(career, R"(<X><Car Name="Runner"><Nitro Max="1.5" Default="0.75"/>
        <Engine TorqueScale="1.1"/><Engine TorqueScale="1.2"/>
        <Transmission TransmissionEff="1.05"/><MaxAmmo Weapon1="200" Weapon2="10"/></Car>
        <PlayerCar Name="Runner"/></X>)");
    ASSERT_EQ(career.playerCars.size(), 1u);
    const qzPlayerCarRecord& record = career.playerCars[0];
    EXPECT_EQ(record.typeIndex, 0);
    const qzCarSetup& setup = record.setup;
    EXPECT_EQ(setup.condition, 1.0f);
    EXPECT_EQ(setup.nitro, 0.75f);
    EXPECT_EQ(setup.boostMaximum, 1.5f);
    EXPECT_EQ(setup.maxAmmo[0], 200);
    EXPECT_EQ(setup.maxAmmo[1], 10);
    // MaxAmmo names only two weapons here, so the third keeps the definition's start value.
    EXPECT_EQ(setup.maxAmmo[2], 1000);
    EXPECT_EQ(setup.manualGear, 0);
    // Level 0 is the car without upgrades, the two Engine elements fill levels 1 and 2 in order,
    // and level 3, which has no upgrade, stays at the neutral 1.0.
    const float engine[] = {1.0f, 1.1f, 1.2f, 1.0f};
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(setup.engineFactors[level], engine[level]) << level;
    }
    EXPECT_EQ(setup.transmissionFactors[0], 1.0f);
    EXPECT_EQ(setup.transmissionFactors[1], 1.05f);
    EXPECT_EQ(setup.transmissionFactors[2], 1.0f);
}

TEST(CareerDataFile, TheChecksReportSharedKeysAndUnlocksOfUndefinedRaces) {
    LogCapture log;
    qzCareer career;
    // FindRaceDefinition searches the global career, so this local one is published here and
    // withdrawn at the end, before it goes out of scope.
    g_Career = &career;
    // The third race gets its key "Chase" from the Script after it. The unlock that names it comes
    // earlier in the text, which works because the checks run only after the whole load.
    Read(career, R"(<X><Race Name="Demo"><Unlock Race="Nowhere"/><Unlock Race="Chase"/></Race>
        <Race Name="demo"/><Race/><Script Name="Chase"/></X>)");
    career.CheckDefinitions();
    EXPECT_TRUE(Logged(log, u"ERROR: Race 0 and 1 share name Demo")) << log.Lines().size();
    EXPECT_TRUE(Logged(log, u"ERROR: Race Demo tries to unlock invalid race Nowhere"));
    // Two lines in total also prove that the unlock of Chase raised no complaint.
    EXPECT_EQ(log.Lines().size(), 2u);
    // When races share a key, the look-up returns the first one defined.
    EXPECT_EQ(&FindRaceDefinition(u"DEMO"), career.races[0].get());
    g_Career = nullptr;
}

TEST(CareerDataFile, ElementsWithNothingToFillOrNamingNoCarAreSkippedAndSaid) {
    LogCapture log;
    qzCareer career;
    // Script, Type and TournamentPlayer stand at the front on purpose, before there is a Race, Car
    // or Tournament they could fill.
    Read(career, R"(<X><Script Name="S"/><Type Name="T"/><TournamentPlayer Name="P"/>
        <Car Name="Runner"/><PlayerCar Name="Nobody"/><AvailableCar Name="Nobody"/>
        <ActiveAvailableCar Name="Nobody"/></X>)");
    EXPECT_TRUE(Logged(log, u"Test.XML: Script comes before any Race and is skipped"));
    EXPECT_TRUE(Logged(log, u"Test.XML: Type comes before any Car and is skipped"));
    EXPECT_TRUE(
        Logged(log, u"Test.XML: TournamentPlayer comes before any Tournament and is skipped"));
    EXPECT_TRUE(Logged(log, u"Test.XML: PlayerCar names no car Nobody and is skipped"));
    EXPECT_TRUE(Logged(log, u"Test.XML: AvailableCar names no car Nobody and is skipped"));
    EXPECT_TRUE(career.playerCars.empty());
    EXPECT_TRUE(career.availableCars.empty());
    EXPECT_EQ(career.activeAvailableCar, nullptr);
    // The early Type is dropped, not kept back for the Car that follows it.
    EXPECT_TRUE(career.cars[0]->typeNames.empty());
}

class CareerDataFiles : public TempFolderTest {};

TEST_F(CareerDataFiles, MissingDamagedAndIncludedFiles) {
    // Cars.XML includes itself directly and again through More.XML, which spells the path in lower
    // case, so the loop check must cover the whole include chain and ignore case.
    WriteHostFile(folder_ / "Scripts" / "Cars.XML",
                  R"(<Cars><Car Name="Runner"/><File Name="Scripts\More.XML"/>
                     <File Name="Scripts\Missing.XML"/><File Name="Scripts\Cars.XML"/></Cars>)");
    WriteHostFile(folder_ / "Scripts" / "More.XML",
                  R"(<More><Car Name="Hauler"/><File Name="scripts\cars.xml"/></More>)");
    // The text stops in the middle of the second Race's attribute.
    WriteHostFile(folder_ / "Scripts" / "Broken.XML", R"(<Races><Race Name="A"/><Race Name=)");
    LogCapture log;
    qzCareer career;
    career.ReadDataFile(u"Scripts\\Cars.XML");
    // Exactly two cars means Runner was read once, so neither loop led to a second reading of
    // Cars.XML.
    ASSERT_EQ(career.cars.size(), 2u);
    EXPECT_EQ(career.cars[1]->name.View(), u"Hauler");
    // A missing include does not end the reading: the File element after it is still reached and
    // gives the next message.
    EXPECT_TRUE(Logged(log, u"Scripts\\Missing.XML is not readable"));
    EXPECT_TRUE(Logged(log, u"Scripts\\Cars.XML includes itself; the include is skipped"));
    EXPECT_TRUE(Logged(log, u"scripts\\cars.xml includes itself; the include is skipped"));

    career.ReadDataFile(u"Scripts\\Broken.XML");
    EXPECT_TRUE(Logged(log, u"Scripts\\Broken.XML contains errors"));
    // What was read before the error stays in the career, so race A survives.
    ASSERT_EQ(career.races.size(), 1u);
    EXPECT_EQ(career.races[0]->name.View(), u"A");
}

// Reads in binary mode so the bytes arrive unchanged. A file that cannot be opened gives an empty
// vector, which the caller has to check.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CareerDataFuzz, DamagedDataFilesLeaveACareerThatCanBeWalked) {
    LogCapture quiet;
    const std::vector<uint8_t> seed =
        FileBytes(std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "corpus" /
                  "career_data" / "races.XML");
    // An empty seed would leave the cuts below with nothing to do and make the flips take a
    // remainder by zero.
    ASSERT_FALSE(seed.empty());
    uint32_t random = 1234;
    // A linear congruential step that wraps at 32 bits. Its low bits repeat after few steps, so
    // the callers shift them away. The fixed start value makes each run damage the same bytes.
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    career_data_fuzz::DataText(seed.data(), seed.size());
    // The step grows with the file, giving at most 60 cuts, and the added 1 keeps it above zero
    // for files under 60 bytes. A file of 6000 bytes is cut at 0, 101, 202 and so on up to 5959.
    for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 60) {
        career_data_fuzz::DataText(seed.data(), cut);
    }
    for (int round = 0; round < 300; ++round) {
        // Each round starts from a fresh copy, so damage does not pile up from round to round.
        std::vector<uint8_t> bytes = seed;
        // The remainder is 0 to 3, so a round flips one to four bits; hitting the same bit twice
        // restores it.
        for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
            bytes[(next() >> 8) % bytes.size()] ^= static_cast<uint8_t>(1 << ((next() >> 16) % 8));
        }
        career_data_fuzz::DataText(bytes.data(), bytes.size());
    }
}

}  // namespace
