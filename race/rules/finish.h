// `qzFinish`: the mission object that turns a scripted level into a race.
//
// A mission script places one and links it: its racer source list (link kind 1) to the
// spawners of the racing cars, its lap list (kind 2) to what fires on every lap, its loss list
// (kind 3) and its ordinary targets (the win list) to what follows a lost or won race; the
// finish line pulses it. At reset it builds one racer record per car the sources stand for;
// every pulse of a racing car adds a lap time stamp, and the lap count's pulse finishes the car.
// Each frame it fades the per-player messages ("Checkpoint", "FinalLap", "FastestLap",
// "FastestTrack", "Dead"), hands the computer drivers their catch-up values, measures every
// car's progress along the road network, ranks the cars, gives the cars behind boost fuel,
// keeps the leader's trail and the gaps to the leader, and decides when the race is over; then
// the results rank the cars that did not finish, stop every car, build the results table and
// switch the race menus to the won or lost menu.
//
//     qzFinish* finish = new qzFinish;                 // read from a mission script
//     finish->lapCount = 3;
//     finish->racerSources = {spawnerId};
//     manager->AddEntity(finish);                      // pre-cache, reset: the race runs
//     SendMessageTo(finish, qzMessages::qzTriggerMessage, &carId);   // a car crosses the line
//
// The HUD and the front end read the race through the queries (`FindRacerByPlace`,
// `GetRaceTime`, `GetGapText`, ...). The checkpoints send the per-player message of a player's
// car as `qzRaceMessage` (mission/objects/checkpoint.h).
//
// Decisions, while the parts this object talks to are still to come:
// - The race menus are shown on the level's HUD (menu/hud_display.h); without a video device
//   no menu is made.
// - Computer race drivers: their catch-up values (gap, place, overtaken flag, speed factor, hold
//   and level values, look-ahead time, start-delay release) are kept in the racer record and
//   sent to the car's driver each frame as `qzRaceCatchUp`; a driver that does not take it
//   ignores them.
// - The career: no race definition exists, so the race counts as a single race (kind 0) whose
//   fastest lap and track time start empty and are kept by this object; no tournament points.
// - Ghost laps: a retired human driver gives up the ghost it recorded (`qzHumanDriver::TakeGhost`);
//   any other driver, or a human driver that recorded none, gives none, and nothing is saved.
// - The cars and their driver figures read the standings and whether the race runs through
//   `qzRaceStandings` (vehicles/car/race_standings.h), which this object implements: one entry a
//   racer, with its place.
// - The game log does not exist yet, so its lines go nowhere; the results table is kept here
//   and in `LastRaceResults` for the result screens.
// - A `qzFinishMessage` for a car that is not in the racer table is ignored, so a host cannot
//   make a client count laps for a stranger.
//
// Record: lap count, track direction (data version 44 on), AI look-ahead time (45 on), the
// loss, lap and racer source lists, then the base fields. Main thread only.
#pragma once

#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "mission/objects/checkpoint.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "vehicles/car/race_standings.h"
#include "vehicles/drivers/race_driver.h"
#include "vehicles/path_finder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class qzCar;
class qzCarNet;
class qzMenu;
class qzTexture;
class qzLevelRuntime;
class qzGameRoot;

// {car id, race clock at the pulse, finish wait time left} (12 bytes, also on the wire).
struct qzFinishMessageRecord {
    int32_t carId = 0;
    float time = 0.0f;
    float remaining = 0.0f;
};
static_assert(sizeof(qzFinishMessageRecord) == 12);

struct qzRaceResultsEntry {
    int32_t carId = 0;
    int32_t place = -1;
    qzSharedString time;
};

struct qzRaceResults {
    int32_t sender = 0;
    uint8_t anyFinished = 0;
    std::vector<qzRaceResultsEntry> entries;
};

// A human driver's recording at the end of its race: its time, how to read the time stored in
// a ghost file, and how to save it with its best lap.
struct qzGhostHandOver {
    uint8_t given = 0;
    float time = 0.0f;
    float bestLap = 0.0f;
    std::function<bool(const qzSharedString& path, float& storedTime)> readStoredTime;
    std::function<bool(const qzSharedString& path, float bestLap)> save;
};

// Filled when a human racer's race ends, for the result screens.
struct qzRaceSummary {
    uint8_t firstPlace = 0;
    float health = 0.0f;
    float boost = 0.0f;
    float unused = 0.0f;
    float totalTime = 0.0f;
    float bestLap = 0.0f;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzFinishMessageRecord> qzFinishMessage{"qzFinishMessage"};
// The force byte.
inline constexpr qzMessageKind<uint8_t> qzEnterHighScores{"qzEnterHighScores"};
inline constexpr qzMessageKind<::qzRaceResults> qzRaceResults{"qzRaceResults"};
}  // namespace qzMessages

struct qzLeaderMark {
    float time = 0.0f;
    int32_t checkpoints = 0;
    float distance = 0.0f;
    int32_t carId = 0;
};

struct qzRacerState {
    int32_t carId = 0;
    int32_t laps = 0;
    std::vector<float> stamps;
    float gapTime = 0.0f;
    int32_t relativePlace = 0;
    float catchUpGap = 0.0f;
    int32_t checkpointsPassed = 0;
    float distance = 0.0f;
    int32_t place = -1;
    uint8_t finished = 0;
    uint8_t out = 0;
    uint8_t human = 0;
    uint8_t remote = 0;
    float progressTimer = 0.0f;
    float tieKey = -1.0f;  // the results' random tie-break, drawn once
    qzRaceCatchUpRecord catchUp;
};

// The last results table, its source's id and the continuation targets of the end menu.
const qzRaceResults& LastRaceResults();
int32_t LastResultsSource();
const std::vector<int32_t>& ContinuationTargets();
const qzRaceSummary& LastRaceSummary();
// Counts the results tables published so far: a reader that keeps the count sees a new one.
int32_t RaceResultsGeneration();

// Boost fuel per minute for a place (1 and more) among `racers`; 0 for none.
float CatchUpBoostRate(int32_t place, int32_t racers);

class qzFinish : public qzTrigger, public qzRaceStandings {
    QZ_CLASS(qzFinish, qzTrigger, QZ_ON(qzMessages::qzMenuColor, OnMenuColor),
             QZ_ON(qzMessages::qzMenuText, OnMenuText), QZ_ON(qzMessages::qzMenuImage, OnMenuImage),
             QZ_ON(qzMessages::qzTriggerPreCache, OnTriggerPreCache),
             QZ_ON(qzMessages::qzTriggerDestroy, OnTriggerDestroy),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzTriggerReset, OnTriggerReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzFinishMessage, OnFinishMessage),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzEnterHighScores, OnEnterHighScores),
             QZ_ON(qzMessages::qzRaceMessage, OnRaceMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    static constexpr int kMessageSlots = 8;

    qzFinish();
    ~qzFinish() override;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;

    void OnMenuColor(qzMenuColorMsg* request);
    void OnMenuText(qzMenuTextMsg* request);
    void OnMenuImage(qzMenuImageMsg* request);
    void OnTriggerPreCache(uint8_t* unused);
    void OnTriggerDestroy();
    void OnGetTriggerTarget(qzGetTriggerTarget* query) {}
    void OnTriggerReset(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);
    void OnFinishMessage(qzFinishMessageRecord* record);
    void OnUpdate(float* dt);
    void OnRender(qzRender* message) {}
    void OnEnterHighScores(uint8_t* force);
    void OnRaceMessage(qzRaceMessageRecord* record);

    // Queries (a racer index unless said else).
    int32_t FindRacerByPlace(int32_t place) const;
    int32_t FindRacerByPlayer(int32_t playerIndex) const;
    int32_t FindRacerByPlayerCamera(int32_t playerIndex) const;
    int32_t FindRacerByCar(int32_t carId) const;
    int32_t FindLeader() const;
    int32_t GetBestHumanPlace() const;
    qzSharedString GetRacerName(int32_t index) const;
    float GetBestLap(int32_t index) const;
    float GetRaceTime(int32_t index) const;
    float GetCurrentLapTime(int32_t index) const;
    int32_t GetRelativePlace(int32_t index) const;
    qzSharedString GetGapText(int32_t index, const char16_t* format, bool wholeSeconds) const;
    // The standings for the cars: every racer's car with its place, in the racer table's order.
    void GetRaceEntries(std::vector<qzRaceStandings::Entry>& entries) const override;
    bool IsRaceRunning() const override { return running != 0; }

    // The per-frame parts (race/rules/finish_standings.cpp).
    void UpdateCatchUp(float dt);
    void UpdateProgress(float dt);
    void AssignPlaces();
    void GiveBoostCatchUp(float dt);
    void UpdateLeaderTrail();
    void UpdateGaps();
    // Takes the driver off a finished or dead racer's car; the human driver's recording.
    qzGhostHandOver RetireRacer(int32_t index);
    // Whether the end test holds (the results are then due).
    bool RaceIsOver() const;

    qzCar* CarOf(const qzRacerState& racer) const;
    qzCar* CarById(int32_t id) const;
    qzLevelRuntime* Level() const;
    qzGameRoot* Root() const;

    float maximumGameTime = 1000000000.0f;
    float finishWaitTime = 30.0f;
    std::vector<qzLeaderMark> leaderTrail;
    uint8_t resultsDone = 0;
    std::vector<qzRacerState> racers;
    float raceClock = 0.0f;
    float finishTimer = 0.0f;
    int32_t finishedCount = 0;
    int32_t humansFinished = 0;
    qzPathFinder pathFinder;
    const qzCarNet* progressNetwork = nullptr;  // the level's road network, taken at reset
    float messageAlpha[kMessageSlots] = {};
    qzSharedString messageText[kMessageSlots];
    qzTexture* messageImage[kMessageSlots] = {};
    std::vector<int32_t> lossList;
    std::vector<int32_t> lapList;
    std::vector<int32_t> racerSources;
    int32_t lapCount = 1;
    int32_t trackDirection = 1;
    float aiLookAhead = 1.0f;
    uint8_t running = 0;
    std::vector<qzMenu*> hudMenus;
    std::vector<qzMenu*> finishMenus;
    qzMenu* wonMenu = nullptr;
    qzMenu* lostMenu = nullptr;
    qzRaceResults results;
    // The single race's records (no career yet): 0 = none.
    float fastestLap = 0.0f;
    float fastestTrack = 0.0f;

private:
    void DeleteMenus();
    void ShowMenu(qzMenu* menu);
    void HideMenu(qzMenu* menu);
    void HaltCar(qzCar* car);
    // Hands a finished car of a local game to a fresh race driver on the level's road network;
    // halts it where there is none.
    void DriveOn(qzCar& car);
    void SendToClients(int32_t messageId, const void* payload, int32_t size);
    bool IsNetworked() const;
    void RankUnfinished();
    float TieKey(qzRacerState& racer);
    // Keeps the results table, its source and the continuation targets for the end menus.
    static void PublishResults(const qzRaceResults& table, int32_t source,
                               const std::vector<int32_t>& targets);

    bool registered_ = false;
    std::vector<qzCar*> scratchPath_;
};

// Adds the race rules' mission classes to the mission factory's list (before the first level)
// and registers the menu function of the end menus' continue button ("qzRaceContinueFunc").
void RegisterRaceRules();
// Shut-down: takes the menu function out of the registry.
void ReleaseRaceRules();
