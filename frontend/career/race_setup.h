// A career race from start to outcome: the set-up that turns a race-list entry into a running
// game, the countdown of the race-start button, and the result that turns the finished race into
// career progress (prize money, unlocked races and cars, tournament outcomes).
//
//     StartCareerRace(FindRaceListEntryDefault(g_Career->currentRace), kRaceKindCareer, 3);
//     ...                                      // the race runs; its end fires the race end, whose
//     ShowRaceOutcome(entry, result, won);     // continuation (installed here) lands here
//
// `StartCareerRaceIn` fills a game's player slots for the race kind - the career's player (or two
// for split screen) with the selected or tournament car, then the race's opponents, the recorded
// ghost or the tournament's standings - sets the HUD prefix ("HUD\SP_", "HUD\SS_", "HUD\GR_",
// "HUD\MP_", "HUD\SPT_", "HUD\SST_"), the ghost file and the lap count, and starts the race's
// script. `StartCareerRace` does it in a fresh game made the way the front menu makes its race:
// Escape in the race, or the end menus' continue, comes back to the menus. `RaceStartCountdown`
// is the countdown part of the race-start button: each frame it lets time pass, then starts the
// current race of the list its kind uses, or opens a menu instead. `ApplyRaceResult` updates the
// entry's best times, the car's health and nitro and the money, and for a win pays the prize
// (divided by one more than the wins before), makes cars available or gives them and unlocks
// races; tournaments are decided once all their races have run. It returns the menus to show,
// which `ShowRaceOutcome` opens on the main menu.
//
// Decisions:
// - The current race is set to the race's key (its Name, or its Script when it has none) and the
//   result compares the key, so a race without a Name can be started and paid like any other.
// - A start that cannot give every human slot a car - no race in the entry, or a player whose car
//   index designates no car the player owns - is refused with a console line and changes
//   nothing. So is a multiplayer race without a multiplayer game (the session neither hosts nor
//   joined one) or whose game record holds no player yet.
// - A multiplayer race (kind 3) runs over the multiplayer race session's own sockets, which the
//   game borrows (`SetConnections` with adapters that do not own them) and hands back when it
//   ends; its slots are the game record's players (each owned by its connection), its lap count
//   the record's, and `qzCareerRace::ApplyPlayers` then counts the game's ids from 3 and
//   announces a hosted game again.
// - While the multiplayer race session is in a game, each whole second of the countdown goes to
//   the players as a chat line ("3", "2", ...), and a race result puts the race back into the
//   multiplayer kind and announces a hosted game again (net/session/racing_tvl.h).
// - A ghost file's slot number outside 0..1 places the ghost's slot at the nearest end of the
//   list rather than outside it. The loaded ghost belongs to this module until the next start.
// - The result writes health and nitro only into a car the player owns, never into the shared
//   default set-up; money is computed in floating point, truncated toward zero and kept inside
//   the 32-bit range.
// - The race's start clears the main menu's enabled flag (the race is driven, not the menus);
//   leaving the race sets it again, also when the race is left before its outcome.
// - The race's end reaches the career through the race end's continuation, which this module
//   installs (`InstallCareerRaceContinuation`): it takes only the game its own start made, once.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "frontend/career/career.h"

#include <cstdint>
#include <vector>

class qzGameRoot;
class qzRacingTVL;

// What the race rules report of the player's race.
struct qzCareerRaceResult {
    float health = 1.0f;  // the car's health divided by its maximum
    float nitro = 1.0f;
    float cash = 0.0f;
    float raceTime = 0.0f;
    float bestLap = 0.0f;
    uint8_t won = 0;  // the player finished first
};

// The race rules' summary of the last race.
qzCareerRaceResult LastCareerRaceResult();

// "<script up to its last '.'>_<GhostLapCount, -1 when unset>.qzGhost".
qzSharedString GhostFileName(const qzCareerRace& race);

// Sets the game up for the entry's race and starts its script; true when it loaded. A
// multiplayer race takes its players and sockets from `session`, the multiplayer race session
// when null.
bool StartCareerRaceIn(qzGameRoot& root, qzRaceListEntry& entry, int32_t kind, int32_t lapCount,
                       qzRacingTVL* session = nullptr);
// The same in a fresh game from the menus.
bool StartCareerRace(qzRaceListEntry& entry, int32_t kind, int32_t lapCount);
// The game the last career race started in, while it runs (null otherwise).
qzGameRoot* CareerRaceGame();

// The menus to open after the race.
std::vector<qzSharedString> ApplyRaceResult(qzRaceListEntry& entry,
                                            const qzCareerRaceResult& result, bool won);
// ApplyRaceResult, then its menus pushed on the main menu, which runs again over the race.
void ShowRaceOutcome(qzRaceListEntry& entry, const qzCareerRaceResult& result, bool won);
// The entry's ghost name and times from its race's ghost file (cleared when there is none).
void RefreshRaceEntryGhost(qzRaceListEntry& entry);

// The race-start button's countdown; idle while `secondsLeft` is below 0.
class RaceStartCountdown {
public:
    void Update(float frameTime);
    // A new countdown of that many seconds (the click of the button).
    void Restart(float seconds);

    float secondsLeft = -1.0f;
    int32_t menuFlag = 0;  // set: the countdown opens `menuName` instead of starting a race
    qzSharedString menuName;
    int32_t raceKind = 0;
    int32_t lapCount = -1;
};

// Makes the race end's continuation show the outcome of career races (null removes it).
void InstallCareerRaceContinuation(bool install);
