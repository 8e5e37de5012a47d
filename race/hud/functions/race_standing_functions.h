// The HUD's race functions: a player's standing during a race, the rows and buttons of the
// finish and result menus, and pausing a local game.
//
// Place ("%d/%d" of place + 1 and the racer count through the element's format), lap (never
// beyond the lap count), the race clock and the current lap's time (the element's format, such
// as "%d:%05.2f", with minutes and seconds), the racers just ahead and behind (name or time
// gap), the wrong-way warning, result rows ("Index" rows below the player's own, wrapping
// around), the place text, top speed, best lap and total time of a row, the help line, the
// camera buttons that follow the previous or next racer still running, the continue button,
// the race-end sound and the pause button. Each reads the level's race rules object and keeps
// the element's own text, colour or state when there is none (race/hud/functions/hud_function.h):
//
//     <Text Key="Lap %d/%d" Func="qzPlayerRaceLap"/>          <!-- "Lap 2/3" -->
//     <Text Key="%d:%05.2f" Func="qzRaceTime"/>               <!-- "1:23.45" -->
//
// Decisions:
// - The car keeps no wrong-way level: the warning's alpha is 0 while the player's car exists.
// - "PlayerIndex" -1 on a place text stands for the best human's place: the racer holding it,
//   and nothing when no human can be placed (a place equal to the racer count).
// - The continue button of a client goes to the host through the game's network client; a host
//   without a client of its own, and a local game, hand it to the race rules directly.
// - The race-end sound's file name is the element's "FileName" used as a format with the best
//   human place; it plays at the effects volume scaled by game time, so nothing sounds while the
//   game stands still.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

#define QZ_HUD_TEXT_FUNCTION(Class)                                      \
    class Class : public qzEntity {                                      \
        QZ_CLASS(Class, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText)) \
    public:                                                              \
        void OnText(qzMenuTextMsg* payload);                             \
    }

#define QZ_HUD_CLICK_FUNCTION(Class)                                           \
    class Class : public qzEntity {                                            \
        QZ_CLASS(Class, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked)) \
    public:                                                                    \
        void OnClicked(qzMenuMessage* payload);                                \
    }

QZ_HUD_TEXT_FUNCTION(qzPlayerRacePos);
QZ_HUD_TEXT_FUNCTION(qzPlayerRaceLap);
QZ_HUD_TEXT_FUNCTION(qzRaceTime);
QZ_HUD_TEXT_FUNCTION(qzLapTime);
QZ_HUD_TEXT_FUNCTION(qzRaceNextPlayer);
QZ_HUD_TEXT_FUNCTION(qzRacePrevPlayer);
QZ_HUD_TEXT_FUNCTION(qzRaceResultsHelpLine);
QZ_HUD_TEXT_FUNCTION(qzRaceResultsName);
QZ_HUD_TEXT_FUNCTION(qzRaceResultsPlace);
QZ_HUD_TEXT_FUNCTION(qzRaceResultsFastestLap);
QZ_HUD_TEXT_FUNCTION(qzRaceResultsTotalTime);
QZ_HUD_CLICK_FUNCTION(qzRaceResultsPrevCar);
QZ_HUD_CLICK_FUNCTION(qzRaceResultsNextCar);
QZ_HUD_CLICK_FUNCTION(qzRaceResultsContinue);
QZ_HUD_CLICK_FUNCTION(qzRaceCompleted);

#undef QZ_HUD_TEXT_FUNCTION
#undef QZ_HUD_CLICK_FUNCTION

class qzRaceWrongWay : public qzEntity {
    QZ_CLASS(qzRaceWrongWay, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnColor(qzMenuColorMsg* payload);
};

class qzRaceResultsTopSpeed : public qzEntity {
    QZ_CLASS(qzRaceResultsTopSpeed, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuValue, OnValue))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnValue(qzMenuValueMsg* payload);
};

class qzPauseFunc : public qzEntity {
    QZ_CLASS(qzPauseFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnClicked(qzMenuMessage* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};
