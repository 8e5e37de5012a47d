// The menu functions that steer the game's flow from the option screens: play a movie, release
// a console script that waits for the player, enable a button only after a short delay, and make
// an element's colour pulse. `LOADOPTIONS` (frontend/options_registrar.h) creates one of each and
// registers it; the race menu's continue and the program's quit (`qzContinueFunc`, `qzExitFunc`)
// come with the game's console commands (race/game_commands.h).
//
//     <Clicked Func="qzMovieFunc" FileName="Movies\Intro.ogv"/>   plays it over the menus
//     <Clicked Func="qzSignalFunc"/>     a script's BLOCK waiting for the player runs on
//     <Enabled Func="qzDelayCheckFunc"/> disabled for the first 60 enabled queries of the run
//     <Color Func="qzPulseEffect" PulseR="1" PulseG="0.8" PulseB="0" FadeSpeed="4"/>
//
// Decisions:
// - The movie is made by the process factory named "qzMovie" (the one PUSHMLP uses); without
//   one (the dedicated server) the click says so. It is pushed and resumed, and the movie
//   resumes the command queue itself when it ends, as with PUSHMLP.
// - The delay counter is one for the whole program: every query of any `qzDelayCheckFunc`
//   element counts, and it is never reset.
// - The pulse's running time is the menu clock (menu/live_menu.h: seconds since the start).
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/live_menu.h"
#include "menu/menu_messages.h"

#include <cstdint>

class qzMovieFunc : public qzEntity {
    QZ_CLASS(qzMovieFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

// Keeps every reaction of the push-link function but the click, which releases the queue.
class qzSignalFunc : public qzPushLinkFunc {
    QZ_CLASS(qzSignalFunc, qzPushLinkFunc, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload) override;
};

class qzDelayCheckFunc : public qzPushLinkFunc {
    QZ_CLASS(qzDelayCheckFunc, qzPushLinkFunc, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    static constexpr int32_t kQueries = 60;
    void OnEnabled(qzMenuEnabledMsg* payload);
    // The program-wide count of enabled queries.
    static int32_t& Counter();
};

class qzPulseEffect : public qzEntity {
    QZ_CLASS(qzPulseEffect, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnColor(qzMenuColorMsg* payload);
};

// Lets LOADTVLFUNCTIONS (net/online/menus/tvl_functions.h) make the pulse for the online menus.
void InstallOnlinePulseEffectMaker();
