// The opponent screens: the career's five custom opponents (name, car, skin, skill, on or off),
// the list of the opponents of the current race and the picture of one of them.
//
//     <Text Func="qzAIName2" Index="2"/><Clicked Func="qzAIName2"/>   <!-- an edit field -->
//     <Text Func="qzAISkill" Index="2" S0="1100300" S1="1100301" .../><Clicked Func="qzAISkill"/>
//     <Text Func="qzAIEnabled" Index="2" S0="..." S1="..."/><Color Func="qzAIEnabled"
//       DisabledColor="128,128,128,255"/>
//     <qzMultiList><Items Func="qzAICars" Index="2" Template="..."/><Ref Func="qzAICars"
//       Index="2"/><Update Func="qzAICars" Index="2"/></qzMultiList>
//     <Clicked Func="qzNextAICar" Index="2" Amount="200" Limit="0"/>
//     <qzMultiList><Items Func="qzAIList" Quick="1" Template="..."/></qzMultiList>
//
// "Index" (0 by default) names the custom opponent, 0 to 4 (for `qzAIImage` the opponent
// record of the current race, or of the pending challenge race). Choosing a car or a skin for
// opponent n shows it in slot n + 1 of the garage preview (`ShowCarInGarage`). The settings
// live in the career (frontend/career/career.h) and are saved with its profile; the functions
// keep nothing but the name field's remembered opponent.
//
// The car carousel has one row per car definition, side by side (each row its own width
// further right), and glides toward the opponent's car-list position at 5 x the frame time; the
// next and previous buttons move that position by "Amount" (never clamped) and the car index by
// one (held within the definitions). The skin rows take the skin's menu colour as their colour
// and its shadow colour as their lit colour. The race's opponent list stacks its rows by their
// own height and writes each name into the row itself; with "Quick" 1 it lists the enabled
// custom opponents by their stored names instead.
//
// Decisions:
// - An "Index" outside 0..4 (or outside the race's opponents) does nothing; so does a car
//   index outside the car definitions (the carousel's selection, the preview and the skin list
//   stay as they were), and a carousel with no car definitions at all.
// - A skill read from a profile outside 0..3 still steps into 0..3.
// - A "DisabledColor" gives up to four components; without one the first component becomes 0
//   and the colour is divided by 255 as written.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/functions/text_field.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

#include <cstdint>

// One of the five name fields, registered as "qzAIName0" to "qzAIName4".
class qzAIName : public qzTextField {
    QZ_CLASS(qzAIName, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    // Loads the opponent's name into the empty field that is not being edited (shown from the
    // next request); otherwise the field's own text.
    void FillText(qzMenuTextMsg* payload) override;
    virtual void OnTextChanged(qzTextChangedMsg* payload);

    int32_t remembered = 0;
};

class qzAISkill : public qzEntity {
    QZ_CLASS(qzAISkill, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzAIEnabled : public qzEntity {
    QZ_CLASS(qzAIEnabled, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnClicked(qzMenuMessage* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzAICars : public qzEntity {
    QZ_CLASS(qzAICars, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnText(qzMenuTextMsg*) {}
    void OnColor(qzMenuColorMsg*) {}
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnUpdate(qzGameMenuUpdateMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzAICarSkins : public qzEntity {
    QZ_CLASS(qzAICarSkins, qzEntity, QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnInitSelection(qzMenuItemInitSelectionMsg*) {}
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzNextAICar : public qzEntity {
    QZ_CLASS(qzNextAICar, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzPrevAICar : public qzEntity {
    QZ_CLASS(qzPrevAICar, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzAIList : public qzEntity {
    QZ_CLASS(qzAIList, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems))
public:
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
};

class qzAIImage : public qzEntity {
    QZ_CLASS(qzAIImage, qzEntity, QZ_ON(qzMessages::qzMenuImage, OnImage))
public:
    void OnImage(qzMenuImageMsg* payload);
};
