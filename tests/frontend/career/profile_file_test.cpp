// The profile file: save and load of a career, refused and damaged files, the new career, and
// the reader over mutated files.
#include "frontend/career/profile_file.h"
#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "foundation/memory_stream.h"
#include "foundation/property_list.h"
#include "frontend/career/career.h"
#include "frontend/career/career_data_file.h"
#include "fuzz/profile_file_fuzz_entries.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The definitions every career of these tests loads: two cars, two named races, one unnamed
// race and two tournaments.
const char kDefinitions[] = R"(<X>
    <Car Name="Runner"><Engine TorqueScale="1.1"/></Car><Car Name="Hauler"/>
    <Car Name="Caf)"
                            "\xC3\xA9"
                            R"("/>
    <Race Name="Demo"/><Race Name="Chase"/><Race/><Script Name="Scripts\Loop.qzScript"/>
    <Tournament Name="Cup" AvailableRace="Demo"/>
    <Tournament Name="Shield"/></X>)";

// Gives a career its cars, races and tournaments. A profile refers to these by name, so a career
// has to be defined before a profile is loaded into it, or the names find nothing. The size is one
// less than the array because the text's closing zero is not part of the XML.
void Define(qzCareer& career) {
    ReadCareerDataText(career, kDefinitions, static_cast<int32_t>(sizeof(kDefinitions) - 1),
                       u"Definitions.XML");
}

// Reads a profile from memory; the path serves as the name used in messages. The result is 0 for
// refused and damaged bytes too, so a test has to look at the log and the career to tell what
// happened.
int Load(qzCareer& career, const std::vector<uint8_t>& bytes) {
    qzMemoryInputStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    return ReadProfileStream(career, stream, u"Misc\\Test.ZRW");
}

// Gives every field a value of its own, so that two fields swapped in the file are noticed. With 3
// runs and a lap of 31.5 it holds 1 win, as the division drops the half, and a track time of 94.5.
qzRaceListEntry Entry(qzCareerRace* race, int32_t runs, float lapTime) {
    qzRaceListEntry entry;
    entry.race = race;
    entry.runs = runs;
    entry.wins = runs / 2;
    entry.trackTime = lapTime * 3.0f;
    entry.lapTime = lapTime;
    entry.ghostName = u"Ghosty";
    entry.ghostTrackTime = 90.5f;
    entry.ghostLapTime = 30.25f;
    return entry;
}

// A career with something in every stored field.
void FillCareer(qzCareer& career) {
    // Has to come first: the lines below take pointers to the defined cars and races and index the
    // tournaments.
    Define(career);
    career.difficulty = 2.0f;
    career.playerName = u"J\u00f6rg \u0394\u4e16";  // beyond 8 bits: the name is UTF-16
    for (int p = 0; p < qzCareer::kPlayers; ++p) {
        // The two arrays run in opposite directions, 0 to 3 and 3 to 0, so reading one in place of
        // the other shows up.
        career.selectedCar[p] = p;
        career.tournamentCar[p] = 3 - p;
    }
    career.money = -1234;
    qzPlayerCarRecord& runner = career.AddPlayerCar(career.cars[0].get());
    runner.typeIndex = 2;
    runner.setup.skinIndex = 3;
    // A letter beyond 8 bits, so a plate stored in single bytes would lose it.
    runner.setup.plateText[0] = u'\u0416';
    runner.setup.engineLevel = 1;
    runner.setup.gearTuning = -0.5f;
    runner.setup.reserved184 = 77;  // every byte of the block travels
    // The third car's name ends in an e with an acute accent: outside ASCII but still within 8
    // bits, the widest kind of name that is found again after loading.
    career.AddPlayerCar(career.cars[2].get()).setup.condition = 0.25f;
    career.availableCars = {career.cars[1].get(), career.cars[2].get()};
    // The second entry is the race without a name, which has to be recognised by its script
    // instead.
    career.careerRaces = {Entry(career.races[0].get(), 3, 31.5f),
                          Entry(career.races[2].get(), 1, 40.0f)};
    career.currentRace = u"Chase";
    career.raceListScroll = 4;
    career.activeAvailableCar = career.cars[1].get();
    career.shopScroll = 5;
    career.spareText = u"spare";
    career.playerCarScroll = 6;
    for (int i = 0; i < qzCareer::kCustomOpponents; ++i) {
        // The order is name, car, skin, skill and on/off. Opponent 3 becomes "Rival 3", car 3,
        // skin 4, skill 30 and off. Skills up to 40 lie outside the menu's cycle on purpose or
        // not, and come back unlimited.
        career.customOpponents[i] = {FormatString(u"Rival %d", i), i, i + 1, 10 * i, i % 2 == 0};
        career.opponentCarScroll[i] = 0.5f * static_cast<float>(i);
    }
    // The definitions have already put Demo into Cup as race 0, so this entry becomes race 1 and
    // the next two lines reach it by that index.
    career.tournaments[0].races.push_back(Entry(career.races[1].get(), 0, 0.0f));
    career.tournaments[0].races[1].runs = 2;
    career.tournaments[0].races[1].wins = 1;
    qzTournamentPlayer& standing = career.tournaments[0].standings.emplace_back();
    standing.name = u"Ace \u00e7";
    standing.car = u"Hauler";
    standing.skin = 1;
    standing.maxHP = 1.75f;
    standing.points = 18;
    standing.human = true;
    career.tournaments[0].racesStarted = 2;
    career.tournaments[0].wins = 1;
    career.tournaments[1].locked = true;
    career.currentTournament = 1;
    career.tournamentInProgressPlayers = 2;
    career.tournamentInProgress = 0;
}

TEST(ProfileFile, SaveThenLoadRestoresEveryStoredField) {
    qzCareer saved;
    FillCareer(saved);
    qzCareer loaded;
    // The same definitions as in the saved career, but separate objects. Every car and race
    // pointer has to be found again among these.
    Define(loaded);
    LogCapture log;
    EXPECT_EQ(Load(loaded, ProfileBytes(saved)), 0);
    // A damaged profile would also return 0, but it would leave a message here.
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_EQ(loaded.difficulty, 2.0f);
    EXPECT_EQ(loaded.playerName.View(), saved.playerName.View());
    for (int p = 0; p < qzCareer::kPlayers; ++p) {
        EXPECT_EQ(loaded.selectedCar[p], p);
        EXPECT_EQ(loaded.tournamentCar[p], 3 - p);
    }
    EXPECT_EQ(loaded.money, -1234);
    ASSERT_EQ(loaded.playerCars.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Compares the whole setup block, so reserved bytes and fields without a check of their
        // own are covered.
        EXPECT_EQ(loaded.playerCars[i].setup.ToBytes(), saved.playerCars[i].setup.ToBytes());
        EXPECT_EQ(loaded.playerCars[i].typeIndex, saved.playerCars[i].typeIndex);
    }
    // Compared with the loaded career's own car. A pointer to the saved career's car would be
    // wrong even though the names are equal.
    EXPECT_EQ(loaded.playerCars[0].car, loaded.cars[0].get());
    // A name of 8-bit characters finds its definition again.
    EXPECT_EQ(loaded.playerCars[1].car, loaded.cars[2].get());
    EXPECT_EQ(loaded.availableCars,
              (std::vector<qzCareerCar*>{loaded.cars[1].get(), loaded.cars[2].get()}));
    ASSERT_EQ(loaded.careerRaces.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const qzRaceListEntry& a = loaded.careerRaces[i];
        const qzRaceListEntry& b = saved.careerRaces[i];
        EXPECT_EQ(a.runs, b.runs);
        EXPECT_EQ(a.wins, b.wins);
        EXPECT_EQ(a.trackTime, b.trackTime);
        EXPECT_EQ(a.lapTime, b.lapTime);
        EXPECT_EQ(a.ghostName.View(), u"Ghosty");
        EXPECT_EQ(a.ghostTrackTime, 90.5f);
        EXPECT_EQ(a.ghostLapTime, 30.25f);
    }
    EXPECT_EQ(loaded.careerRaces[0].race, loaded.races[0].get());
    // The race without a Name is kept by its script.
    EXPECT_EQ(loaded.careerRaces[1].race, loaded.races[2].get());
    EXPECT_EQ(loaded.currentRace.View(), u"Chase");
    EXPECT_EQ(loaded.raceListScroll, 4);
    EXPECT_EQ(loaded.activeAvailableCar, loaded.cars[1].get());
    EXPECT_EQ(loaded.shopScroll, 5);
    EXPECT_EQ(loaded.spareText.View(), u"spare");
    EXPECT_EQ(loaded.playerCarScroll, 6);
    for (int i = 0; i < qzCareer::kCustomOpponents; ++i) {
        SCOPED_TRACE(i);
        const qzCustomOpponent& o = loaded.customOpponents[i];
        EXPECT_EQ(o.name.View(), saved.customOpponents[i].name.View());
        EXPECT_EQ(o.carIndex, i);
        EXPECT_EQ(o.skinIndex, i + 1);
        // The skill is restored as stored; the reader does not bring it into the menu's range.
        EXPECT_EQ(o.skill, 10 * i);
        EXPECT_EQ(o.enabled, i % 2 == 0);
        EXPECT_EQ(loaded.opponentCarScroll[i], 0.5f * static_cast<float>(i));
    }
    ASSERT_EQ(loaded.tournaments.size(), 2u);
    const qzCareerTournament& cup = loaded.tournaments[0];
    // The name belongs to the definitions: a stored tournament without one leaves it alone, as a
    // later test shows.
    EXPECT_EQ(cup.name.View(), u"Cup");
    ASSERT_EQ(cup.races.size(), 2u);
    EXPECT_EQ(cup.races[1].race, loaded.races[1].get());
    EXPECT_EQ(cup.races[1].runs, 2);
    EXPECT_EQ(cup.races[1].wins, 1);
    ASSERT_EQ(cup.standings.size(), 1u);
    EXPECT_EQ(cup.standings[0].name.View(), u"Ace \u00e7");
    EXPECT_EQ(cup.standings[0].car.View(), u"Hauler");
    EXPECT_EQ(cup.standings[0].maxHP, 1.75f);
    // FillCareer does not set the delay, so this is not a value written by the test.
    EXPECT_EQ(cup.standings[0].delay, 5.0f);
    EXPECT_EQ(cup.standings[0].points, 18);
    EXPECT_TRUE(cup.standings[0].human);
    EXPECT_EQ(cup.racesStarted, 2);
    EXPECT_TRUE(loaded.tournaments[1].locked);
    EXPECT_EQ(loaded.currentTournament, 1);
    EXPECT_EQ(loaded.tournamentInProgressPlayers, 2);
    EXPECT_EQ(loaded.tournamentInProgress, 0);
    // The same career writes the same file.
    EXPECT_EQ(ProfileBytes(loaded), ProfileBytes(saved));
}

// Cars are referred to by names of 8-bit characters, and the capital delta, U+0394, does not fit.
// The name in the file therefore matches no definition, although both careers define the same car.
TEST(ProfileFile, NamesBeyondEightBitsDoNotFindTheirDefinitionsAgain) {
    qzCareer saved;
    auto car = std::make_unique<qzCareerCar>();
    car->name = u"\u0394elta";
    saved.cars.push_back(std::move(car));
    saved.AddPlayerCar(saved.cars[0].get());
    saved.availableCars = {saved.cars[0].get()};
    const std::vector<uint8_t> bytes = ProfileBytes(saved);
    qzCareer loaded;
    auto same = std::make_unique<qzCareerCar>();
    same->name = u"\u0394elta";
    loaded.cars.push_back(std::move(same));
    Load(loaded, bytes);
    // The record itself is kept, with its setup but without a car. Code that walks these lists
    // after loading has to expect null.
    ASSERT_EQ(loaded.playerCars.size(), 1u);
    EXPECT_EQ(loaded.playerCars[0].car, nullptr);
    EXPECT_EQ(loaded.availableCars, (std::vector<qzCareerCar*>{nullptr}));
}

// The definitions name two tournaments, Cup and Shield. The file's count wins in both directions:
// one stored tournament cuts the list to one, three extend it to three.
TEST(ProfileFile, TheStoredTournamentsDecideHowManyThereAre) {
    qzCareer three;
    three.tournaments.resize(3);
    three.tournaments[2].wins = 4;
    qzCareer one;
    one.tournaments.resize(1);
    one.tournaments[0].locked = true;

    qzCareer fewer;
    Define(fewer);
    Load(fewer, ProfileBytes(one));
    ASSERT_EQ(fewer.tournaments.size(), 1u);
    EXPECT_EQ(fewer.tournaments[0].name.View(), u"Cup");
    EXPECT_TRUE(fewer.tournaments[0].locked);
    // Cup is defined with Demo, but the stored list of races replaces the defined one, even when
    // it has no entries.
    EXPECT_TRUE(fewer.tournaments[0].races.empty());

    qzCareer more;
    Define(more);
    Load(more, ProfileBytes(three));
    ASSERT_EQ(more.tournaments.size(), 3u);
    EXPECT_EQ(more.tournaments[1].name.View(), u"Shield");
    EXPECT_TRUE(more.tournaments[2].name.IsEmpty());
    // No definition stands behind the third tournament, so what the file does not give keeps its
    // default, here -1 for no tournament.
    EXPECT_EQ(more.tournaments[2].unlockTournament, -1);
    EXPECT_EQ(more.tournaments[2].wins, 4);
}

TEST(ProfileFile, RefusedFilesChangeNothing) {
    qzCareer saved;
    FillCareer(saved);
    const std::vector<uint8_t> good = ProfileBytes(saved);
    std::vector<uint8_t> version2 = good;
    // The magic takes bytes 0 to 2, the format 3 to 6 and the version 7 to 10, lowest byte first.
    // Byte 7 is therefore the version's low byte.
    version2[7] = 2;
    std::vector<uint8_t> noMagic = good;
    noMagic[2] = '3';
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // How many messages the refusal leaves. A file that is too short or has no magic is passed
        // over silently; a wrong version is reported.
        size_t lines;
    };
    const Case cases[] = {
        {"nine bytes", std::vector<uint8_t>(good.begin(), good.begin() + 9), 0},
        {"no magic", noMagic, 0},
        {"version 2", version2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        qzCareer career;
        Define(career);
        // Comparing the written bytes before and after covers every stored field at once.
        const std::vector<uint8_t> before = ProfileBytes(career);
        // A refusal is not an error to the caller: the result is the same as for a profile that
        // was read.
        EXPECT_EQ(Load(career, c.bytes), 0);
        EXPECT_EQ(ProfileBytes(career), before);
        ASSERT_EQ(log.Lines().size(), c.lines);
        if (c.lines == 1) {
            EXPECT_EQ(log.Lines()[0], u"Profile is invalid");
        }
    }
}

TEST(ProfileFile, ADamagedCountStopsTheReadingAndKeepsWhatCameBefore) {
    qzCareer saved;
    FillCareer(saved);
    std::vector<uint8_t> bytes = ProfileBytes(saved);
    // The player car count sits after magic, format, version, difficulty, the name and the
    // eight car indices and the money.
    const size_t countAt = 3 + 4 + 4 + 4 + 4 + 2 * saved.playerName.Length() + 8 * 4 + 4;
    // Two counts far beyond the file's size, and 3, one more than the two cars stored, which makes
    // the reader take the data after them for a third car.
    for (uint32_t count : {0xFFFFFFFFu, 0x10000000u, 3u}) {
        SCOPED_TRACE(count);
        for (int i = 0; i < 4; ++i) {
            // Lowest byte first. The name has 7 characters, so the count sits at 19 + 14 + 32 + 4
            // = 69. All four bytes are replaced in each round, so the previous count needs no
            // undoing.
            bytes[countAt + i] = static_cast<uint8_t>(count >> (8 * i));
        }
        LogCapture log;
        qzCareer career;
        Define(career);
        EXPECT_EQ(Load(career, bytes), 0);
        EXPECT_EQ(log.Count(u"Misc\\Test.ZRW is not a valid profile"), 1u);
        // Money and name stand before the count in the file, so they are already in the career
        // when reading stops. There is no return to the earlier state.
        EXPECT_EQ(career.money, -1234);
        EXPECT_EQ(career.playerName.View(), saved.playerName.View());
        // The list must not grow to the size the count claims.
        EXPECT_LE(career.playerCars.size(), 3u);
    }
    // A file cut anywhere never reads outside its bytes.
    const std::vector<uint8_t> whole = ProfileBytes(saved);
    LogCapture quiet;
    for (size_t cut = 10; cut < whole.size(); cut += 7) {
        qzCareer career;
        Define(career);
        // The copy ends exactly at the cut. A read beyond it leaves the buffer instead of finding
        // the rest of the profile.
        Load(career, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    }
}

// Nothing is compared here: the test passes when the reader comes back from every input. The
// unchanged profile goes first, then absurd numbers at many places, then random bit flips.
TEST(ProfileFile, MutatedProfilesReadOrStopCleanly) {
    qzCareer saved;
    FillCareer(saved);
    const std::vector<uint8_t> seed = ProfileBytes(saved);
    LogCapture quiet;
    profile_file_fuzz::ProfileFile(seed.data(), seed.size());
    // Taken as signed 32-bit numbers these are -1, the largest, the smallest, 0 and 1, the values
    // most likely to upset a count or a size calculation.
    for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0u, 1u}) {
        // Starting at 10 leaves the magic and the format intact, so more than the first check is
        // reached. A step of 9 shifts the alignment by one each time, so the numbers also fall
        // across two fields.
        for (size_t at = 10; at + 4 <= seed.size(); at += 9) {
            std::vector<uint8_t> bytes = seed;
            for (int i = 0; i < 4; ++i) {
                bytes[at + i] = static_cast<uint8_t>(absurd >> (8 * i));
            }
            profile_file_fuzz::ProfileFile(bytes.data(), bytes.size());
        }
    }
    // A fixed start value gives the same sequence in each run, so a failure can be repeated. The
    // unsigned arithmetic wraps, which is well defined.
    uint32_t random = 99;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes = seed;
        // One to four flips a round. The upper bits are used because the low bits of such a
        // generator repeat after few steps. Two flips can hit the same bit and cancel out.
        for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
            bytes[(next() >> 8) % bytes.size()] ^= static_cast<uint8_t>(1 << ((next() >> 16) % 8));
        }
        profile_file_fuzz::ProfileFile(bytes.data(), bytes.size());
    }
}

TEST(ProfileFile, ANewPlayerIsNamedAfterTheUserElseByTheLanguage) {
    EXPECT_EQ(NewCareerPlayerName("jos\xC3\xA9").View(), u"jos\u00e9");
    EXPECT_EQ(NewCareerPlayerName("").View(), u"Player_1");  // the demo table is not loaded
    // A name of 1023 characters is the longest accepted. One more is not cut to fit but replaced
    // by the fallback name.
    EXPECT_EQ(NewCareerPlayerName(std::string(1024, 'a')).View(), u"Player_1");
    EXPECT_EQ(NewCareerPlayerName(std::string(1023, 'a')).Length(), 1023);
}

// Loads careers the way the program does, from definition files under Scripts into the global
// g_Career. The files are small enough to count by hand: two cars, two races, one tournament, and
// a starting state with one of each car list and one race.
class ProfileLoad : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Hauler has no Type and allows 7 rounds, which the tests need for the car that becomes
        // its own type and for the multiplayer ammunition.
        WriteHostFile(folder_ / "Scripts" / "Cars.XML",
                      R"(<Cars><Car Name="Runner"><Type Name="Runner"/></Car>
                         <Car Name="Hauler"><MaxAmmo Weapon1="7"/></Car></Cars>)");
        WriteHostFile(folder_ / "Scripts" / "Races.XML",
                      R"(<Races><Race Name="Demo" RaceScreen="Front.qzMenu"/><Race Name="Chase"/>
                         <Tournament Name="Cup" AvailableRace="Demo"/></Races>)");
        WriteHostFile(folder_ / "Scripts" / "Available.XML",
                      R"(<New><AvailableMoney Value="2500"/><PlayerCar Name="Runner"/>
                         <AvailableCar Name="Hauler"/><AvailableRace Name="Demo"/>
                         <ActiveRace Name="Demo"/></New>)");
        // The variable is global, so its text is kept and put back in TearDown. The 2 set here is
        // what a new career takes as its difficulty.
        previousDifficulty_ = g_Variables.Get(u"Default_Difficulty").Text();
        g_Variables.Set(u"Default_Difficulty", u"2", true);
    }
    void TearDown() override {
        g_Variables.Set(u"Default_Difficulty", previousDifficulty_, true);
        // The career is global as well and would otherwise carry over into the next test.
        ReleaseCareer();
        TempFolderTest::TearDown();
    }

    qzSharedString previousDifficulty_;
};

TEST_F(ProfileLoad, NoProfileStartsANewCareerFromTheAvailableFile) {
    LogCapture log;
    // 2 stands for a career newly started, 0 for one read from a profile.
    EXPECT_EQ(ReloadCareerProfile(u"Misc\\Default.ZRW"), 2);
    ASSERT_NE(g_Career, nullptr);
    const qzCareer& career = *g_Career;
    EXPECT_EQ(career.profilePath.View(), u"Misc\\Default.ZRW");
    EXPECT_EQ(career.difficulty, 2.0f);
    // The name depends on the user running the test, so its text cannot be checked.
    EXPECT_FALSE(career.playerName.IsEmpty());
    EXPECT_EQ(career.money, 2500);
    ASSERT_EQ(career.playerCars.size(), 1u);
    EXPECT_EQ(career.playerCars[0].car->name.View(), u"Runner");
    EXPECT_EQ(career.availableCars.size(), 1u);
    ASSERT_EQ(career.careerRaces.size(), 1u);
    EXPECT_EQ(career.currentRace.View(), u"Demo");
    // Room for both defined races although one is available, so unlocking the other does not move
    // the entries already there.
    EXPECT_GE(career.careerRaces.capacity(), 2u);
    EXPECT_GE(career.tournaments[0].races.capacity(), 2u);
    // A car without a type is its own type.
    EXPECT_EQ(career.cars[1]->typeNames.size(), 1u);
    EXPECT_EQ(career.cars[1]->typeNames[0].View(), u"Hauler");
    // The race screens are loaded ahead: the menus are missing here, and say so.
    EXPECT_EQ(log.Count(u"Front.qzMenu could not be found"), 1u);
    EXPECT_EQ(log.Count(u"CarSelect.qzMenu could not be found"), 1u);
    // One multiplayer car for each definition, with the multiplayer's ammunition.
    ASSERT_EQ(MultiplayerCarRecords().size(), 2u);
    EXPECT_EQ(MultiplayerCarRecords()[1].car, career.cars[1].get());
    // The definition allows Hauler 7, but the multiplayer record has its own 100.
    EXPECT_EQ(MultiplayerCarRecords()[1].setup.maxAmmo[0], 100);
}

TEST_F(ProfileLoad, ASavedCareerLoadsAgainFromTheWriteFolder) {
    const auto write = UseWriteFolder("Write");
    // Files written are read back through the write folder, as the program mounts it.
    std::string root = write.string() + "\\";
    qzDirectoryFS writeSource(qzSharedString::FromNarrow(root.c_str()));
    // Without this mount the reload below would not find the saved file and would start a new
    // career instead.
    MountFileSystem(&writeSource, true);
    ReloadCareerProfile(u"Misc\\Default.ZRW");
    g_Career->money = 777;
    g_Career->playerName = u"Saved \u4e16";
    UnlockRace(u"Chase", g_Career->careerRaces);
    LogCapture log;
    EXPECT_EQ(SaveCareerProfile(), 0);
    EXPECT_TRUE(std::filesystem::exists(write / "Misc" / "Default.ZRW"));
    // 0 and not 2: the profile was found and read.
    EXPECT_EQ(ReloadCareerProfile(u"Misc\\Default.ZRW"), 0);
    EXPECT_EQ(g_Career->money, 777);
    EXPECT_EQ(g_Career->playerName.View(), u"Saved \u4e16");
    ASSERT_EQ(g_Career->careerRaces.size(), 2u);
    // A new career starts on Demo. Unlocking Chase has made it the current race, and the profile
    // has kept that.
    EXPECT_EQ(g_Career->currentRace.View(), u"Chase");
    // Still one for each car after a second load: the records are rebuilt, not added to.
    EXPECT_EQ(MultiplayerCarRecords().size(), 2u);
}

TEST_F(ProfileLoad, AFailedSaveIsReportedAndNotTakenForSuccess) {
    // No profile is found there, so a new career starts but keeps this path, and saving then tries
    // to write outside the write folder.
    ReloadCareerProfile(u"..\\Outside.ZRW");
    LogCapture log;
    EXPECT_NE(SaveCareerProfile(), 0);
    EXPECT_EQ(log.Count(u"^1The profile ..\\Outside.ZRW could not be written"), 1u);
    // TearDown releases again, so ReleaseCareer has to accept that there is no career left.
    ReleaseCareer();
    EXPECT_EQ(SaveCareerProfile(), -1);
    EXPECT_EQ(log.Count(u"^1RaceDataSave: there is no career to save"), 1u);
}

}  // namespace
