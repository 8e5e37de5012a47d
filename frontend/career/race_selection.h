// The race selection screens of the career: the list of races to choose from, paging through it,
// the chosen race's panel and texts (times, wins and losses, prize, opponents), the marks of
// locked and won races, the race's popup and race screen, and the answer to a challenge that a
// finished race offers.
//
//     <qzMultiList>...<Items Func="qzAvailableRaces" Template="CareerRaceRow.qzMenu" OffsetY="30"
//                            Amount="30" Limit="120"/><Ref Func="qzAvailableRaces"/></qzMultiList>
//     <Clicked Func="qzNextRace" Amount="30" Limit="120"/>
//     <Text Key="Prize %d" Func="qzRaceText" WinAmount="1"/>
//     <Text Key="%d:%05.2f" Func="qzRaceText" TrackTime="1" Roundoff="0"/>
//     <Items Func="qzRacePanel"/>                     the race's "Panel" menu in a list
//     <Clicked Func="qzAcceptChallenge" Accept="1"/>
//
// One set of functions serves every race list: the binding parameters "MP", "Ghost" and
// "Tournament" choose the multiplayer, the ghost or the current tournament's list, else the
// career list (`FindRaceListEntryForParameters`); "Challenge" makes the list show the pending
// challenge race alone. The functions keep nothing: the race view, the current race and the
// scroll offset live in the career (frontend/career/career.h). The race shown by panels and
// texts is the pending challenge race when there is one, else the current race
// (`GetCurrentRaceDefinition`); the counts and times always come from the current race's entry.
//
// `RaceSelectionFunctions` lists the classes, each registered under its class id, in their
// place of LOADRACINGFUNCTIONS' order.
//
// Decisions:
// - A list row is built from the first element of its "Template" with the parameter "TextKey" =
//   the race's display text, placed by "OffsetX"/"OffsetY" times its index from the template's
//   own position, and named after the race. The list keeps the content it was built for (the
//   challenge race, the tournament or none) and builds its rows anew when that changes.
// - Texts in a race text's format come from the language table, which is data: the format goes
//   through the HUD's checked formatter (race/hud/functions/hud_function.h), so a conversion the
//   values do not fill ends the text instead of reading memory.
// - A selection or a page turn schedules the multiplayer race session's game record
//   (net/session/racing_tvl.h), so a hosting player's race and list position reach its players.
// - A race panel shows the race's first unlockable car in the garage preview
//   (`ShowCarInGarage`, frontend/career/car_lists.h) whenever it is asked for its rows.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/menu_function_set.h"
#include "menu/menu_messages.h"

#include <cstdint>
#include <span>

class qzPropertyList;
struct qzCareerRace;

class qzAvailableRaces : public qzEntity {
    QZ_CLASS(qzAvailableRaces, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    // The current race's row, or a highlighted one: "Color1" when its race is in the element's
    // list, else "Color0".
    void OnColor(qzMenuColorMsg* payload);
    void OnUpdate(qzGameMenuUpdateMsg*) {}
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    // Rebuilds the race view; a current race outside a non-empty view becomes its first race.
    void OnClicked(qzMenuMessage* payload);
};

class qzPrevRace : public qzEntity {
    QZ_CLASS(qzPrevRace, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzNextRace : public qzEntity {
    QZ_CLASS(qzNextRace, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzRacePanel : public qzEntity {
    QZ_CLASS(qzRacePanel, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems))
public:
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
};

class qzGhostRacePanel : public qzEntity {
    QZ_CLASS(qzGhostRacePanel, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems))
public:
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
};

class qzRaceText : public qzEntity {
    QZ_CLASS(qzRaceText, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnText(qzMenuTextMsg* payload);
};

class qzRaceLocked : public qzEntity {
    QZ_CLASS(qzRaceLocked, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzRaceFinished : public qzEntity {
    QZ_CLASS(qzRaceFinished, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzRacePopup : public qzEntity {
    QZ_CLASS(qzRacePopup, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzRaceScreen : public qzEntity {
    QZ_CLASS(qzRaceScreen, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzAcceptChallenge : public qzEntity {
    QZ_CLASS(qzAcceptChallenge, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

// Fills the career's race view for the parameters "Challenge", "Tournament", "MP" and "Ghost":
// the unlocked races of the chosen list first, then the locked races that belong to it. Nothing
// without a career.
void RebuildRaceView(const qzPropertyList& parameters);

// The classes above in the registrar's order (menu/menu_function_set.h).
std::span<const qzMenuFunctionEntry> RaceSelectionFunctions();
