// The online session state and the local race list read from the lobby files: filters,
// defaults, damaged files, the race operations of local races, the logout's fresh session,
// and the demo's own lobby files.
#include "net/online/room_config.h"
#include "net/online/service_client.h"
#include "tests/log_capture.h"
#include "tests/net/online/service_test_fixture.h"

#include <gtest/gtest.h>

namespace {

// Checks how the online session state is built from small XML and cfg files that the tests write
// into the temporary data folder. The files go first, then CreateRoomConfig reads the filters into
// numbered sections; RefreshRaces later reads the races and keeps those that pass the filters of
// currentSection. The tests work on the object RoomConfig returns and change its public fields
// directly to set up a case. The text conversion test needs no session, and the demo test mounts
// the demo data folder itself.
class RoomConfigTest : public service_test::OnlineTest {
protected:
    // Zone 0 gets a Weather filter whose first value is empty and whose second is Su;
    // weatherDefault becomes the IsDefault text of that second value. Each pair of track and
    // atmosphere becomes one race, so the unfiltered list has three.
    void WriteLobbyFiles(const std::string& weatherDefault) {
        WriteDataFile("Scripts\\Filters.XML",
                      "<Filters><Zone Index=\"0\"/>"
                      "<RoomFilter Name=\"4100\" IntName=\"Weather\"/>"
                      "<RoomFilterValue Name=\"4101\" IntName=\"\"/>"
                      "<RoomFilterValue Name=\"4102\" IntName=\"Su\" IsDefault=\"" +
                          weatherDefault +
                          "\"/>"
                          "<Zone Index=\"3\"/><RoomFilter Name=\"4200\" IntName=\"City\"/>"
                          "<RoomFilterValue Name=\"4201\" IntName=\"Vantorel\" IsDefault=\"true\"/>"
                          "</Filters>");
        WriteDataFile("Scripts\\Races.XML",
                      "<Races><Race Name=\"Career\"/>"
                      "<City Name=\"Vantorel\"><Track Name=\"TRACK1\" ForceManualGear=\"1\">"
                      "<Atmosphere Name=\"Rain\"/><Atmosphere Name=\"sunset\"/></Track>"
                      "<Track Name=\"TRACK2\"><Atmosphere Name=\"Sunny\"/></Track></City></Races>");
    }
};

TEST_F(RoomConfigTest, TheDefaultWeatherFilterListsOnlyMatchingAtmospheres) {
    WriteLobbyFiles("TRUE");  // "IsDefault" in capitals selects the value too
    ASSERT_TRUE(CreateRoomConfig(false));
    qzRoomConfig& room = *RoomConfig();
    ASSERT_EQ(room.sections[0].filters.size(), 1u);
    EXPECT_EQ(room.sections[0].filters[0].selectedValue, 1);
    ASSERT_EQ(room.sections[3].filters.size(), 1u);
    EXPECT_EQ(room.sections[0].name.View(), u"SP Racing");

    room.currentSection = 0;
    room.RefreshRaces();
    // Su is compared without regard to case and need not be the whole name: it keeps sunset and
    // Sunny and drops Rain, so two of the three races remain.
    ASSERT_EQ(room.races.size(), 2u);
    // The names are numbers given to the kept races in file order, so sunset is 0 although Rain
    // stands before it in the file.
    EXPECT_EQ(room.races[0].name.View(), u"0");
    EXPECT_EQ(room.races[0].weather.View(), u"sunset");
    EXPECT_EQ(room.races[0].manualGear, 1);
    EXPECT_EQ(room.races[1].name.View(), u"1");
    EXPECT_EQ(room.races[1].track.View(), u"TRACK2");
    EXPECT_EQ(room.races[1].manualGear, 0);
    EXPECT_EQ(room.races[1].minPlayers, 1);
    // The refresh also selects the first race of the new list.
    EXPECT_EQ(room.selectedRaceName.View(), u"0");
    EXPECT_EQ(room.races[0].ScriptPath().View(), u"Scripts\\Vantorel\\TRACK1.qzScript");

    // The empty value matches every race.
    room.sections[0].filters[0].selectedValue = 0;
    room.RefreshRaces();
    EXPECT_EQ(room.races.size(), 3u);
}

TEST_F(RoomConfigTest, DamagedLobbyFilesAreReportedAndOutOfRangeIndexesIgnored) {
    LogCapture log;
    // The first value stands before any RoomFilter and so has no filter to join. The unclosed
    // Broken element makes the parse fail only after zone 1 has been read.
    WriteDataFile("Scripts\\Filters.XML",
                  "<F><RoomFilterValue Name=\"1\" IntName=\"Lost\"/>"
                  "<Zone Index=\"7\"/><RoomFilter Name=\"1\" IntName=\"City\"/>"
                  "<Zone Index=\"1\"/><RoomFilter Name=\"1\" IntName=\"Track\"/>"
                  "<Broken></F>");
    ASSERT_TRUE(CreateRoomConfig(false));
    qzRoomConfig& room = *RoomConfig();
    EXPECT_EQ(log.Count(u"Lobby files: zone 7 does not exist; its filters are ignored"), 1u);
    EXPECT_EQ(log.Count(u"Scripts\\Filters.XML contains errors"), 1u);
    for (int i = 0; i < kRoomSectionCount; ++i) {
        EXPECT_TRUE(i == 1 || room.sections[i].filters.empty()) << i;
    }
    // Read before the error: kept. A filter without values matches everything.
    ASSERT_EQ(room.sections[1].filters.size(), 1u);
    EXPECT_EQ(room.sections[1].filters[0].Selected(), nullptr);
    room.currentSection = 1;
    qzRaceRecord race;
    race.track = u"Anything";
    EXPECT_TRUE(room.PassesFilters(race));

    room.RefreshRaces();  // no Races.XML
    EXPECT_EQ(log.Count(u"Scripts\\Races.XML is not readable"), 1u);
    EXPECT_TRUE(room.races.empty());
}

TEST_F(RoomConfigTest, LeavingALocalRaceOpensTheSectionLobbyAndClearsTheSelection) {
    LogCapture log;
    WriteLobbyFiles("true");
    ASSERT_TRUE(CreateRoomConfig(false));
    qzRoomConfig& room = *RoomConfig();
    room.currentSection = 0;
    room.RefreshRaces();
    room.FindRace(u"1").Enter();
    EXPECT_EQ(room.selectedRaceName.View(), u"1");
    // No main menu exists in the test, so the log line is the sign of which menu was asked for.
    EXPECT_EQ(log.Count(u"No main menu is open: SPGameRoom.qzMenu is not shown"), 1u);

    room.LeaveRoomScreen(false);
    EXPECT_TRUE(room.selectedRaceName.IsEmpty());
    EXPECT_EQ(log.Count(u"No main menu is open: Freeride.qzMenu is not shown"), 1u);

    // An unknown name finds the fallback record, which is not valid.
    const qzRaceRecord& missing = room.FindRace(u"nope");
    EXPECT_EQ(missing.valid, 0);
    EXPECT_EQ(missing.section, 0);
    // Leaving clears the selection but keeps the race list.
    EXPECT_EQ(room.FindRace(u"1").valid, 1);
}

TEST_F(RoomConfigTest, ALogoutRebuildsTheSessionFromTheLobbyFiles) {
    WriteLobbyFiles("true");
    WriteDataFile("Misc\\RoomMap.cfg", "Default 1600\nKicked 1601\n");
    ASSERT_TRUE(CreateRoomConfig(true));
    qzRoomConfig& room = *RoomConfig();
    EXPECT_EQ(room.messages.size(), 2u);
    // The lookup ignores case, and a name that is not in the file gets the number of the Default
    // line, here 1600.
    EXPECT_EQ(room.RoomMapKey(u"kicked"), 1601);
    EXPECT_EQ(room.RoomMapKey(u"Other"), 1600);
    // These three changes show a real rebuild: the filter has to come back from the file, while
    // the state and the messages have to be reset.
    room.sections[0].filters.clear();
    room.sessionState = 3;
    room.messages.push_back(u"old");
    ServiceClients()[0]->Logout(false);
    // The session is rebuilt in place, so references taken before the logout still point to it.
    EXPECT_EQ(RoomConfig(), &room);
    EXPECT_EQ(room.sessionState, 0);
    EXPECT_EQ(room.sections[0].filters.size(), 1u);
    EXPECT_TRUE(room.messages.empty());
}

TEST(ServiceText, ConversionsTakeTheArgumentsInOrderAndNeverReadPastThem) {
    struct Case {
        const char16_t* format;
        const char16_t* expected;
    };
    // The arguments are texts, even for %d. With only two of them, the last two conversions of the
    // third case turn into nothing while the spaces between them stay. A conversion cut off by the
    // end of the format is copied as it stands.
    const Case cases[] = {
        {u"Entering %ls", u"Entering R1"},
        {u"%ls waits %d s, 100%%", u"R1 waits 12 s, 100%"},
        {u"%ls %ls %ls %s", u"R1 12  "},
        {u"no conversion", u"no conversion"},
        {u"cut %", u"cut %"},
        {u"cut %-5", u"cut %-5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FillServiceText(c.format, {u"R1", u"12"}).View(), std::u16string_view(c.expected))
            << std::string(qzSharedString(c.format).NewNarrow().get());
    }
}

TEST(RoomConfigDemo, TheDemoLobbyFilesReadCleanly) {
    LogCapture log;
    qzDirectoryFS data(qzSharedString::FromNarrow(QZ_DATA_DIR "\\"));
    MountFileSystem(&data, true);
    ASSERT_TRUE(CreateRoomConfig(false));
    qzRoomConfig& room = *RoomConfig();
    for (const std::u16string& line : log.Lines()) {
        EXPECT_EQ(line.find(u"contains errors"), std::u16string::npos);
        EXPECT_EQ(line.find(u"zone"), std::u16string::npos);
    }
    // Section 0 must have filters, or the loop below could pass without testing one.
    ASSERT_FALSE(room.sections[0].filters.empty());
    for (const qzRoomSection& section : room.sections) {
        for (const qzRoomFilter& filter : section.filters) {
            EXPECT_NE(filter.Selected(), nullptr) << std::string(filter.internalName.NewNarrow().get());
        }
    }
    EXPECT_NE(room.RoomMapKey(u"Default"), 0);
    // No fixture cleans up after this plain TEST. The session goes first, then the mount, which
    // must be gone before the local data object is destroyed.
    ReleaseRoomConfig();
    UnmountFileSystem(&data);
}

}  // namespace
