// The tournament screens of the career: the list of tournaments with their locked and won marks,
// choosing one (which chooses its next race too), the check before a start that would abandon a
// tournament in progress, the field of four drivers and its standings by points, resetting
// tournaments, and unlocking the next one.
//
//     <Items Func="qzTournaments" OffsetY="40"/><Ref Func="qzTournaments"/>   the list
//     <Enabled Func="qzTournamentLocked" Indexed="1"/>      inside a row: that row's tournament
//     <Clicked Func="qzTournamentReset" ResetSelected="1" Link="Field.qzMenu"/>
//     <Clicked Func="qzTournamentInitPlayers" PlayerCount="1"/>
//     <Items Func="qzTournamentPlayers" Template="StandingRow.qzMenu" OffsetY="26"/>
//
// A tournament's `Name` is its index in decimal: list rows (and their direct children) are named
// with it, and a row's child bound with "Indexed" finds its tournament by its own name. The
// standings are always four drivers, the humans first ("PlayerCount", one per tournament car),
// then the tournament's players whose car is no human's, padded with empty places; the standings
// list places each row at ("OffsetX", "OffsetY") times its rank and writes into the row's first
// three children the place, the driver's name and the points (each child's own text is the
// format of its number).
//
// The functions keep nothing: tournaments, standings, the current tournament and the one in
// progress live in the career (frontend/career/career.h). `TournamentMenuFunctions` lists
// the classes, each registered under its class id, in their place of LOADRACINGFUNCTIONS' order.
//
// Decisions:
// - An index that designates no tournament (a row or element named with no index of the list, a
//   current index or an `UnlockTournament` outside it) is refused: the handler changes nothing.
// - "PlayerCount" is kept between 1 and 4, the number of tournament cars a career has.
// - A human whose tournament car designates no car (or no vehicle type) takes part with an
//   empty car name and removes no player of the data.
// - The numbers written into the standings go through the HUD's checked formatter, as the
//   formats are language texts (data).
// - A tournament's screen name is set by no data, so the tournament screen button opens no menu
//   unless one is set; the menu loader reports the missing name.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/menu_function_set.h"
#include "menu/menu_messages.h"

#include <cstdint>
#include <span>

struct qzCareerRace;
struct qzCareerTournament;

class qzTournaments : public qzEntity {
    QZ_CLASS(qzTournaments, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    // The current tournament's row, or a highlighted one: "DisabledSelectedColor" while the
    // current tournament is locked, else "SelectedColor".
    void OnColor(qzMenuColorMsg* payload);
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzTournamentCheck : public qzEntity {
    QZ_CLASS(qzTournamentCheck, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    // "Link" when no other tournament (or player count) is in progress, else "PopupLink".
    void OnClicked(qzMenuMessage* payload);
};

class qzTournamentFinished : public qzEntity {
    QZ_CLASS(qzTournamentFinished, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzTournamentLocked : public qzEntity {
    QZ_CLASS(qzTournamentLocked, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzTournamentInitPlayers : public qzEntity {
    QZ_CLASS(qzTournamentInitPlayers, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzTournamentPlayers : public qzEntity {
    QZ_CLASS(qzTournamentPlayers, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems))
public:
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
};

class qzTournamentReset : public qzEntity {
    QZ_CLASS(qzTournamentReset, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzTournamentScreen : public qzEntity {
    QZ_CLASS(qzTournamentScreen, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzUnlockTournament : public qzEntity {
    QZ_CLASS(qzUnlockTournament, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

// The race of the tournament's first entry that has not been run, else of its first entry;
// null for a tournament without races.
qzCareerRace* FirstOpenRace(const qzCareerTournament& tournament);

// The current tournament's standings for `humans` human players (kept to 1..4): the humans,
// then the data's players whose car is no human's, four in all; marks it in progress.
void InitTournamentPlayers(int32_t humans);

// The classes above in the registrar's order (menu/menu_function_set.h).
std::span<const qzMenuFunctionEntry> TournamentMenuFunctions();
