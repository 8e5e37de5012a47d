// The results screens after a race: the track's best times, the player's own result, the counts
// of the race's events, the cash earned, and the continue button that leads to the instant
// replay, the game room or straight to the race's outcome.
//
//     <qzMultiList><Items Func="qzTrackScores" LimitedUpdate="1"/><Ref Func="qzTrackScores"
//                  IntName="TrackTime"/></qzMultiList>      <!-- any other name: the lap times -->
//     <qzMultiList><Items Func="qzPlayerScores" .../></qzMultiList>   <!-- heading row first -->
//     <Text Key="Cash: %ls" Func="qzEarnedCash"/>
//     <Clicked Func="qzHighscoresContinue" Replay="1"/>             <!-- Replay="0": no replay -->
//
// `LOADHIGHSCOREFUNCTIONS` registers the two score lists (one object each for the program) and a
// new object of every other class of this file and of the replay controls
// (frontend/replay_functions.h), in a fixed order; later runs make new objects that the registry
// does not take (the first under a class id stays).
//
// The score lists show entries once: each showing turns the list's entries into rows and empties
// the list. They fill from score replies (`qzTrackScores::OnScoreReply`: "TS_OK" and "LS_OK" with
// "<player> <car> <time in 0.00001 s>") and from the race just driven: when the race rules
// publish a new results table, the race's times (TS) and best laps (LS) of the racers who
// finished become entries, fastest first, and the player's own times the current result, whose
// rows are drawn in their highlighted colours.
//
// Continue (`qzHighscoresContinue`) fires the race's end-game triggers; the mission's race end
// then calls `ContinueAfterRace` (mission/objects/race_end.h), which asks the continuation this
// module installs first: with the replay chosen it shows "<HUD prefix>Replay.qzMenu" over the
// level and plays the recording back (`ShowReplayMenu`); otherwise the outcome follows: the
// career's outcome of a career race, or, for any other race, the way back to where the race was
// started (the level is left, as Escape does). `ExitReplayToOutcome` is the same outcome after
// the replay.
//
// Decisions:
// - A score reply body without two blanks has no car or no name to cut: the missing parts are
//   empty, never read before the start of the text.
// - The game room ("GameRoom.qzMenu") belongs to the online service, which this version does not
//   have: choosing it says so once on the console and the outcome follows instead.
// - Forgetting the server and client links: the network race session does not exist, and a local
//   game has none; the replay drops any transport when it starts.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"
#include "race/hud/functions/hud_function.h"

#include <cstdint>
#include <string>
#include <vector>

class qzEngine;
class qzGameContext;

struct qzScoreEntry {
    qzSharedString playerName;
    qzSharedString carName;  // a car type name
    qzSharedString formattedTime;
    float time = 0.0f;  // seconds
};

// The continue button's choices; kept until the next continue click.
struct qzContinueFlags {
    uint8_t replay = 0;
    uint8_t revenge = 0;
};
qzContinueFlags& ContinueFlags();

class qzPlayerScores : public qzEntity {
    QZ_CLASS(qzPlayerScores, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems))
public:
    void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);

    // The current result.
    qzSharedString playerName;
    qzSharedString carName;
    float firstTime = 0.0f;
    float secondTime = 0.0f;
};

class qzTrackScores : public qzEntity {
    QZ_CLASS(qzTrackScores, qzEntity, QZ_ON(qzMessages::qzGameMenuUpdate, OnMenuUpdate),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnMenuUpdate(qzGameMenuUpdateMsg* payload);
    void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg*) {}

    // The current result (kept by `PlayerScores()`), each time cut to 5 decimals.
    void SetCurrentResult(const qzSharedString& track, const qzSharedString& player,
                          const qzSharedString& car, float firstTime, float secondTime);
    // A score service's reply: "AS_OK", "TS_OK", "LS_OK" (letter case ignored); others ignored.
    void OnScoreReply(const qzSharedString& tag, const std::string& body);

    std::vector<qzScoreEntry> trackTimes;  // the TS list
    std::vector<qzScoreEntry> lapTimes;    // the LS list
    float refreshTimer = 0.0f;
    qzSharedString trackName;
    uint8_t clearRows[2] = {0, 0};  // TS, LS
};

// The program's two score objects.
qzTrackScores& TrackScores();
qzPlayerScores& PlayerScores();

// Puts the race just driven into the score lists and the current result, once per results table
// the race rules publish; true when it did.
bool TakeRaceResults();

class qzHighscoresContinue : public qzEntity {
    QZ_CLASS(qzHighscoresContinue, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

// "Retry" has no behaviour of its own: the click is accepted and does nothing.
class qzRetryGame : public qzEntity {
    QZ_CLASS(qzRetryGame, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage*) {}
};

// The count displays: the element's format with the object's value text (nothing writes it).
class qzCountDisplay : public qzEntity {
    QZ_CLASS(qzCountDisplay, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnText(qzMenuTextMsg* payload);
    qzSharedString value;
};

#define QZ_COUNT_DISPLAY(Name)           \
    class Name : public qzCountDisplay { \
        QZ_CLASS(Name, qzCountDisplay)   \
    }
QZ_COUNT_DISPLAY(qzNearMissCount);
QZ_COUNT_DISPLAY(qzNearMissXP);
QZ_COUNT_DISPLAY(qzNearStuntCount);
QZ_COUNT_DISPLAY(qzNearStuntXP);
QZ_COUNT_DISPLAY(qzFineCount);
QZ_COUNT_DISPLAY(qzFineXP);
QZ_COUNT_DISPLAY(qzEarnedXP);
#undef QZ_COUNT_DISPLAY

class qzEarnedCash : public qzEntity {
    QZ_CLASS(qzEarnedCash, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnText(qzMenuTextMsg* payload);
};

// The cash the race earned: the mission's start money, replaced by the money of the last race
// end among the end-game triggers.
int32_t EarnedCash();

// The outcome of the race: the career's outcome of a career race (false when there is none to
// show) - else the level is left for where the race was started.
void ShowOutcomeOfRace(qzGameContext* context, bool won);
// The replay control's exit: the outcome, normal speed, the game running again.
void ExitReplayToOutcome();

// What LOADHIGHSCOREFUNCTIONS does; also installs the continuation.
void LoadHighscoreFunctions();
// Adds LOADHIGHSCOREFUNCTIONS to the engine's commands (start-up).
void RegisterHighscoreCommands(qzEngine& engine);
// Shut-down and tests: the continuation removed, every object out of the registry and deleted.
void ReleaseHighscoreFunctions();
