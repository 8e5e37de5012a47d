/*
 * Handles the menu messages of the tournament screens by reading and changing the career's
 * tournaments directly. The list handlers keep one menu row per tournament, named with its index,
 * and that name is the only tie from a row back to its data. Selecting a row sets the current
 * tournament, which most other handlers then act on, and also sets the current race to the first
 * one not yet run. InitTournamentPlayers builds the standings and records who is playing; the
 * check reads that record before a start, and the standings list draws the result.
 */
#include "frontend/career/tournament_menus.h"

#include "app/engine.h"
#include "foundation/language.h"
#include "foundation/property_list.h"
#include "frontend/career/career.h"
#include "frontend/options/config_func.h"
#include "menu/button.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "race/hud/functions/hud_function.h"

#include <algorithm>
#include <vector>

namespace {

// InitTournamentPlayers cuts or pads the standings to this size after putting the humans in front,
// so it must not be smaller than qzCareer::kPlayers or humans would be cut off.
constexpr size_t kFieldSize = 4;

// Indices come from element names and career data, so they are range-checked here. A non-null
// result also proves that g_Career exists, which callers rely on when they use it without another
// test. The pointer leads into the career's vector and holds only until that vector changes size.
qzCareerTournament* TournamentAt(int32_t index) {
    if (g_Career == nullptr || index < 0 ||
        index >= static_cast<int32_t>(g_Career->tournaments.size())) {
        return nullptr;
    }
    return &g_Career->tournaments[static_cast<size_t>(index)];
}

qzCareerTournament* CurrentTournament() {
    return g_Career == nullptr ? nullptr : TournamentAt(g_Career->currentTournament);
}

// "Indexed": the tournament whose index is the asking element's name; else the current one.
qzCareerTournament* ElementTournament(const qzPropertyList& parameters,
                                      const qzGameMenuItem* item) {
    if (parameters.Get(u"Indexed").GetInt(0) != 0) {
        // An indexed query without an element gives null and does not fall back to the current
        // tournament, so the handler leaves its payload as it was.
        return item == nullptr ? nullptr : TournamentAt(item->internalName.ToInt(0));
    }
    return CurrentTournament();
}

// Callers must already hold a tournament of the live career, as g_Career is not tested here. When
// no race is found the earlier current race stays.
void ChooseFirstOpenRace(const qzCareerTournament& tournament) {
    if (qzCareerRace* race = FirstOpenRace(tournament)) {
        g_Career->currentRace = race->Key();
    }
}

// Pushes the menu a binding parameter names; a missing parameter names none.
void PushParameterMenu(const qzMenuMessage& payload, const char16_t* name) {
    if (payload.parameters.Contains(name)) {
        PushMenuByName(payload.parameters.Get(name).Text(), payload.stack);
    }
}

// Returns the element's own child vector, so changes made through it reach the menu. A null
// element or one that is neither panel nor offset gives null, and callers then skip the children.
std::vector<qzGameMenuItem*>* ChildElements(qzGameMenuItem* element) {
    if (element != nullptr && element->IsKindOf(qzPanel::kTypeId)) {
        return &static_cast<qzPanel*>(element)->children;
    }
    if (element != nullptr && element->IsKindOf(qzOffset::kTypeId)) {
        return &static_cast<qzOffset*>(element)->children;
    }
    return nullptr;
}

// The vehicle type of a human's tournament car; empty when the index designates none.
qzSharedString HumanCarType(int32_t player) {
    const qzPlayerCarRecord* record = g_Career->GetPlayerCar(player, true);
    // The type index is checked against this car's own list before it is used: with two type names
    // only 0 and 1 pass.
    if (record == nullptr || record->car == nullptr || record->typeIndex < 0 ||
        record->typeIndex >= static_cast<int32_t>(record->car->typeNames.size())) {
        return qzSharedString();
    }
    return record->car->typeNames[static_cast<size_t>(record->typeIndex)];
}

// The type test guards the static_cast; a child of another kind is left alone, so a row template
// may put other elements in these places.
void SetChildText(qzGameMenuItem* child, const qzSharedString& text) {
    if (child->IsKindOf(qzTextButton::kTypeId)) {
        static_cast<qzTextButton*>(child)->SetText(text);
    }
}

// The child's key text is the format, so the row template decides the wording around the number.
// The empty text for other kinds of child goes no further, because SetChildText ignores the same
// children.
qzSharedString KeyFormatted(qzGameMenuItem* child, int32_t value) {
    if (!child->IsKindOf(qzTextButton::kTypeId)) {
        return qzSharedString();
    }
    return FormatElementText(static_cast<qzTextButton*>(child)->GetKeyText(), {value});
}

}  // namespace

// Runs of 2, 0, 0 give the second race; runs of 1, 1, 1 give the first again, so a completed
// tournament still has a race to offer.
qzCareerRace* FirstOpenRace(const qzCareerTournament& tournament) {
    for (const qzRaceListEntry& entry : tournament.races) {
        if (entry.runs == 0) {
            return entry.race;
        }
    }
    return tournament.races.empty() ? nullptr : tournament.races.front().race;
}

// --- The tournament list -----------------------------------------------------------------------

void qzTournaments::OnColor(qzMenuColorMsg* payload) {
    qzCareerTournament* current = CurrentTournament();
    if (current == nullptr) {
        return;
    }
    // Rows and their direct children carry the same index as name, so either can be recognised as
    // belonging to the current tournament. Other elements are coloured only while active.
    const bool named = payload->item != nullptr &&
                       payload->item->internalName.ToInt(0) == g_Career->currentTournament;
    if (!named && payload->active == 0) {
        return;
    }
    LerpColorFromText(
        payload,
        payload->parameters.Get(current->locked ? u"DisabledSelectedColor" : u"SelectedColor")
            .Text(),
        1.0f);
}

void qzTournaments::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    if (g_Career != nullptr) {
        // The selection must have the same decimal form as the row names, since those names are
        // what OnSelectionChanged reads back.
        payload->selection = FormatString(u"%d", g_Career->currentTournament);
    }
}

void qzTournaments::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    if (g_Career == nullptr || payload->rows == nullptr) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const std::vector<qzCareerTournament>& tournaments = g_Career->tournaments;
    // Rows are held as raw pointers, so each surplus one is deleted before its slot is removed.
    while (rows.size() > tournaments.size()) {
        delete rows.back();
        rows.pop_back();
    }
    const qzPropertyList& parameters = payload->parameters;
    const float offsetX = parameters.Get(u"OffsetX").GetFloat(0.0f);
    const float offsetY = parameters.Get(u"OffsetY").GetFloat(0.0f);
    while (rows.size() < tournaments.size()) {
        // The row count is the index of the next tournament to add: with one row and three
        // tournaments the loop builds rows for 1 and 2. A template that yields no row ends the
        // loop, as the count would otherwise stop growing and the loop would not finish.
        const qzCareerTournament& tournament = tournaments[rows.size()];
        const qzSharedString templateName = parameters.Contains(u"Template")
                                                ? parameters.Get(u"Template").Text()
                                                : tournament.templateName;
        qzPropertyList rowParameters;
        rowParameters.Set(u"TextKey", tournament.displayText);
        if (AppendTemplateRow(payload, templateName, offsetX, offsetY, rowParameters) == nullptr) {
            break;
        }
    }
    // Kept rows are named again too, so names follow the tournaments after the list changes. Rows
    // can be fewer than tournaments if a template failed, but not more, so the row index is valid
    // for both.
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i]->internalName = tournaments[i].name;
        if (std::vector<qzGameMenuItem*>* children = ChildElements(rows[i])) {
            for (qzGameMenuItem* child : *children) {
                child->internalName = tournaments[i].name;
            }
        }
    }
}

void qzTournaments::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (g_Career == nullptr || payload->row == nullptr) {
        return;
    }
    const int32_t index = payload->row->internalName.ToInt(0);
    // The index is stored only once it is known to designate a tournament. The race is chosen
    // along with it, so that currentRace does not go on naming a race of the tournament just left.
    if (qzCareerTournament* tournament = TournamentAt(index)) {
        g_Career->currentTournament = index;
        ChooseFirstOpenRace(*tournament);
    }
}

// Leaves the current tournament as it is and only picks the race again, which matters when races
// have been run since the row was selected.
void qzTournaments::OnClicked(qzMenuMessage*) {
    if (qzCareerTournament* tournament = CurrentTournament()) {
        ChooseFirstOpenRace(*tournament);
    }
}

// --- Checks and marks --------------------------------------------------------------------------

void qzTournamentCheck::OnClicked(qzMenuMessage* payload) {
    if (g_Career == nullptr) {
        return;
    }
    const int32_t players = payload->parameters.Get(u"PlayerCount").GetInt(1);
    // -1 means that nothing is in progress. With tournament 2 under way for one player, choosing 2
    // with a PlayerCount of 1 follows Link, while a PlayerCount of 2 or another tournament follows
    // PopupLink.
    const bool free = g_Career->tournamentInProgress == -1 ||
                      (g_Career->tournamentInProgress == g_Career->currentTournament &&
                       g_Career->tournamentInProgressPlayers == players);
    PushParameterMenu(*payload, free ? u"Link" : u"PopupLink");
}

// A single win counts as finished. If no tournament is found, the enabled state that came with the
// message stands.
void qzTournamentFinished::OnEnabled(qzMenuEnabledMsg* payload) {
    if (const qzCareerTournament* tournament =
            ElementTournament(payload->parameters, payload->item)) {
        payload->enabled = tournament->wins != 0 ? 1 : 0;
    }
}

void qzTournamentFinished::OnColor(qzMenuColorMsg* payload) {
    const qzCareerTournament* tournament = ElementTournament(payload->parameters, payload->item);
    if (tournament != nullptr && tournament->wins == 0) {
        LerpColorFromText(payload, payload->parameters.Get(u"DisabledColor").Text(), 1.0f);
    }
}

void qzTournamentLocked::OnEnabled(qzMenuEnabledMsg* payload) {
    if (const qzCareerTournament* tournament =
            ElementTournament(payload->parameters, payload->item)) {
        payload->enabled = tournament->locked ? 0 : 1;
    }
}

void qzTournamentLocked::OnColor(qzMenuColorMsg* payload) {
    const qzCareerTournament* tournament = ElementTournament(payload->parameters, payload->item);
    if (tournament != nullptr && !tournament->locked) {
        LerpColorFromText(payload, payload->parameters.Get(u"DisabledColor").Text(), 1.0f);
    }
}

// --- The field and its standings ---------------------------------------------------------------

void InitTournamentPlayers(int32_t humans) {
    qzCareerTournament* tournament = CurrentTournament();
    if (tournament == nullptr) {
        return;
    }
    const int32_t h = std::clamp(humans, 1, static_cast<int32_t>(qzCareer::kPlayers));
    // One entry is kept per human, even an empty one, so that index p means the same player here
    // and in the loop that adds the humans.
    std::vector<qzSharedString> humanCars;
    for (int32_t p = 0; p < h; ++p) {
        humanCars.push_back(HumanCarType(p));
    }
    std::vector<qzTournamentPlayer> standings;
    // Filters into a new list and leaves tournament->players whole, so a later start with other
    // cars can draw on the full field again.
    for (const qzTournamentPlayer& player : tournament->players) {
        const bool driven =
            std::any_of(humanCars.begin(), humanCars.end(), [&player](const qzSharedString& car) {
                // The empty test keeps a human without a car from matching players whose car name
                // is empty too.
                return !car.IsEmpty() && car.EqualsNoCase(player.car);
            });
        if (!driven) {
            standings.push_back(player);
        }
    }
    for (int32_t p = 0; p < h; ++p) {
        qzTournamentPlayer human;
        // The first human uses the profile name; the others get a language text by number, so p =
        // 1 asks for Player_2.
        human.name = p == 0 ? g_Career->GetPlayerName()
                            : g_Engine.Language().GetText(FormatString(u"Player_%d", p + 1).CStr());
        human.car = humanCars[static_cast<size_t>(p)];
        human.human = true;
        // Inserting at position p keeps the humans in player order ahead of the rest. With one
        // human and four data players, one of them in the human's car, 1 + 3 fill the field
        // exactly; without such a match there are five and the last is dropped below.
        standings.insert(standings.begin() + p, human);
    }
    standings.resize(kFieldSize);  // cut, or padded with empty places
    tournament->standings = std::move(standings);
    // Tournament and player count are stored together because qzTournamentCheck compares both.
    g_Career->tournamentInProgress = g_Career->currentTournament;
    g_Career->tournamentInProgressPlayers = h;
}

void qzTournamentInitPlayers::OnClicked(qzMenuMessage* payload) {
    InitTournamentPlayers(payload->parameters.Get(u"PlayerCount").GetInt(1));
}

void qzTournamentPlayers::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    qzCareerTournament* tournament = CurrentTournament();
    if (tournament == nullptr || payload->rows == nullptr) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const std::vector<qzTournamentPlayer>& standings = tournament->standings;
    while (rows.size() > standings.size()) {
        delete rows.back();
        rows.pop_back();
    }
    const qzSharedString templateName = payload->parameters.Get(u"Template").Text();
    while (rows.size() < standings.size()) {
        if (AppendTemplateRow(payload, templateName, 0.0f, 0.0f) == nullptr) {
            break;
        }
    }
    const float offsetX = payload->parameters.Get(u"OffsetX").GetFloat(0.0f);
    const float offsetY = payload->parameters.Get(u"OffsetY").GetFloat(0.0f);
    // Row i stays tied to standings[i], and only its position shows the ranking, so a change in
    // points moves rows without reordering either list.
    for (size_t i = 0; i < rows.size(); ++i) {
        // The rank is the number of drivers ahead. Ties go to the earlier entry, which gives each
        // driver a different rank and keeps rows from overlapping: points of 10, 25, 10, 0 give
        // ranks 1, 0, 2, 3, and an OffsetY of 26 puts those rows at 26, 0, 52 and 78.
        int32_t rank = 0;
        for (size_t j = 0; j < standings.size(); ++j) {
            if (standings[j].points > standings[i].points ||
                (standings[j].points == standings[i].points && j < i)) {
                ++rank;
            }
        }
        if (rows[i]->IsKindOf(qzButton::kTypeId)) {
            auto* row = static_cast<qzButton*>(rows[i]);
            row->x = offsetX * static_cast<float>(rank);
            row->y = offsetY * static_cast<float>(rank);
        }
        std::vector<qzGameMenuItem*>* children = ChildElements(rows[i]);
        // A row with fewer than three children is still placed, but gets no texts.
        if (children == nullptr || children->size() < 3) {
            continue;
        }
        SetChildText((*children)[0], KeyFormatted((*children)[0], rank + 1));
        SetChildText((*children)[1], g_Engine.Language().GetText(standings[i].name.CStr()));
        SetChildText((*children)[2], KeyFormatted((*children)[2], standings[i].points));
    }
}

// --- Reset, screens and unlocks ----------------------------------------------------------------

void qzTournamentReset::OnClicked(qzMenuMessage* payload) {
    if (g_Career == nullptr) {
        return;
    }
    // Clears the progress of the races only. The tournament's own wins and lock stay, so a reset
    // takes away neither a finished mark nor an unlock.
    auto reset = [](qzCareerTournament& tournament) {
        for (qzRaceListEntry& entry : tournament.races) {
            entry.runs = 0;
            entry.wins = 0;
        }
        tournament.racesStarted = 0;
    };
    if (payload->parameters.Get(u"ResetSelected").GetInt(0) != 0) {
        if (qzCareerTournament* current = CurrentTournament()) {
            reset(*current);
        }
        g_Career->tournamentInProgress = -1;
        g_Career->tournamentInProgressPlayers = 0;
    } else {
        // Without ResetSelected the current tournament is the one spared, and the record of the
        // tournament in progress is left as it is.
        for (size_t i = 0; i < g_Career->tournaments.size(); ++i) {
            if (static_cast<int32_t>(i) != g_Career->currentTournament) {
                reset(g_Career->tournaments[i]);
            }
        }
    }
    qzCareerTournament* current = CurrentTournament();
    if (current == nullptr) {
        return;
    }
    // This reads the count after the reset above: ResetSelected has just set it to 0 and so leads
    // to Link or the intro screen, while a current tournament that was spared with 2 races started
    // leads to Link2. When both are given, Link takes precedence over IntroLink.
    if (current->racesStarted == 0) {
        if (payload->parameters.Contains(u"Link")) {
            PushParameterMenu(*payload, u"Link");
        } else if (payload->parameters.Get(u"IntroLink").GetInt(0) != 0) {
            PushMenuByName(current->introScreen, payload->stack);
        }
    } else {
        PushParameterMenu(*payload, u"Link2");
    }
    // After ResetSelected all runs are 0, so this picks the first entry; otherwise it picks the
    // next race not yet run.
    ChooseFirstOpenRace(*current);
}

void qzTournamentScreen::OnClicked(qzMenuMessage* payload) {
    if (qzCareerTournament* current = CurrentTournament()) {
        PushMenuByName(current->screenName, payload->stack);
    }
}

void qzUnlockTournament::OnClicked(qzMenuMessage*) {
    qzCareerTournament* current = CurrentTournament();
    if (current == nullptr) {
        return;
    }
    const int32_t next = current->unlockTournament;
    qzCareerTournament* unlocked = TournamentAt(next);
    if (unlocked == nullptr) {
        return;
    }
    // Unlocking also makes the tournament current, so a second click follows the new tournament's
    // own unlockTournament and not the same one again.
    unlocked->locked = false;
    g_Career->currentTournament = next;
    ChooseFirstOpenRace(*unlocked);
}

std::span<const qzMenuFunctionEntry> TournamentMenuFunctions() {
    // Static storage keeps the returned span valid after the call.
    static constexpr qzMenuFunctionEntry kFunctions[] = {
        MenuFunctionEntry<qzTournaments>(),           MenuFunctionEntry<qzTournamentLocked>(),
        MenuFunctionEntry<qzTournamentFinished>(),    MenuFunctionEntry<qzTournamentScreen>(),
        MenuFunctionEntry<qzTournamentPlayers>(),     MenuFunctionEntry<qzTournamentReset>(),
        MenuFunctionEntry<qzTournamentInitPlayers>(), MenuFunctionEntry<qzTournamentCheck>(),
        MenuFunctionEntry<qzUnlockTournament>()};
    return kFunctions;
}
