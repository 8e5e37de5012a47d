/*
 * Answers the clicks, colour and enabled queries of the career menu elements, mostly by changing
 * `g_Career`, `g_Variables` or the game's script. The race button only arms its countdown here;
 * the race itself starts later, from the frame update. Parameters arrive with each message, so one
 * function object can serve several elements with different settings. Kept progress passes through
 * the `Game_Progress` variable: one click stores a script there and another loads it, by way of
 * the same `LoadScriptOrSchedule` that the installed script loader uses.
 */
#include "frontend/career/race_start_functions.h"

#include "foundation/console.h"
#include "foundation/property_list.h"
#include "frontend/career/profile_file.h"
#include "menu/live_menu.h"
#include "menu/menu_loader.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "net/session/racing_tvl.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"

namespace {

// Not owned: nothing here deletes the starter, and it stays null until `SetRaceStarter` is called.
qzRaceStart* g_raceStarter = nullptr;

// The career is tested first because the lookup reads its current race; without a career the race
// counts as unavailable.
bool CurrentRaceAvailable(const qzPropertyList& parameters) {
    return g_Career != nullptr &&
           FindRaceListEntryForParameters(g_Career->currentRace, parameters).race != nullptr;
}

// The text that `qzPLFReset` writes counts as no progress, and that is how a reset takes effect.
bool ProgressKept() {
    return !g_Variables.Get(u"Game_Progress").Text().EqualsNoCase(u"");
}

// Both variables are set before the configuration is written, so the file gets the script and its
// difficulty together.
void WriteProgress(const qzSharedString& script, const qzSharedString& difficulty) {
    g_Variables.Set(u"Game_Progress", script);
    g_Variables.Set(u"Game_Difficulty", difficulty);
    g_Variables.WriteConfig(u"Config.cfg");
}

void PushOnMainMenu(const char16_t* menu) {
    if (g_RootMenu == nullptr) {
        ConsolePrintf(&g_Console, "%ls cannot be shown: there is no main menu", menu);
        return;
    }
    PushMenuByName(menu, &g_RootMenu->dialogStack);
}

class CareerScriptLoader final : public qzScriptLoader {
public:
    // The interface returns nothing, so the result of `LoadScriptOrSchedule` is dropped and a
    // script that did not start is not reported from here.
    void LoadScript(const qzSharedString& script, bool reload) override {
        LoadScriptOrSchedule(script, reload);
    }
};

}  // namespace

qzRaceStart* RaceStarter() {
    return g_raceStarter;
}

void SetRaceStarter(qzRaceStart* starter) {
    g_raceStarter = starter;
}

void qzRaceStart::OnColor(qzMenuColorMsg* payload) {
    if (!CurrentRaceAvailable(payload->parameters)) {
        LerpColorFromText(payload, payload->parameters.Get(u"DisabledColor").Text(), 1.0f);
    }
}

void qzRaceStart::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = CurrentRaceAvailable(payload->parameters) ? 1 : 0;
}

void qzRaceStart::OnClicked(qzMenuMessage* payload) {
    const qzPropertyList& parameters = payload->parameters;
    int32_t kind = kRaceKindCareer;
    const std::pair<const char16_t*, int32_t> kinds[] = {
        {u"SplitScreen", kRaceKindSplitScreen},
        {u"Ghost", kRaceKindGhost},
        {u"Quick", kRaceKindGhost},
        {u"MP", kRaceKindMultiplayer},
        {u"Tournament", kRaceKindTournament},
        {u"SplitScreenTournament", kRaceKindSplitScreenTournament}};
    // There is no break, so the table's order decides and not the element's: with both "Ghost" and
    // "Tournament" set, `kind` is first the ghost kind and ends as the tournament kind.
    for (const auto& [name, value] : kinds) {
        if (parameters.Get(name).GetInt(0) != 0) {
            kind = value;
        }
    }
    float seconds = 0.0f;
    // The countdown object is kept between clicks, so an earlier click's menu flag must be cleared
    // or a plain race click would open that menu.
    countdown.menuFlag = 0;
    if (parameters.Get(u"MP").GetInt(0) != 0) {
        seconds = parameters.Get(u"MPTimer").GetFloat(0.0f);
        countdown.menuFlag = parameters.Contains(u"MPAction") ? 1 : 0;
        countdown.menuName = parameters.Get(u"MPAction").Text();
    }
    countdown.raceKind = kind;
    // Armed after the other fields are set. Without "MP" the value is 0, which still counts as
    // running because only values below 0 are idle.
    countdown.Restart(seconds);
    // A host starts its players' races with its own.
    if (qzRacingTVL* session = RacingSession(); session != nullptr && session->IsHosting()) {
        // Sent at the click, not when the countdown ends, and whatever the kind, since only
        // hosting is tested.
        session->SendRaceStart(kind);
    }
}

void qzRaceDataSave::OnClicked(qzMenuMessage*) {
    switch (SaveCareerProfile()) {
        case 10:
            g_Variables.Set(u"HOMEMENUACCESS", u"0");
            PushOnMainMenu(u"NAND_Savefile_UnknownError.qzMenu");
            break;
        case 7:
            g_Variables.Set(u"HOMEMENUACCESS", u"0");
            PushOnMainMenu(u"NAND_Savefile_NoAccess.qzMenu");
            break;
        case 4:
            g_Variables.Set(u"HOMEMENUACCESS", u"0");
            PushOnMainMenu(u"NAND_Savefile_NANDDamage.qzMenu");
            break;
        case 3:
            PushOnMainMenu(u"NAND_Savefile_Corrupt.qzMenu");
            break;
        default:
            break;
    }
}

void UnlockAllRaces() {
    if (g_Career == nullptr) {
        return;
    }
    for (const std::unique_ptr<qzCareerRace>& race : g_Career->races) {
        // The list searched is the one being extended, so a second click adds nothing and leaves
        // the current race alone. With A hidden, B already listed, and C and D new, C and D are
        // appended and D ends as the current race.
        if (race->hidden || IndexOfRaceEntry(g_Career->careerRaces, race.get()) != -1) {
            continue;
        }
        qzRaceListEntry entry;
        // The entry points at a definition owned by `g_Career->races`, which must therefore
        // outlive it.
        entry.race = race.get();
        g_Career->careerRaces.push_back(entry);
        g_Career->currentRace = race->Key();
    }
}

void UnlockAllCars() {
    if (g_Career == nullptr) {
        return;
    }
    for (const std::unique_ptr<qzCareerCar>& car : g_Career->cars) {
        if (g_Career->IndexOfPlayerCar(car.get()) != -1) {
            continue;
        }
        qzPlayerCarRecord record;
        record.car = car.get();
        g_Career->playerCars.push_back(record);
    }
}

void qzUnlockAllRaces::OnClicked(qzMenuMessage*) {
    UnlockAllRaces();
}

void qzUnlockAllCars::OnClicked(qzMenuMessage*) {
    UnlockAllCars();
}

void qzPLFStart::OnClicked(qzMenuMessage* payload) {
    // Only stores the script; nothing is loaded until `qzPLFContinue` is clicked.
    WriteProgress(payload->parameters.Get(u"Script").Text(),
                  payload->parameters.Get(u"Difficulty").Text());
}

void qzPLFReset::OnClicked(qzMenuMessage*) {
    WriteProgress(qzSharedString(u""), qzSharedString(u""));
}

void qzPLFReset::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = ProgressKept() ? 0 : 1;
}

void qzPLFContinue::OnClicked(qzMenuMessage*) {
    // Set before the load, because with no current game the script starts inside the call.
    g_Variables.Set(u"MENUCAUSESPAUSE", u"1");
    LoadScriptOrSchedule(g_Variables.Get(u"Game_Progress").Text(), true);
}

void qzPLFContinue::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = ProgressKept() ? 1 : 0;
}

void qzPLFContinue::OnColor(qzMenuColorMsg* payload) {
    if (!ProgressKept()) {
        payload->colour = {0.5f, 0.5f, 0.5f, 1.0f};
    }
}

bool LoadScriptOrSchedule(const qzSharedString& script, bool reload) {
    qzGameRoot* root = CurrentGameRoot();
    // A running game is only asked to switch, so the caller finishes before the script changes.
    // With no game there is nothing to switch, and a reload falls through to the immediate start.
    if (root != nullptr && reload) {
        root->RequestScriptSwitch(script);
        return true;
    }
    if (root == nullptr) {
        root = &EnsureGameRoot();
    }
    return root->StartScript(script, true, true, false);
}

void InstallCareerScriptLoader() {
    // Static because `SetScriptLoader` is given its address, which must stay valid after this
    // function returns.
    static CareerScriptLoader loader;
    SetScriptLoader(&loader);
}

void qzGhostLapCount::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    // The base class must run first: it stores the chosen lap count, and the ghost file's name is
    // built from it. Choosing 3 for "Scripts\A.qzScript" gives "Scripts\A_3.qzGhost".
    qzConfigFunc::OnSelectionChanged(payload);
    if (g_Career == nullptr) {
        return;
    }
    const qzSharedString& current = g_Career->currentRace;
    RefreshRaceEntryGhost(FindRaceListEntry(current, FindRaceDefinition(current).raceKind));
}

void qzGhostLapCount::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    // Rows that already exist are left alone, so repeated update messages do not duplicate them; a
    // later change of "MaxLapCount" shows only once the list is empty again.
    if (payload == nullptr || payload->rows == nullptr || !payload->rows->empty()) {
        return;
    }
    qzPropertyList& parameters = payload->parameters;
    qzVariable& maxLaps = parameters.Get(u"MaxLapCount");
    const int32_t laps = maxLaps.IsDefined() ? maxLaps.GetInt(10) : 10;
    const qzSharedString templateName = parameters.Get(u"Template").Text();
    const float offsetX = parameters.Get(u"OffsetX").GetFloat(0.0f);
    const float offsetY = parameters.Get(u"OffsetY").GetFloat(0.0f);
    // A count of 0 or less makes no rows.
    for (int32_t n = 1; n <= laps; ++n) {
        qzGameMenuItem* row = AppendTemplateRow(payload, templateName, offsetX, offsetY);
        if (row == nullptr) {
            return;
        }
        const qzSharedString text = FormatString(u"%d", static_cast<int>(n));
        row->internalName = text;
        // The template may be a text button or a panel whose first child is one. The number always
        // names the row itself, while the visible text goes to the button; any other item type
        // gets the name only.
        qzGameMenuItem* shown = row;
        if (row->IsKindOf(qzPanel::kTypeId) && !static_cast<qzPanel*>(row)->children.empty()) {
            shown = static_cast<qzPanel*>(row)->children.front();
        }
        if (shown->IsKindOf(qzTextButton::kTypeId)) {
            static_cast<qzTextButton*>(shown)->SetText(text);
        }
    }
}
