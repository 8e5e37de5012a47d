/*
 * Lets the player choose a race in the menus and shows what is known about it. RebuildRaceView
 * collects the races that an element's parameters ask for, and qzAvailableRaces turns them into
 * rows and stores the chosen one as the career's current race. Panels, texts, marks and screens
 * then look that race up again on each message. The race view, the scroll offset and the current
 * race are shared through g_Career, so the paging buttons depend on the list having filled the
 * view.
 */
#include "frontend/career/race_selection.h"

#include "app/engine.h"
#include "foundation/language.h"
#include "foundation/property_list.h"
#include "frontend/career/car_lists.h"
#include "frontend/career/career.h"
#include "frontend/career/race_setup.h"
#include "frontend/options/config_func.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/menu_item.h"
#include "menu/menu_loader.h"
#include "net/session/racing_tvl.h"
#include "race/hud/functions/hud_function.h"
#include "race/rules/race_time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Any number but 0 is true; a value that yields no number falls back to 0 and is false.
bool Flag(const qzPropertyList& parameters, const char16_t* name) {
    return parameters.Get(name).GetInt(0) != 0;
}

// A race is available in the element's list when that list holds an entry for it.
bool RaceAvailable(const qzSharedString& name, const qzPropertyList& parameters) {
    return g_Career != nullptr && FindRaceListEntryForParameters(name, parameters).race != nullptr;
}

// The current tournament, or null when the index designates none.
qzCareerTournament* CurrentTournament() {
    // The index is read from the profile without a range check, so it is tested here before use.
    // With 3 tournaments only 0 to 2 pass.
    if (g_Career == nullptr || g_Career->currentTournament < 0 ||
        g_Career->currentTournament >= static_cast<int32_t>(g_Career->tournaments.size())) {
        return nullptr;
    }
    return &g_Career->tournaments[static_cast<size_t>(g_Career->currentTournament)];
}

// The scroll offset moved by a float amount, truncated toward zero and kept inside the int32.
int32_t ScrollMovedBy(int32_t offset, double amount) {
    // Worked in double, where an int32 offset is exact. An offset of 100 moved by -160.5 gives
    // -60.5, which becomes -60.
    const double moved = std::trunc(static_cast<double>(offset) + amount);
    // Written as a negated comparison so that a NaN also lands here; converting a NaN or an
    // out-of-range double to int32 is undefined.
    if (!(moved >= static_cast<double>(std::numeric_limits<int32_t>::min()))) {
        return std::numeric_limits<int32_t>::min();
    }
    if (!(moved <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(moved);
}

// The rows are owned by their list, so a row is deleted as well as removed. The vector must not be
// empty.
void DeleteLastRow(std::vector<qzGameMenuItem*>& rows) {
    delete rows.back();
    rows.pop_back();
}

// A hosted game sends its players the race and the list's position within 0.1 s.
void ScheduleGameRecord() {
    if (qzRacingTVL* session = RacingSession()) {
        session->ScheduleGameUpdate();
    }
}

qzSharedString TranslatedText(const qzSharedString& key) {
    return g_Engine.Language().GetText(key.CStr());
}

// A race time in the element's format: "----" while it is not set.
qzSharedString RaceTimeText(const qzMenuTextMsg& payload, float seconds) {
    // Exactly 0 means that no time has been set, so it is not formatted as a time.
    if (seconds == 0.0f) {
        return qzSharedString(u"----");
    }
    int32_t minutes = 0;
    double rest = 0.0;
    // Rounding is on unless the element sets Roundoff to 0. The format then receives the minutes
    // first and the remaining seconds second.
    SplitRaceTime(seconds, payload.parameters.Get(u"Roundoff").GetInt(1) != 0, minutes, rest);
    return FormatElementText(ElementFormat(payload), {minutes, rest});
}

// The race's panel menu as the list's one row, unless the row for the current race is there.
void ShowRacePanel(qzMenuItemUpdateItemsMsg* payload, bool ghost) {
    if (g_Career == nullptr || payload->rows == nullptr) {
        return;
    }
    // Stands before the row test below, so the garage preview is set on each update, even when the
    // panel itself stays.
    const qzCareerRace& race = GetCurrentRaceDefinition();
    // Compared by address, as the invalid race is one shared definition. Only the ghost panel
    // stops here; the normal one goes on with that definition's panel.
    if (ghost && &race == &InvalidRaceDefinition()) {
        return;
    }
    // A race that unlocks cars shows the first of them in the garage preview.
    if (!race.unlockCars.empty()) {
        if (const qzCareerCar* car = g_Career->FindCarDefinition(race.unlockCars.front())) {
            ShowCarInGarage(car, 0, 0, 0);
        }
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    // The row carries the name of the race it was built for, so the panel is loaded again only
    // when the current race has changed.
    if (!rows.empty() && rows.front()->internalName.EqualsNoCase(g_Career->currentRace)) {
        return;
    }
    while (!rows.empty()) {
        DeleteLastRow(rows);
    }
    qzGameMenuItem* panel =
        LoadMenuElement(ghost ? race.ghostPanel : race.panel, false, qzPropertyList());
    // The old row is already gone, so the list stays empty and the next update tries again.
    if (panel == nullptr) {
        return;
    }
    ReleaseMenuRoot(panel);  // the list owns it from now on
    // This is the name that the test above compares on the next update; without it the panel would
    // be rebuilt each time.
    panel->internalName = g_Career->currentRace;
    rows.push_back(panel);
}

}  // namespace

// Fills the view for one kind of list, the first that matches: challenge, tournament, multiplayer,
// then ghost or career. Entries the player holds come first and other visible races follow. With
// entries B and A and definitions A, B and C, the view is B, A, C.
void RebuildRaceView(const qzPropertyList& parameters) {
    if (g_Career == nullptr) {
        return;
    }
    std::vector<qzCareerRace*>& view = g_Career->raceView;
    view.clear();
    // Skips null and races already present, so the second pass over all definitions does not
    // repeat the held entries.
    auto add = [&view](qzCareerRace* race) {
        if (race != nullptr && std::find(view.begin(), view.end(), race) == view.end()) {
            view.push_back(race);
        }
    };
    // Exactly 1 is asked for here, while Flag accepts any number but 0.
    auto equalsOne = [&parameters](const char16_t* name) {
        return parameters.Get(name).GetInt(0) == 1;
    };
    if (equalsOne(u"Challenge")) {
        // A challenge list holds the current race alone.
        view.push_back(&GetCurrentRaceDefinition());
        return;
    }
    if (equalsOne(u"Tournament")) {
        if (qzCareerTournament* tournament = CurrentTournament()) {
            for (const qzRaceListEntry& entry : tournament->races) {
                add(entry.race);
            }
        }
        // The hidden mark only keeps out races without an entry; a hidden race that has an entry
        // was added by the loop above.
        for (const std::unique_ptr<qzCareerRace>& race : g_Career->races) {
            if (!race->hidden && race->tournamentIndex == g_Career->currentTournament) {
                add(race.get());
            }
        }
        return;
    }
    if (equalsOne(u"MP")) {
        for (const qzRaceListEntry& entry : g_Career->multiplayerRaces) {
            add(entry.race);
        }
        return;
    }
    const bool ghost = equalsOne(u"Ghost");
    // The career entries serve both the career list and the ghost list, so each race's own marks
    // decide where it shows.
    auto fits = [ghost](const qzCareerRace& race) { return ghost ? race.ghost : race.career; };
    for (const qzRaceListEntry& entry : g_Career->careerRaces) {
        if (entry.race != nullptr && fits(*entry.race)) {
            add(entry.race);
        }
    }
    for (const std::unique_ptr<qzCareerRace>& race : g_Career->races) {
        if (!race->hidden && fits(*race)) {
            add(race.get());
        }
    }
}

// --- qzAvailableRaces --------------------------------------------------------------------------

void qzAvailableRaces::OnColor(qzMenuColorMsg* payload) {
    if (g_Career == nullptr || payload->item == nullptr) {
        return;
    }
    const qzSharedString& name = payload->item->internalName;
    // A row that is neither the current race nor active keeps the colour it came with.
    if (!name.EqualsNoCase(g_Career->currentRace) && payload->active == 0) {
        return;
    }
    // Color1 is for a race that has an entry in the list these parameters name, Color0 for one
    // that has not.
    const bool available = RaceAvailable(name, payload->parameters);
    LerpColorFromText(payload, payload->parameters.Get(available ? u"Color1" : u"Color0").Text(),
                      1.0f);
}

void qzAvailableRaces::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    if (g_Career != nullptr) {
        payload->selection = g_Career->currentRace;
    }
}

void qzAvailableRaces::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    if (g_Career == nullptr || payload->rows == nullptr) {
        return;
    }
    qzPropertyList& parameters = payload->parameters;
    // The view is rebuilt on each update, so a race unlocked in the meantime appears without any
    // further signal.
    RebuildRaceView(parameters);
    const std::vector<qzCareerRace*>& view = g_Career->raceView;
    std::vector<qzGameMenuItem*>& rows = *payload->rows;

    // The key tells which content the rows were made for: -1 for plain lists, the race for a
    // challenge, and a number per tournament, so tournament 2 gives "257".
    qzSharedString key(u"-1");
    if (Flag(parameters, u"Challenge")) {
        key = g_Career->pendingChallengeRace;
    } else if (Flag(parameters, u"Tournament")) {
        key = FormatString(u"%d", 255 + g_Career->currentTournament);
    }
    qzSharedString* kept = ListContentKey(payload->item);
    const bool changed = kept != nullptr && !kept->EqualsNoCase(key);
    // With the same key only surplus rows go, from the end. With a new key all go, because a row's
    // text is set when it is made and would otherwise stay that of the old content.
    while (rows.size() > view.size() || (changed && !rows.empty())) {
        DeleteLastRow(rows);
    }
    if (kept != nullptr) {
        *kept = key;
    }

    const qzSharedString templateName = parameters.Get(u"Template").Text();
    const float offsetX = parameters.Get(u"OffsetX").GetFloat(0.0f);
    const float offsetY = parameters.Get(u"OffsetY").GetFloat(0.0f);
    while (rows.size() < view.size()) {
        qzPropertyList rowParameters;
        // The next row's index equals the number of rows so far, so this takes the first race that
        // has no row yet.
        rowParameters.Set(u"TextKey", view[rows.size()]->displayText);
        // Without a new row the count would not grow and the loop would not end. The rows made so
        // far stay usable.
        if (AppendTemplateRow(payload, templateName, offsetX, offsetY, rowParameters) == nullptr) {
            break;
        }
    }
    // There are never more rows than races here, so the index fits the view. Kept rows are renamed
    // too, since the race at their position may have changed.
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i]->internalName = view[i]->Key();
    }

    // Pull the offset back by whole pages until the last page ends the list; it may end below 0
    // when the races do not fill the visible height.
    const double amount = parameters.Get(u"Amount").GetFloat(160.0f);
    const double limit = parameters.Get(u"Limit").GetFloat(640.0f);
    // The largest offset that still fills the visible height. Ten races of 160 with a limit of 640
    // give 960, so an offset of 1000 goes back to 840. Three races give -160, and an offset of 0
    // ends there.
    const double end = static_cast<double>(rows.size()) * amount - limit;
    // An amount of zero or less would not bring the offset down, so the loop is skipped.
    if (amount > 0.0) {
        while (static_cast<double>(g_Career->raceListScroll) > end) {
            g_Career->raceListScroll = ScrollMovedBy(g_Career->raceListScroll, -amount);
        }
    }
}

void qzAvailableRaces::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (g_Career == nullptr || payload->row == nullptr) {
        return;
    }
    // The row's internal name is the race's key, set in OnItems, so other functions can look the
    // race up by it.
    g_Career->currentRace = payload->row->internalName;
    const qzSharedString& current = g_Career->currentRace;
    // The definition's race kind selects the list to search, so the ghost data is refreshed in the
    // entry that belongs to this race.
    RefreshRaceEntryGhost(FindRaceListEntry(current, FindRaceDefinition(current).raceKind));
    ScheduleGameRecord();
}

void qzAvailableRaces::OnClicked(qzMenuMessage* payload) {
    if (g_Career == nullptr) {
        return;
    }
    // Built from the clicked element's own parameters, since the view may still hold the races of
    // another list.
    RebuildRaceView(payload->parameters);
    const std::vector<qzCareerRace*>& view = g_Career->raceView;
    if (view.empty()) {
        return;
    }
    const bool inView = std::any_of(view.begin(), view.end(), [](const qzCareerRace* race) {
        return race->Key().EqualsNoCase(g_Career->currentRace);
    });
    // Keeps the current race if this list has it, else takes the first, so a choice made in one
    // list does not carry over into a list without it. An empty view leaves it as it is.
    if (!inView) {
        g_Career->currentRace = view.front()->Key();
    }
}

// --- Paging ------------------------------------------------------------------------------------

void qzPrevRace::OnEnabled(qzMenuEnabledMsg* payload) {
    // At an offset of 0 or below there is nothing further back.
    payload->enabled = g_Career != nullptr && g_Career->raceListScroll > 0 ? 1 : 0;
}

void qzPrevRace::OnClicked(qzMenuMessage* payload) {
    if (g_Career != nullptr) {
        // One step back by the button's own Amount. The offset may pass below 0, for example from
        // 100 by 160 to -60, and the button is then disabled.
        g_Career->raceListScroll = ScrollMovedBy(g_Career->raceListScroll,
                                                 -payload->parameters.Get(u"Amount").GetFloat(0));
    }
    ScheduleGameRecord();
}

void qzNextRace::OnEnabled(qzMenuEnabledMsg* payload) {
    if (g_Career == nullptr) {
        payload->enabled = 0;
        return;
    }
    // Counts the races of the last rebuilt view, so the answer follows whichever list was updated
    // last.
    const float races = static_cast<float>(g_Career->raceView.size());
    // The same end as in qzAvailableRaces::OnItems, but the defaults here are 0, so the button
    // must carry the list's Amount and Limit. With ten races, 160 and 640 the end is 960: enabled
    // at 800, disabled at 960.
    const float end = races * payload->parameters.Get(u"Amount").GetFloat(0) -
                      payload->parameters.Get(u"Limit").GetFloat(0);
    payload->enabled = end > static_cast<float>(g_Career->raceListScroll) ? 1 : 0;
}

void qzNextRace::OnClicked(qzMenuMessage* payload) {
    if (g_Career != nullptr) {
        // No upper bound is applied here; the list's next update pulls the offset back.
        g_Career->raceListScroll =
            ScrollMovedBy(g_Career->raceListScroll, payload->parameters.Get(u"Amount").GetFloat(0));
    }
    ScheduleGameRecord();
}

// --- Panels and texts --------------------------------------------------------------------------

void qzRacePanel::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    ShowRacePanel(payload, false);
}

void qzGhostRacePanel::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    ShowRacePanel(payload, true);
}

void qzRaceText::OnText(qzMenuTextMsg* payload) {
    if (g_Career == nullptr) {
        return;
    }
    const qzCareerRace& race = GetCurrentRaceDefinition();
    // A race without a name leaves the element's text as it was.
    if (race.name.IsEmpty()) {
        return;
    }
    const qzSharedString& current = g_Career->currentRace;
    // Results come from the list that fits the race's own kind, not from the element's parameters.
    const qzRaceListEntry& entry = FindRaceListEntry(current, FindRaceDefinition(current).raceKind);
    const qzPropertyList& parameters = payload->parameters;
    auto number = [payload](int32_t value) {
        payload->text = FormatElementText(ElementFormat(*payload), {value});
    };
    // The first flag that is set wins, so an element with two of them shows the earlier one in
    // this chain.
    if (Flag(parameters, u"RaceType")) {
        payload->text = TranslatedText(race.displayName);
    } else if (Flag(parameters, u"RaceLocation")) {
        payload->text = TranslatedText(race.displayDescription);
    } else if (Flag(parameters, u"Opponents")) {
        number(static_cast<int32_t>(race.opponents.size()));
    } else if (Flag(parameters, u"LapCount")) {
        number(race.lapCount);
    } else if (Flag(parameters, u"WinAmount")) {
        // A damaged profile's negative count would divide by zero: it counts as no win.
        const int32_t wins = std::max(entry.wins, 0);
        // The prize is divided by the wins so far plus one and then truncated: 1000 pays 1000
        // before the first win, 500 after one and 333 after two.
        number(static_cast<int32_t>(static_cast<double>(race.win) *
                                    (1.0 / (static_cast<double>(wins) + 1.0))));
    } else if (Flag(parameters, u"WinCount")) {
        number(entry.wins);
    } else if (Flag(parameters, u"LoseCount")) {
        // Losses are not stored, so a run that was not won counts as lost.
        number(entry.runs - entry.wins);
    } else if (Flag(parameters, u"TrackTime")) {
        payload->text = RaceTimeText(*payload, entry.trackTime);
    } else if (Flag(parameters, u"LapTime")) {
        payload->text = RaceTimeText(*payload, entry.lapTime);
    } else if (Flag(parameters, u"GhostTrackTime")) {
        payload->text = RaceTimeText(*payload, entry.ghostTrackTime);
    } else if (Flag(parameters, u"GhostLapTime")) {
        payload->text = RaceTimeText(*payload, entry.ghostLapTime);
    } else if (Flag(parameters, u"GhostName")) {
        payload->text = entry.ghostName;
    } else {
        // Without any flag the element shows the race's translated title text.
        payload->text = TranslatedText(race.displayText);
    }
}

// --- Marks -------------------------------------------------------------------------------------

void qzRaceLocked::OnEnabled(qzMenuEnabledMsg* payload) {
    // The lock mark is on exactly when the current race has no entry in the list the parameters
    // name; without a career it is off.
    payload->enabled =
        g_Career != nullptr && !RaceAvailable(g_Career->currentRace, payload->parameters) ? 1 : 0;
}

void qzRaceLocked::OnColor(qzMenuColorMsg* payload) {
    // The reverse of OnEnabled: the colour changes only when the race is available and the mark
    // does not apply.
    if (g_Career != nullptr && RaceAvailable(g_Career->currentRace, payload->parameters)) {
        LerpColorFromText(payload, payload->parameters.Get(u"DisabledColor").Text(), 1.0f);
    }
}

namespace {

int32_t CurrentRaceWins(const qzPropertyList& parameters) {
    if (g_Career == nullptr) {
        return 0;
    }
    // The parameters choose the list, so the same race can be finished in one list and not in
    // another.
    return FindRaceListEntryForParameters(g_Career->currentRace, parameters).wins;
}

}  // namespace

void qzRaceFinished::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = CurrentRaceWins(payload->parameters) >= 1 ? 1 : 0;
}

void qzRaceFinished::OnColor(qzMenuColorMsg* payload) {
    // Without a career the wins are 0, so the mark then takes its disabled colour as well.
    if (CurrentRaceWins(payload->parameters) < 1) {
        LerpColorFromText(payload, payload->parameters.Get(u"DisabledColor").Text(), 1.0f);
    }
}

// --- Screens and challenges --------------------------------------------------------------------

void qzRacePopup::OnClicked(qzMenuMessage* payload) {
    if (g_Career == nullptr) {
        return;
    }
    const qzRaceListEntry& entry =
        FindRaceListEntryForParameters(g_Career->currentRace, payload->parameters);
    // Only a race that is available in this list has a popup to open; for others the click does
    // nothing.
    if (entry.race != nullptr) {
        PushMenuByName(entry.race->popup, payload->stack);
    }
}

void qzRaceScreen::OnClicked(qzMenuMessage* payload) {
    if (g_Career != nullptr) {
        // Unlike the popup, this goes by the definition and does not ask whether the race is
        // available.
        PushMenuByName(GetCurrentRaceDefinition().raceScreen, payload->stack);
    }
}

void qzAcceptChallenge::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = g_Career != nullptr && !g_Career->pendingChallengeRace.IsEmpty() ? 1 : 0;
}

void qzAcceptChallenge::OnClicked(qzMenuMessage* payload) {
    if (g_Career == nullptr) {
        return;
    }
    if (Flag(payload->parameters, u"Accept")) {
        // Stays null for other kinds, or when no current tournament exists; nothing is unlocked
        // then.
        qzRaceList* list = nullptr;
        switch (g_Career->pendingChallengeKind) {
            case kRaceKindCareer:
                list = &g_Career->careerRaces;
                break;
            case kRaceKindTournament:
            case kRaceKindSplitScreenTournament:
                // Both tournament kinds unlock into the tournament that is current at the time of
                // the click.
                if (qzCareerTournament* tournament = CurrentTournament()) {
                    list = &tournament->races;
                }
                break;
            default:
                break;
        }
        if (list != nullptr) {
            UnlockRace(g_Career->pendingChallengeRace, *list);
        }
    }
    // Cleared after accepting and declining alike, which also disables this element until another
    // challenge is pending.
    g_Career->pendingChallengeRace = qzSharedString();
}

std::span<const qzMenuFunctionEntry> RaceSelectionFunctions() {
    // Static because the returned span only points at the table and does not own it.
    static constexpr qzMenuFunctionEntry kFunctions[] = {
        MenuFunctionEntry<qzPrevRace>(),        MenuFunctionEntry<qzNextRace>(),
        MenuFunctionEntry<qzAvailableRaces>(),  MenuFunctionEntry<qzRacePanel>(),
        MenuFunctionEntry<qzGhostRacePanel>(),  MenuFunctionEntry<qzRaceText>(),
        MenuFunctionEntry<qzAcceptChallenge>(), MenuFunctionEntry<qzRacePopup>(),
        MenuFunctionEntry<qzRaceFinished>(),    MenuFunctionEntry<qzRaceLocked>(),
        MenuFunctionEntry<qzRaceScreen>()};
    return kFunctions;
}
