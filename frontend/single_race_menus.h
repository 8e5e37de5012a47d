// The single race outside the career: the menu functions that dress the player's car and start
// a race on one of the single-race tracks.
//
//     <qzMultiList><Items Func="qzTVLPlayerCar" Template="SingleRace_CarTemplate.qzMenu"/>
//       <Ref Func="qzTVLPlayerCar"/></qzMultiList>              the car types
//     <Clicked Func="qzTVLPlayerCar" Next="1"/>                 the next car type (0: previous)
//     <qzMultiList><Items Func="qzTVLCarSkins" OffsetX="32" OffsetY="0"/>
//       <Ref Func="qzTVLCarSkins"/></qzMultiList>               the chosen car's skins
//     <qzMultiList><Items Func="qzTVLCarDecals" Template="..."/><Ref Func="qzTVLCarDecals"/>
//     <Clicked Func="qzTVLCarDecals" Amount="24"/>              scrolls the decal list
//     <Text Func="qzTVLLicensePlate"/><Clicked Func="qzTVLLicensePlate" MaxChars="15"/>
//     <Ref Func="qzTVLCarPartVariations"/>                      every part group at the row's
//     number <Ref Func="qzTVLRaceMode"/>, <Ref Func="qzTVLDifficulty"/>  rows named "0", "1", ...
//     <qzMultiList><Items Func="qzTVLTrackList" Template="..."/><Ref Func="qzTVLTrackList"/>
//       <Clicked Func="qzTVLTrackList"/></qzMultiList>          a click starts the chosen track
//
// The car choices live in the car configuration variables (net/online/car_config.h); nothing is
// kept here. Whenever "CAR", "SKIN" or "Decal" changes - from these menus, the console or a
// configuration file - the garage preview (frontend/career/garage_render.h) shows the configured
// car in slot 0 (`ShowCarConfigInGarage`), so the menus need the preview made before them (the
// demo's "Single race" button makes it). The race set-up (mode, track, difficulty, best ghost
// time) is one set for the program (`SingleRace`).
//
// Race modes: 0 is a race against seven computer cars on the tracks
// "Scripts\Vantorel_TRACK1.qzScript" to "...TRACK4..."; 1 a ghost race on track 5 whose better
// ghost is saved to "Scripts\Ghost.qzGhost"; any other mode is track 5 against that ghost when it
// exists, saving nothing. The track rows are numbered "0", "1", ...; row k shows the language text
// 6030 + 5 x mode + k and the picture "MenuTrack<k + 5 x mode>.QZT". A click on the track list
// starts the race on the next engine frame (`StartSingleRace`), outside the menu's own message
// handling, as a fresh game made the way the front menu makes its race: Escape in the race (or
// the end menus' continue) comes back to the menus.
//
// Decisions:
// - Indices that come from variables or list rows ("SKIN", "Decal", "PART<n>", a row's number)
//   are outside input: a skin, decal or part variation that the current car type does not have
//   counts as its first (0), a track row outside the mode's tracks selects nothing, and the
//   track picture index is bounded to 0..4.
// - The licence plate goes into the set-up's 32-byte field cut to 15 characters (the rest zero).
// - A track whose script is not in the data has no row: the list of a mode holds its tracks up
//   to the first one missing, so a small data set shows fewer rows instead of rows that fail.
// - A ghost file that is missing (or refused) in a ghost mode is said once on the console; the
//   race runs without a ghost, the player alone.
// - The race menu over the race is the level's own (the menu key opens it): the start only
//   deactivates the front menu's dialogs and sets the front menu inactive while the race runs
//   (the front menu's race does the same); leaving the race gives it back.
// - The vehicle types carry no flags that exclude them from menus yet: every type is offered.
// - The decal list that last asked for rows is the one the decal clicks scroll; a click before
//   any decal list was built scrolls nothing.
// Main thread only.
#pragma once

#include "app/engine_interfaces.h"
#include "foundation/engine_class.h"
#include "foundation/property_list.h"
#include "menu/functions/text_field.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

#include <cstdint>
#include <vector>

class qzCarType;
class qzGameRoot;
struct qzCarSetup;
struct qzPlayerSlot;

// The race set-up of the single race, one set for the program.
struct qzSingleRaceState {
    int32_t raceMode = 0;
    int32_t trackIndex = 0;
    int32_t difficulty = 0;
    float bestGhostTime = 0.0f;  // seconds, set when a ghost race loads its ghost
};
qzSingleRaceState& SingleRace();

// "Scripts\Vantorel_TRACK<n>.qzScript": n = track index + 1 in mode 0, else 5.
qzSharedString SingleRaceScript(int32_t raceMode, int32_t trackIndex);
// How many track rows the mode lists (see the header).
int32_t SingleRaceTrackCount(int32_t raceMode);

// The configured car type: that of "CAR", else a random type; null with no types at all.
qzCarType* ConfiguredCarType();
// The set-up the configured car races with: skin, part values (at most 32) and licence plate.
qzCarSetup ConfiguredCarSetup(const qzCarType& type);
// The configured car in slot 0 of the garage preview; the arguments replace the configured car
// name, skin or decal when given (a listener reports the value being set).
void ShowCarConfigInGarage(const qzSharedString* car = nullptr, const int32_t* skin = nullptr,
                           const int32_t* decal = nullptr);

// Fills the game's slots for the current set-up and starts the track's script (steps 3 to 9 of a
// start: HUD prefix, ghost file, slots, script). True when the script started.
bool StartSingleRaceIn(qzGameRoot& root);
// The whole start in a fresh game from the menus; false when nothing started.
bool StartSingleRace();

class qzTVLPlayerCar : public qzEntity, public qzVariableListener {
    QZ_CLASS(qzTVLPlayerCar, qzEntity, QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnClicked(qzMenuMessage* payload);
    bool OnChanged(const qzSharedString& name, const qzSharedString& text) override;
};

class qzTVLCarSkins : public qzEntity, public qzVariableListener {
    QZ_CLASS(qzTVLCarSkins, qzEntity, QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnClicked(qzMenuMessage* payload);
    bool OnChanged(const qzSharedString& name, const qzSharedString& text) override;
};

class qzTVLCarDecals : public qzEntity, public qzVariableListener {
    QZ_CLASS(qzTVLCarDecals, qzEntity, QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnClicked(qzMenuMessage* payload);
    void OnEnabled(qzMenuEnabledMsg*) {}
    bool OnChanged(const qzSharedString& name, const qzSharedString& text) override;

    qzGameMenuItem* list = nullptr;  // the decal list that last asked for rows
};

class qzTVLLicensePlate : public qzTextField, public qzVariableListener {
    QZ_CLASS(qzTVLLicensePlate, qzTextField, QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    void OnTextChanged(qzTextChangedMsg* payload);
    bool OnChanged(const qzSharedString& name, const qzSharedString& text) override;
};

class qzTVLCarParts : public qzEntity {
    QZ_CLASS(qzTVLCarParts, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnItems(qzMenuItemUpdateItemsMsg*) {}
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg*) {}
};

class qzTVLCarPartVariations : public qzEntity {
    QZ_CLASS(qzTVLCarPartVariations, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnItems(qzMenuItemUpdateItemsMsg*) {}
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
};

class qzTVLRaceMode : public qzEntity {
    QZ_CLASS(qzTVLRaceMode, qzEntity,
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
};

class qzTVLTrackList : public qzEntity, public qzFrameListener {
    QZ_CLASS(qzTVLTrackList, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuImage, OnImage),
             QZ_ON(qzMessages::qzMenuText, OnText), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnClicked(qzMenuMessage*) { pendingStart = 1; }
    void OnImage(qzMenuImageMsg* payload);
    void OnText(qzMenuTextMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
    // Starts the race the click asked for.
    void OnFrame(float frameTime) override;

    uint8_t pendingStart = 0;
};

class qzTVLDifficulty : public qzEntity {
    QZ_CLASS(qzTVLDifficulty, qzEntity,
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
};

// The registered track list, null before the registrar made it.
qzTVLTrackList* SingleRaceTrackList();
void SetSingleRaceTrackList(qzTVLTrackList* list);
// Shut-down: the cached track pictures (before the video device) and the last ghost.
void ReleaseSingleRaceImages();
