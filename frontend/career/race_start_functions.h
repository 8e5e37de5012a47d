// The race start and race-state menu functions of the career screens: the race-start button with
// its countdown, the profile save, unlocking every race or every car at once, and the saved game
// progress (a script to continue, kept in the configuration file).
//
//     <Clicked Func="qzRaceStart"/>                       the current career race, next frame
//     <Clicked Func="qzRaceStart" Tournament="1"/>        ... as a tournament race (kind 4)
//     <Clicked Func="qzRaceStart" MP="1" MPTimer="3.5"/>  ... after a countdown of 3.5 s
//     <Clicked Func="qzRaceDataSave"/>                    writes the profile
//     <Clicked Func="qzPLFStart" Script="Scripts\Story.qzScript" Difficulty="1"/>
//     <Clicked Func="qzPLFContinue"/>                     loads the kept script
//
// `LOADRACINGFUNCTIONS` (frontend/career/career_registrar.h) creates one of each and registers
// it; the first `qzRaceStart` is the race starter (`RaceStarter`), whose countdown runs on the
// engine's frame listeners. A click sets the race kind from the parameters "SplitScreen" (1),
// "Ghost" (2), "Quick" (2), "MP" (3), "Tournament" (4), "SplitScreenTournament" (5), each
// non-zero one overriding the ones before it, and arms the countdown at 0 (the race starts on the
// next frame) or, for "MP", at "MPTimer"; with "MPAction" the countdown opens that menu instead.
//
// Decisions:
// - The starter is enabled exactly while the current race is in the element's race list
//   (`FindRaceListEntryForParameters`), and greyed by "DisabledColor" while it is not.
// - A save's storage failure shows its menu on the main menu (3 corrupt, 4 damaged storage, 7 no
//   access, 10 unknown; the last three also lock the home menu: HOMEMENUACCESS 0); a save that
//   could not be written otherwise has been said on the console by the profile.
// - Scripts of the progress functions load through `LoadScriptOrSchedule`: with the reload flag
//   the current game switches to the script at its next update, else it starts at once; with no
//   game yet, a fresh one starts it at once either way.
// - The ghost lap-count list (`qzGhostLapCount`, an option function of its variable) builds its
//   rows once, "1" to "MaxLapCount" (10 by default) from the "Template" row; choosing one writes
//   the variable the list is named after ("GhostLapCount") and reads the current race's ghost
//   header again, since the ghost file's name carries the lap count.
// Main thread only.
#pragma once

#include "app/engine_interfaces.h"
#include "foundation/engine_class.h"
#include "frontend/career/race_setup.h"
#include "frontend/options/config_func.h"
#include "menu/functions/engine_menu_functions.h"
#include "menu/menu_messages.h"

class qzRaceStart : public qzEntity, public qzFrameListener {
    QZ_CLASS(qzRaceStart, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnColor(qzMenuColorMsg* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
    // The countdown, once a frame.
    void OnFrame(float frameTime) override { countdown.Update(frameTime); }

    RaceStartCountdown countdown;
};

class qzRaceDataSave : public qzEntity {
    QZ_CLASS(qzRaceDataSave, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzUnlockAllRaces : public qzEntity {
    QZ_CLASS(qzUnlockAllRaces, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzUnlockAllCars : public qzEntity {
    QZ_CLASS(qzUnlockAllCars, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzPLFStart : public qzEntity {
    QZ_CLASS(qzPLFStart, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzPLFReset : public qzEntity {
    QZ_CLASS(qzPLFReset, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    void OnClicked(qzMenuMessage* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
};

// The script loader's click, replaced: continues the kept progress script.
class qzPLFContinue : public qzLoadScriptFunc {
    QZ_CLASS(qzPLFContinue, qzLoadScriptFunc, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnClicked(qzMenuMessage* payload) override;
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

// The race starter (the first qzRaceStart made), or null.
qzRaceStart* RaceStarter();
void SetRaceStarter(qzRaceStart* starter);

// With `reload`, the current game switches to the script at its next update; else it starts at
// once. False when the script did not start (a switch is only asked for: true).
bool LoadScriptOrSchedule(const qzSharedString& script, bool reload);

// Every race definition not hidden and not yet in the career race list is appended to it, and
// the last one appended becomes the current race. Every car definition that no player car
// refers to is given to the player with a default set-up. Nothing without a career.
void UnlockAllRaces();
void UnlockAllCars();

// Makes the engine's script loader (qzLoadScriptFunc) load through `LoadScriptOrSchedule`.
void InstallCareerScriptLoader();

class qzGhostLapCount : public qzConfigFunc {
    QZ_CLASS(qzGhostLapCount, qzConfigFunc,
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems))
public:
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) override;
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
};
