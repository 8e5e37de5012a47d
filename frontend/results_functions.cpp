/*
 * Turns the result of a finished race into the rows and texts of the results screens, and handles
 * the button that leaves them. A score list being shown first calls TakeRaceResults, which
 * converts a newly published results table into entries and the player's current result; the list
 * then builds its rows from them. The continue button stores its choices in ContinueFlags and
 * sends the end-game triggers, and the installed continuation reads those flags to choose between
 * the replay and the outcome. The two score objects, the flags and the continuation are
 * function-local statics, while the other menu objects are owned by MadeObjects until
 * ReleaseHighscoreFunctions.
 */
#include "frontend/results_functions.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/entity_manager.h"
#include "frontend/replay_functions.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "mission/core/start_trigger.h"
#include "mission/objects/race_end.h"
#include "platform/text/text.h"
#include "race/rules/finish.h"
#include "race/rules/race_time.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The integer part of time x 100000, times 0.00001: the precision of a score reply.
float TruncateToScoreUnits(float seconds) {
    // Works in double, since the scaled value can need more digits than a float holds. 61.234567
    // gives 6123456.57, cut to 6123456, and returns as 61.23456.
    return static_cast<float>(std::trunc(static_cast<double>(seconds) * 100000.0) * 0.00001);
}

// The language text keyed by the name of the car type the name names (a random type when none
// does); empty without any car type.
qzSharedString CarTypeText(const qzSharedString& carName) {
    qzCarType* type = CarTypeAt(FindCarTypeIndexByName(carName, true));
    return type != nullptr ? g_Engine.Language().GetText(type->name.CStr()) : qzSharedString();
}

// Child i of a row when it is a text element.
qzTextButton* RowText(qzGameMenuItem* row, size_t i) {
    if (row == nullptr || !row->IsKindOf(qzPanel::kTypeId)) {
        return nullptr;
    }
    const std::vector<qzGameMenuItem*>& children = static_cast<qzPanel*>(row)->children;
    if (i >= children.size() || !children[i]->IsKindOf(qzTextButton::kTypeId)) {
        return nullptr;
    }
    return static_cast<qzTextButton*>(children[i]);
}

// The first element of a template menu as a row owned by the list, moved down by its own height
// times `steps`; null when the template gives none.
qzGameMenuItem* TemplateRow(const char16_t* templateName, float steps) {
    // The steps argument is the number of rows already above: with a height of 20 and three rows
    // present, the new row moves down by 60.
    qzGameMenuItem* row = LoadMenuElement(templateName, false, qzPropertyList());
    if (row == nullptr) {
        return nullptr;
    }
    ReleaseMenuRoot(row);
    if (row->IsKindOf(qzPanel::kTypeId)) {
        auto* panel = static_cast<qzPanel*>(row);
        panel->y += panel->height * steps;
    }
    return row;
}

// The asking list's internal name: a multi-row list takes its "Ref" into its row panel.
qzSharedString ListName(qzGameMenuItem* list) {
    // Only an empty own name falls back to the panel's name, so a name set on the list itself
    // wins.
    if (list->internalName.IsEmpty() && list->IsKindOf(qzMultiList::kTypeId)) {
        return static_cast<qzMultiList*>(list)->panel.internalName;
    }
    return list->internalName;
}

qzEntityManager* LevelEntities() {
    return g_LevelRuntime != nullptr ? g_LevelRuntime->entityManager : nullptr;
}

// Set while the continue button fires the end-game triggers.
bool g_continuing = false;

class qzResultsContinuation final : public qzRaceContinuation {
public:
    // Returns true when it has dealt with the race's end and false to leave it to the caller.
    // Replay is tested first, so it wins when both flags are set; revenge only prints its notice
    // and then goes on to the outcome test below.
    bool Continue(qzGameContext* context, bool won) override {
        qzContinueFlags& flags = ContinueFlags();
        if (flags.replay != 0) {
            // "<HUD prefix>Replay.qzMenu"; a game without a prefix has the plain name.
            qzSharedString name(u"Replay.qzMenu");
            // A context of another type, or null, gives a null root here and so the plain menu
            // name.
            auto* root = dynamic_cast<qzGameRoot*>(context);
            if (root != nullptr && !root->hudPrefix.IsEmpty()) {
                name = FormatString(u"%lsReplay.qzMenu", root->hudPrefix.CStr());
            }
            ShowReplayMenu(name, context);
            return true;
        }
        if (flags.revenge != 0) {
            static bool told = false;
            if (!told) {
                told = true;
                ConsolePrintf(&g_Console,
                              "GameRoom.qzMenu is not available yet: this version has no online "
                              "game service; the race's outcome follows");
            }
        }
        if (!g_continuing) {
            return false;  // not the results screens' continue: the outcome decides alone
        }
        ShowOutcomeOfRace(context, won);
        return true;
    }
};

qzResultsContinuation& Continuation() {
    static qzResultsContinuation continuation;
    return continuation;
}

// Owns the objects made by Add. The registry is handed raw pointers to them, so they have to be
// unregistered before this vector is cleared.
std::vector<std::unique_ptr<qzEntity>>& MadeObjects() {
    static std::vector<std::unique_ptr<qzEntity>> objects;
    return objects;
}

template <typename Function>
void Add() {
    // Ownership is taken before registering, so an object that the registry turns down is still
    // freed by ReleaseHighscoreFunctions.
    auto* function = new Function();
    MadeObjects().emplace_back(function);
    RegisterMenuFunction(function);
}

class qzLoadHighscoreFunctionsCommand final : public qzConsoleCommand {
public:
    qzLoadHighscoreFunctionsCommand() : qzConsoleCommand(u"LOADHIGHSCOREFUNCTIONS") {}
    void Execute(const qzSharedString&) override { LoadHighscoreFunctions(); }
};

}  // namespace

qzContinueFlags& ContinueFlags() {
    static qzContinueFlags flags;
    return flags;
}

qzTrackScores& TrackScores() {
    static qzTrackScores scores;
    return scores;
}

qzPlayerScores& PlayerScores() {
    static qzPlayerScores scores;
    return scores;
}

void qzTrackScores::OnMenuUpdate(qzGameMenuUpdateMsg* payload) {
    refreshTimer += payload->frameTime;
    if (refreshTimer > 2.0f) {
        refreshTimer = 0.0f;
    }
}

// Serves both score lists: the name TrackTime selects the race times, and any other name the lap
// times. Rows already built stay in place when no entries are waiting, which is what keeps the
// list filled after its entries have been used up.
void qzTrackScores::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    if (payload->rows == nullptr || payload->item == nullptr) {
        return;
    }
    // Has to come before the lists are looked at, because this is where a race just driven fills
    // them.
    TakeRaceResults();
    const bool track = ListName(payload->item).EqualsNoCase(u"TrackTime");
    std::vector<qzScoreEntry>& list = track ? trackTimes : lapTimes;
    uint8_t& clear = clearRows[track ? 0 : 1];
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    // The continue click sets this flag, so the next showing drops the previous race's rows. It is
    // done before the empty test so that old rows go even when nothing new has arrived.
    if (clear != 0) {
        clear = 0;
        while (!rows.empty()) {
            delete rows.back();
            rows.pop_back();
        }
    }
    if (list.empty()) {
        return;
    }
    const qzPlayerScores& current = PlayerScores();
    const float currentTime = track ? current.firstTime : current.secondTime;
    for (const qzScoreEntry& entry : list) {
        qzGameMenuItem* row =
            TemplateRow(u"Highscores_ScoreTemplate.qzMenu", static_cast<float>(rows.size()));
        if (row == nullptr) {
            break;  // no template: the list shows what it had
        }
        // Exact float comparison works because both sides are a whole number of 0.00001 units
        // converted in the same way, whether the entry comes from TakeRaceResults or from a score
        // reply.
        const bool own = entry.playerName.EqualsNoCase(current.playerName) &&
                         entry.carName.EqualsNoCase(current.carName) && entry.time == currentTime;
        const qzSharedString texts[3] = {entry.playerName, CarTypeText(entry.carName),
                                         entry.formattedTime};
        for (size_t c = 0; c < 3; ++c) {
            if (qzTextButton* text = RowText(row, c)) {
                if (own) {
                    // Set before the text, and only on the player's own row; the other rows keep
                    // the template's colour.
                    text->normalColour = text->selectedColour;
                }
                text->SetText(texts[c]);
            }
        }
        rows.push_back(row);
    }
    list.clear();  // each entry is shown once
}

// Expects uncut times, as it cuts them itself. Cutting twice can lose a unit: 61.23456 is held in
// a float as about 61.234558, and a second cut would make it 61.23455, which no longer equals the
// entry's time.
void qzTrackScores::SetCurrentResult(const qzSharedString& track, const qzSharedString& player,
                                     const qzSharedString& car, float firstTime, float secondTime) {
    trackName = track;
    qzPlayerScores& current = PlayerScores();
    current.playerName = player;
    current.carName = car;
    current.firstTime = TruncateToScoreUnits(firstTime);
    current.secondTime = TruncateToScoreUnits(secondTime);
    refreshTimer = 0.0f;
}

// The tag picks the list and the body is cut from its end, so a player name may contain blanks:
// "Max Power CAR1 6123456" gives the name "Max Power", the car "CAR1" and 61.23456 seconds.
// Entries are appended in the order the replies arrive, without sorting.
void qzTrackScores::OnScoreReply(const qzSharedString& tag, const std::string& body) {
    if (tag.EqualsNoCase(u"AS_OK")) {
        refreshTimer = 0.0f;
        return;
    }
    const bool track = tag.EqualsNoCase(u"TS_OK");
    if (!track && !tag.EqualsNoCase(u"LS_OK")) {
        return;
    }
    // At this size neighbouring floats are 1 apart, so adding a frame time below 0.5 changes
    // nothing and the timer stays here until it is set again.
    refreshTimer = -1.0e7f;
    std::u16string text;
    for (char c : body) {
        // Each byte becomes one character of the same value. The step through unsigned char stops
        // bytes from 0x80 up being sign-extended into the 0xFF80 range where char is signed.
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    // p1: the last blank; p2: the one before it. A missing blank leaves its part empty.
    const size_t p1 = text.rfind(u' ');
    // A blank at position 0 has nothing before it; without that test p1 - 1 would wrap to npos,
    // and the search would find the same blank again.
    const size_t p2 =
        p1 == std::u16string::npos || p1 == 0 ? std::u16string::npos : text.rfind(u' ', p1 - 1);
    qzScoreEntry entry;
    if (p2 != std::u16string::npos) {
        entry.playerName = qzSharedString(text.substr(0, p2).c_str());
    }
    if (p1 != std::u16string::npos) {
        // With a single blank the text before it counts as the car and the name stays empty: "CAR1
        // 6123456" has no player.
        const size_t carStart = p2 == std::u16string::npos ? 0 : p2 + 1;
        entry.carName = qzSharedString(text.substr(carStart, p1 - carStart).c_str()).Trim();
    }
    const size_t numberStart = p1 == std::u16string::npos ? 0 : p1 + 1;
    const double units = qz::platform::ParseDouble(text.substr(numberStart).c_str());
    entry.time = static_cast<float>(units * 0.00001);
    entry.formattedTime = FormatRaceTime(entry.time, kRaceTimeFormat, true);
    (track ? trackTimes : lapTimes).push_back(entry);
}

// Row 0 is the heading and row 1 the player's result. Row 1 is made from the template once and
// reused, but its texts are written on every update, so a new race shows without rebuilding the
// row.
void qzPlayerScores::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    if (payload->rows == nullptr) {
        return;
    }
    TakeRaceResults();
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    if (rows.size() < 2) {
        if (qzGameMenuItem* row = TemplateRow(u"Highscores_PlayerScoreTemplate.qzMenu", 1.0f)) {
            rows.push_back(row);
        }
    }
    if (rows.size() < 2) {
        return;  // no heading row: the texts have no row to go to
    }
    const qzSharedString texts[4] = {playerName, CarTypeText(carName),
                                     FormatRaceTime(firstTime, kRaceTimeFormat, true),
                                     FormatRaceTime(secondTime, kRaceTimeFormat, true)};
    for (size_t c = 0; c < 4; ++c) {
        if (qzTextButton* text = RowText(rows[1], c)) {
            text->SetText(texts[c]);
        }
    }
}

// Both score objects call this on every update. The first call after a new table does the work;
// the later ones return false and find the lists already filled.
bool TakeRaceResults() {
    static int32_t taken = 0;
    const int32_t generation = RaceResultsGeneration();
    if (generation == taken) {
        return false;
    }
    // Marked as taken before the source is looked up, so a table whose qzFinish object can't be
    // found is given up rather than tried again on each update.
    taken = generation;
    qzEntityManager* entities = LevelEntities();
    auto* finish = entities != nullptr
                       ? dynamic_cast<qzFinish*>(entities->GetEntity(LastResultsSource()))
                       : nullptr;
    if (finish == nullptr) {
        return false;
    }
    qzGameRoot* root = CurrentGameRoot();
    // g_LevelRuntime can't be null here: finish was found through LevelEntities, which gives null
    // without it.
    const qzSharedString track = g_LevelRuntime->levelName.IsEmpty() ? g_LevelRuntime->scriptPath
                                                                     : g_LevelRuntime->levelName;
    qzTrackScores& scores = TrackScores();
    // Entries not yet shown, from an earlier race or from score replies, are dropped so that they
    // don't mix with this race.
    scores.trackTimes.clear();
    scores.lapTimes.clear();
    for (size_t i = 0; i < finish->racers.size(); ++i) {
        const qzRacerState& racer = finish->racers[i];
        // Racers who did not finish get no entry in either list.
        if (racer.finished == 0) {
            continue;
        }
        const auto index = static_cast<int32_t>(i);
        qzScoreEntry entry;
        entry.playerName = finish->GetRacerName(index);
        if (root != nullptr) {
            for (const qzPlayerSlot& slot : root->players) {
                if (slot.carId == racer.carId) {
                    entry.playerName = slot.name;
                    entry.carName = slot.carName;
                }
            }
        }
        // The type the car really has (a slot may ask for a random one).
        if (qzCar* car = finish->CarById(racer.carId); car != nullptr && car->Type() != nullptr) {
            entry.carName = car->Type()->name;
        }
        // Copied only after the names are settled, so the race and lap entries differ in nothing
        // but their times.
        qzScoreEntry lap = entry;
        const float raceTime = finish->GetRaceTime(index);
        const float bestLap = finish->GetBestLap(index);
        // Cut once, as the current result is: the player's rows then compare equal.
        entry.time = TruncateToScoreUnits(raceTime);
        entry.formattedTime = FormatRaceTime(entry.time, kRaceTimeFormat, true);
        lap.time = TruncateToScoreUnits(bestLap);
        lap.formattedTime = FormatRaceTime(lap.time, kRaceTimeFormat, true);
        // Only a human racer on this machine becomes the current result; with several of them, the
        // last in racer order stays.
        if (racer.human != 0 && racer.remote == 0) {
            scores.SetCurrentResult(track, entry.playerName, entry.carName, raceTime, bestLap);
        }
        scores.trackTimes.push_back(entry);
        scores.lapTimes.push_back(lap);
    }
    const auto faster = [](const qzScoreEntry& a, const qzScoreEntry& b) {
        return a.time < b.time;
    };
    // The stable sort leaves racers with equal times in their order in the finish object.
    std::stable_sort(scores.trackTimes.begin(), scores.trackTimes.end(), faster);
    std::stable_sort(scores.lapTimes.begin(), scores.lapTimes.end(), faster);
    return true;
}

// The flags have to be stored before the triggers are sent, because the continuation reads them
// while the triggers are being handled.
void qzHighscoresContinue::OnClicked(qzMenuMessage* payload) {
    qzContinueFlags& flags = ContinueFlags();
    qzVariable& replay = payload->parameters.Get(u"Replay");
    // A missing Replay parameter counts as yes; only a defined value of 0 skips the replay.
    flags.replay = !replay.IsDefined() || replay.GetInt(0) != 0 ? 1 : 0;
    flags.revenge = payload->parameters.Get(u"Revenge").GetInt(0) != 0 ? 1 : 0;
    if (qzGameRoot* root = CurrentGameRoot()) {
        root->noPause = 0;
    }
    if (g_RootMenu != nullptr) {
        g_RootMenu->active = 0;
    }
    // The triggers' handlers may publish anew: the list is copied first.
    const std::vector<int32_t> targets = ContinuationTargets();
    int32_t source = LastResultsSource();
    g_continuing = true;
    for (int32_t id : targets) {
        // Looked up again for every target, since handling one trigger may change the level the
        // next id belongs to. Ids without an entity are passed over.
        qzEntityManager* entities = LevelEntities();
        if (qzEntity* target = entities != nullptr ? entities->GetEntity(id) : nullptr) {
            SendMessageTo(target, qzMessages::qzTriggerMessage, &source);
        }
    }
    g_continuing = false;
    // Makes each score list delete its old rows at its next showing.
    TrackScores().clearRows[0] = 1;
    TrackScores().clearRows[1] = 1;
}

void qzCountDisplay::OnText(qzMenuTextMsg* payload) {
    payload->text = FormatElementText(ElementFormat(*payload), {value.CStr()});
}

int32_t EarnedCash() {
    int32_t cash = g_MissionStartSettings.money;
    qzEntityManager* entities = LevelEntities();
    if (entities == nullptr) {
        return cash;
    }
    // There is no early exit, so the last match wins: with race ends worth 500 and then 800 the
    // result is 800. Without a match, or without a level, the start money stands.
    for (int32_t id : ContinuationTargets()) {
        qzEntity* entity = entities->GetEntity(id);
        if (entity != nullptr && entity->GetTypeId() == qzRushEndGame::kTypeId) {
            cash = static_cast<qzRushEndGame*>(entity)->money;
        }
    }
    return cash;
}

void qzEarnedCash::OnText(qzMenuTextMsg* payload) {
    const qzSharedString cash = FormatString(u"%d", static_cast<int>(EarnedCash()));
    payload->text = FormatElementText(ElementFormat(*payload), {cash.CStr()});
}

void ShowOutcomeOfRace(qzGameContext* context, bool won) {
    // The level is asked to leave whatever this call returns.
    ContinueToOutcome(context, won);
    // The outcome's menus are the main menu's, which runs where the race was started.
    if (g_LevelRuntime != nullptr) {
        g_LevelRuntime->RequestLeave();
    }
}

// The speed index is set before ApplyReplaySpeed puts it into effect, and clearing INTPause lets
// the game run even if the replay was left while paused.
void ExitReplayToOutcome() {
    ShowOutcomeOfRace(CurrentGameRoot(), LastRaceSummary().firstPlace != 0);
    ReplaySpeedIndex() = 2;
    ApplyReplaySpeed();
    g_Variables.Set(u"INTPause", u"0");
}

// The two score objects are statics and are registered directly; the rest are allocated by Add.
// Each run allocates a new set, which is kept until ReleaseHighscoreFunctions.
void LoadHighscoreFunctions() {
    RegisterMenuFunction(&TrackScores());
    RegisterMenuFunction(&PlayerScores());
    Add<qzHighscoresContinue>();
    Add<qzReplayView>();
    Add<qzReplayProgress>();
    Add<qzReplayPause>();
    Add<qzReplayIncSpeed>();
    Add<qzReplayDecSpeed>();
    Add<qzReplayRestart>();
    Add<qzRetryGame>();
    Add<qzExitReplay>();
    Add<qzNearMissCount>();
    Add<qzNearMissXP>();
    Add<qzNearStuntCount>();
    Add<qzNearStuntXP>();
    Add<qzFineCount>();
    Add<qzFineXP>();
    Add<qzEarnedXP>();
    Add<qzEarnedCash>();
    SetResultsContinuation(&Continuation());
    RegisterReplayScreen(g_Engine);
}

void RegisterHighscoreCommands(qzEngine& engine) {
    // Static, because the engine is given its address and uses it after this function has
    // returned.
    static qzLoadHighscoreFunctionsCommand command;
    engine.AddCommand(&command);
}

// Takes everything out of the registry before MadeObjects frees it, so the registry keeps no
// pointer to a deleted object. The two score objects are only unregistered, and their contents
// remain.
void ReleaseHighscoreFunctions() {
    SetResultsContinuation(nullptr);
    ReleaseReplayScreen();
    UnregisterMenuFunctionObject(&TrackScores());
    UnregisterMenuFunctionObject(&PlayerScores());
    for (const std::unique_ptr<qzEntity>& object : MadeObjects()) {
        UnregisterMenuFunctionObject(object.get());
    }
    MadeObjects().clear();
}
