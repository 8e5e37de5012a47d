// The replay control screen: the race just driven played back with a list of the drivers, a
// progress bar with the play time and speed, and pause, faster, slower, restart and exit buttons.
//
//     <qzMultiList><Items Func="qzReplayView"/><Ref Func="qzReplayView"/></qzMultiList>
//     <qzSlider><Ref Func="qzReplayProgress"/><Update Func="qzReplayProgress"/></qzSlider>
//     <Text Key="%ls  %ls" Func="qzReplayProgress"/>     <!-- play time, then the speed's name -->
//     <Clicked Func="qzReplayIncSpeed"/>  <Clicked Func="qzExitReplay"/>
//
// Every control acts on the game's replay player and does nothing without one. The speed index
// (0 to 4, 2 at start) picks the level's speed factor from 0.25, 0.5, 1, 2 and 3; "INTPause"
// holds the game still. Pause, speed and restart are the only writers besides the exit, which
// goes to the race's outcome (frontend/results_functions.h) with normal speed and the game
// running.
//
// `ShowReplayMenu` is how the results screen's continue starts the replay: the menu is shown on
// the level's head-up display (the race's menus are drawn there, over the scene) and the
// recording is played back on the next frame, outside the menu's own message handling, since
// playing it back loads the level again. The screen's menu stays listed on whichever display the
// replayed level has, and goes when the replay does (its exit, Escape, or a new game). The
// replay holds at its end rather than leaving the level; the progress bar sends it back to the
// start, so it plays again while the screen is shown.
//
// Decisions:
// - The driver list's selected view is kept (a row's internal name, the player's slot index);
//   the view-lock word does not exist in this version, so the list is always enabled.
// - A missing replay menu shows nothing; the replay still starts.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "menu/live_menu.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

#include <cstdint>

class qzEngine;
class qzGameContext;

// The speed index (0..4) and its table.
int32_t& ReplaySpeedIndex();
float ReplaySpeedFactor(int32_t index);
// Writes the factor of the current index into the running level, if any.
void ApplyReplaySpeed();
// The driver list's chosen row (its internal name).
qzSharedString& ReplaySelectedView();

// Shows the menu over the level and plays the game's recording back (next frame), once through.
void ShowReplayMenu(const qzSharedString& menuName, qzGameContext* context);
// Takes the replay screen off the display and deletes it.
void HideReplayMenu();
// The replay screen's menu while it exists (tests), and whether a replay start waits.
qzMenu* ReplayScreenMenu();
bool ReplayStartPending();
// The frame work of the replay screen (start, listing on the display); one listener.
void RegisterReplayScreen(qzEngine& engine);
void ReleaseReplayScreen();

class qzReplayView : public qzEntity {
    QZ_CLASS(qzReplayView, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnEnabled(qzMenuEnabledMsg*) {}
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
};

class qzReplayProgress : public qzEntity {
    QZ_CLASS(qzReplayProgress, qzEntity, QZ_ON(qzMessages::qzGameMenuUpdate, OnMenuUpdate),
             QZ_ON(qzMessages::qzMenuText, OnText), QZ_ON(qzMessages::qzMenuValue, OnValue))
public:
    void OnMenuUpdate(qzGameMenuUpdateMsg* payload);
    void OnText(qzMenuTextMsg* payload);
    void OnValue(qzMenuValueMsg* payload);
};

class qzReplayPause : public qzEntity {
    QZ_CLASS(qzReplayPause, qzEntity, QZ_ON(qzMessages::qzMenuImage, OnImage),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnImage(qzMenuImageMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzReplayIncSpeed : public qzEntity {
    QZ_CLASS(qzReplayIncSpeed, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzReplayDecSpeed : public qzEntity {
    QZ_CLASS(qzReplayDecSpeed, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzReplayRestart : public qzEntity {
    QZ_CLASS(qzReplayRestart, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

// A link button whose click is the replay's exit; activation and deactivation stay the link's.
class qzExitReplay : public qzPushLinkFunc {
    QZ_CLASS(qzExitReplay, qzPushLinkFunc, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload) override;
};
