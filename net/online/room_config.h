// The player's online session: `qzRoomConfig`, the one program-wide object that the online
// service client changes and the online menus read.
//
//     CreateRoomConfig(true);                   // the session and the two service clients
//     qzRoomConfig& room = *RoomConfig();
//     room.currentSection = 0;                  // "SP Racing": local races
//     room.RefreshRaces();                      // reads "Scripts\Races.XML" through the filters
//     room.FindRace(room.selectedRaceName).Enter();
//
// It holds the flags and the session state value (below), the account, the message list and
// chat lines, the four lobby sections ("SP Racing", "SP Ghost", "MP Training", "MP Racing")
// with their room filters, the race list (the service's rooms or the local races), the
// selection, the ready countdown, the next game server, the last results and the room map
// ("Misc\RoomMap.cfg": a service value such as a reason or league -> a language text key,
// "Default" as fallback). Building one reads "Scripts\Filters.XML" and the room map; a logout
// replaces the object's contents with a freshly built one.
//
// Session states: 0 offline, 1 lobby, 2 in a room, 3 signed in, 4 ready check, 5 ready, 6 race
// running, 7 results, 8 revenge offered; 10 to 16 a request pending (login, enter, leave, sign
// in, sign out, ready, revenge). Below 9 no request is pending.
//
// The lobby files are XML read with one element handler (net/online/lobby_files.cpp):
//   <Zone Index="2"/>                                   filter section 0 to 3
//   <RoomFilter Name="4100" IntName="City"/>            a filter of that section
//   <RoomFilterValue Name="4101" IntName="Su" IsDefault="true"/>
//   <City Name="Demo"><Track Name="Ring" ForceManualGear="0"><Atmosphere Name="Sunny"/>...
// Every "Atmosphere" makes a local race record (name = its index as decimal text) that is
// listed when it passes the current section's "City", "Track" and "Weather" filters.
//
// Decisions (the files and the service are outside input):
// - A "Zone" index outside 0 to 3 is reported and its filters are ignored until the next
//   valid "Zone"; a "RoomFilterValue" before any filter of its section is ignored.
// - A filter whose selected value does not exist (no values, or an index past them) matches
//   every race, and the service requests leave it out, instead of reading past the values.
// - A race operation whose host index names no service client is reported and sends nothing.
// - Menus open on the main menu's dialog stack; without a main menu, one console line says so.
// - The service messages' language texts are filled by `FormatServiceText`, never used as a
//   format.
// Main thread only.
#pragma once

#include "foundation/property_list.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct qzRacePlayer {
    qzSharedString name;
    qzSharedString league;
    qzSharedString status;
};

struct qzRaceRecord {
    qzSharedString foundPlayerName;
    qzSharedString foundPlayerStatus;
    qzSharedString name = qzSharedString(u"---");
    int32_t section = 0;  // 2 "PlayMoney", 3 "RealMoney", else the section it was listed under
    qzSharedString lobbySection;
    qzSharedString city;
    qzSharedString track;
    qzSharedString weather;
    int32_t playerCount = 0;
    int32_t minPlayers = -1;
    int32_t maxPlayers = -1;
    qzSharedString league;
    qzSharedString bet;
    qzSharedString winTable;
    qzSharedString status;
    uint8_t manualGear = 0;
    std::vector<qzRacePlayer> players;
    int32_t hostIndex = -1;  // the service client that listed it, -1 for local races
    uint8_t valid = 1;       // 0 only in `FindRace`'s fallback

    // Local races (section below 2) open "SPGameRoom.qzMenu"; online rooms ask the service.
    void Enter();
    void Leave();
    void SignIn();
    void SetReady();
    void SignOut();
    // "Scripts\<city>\<track>.qzScript".
    qzSharedString ScriptPath() const;
};

struct qzRoomFilterValue {
    qzSharedString displayText;
    qzSharedString internalName;
};

struct qzRoomFilter {
    qzSharedString displayText;
    qzSharedString internalName;
    std::vector<qzRoomFilterValue> values;
    int32_t selectedValue = 0;

    // The selected value, or null when the index names none.
    const qzRoomFilterValue* Selected() const;
};

struct qzRoomSection {
    qzSharedString name;
    std::vector<qzRoomFilter> filters;
};

struct qzGameResultEntry {
    qzSharedString userName;
    qzSharedString playerId;
    qzSharedString ipAddress;
    int32_t placement = 0;
    int32_t position = 0;
    qzSharedString time;
    qzSharedString winAmount;
};

struct qzGameResults {
    qzSharedString gameId;
    qzSharedString roomId;
    int32_t value = 0;
    std::vector<qzGameResultEntry> entries;
    qzSharedString startTime;
    qzSharedString endTime;
    uint8_t success = 0;
};

struct qzOnlineAccount {
    qzSharedString sessionId;
    qzSharedString loginName;
    qzSharedString currency;
    qzSharedString playMoney;
    qzSharedString realMoney;
    qzSharedString playSkillKey;
    qzSharedString realSkillKey;
};

inline constexpr int32_t kRoomSectionCount = 4;

class qzRoomConfig {
public:
    // Empty lists, the four sections, login name = language text 80032; reads
    // "Scripts\Filters.XML" and "Misc\RoomMap.cfg".
    qzRoomConfig();

    // Reads one lobby file (see the header); a missing or damaged file is reported.
    void LoadXml(const qzSharedString& path);
    // Parses one lobby file's bytes as a whole document; false when they are not well-formed.
    bool ParseLobbyXml(const char* bytes, int32_t length);
    // Empties the race list and reads "Scripts\Races.XML".
    void RefreshRaces();
    bool PassesFilters(const qzRaceRecord& race) const;
    // The first race named `name` (case ignored), else a fallback record with valid 0.
    qzRaceRecord& FindRace(const qzSharedString& name);
    // Leaves the selected race, when there is one; `clear` also forgets its name.
    void LeaveRoomScreen(bool clear);
    // The room map's language key for a service value, "Default" when the map lacks it.
    int32_t RoomMapKey(const qzSharedString& value);

    // Called by the lobby file reader for each element.
    void OnLobbyElement(const char* name, const char** attributes);

    uint8_t online = 1;
    int32_t loggedIn = 0;
    int32_t signedIn = 0;
    int32_t ready = 0;
    int32_t playing = 0;
    uint8_t readyRequested = 0;
    uint8_t revengeOffered = 0;
    uint8_t signOutAllowed = 0;
    qzOnlineAccount account;
    std::vector<qzSharedString> messages;
    std::vector<qzSharedString> chatLines;
    int32_t countdownLength = 0;
    float countdownElapsed = 0.0f;
    qzRoomSection sections[kRoomSectionCount];
    int32_t currentSection = -1;
    std::vector<qzRaceRecord> races;
    int32_t playerSearchResult = 0;
    qzSharedString selectedRaceName;
    uint8_t inRoom = 0;
    qzSharedString gameServerHost;
    int32_t gameServerPort = 0;
    int32_t sessionState = 0;
    qzGameResults results;
    qzPropertyList roomMap;

private:
    // What the lobby file reader keeps across elements and files.
    qzSharedString readerCity_;
    qzSharedString readerTrack_;
    uint8_t readerManualGear_ = 0;
    int32_t readerSection_ = 0;
};

// The program-wide session; null until `CreateRoomConfig` ran.
qzRoomConfig* RoomConfig();
// Builds the session (and, online, the two service clients, replacing earlier ones).
bool CreateRoomConfig(bool online);
// Releases the session and the service clients (program shutdown, tests).
void ReleaseRoomConfig();
// The lobby menu of a section ("Freeride.qzMenu", "Training_Lobby.qzMenu",
// "PlayMoney_Lobby.qzMenu", "RealMoney_Lobby.qzMenu"); empty for other values.
qzSharedString SectionLobbyMenu(int32_t section);
// The language text of `key` with its conversions (%ls, %s, %d, ...) replaced in order by the
// given texts: a text from the language files is never used as a format, so a conversion
// without an argument becomes empty instead of reading past the arguments.
qzSharedString FormatServiceText(int32_t key, std::initializer_list<qzSharedString> arguments);
// The same on a given text.
qzSharedString FillServiceText(const qzSharedString& format,
                               std::initializer_list<qzSharedString> arguments);
// Opens a menu link on the main menu's dialog stack (see the header).
void PushOnlineMenuLink(const qzPropertyList& link);
void PushOnlineMenu(const qzSharedString& menuName);
