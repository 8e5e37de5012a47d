// The career manager: everything one player profile's career consists of.
//
// `qzCareer` holds the player's name, difficulty and money, the cars the player owns with their
// set-ups, the cars the shop offers, the races unlocked in each race list with their results,
// the tournaments with their standings, five hand-made opponents for single races and the
// scroll positions of the career screens. Beside that state it holds the career's definitions,
// read from the career data files at every load (frontend/career/career_data_file.h): race
// definitions (`qzCareerRace`), car definitions (`qzCareerCar`) and tournaments. The profile
// file (frontend/career/profile_file.h) stores the changing part and loads it back.
//
// There is one career at a time, `g_Career`. `qzCareer::LoadProfile` makes the career it runs
// on the global one and the destructor clears the reference again; the career registrar
// (LOADRACINGFUNCTIONS) creates the first one, and `ReloadCareerProfile` replaces it:
//
//     qzCareer* career = new qzCareer;
//     career->LoadProfile(u"Misc\\Default.ZRW");        // now g_Career
//     qzCareerRace& race = FindRaceDefinition(u"Demo");  // "Invalid" when there is none
//     UnlockRace(u"Chase", g_Career->careerRaces);
//
// Decisions:
// - Look-ups never fail. A race name that no definition has gives one shared definition named
//   "Invalid" (start values otherwise), kept to the end of the program; a race missing from a
//   list gives that list's shared empty entry (no race: callers test `race`), handed out
//   cleared at every look-up so that what one caller wrote into it never shows as another
//   race's results; a car name that no definition has gives none. A race's key is its Name, or its
//   Script when the Name is empty; names compare without regard to case.
// - Definitions live as long as the career (each behind its own allocation, so references to
//   them stay valid while the lists grow); race-list entries, player cars and the shop's cars
//   refer to them.
// - A player car index that designates no record gives no record (`GetPlayerCar` answers
//   null) and the shared default set-up (`GetPlayerCarSetup`), so a damaged profile's index
//   never reads outside the list; a player outside 0..3 designates none either.
// - Numbers the data files may leave out start as: LapCount -1 (the level's own lap count),
//   the prizes and unlock bounds 0, Skin and the tunings 0, and a car's nitro maximum and
//   default 1.0 and its ammunition 1000 a weapon, the values of a default set-up, so that a
//   car without those elements drives like a default car.
// - The shop list is the shop screens' (frontend/career/car_lists.h): the career only keeps it,
//   unsaved, between two rebuilds.
//
// Main thread only; no locks.
#pragma once

#include "foundation/shared_string.h"
#include "vehicles/types/car_setup.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzGameMenuItem;
class qzGameRoot;
class qzRacingTVL;
class qzPropertyList;
class qzTexture;

// Race kinds: the kind a race is started as selects its race list, HUD and players.
enum qzRaceKind : int32_t {
    kRaceKindCareer = 0,
    kRaceKindSplitScreen = 1,
    kRaceKindGhost = 2,
    kRaceKindMultiplayer = 3,
    kRaceKindTournament = 4,
    kRaceKindSplitScreenTournament = 5,
};

// The driving settings shared by a race's opponents and a tournament's players.
struct qzCareerDriver {
    qzSharedString name;  // a language key
    qzSharedString car;   // a vehicle type name
    int32_t skin = 0;
    float tuning0 = 0.0f;  // gear tuning
    float tuning1 = 0.0f;  // suspension tuning
    float torque = 1.0f;
    float val0 = 1.0f;
    float val1 = 1.0f;
    float val2 = 1.0f;
    float accel = 1.0f;
    float delay = 5.0f;
    float rand = 0.1f;
    float weaponDamage = 1.0f;
    float hp = 1.0f;
    float maxHP = 1.0f;
};

// One "AI" of a race.
struct qzCareerOpponent : qzCareerDriver {
    std::unique_ptr<qzTexture> image;
};

// One "TournamentPlayer", or one line of a tournament's standings.
struct qzTournamentPlayer : qzCareerDriver {
    int32_t points = 0;
    bool human = false;
};

// One "Unlock" of a race: the race it unlocks, or the menus offered instead.
struct qzRaceUnlock {
    qzSharedString race;
    float chance = -1.0f;  // any other value makes the unlock a random one
    int32_t tournamentIndex = -2;
    std::vector<qzSharedString> choice;
};

// A race definition: one "Race" of the data files.
struct qzCareerRace {
    qzCareerRace();
    ~qzCareerRace();

    // The Name, or the Script when the Name is empty.
    const qzSharedString& Key() const { return name.IsEmpty() ? script : name; }
    // A multiplayer race's game after its players are set: while the multiplayer race session
    // has a client, the game's entity manager counts ids from 3 again, and a host announces its
    // game again (frontend/career/race_setup.cpp).
    void ApplyPlayers(qzGameRoot& root, qzRacingTVL* session) const;

    qzSharedString name;
    bool hidden = false;
    bool ghost = false;
    bool career = true;
    int32_t tournamentIndex = -1;
    std::vector<int32_t> tournamentPoints;
    qzSharedString popup;
    qzSharedString raceScreen = u"CarSelect.qzMenu";
    qzGameMenuItem* raceScreenElement = nullptr;  // the menu cache's, loaded in advance
    qzSharedString script;
    int32_t lapCount = -1;
    qzSharedString panel = u"Default_RaceWindow.qzMenu";
    qzSharedString ghostPanel = u"Default_GhostRaceWindow.qzMenu";
    qzSharedString displayName;
    qzSharedString displayType;
    qzSharedString displayDescription;
    qzSharedString displayText;
    std::unique_ptr<qzTexture> image;
    std::vector<qzCareerOpponent> opponents;
    int32_t win = 0;
    int32_t lose = 0;
    int32_t unlockCountMin = 0;
    int32_t unlockCountMax = 0;
    std::vector<qzRaceUnlock> unlocks;
    std::vector<qzSharedString> unlockCars;
    std::vector<qzSharedString> giveCars;
    int32_t raceKind = 0;
};

// The career's record of one race in one race list.
struct qzRaceListEntry {
    qzCareerRace* race = nullptr;
    int32_t runs = 0;
    int32_t wins = 0;
    float trackTime = 0.0f;  // best race time, 0 = none
    float lapTime = 0.0f;    // best lap, 0 = none
    qzSharedString ghostName;
    float ghostTrackTime = 0.0f;
    float ghostLapTime = 0.0f;
};

using qzRaceList = std::vector<qzRaceListEntry>;

struct qzEngineUpgrade {
    float cost = 0.0f;
    float valuePerc = 0.0f;
    float torqueScale = 0.0f;
};

struct qzTransmissionUpgrade {
    float cost = 0.0f;
    float valuePerc = 0.0f;
    float transmissionEff = 0.0f;
};

// A car definition: one "Car" of the data files.
struct qzCareerCar {
    qzSharedString name;
    qzSharedString displayText;
    std::vector<qzSharedString> typeNames;  // vehicle types; the Name alone when none is given
    float buy = 0.0f;
    float sell = 0.0f;
    float repairCost = 0.0f;
    float repairValuePerc = 0.0f;
    float repairDefault = 0.0f;
    float nitroCost = 0.0f;
    float nitroValuePerc = 0.0f;
    float nitroMax = 1.0f;
    float nitroDefault = 1.0f;
    std::vector<qzEngineUpgrade> engineUpgrades;
    std::vector<qzTransmissionUpgrade> transmissionUpgrades;
    int32_t maxAmmo[3] = {1000, 1000, 1000};
};

// A car the player owns.
struct qzPlayerCarRecord {
    qzCareerCar* car = nullptr;
    int32_t typeIndex = 0;  // into the definition's type names
    qzCarSetup setup{0};
};

// One "Tournament" of the data files with its progress.
struct qzCareerTournament {
    qzSharedString name;
    qzSharedString templateName;
    qzSharedString displayText;
    qzSharedString screenName;
    qzSharedString introScreen;
    qzRaceList races;
    std::vector<qzTournamentPlayer> players;    // from the data files
    std::vector<qzTournamentPlayer> standings;  // the field of the tournament in progress
    int32_t requiredPoints = 0;
    int32_t unlockTournament = -1;
    bool locked = false;
    std::vector<qzSharedString> unlockCars;
    std::vector<qzSharedString> giveCars;
    int32_t racesStarted = 0;
    int32_t wins = 0;
    qzSharedString wonScreen;
    qzSharedString lostScreen;
    qzSharedString wonScreenSS;
    qzSharedString lostScreenSS;
};

// One car of the shop list: the definition's first vehicle type name, its "Buy" price and
// whether the player may buy it.
struct qzShopEntry {
    qzSharedString name;
    float price = 0.0f;
    uint8_t available = 0;
};

// One of the five hand-made opponents of single races.
struct qzCustomOpponent {
    qzSharedString name = u"AI";
    int32_t carIndex = 0;  // into the car definitions
    int32_t skinIndex = 0;
    int32_t skill = 0;
    bool enabled = true;
};

class qzCareer {
public:
    static constexpr int kPlayers = 4;
    static constexpr int kCustomOpponents = 5;

    qzCareer();
    ~qzCareer();
    qzCareer(const qzCareer&) = delete;
    qzCareer& operator=(const qzCareer&) = delete;

    // The first race definition whose key equals the name, else the shared "Invalid" one.
    qzCareerRace& FindRace(const qzSharedString& name) const;
    // The first car definition whose Name equals the name; null when none does.
    qzCareerCar* FindCarDefinition(const qzSharedString& name) const;
    // The race list a race kind uses; null for the races of a current tournament that does
    // not exist.
    qzRaceList* RaceListForKind(int32_t kind);
    // The player's car record (the tournament car index or the selected one); null when the
    // index designates no record.
    qzPlayerCarRecord* GetPlayerCar(int32_t player, bool tournament);
    // That record's set-up, else the shared default set-up (manual gear off).
    qzCarSetup& GetPlayerCarSetup(int32_t player, bool tournament);
    int32_t IndexOfPlayerCar(const qzCareerCar* car) const;
    qzSharedString GetPlayerName() const { return playerName; }

    // Appends a player car record for the definition, dressed from it: full health, the car's
    // nitro and ammunition, and a torque and efficiency factor for each upgrade level.
    qzPlayerCarRecord& AddPlayerCar(qzCareerCar* car);

    // Profile file (frontend/career/profile_file.cpp).
    int SaveProfile(const qzSharedString& path) const;
    int ReadProfile(const qzSharedString& path);
    int LoadProfile(const qzSharedString& path);
    // Career data files (frontend/career/career_data_file.cpp).
    void ReadDataFile(const qzSharedString& path);
    // The load's checks of the definitions: races sharing a key, unlocks of undefined races.
    void CheckDefinitions() const;

    qzSharedString profilePath;
    std::vector<std::unique_ptr<qzCareerRace>> races;
    float difficulty = 0.0f;
    qzSharedString playerName;
    int32_t selectedCar[kPlayers] = {};
    int32_t tournamentCar[kPlayers] = {};
    int32_t money = 0;
    std::vector<std::unique_ptr<qzCareerCar>> cars;
    std::vector<qzPlayerCarRecord> playerCars;
    std::vector<qzCareerCar*> availableCars;
    qzRaceList careerRaces;
    qzRaceList ghostRaces;
    qzRaceList multiplayerRaces;
    std::vector<qzCareerTournament> tournaments;
    int32_t currentTournament = 0;
    int32_t tournamentInProgress = -1;
    int32_t tournamentInProgressPlayers = 0;
    std::vector<qzCareerRace*> raceView;
    std::vector<qzShopEntry> shopList;
    qzSharedString currentRace;
    int32_t raceListScroll = 0;
    qzCareerCar* activeAvailableCar = nullptr;
    int32_t shopScroll = 0;
    qzSharedString spareText;
    int32_t playerCarScroll = 0;
    qzCustomOpponent customOpponents[kCustomOpponents];
    float opponentCarScroll[kCustomOpponents] = {};
    qzSharedString pendingChallengeRace;
    int32_t pendingChallengeKind = 0;
};

// The one career; null until the registrar has loaded one.
extern qzCareer* g_Career;

// The look-ups of the global career. Without a career they give the shared fallbacks.
qzCareerRace& FindRaceDefinition(const qzSharedString& name);
// The pending challenge race when there is one, else the current race.
qzCareerRace& GetCurrentRaceDefinition();
// The first entry of the kind's race list whose race has the name as its key, else that
// list's shared empty entry. Kinds other than 0 to 5 use the career race list.
qzRaceListEntry& FindRaceListEntry(const qzSharedString& name, int32_t kind);
qzRaceListEntry& FindRaceListEntryDefault(const qzSharedString& name);
qzRaceListEntry& FindRaceListEntryKind1(const qzSharedString& name);
qzRaceListEntry& FindRaceListEntryKind3(const qzSharedString& name);
qzRaceListEntry& FindRaceListEntryKind4(const qzSharedString& name);
// The list chosen by the parameters "MP", "Ghost" and "Tournament" (in that order), else the
// career race list.
qzRaceListEntry& FindRaceListEntryForParameters(const qzSharedString& name,
                                                const qzPropertyList& parameters);
int32_t IndexOfRaceEntry(const qzRaceList& list, const qzCareerRace* race);
// Logs "Unlocking race = <name>"; a race the list does not hold yet is appended and becomes
// the current race; one it holds changes nothing.
void UnlockRace(const qzSharedString& name, qzRaceList& list);

// The shared "Invalid" race definition.
qzCareerRace& InvalidRaceDefinition();
