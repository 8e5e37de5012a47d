// The garage's and the shop's car lists: the player's own cars, the shop of every car with the
// unlocked ones first and its scroll buttons, the skins of the chosen car, and its part groups
// with their variations. Choosing or clicking an entry puts that car into the garage preview
// (frontend/career/garage_render.h) and recomputes the shared acceleration curve that the
// statistics read (frontend/career/car_statistics.h).
//
//     <qzMultiList><Items Func="qzPlayerCars" Template="SP_Garage_CarTemplate.qzMenu"/>
//       <Ref Func="qzPlayerCars"/><Update Func="qzPlayerCars"/></qzMultiList>
//     <qzMultiList><Items Func="qzCarSkins"/><Ref Func="qzCarSkins"/></qzMultiList>
//     <qzMultiList><Items Func="qzAvailableCars" Template="SP_Shop_CarTemplate.qzMenu"/>
//       <Ref Func="qzAvailableCars"/><Update Func="qzAvailableCars"/></qzMultiList>
//     <Clicked Func="qzNextAvailableCar" Amount="220" Limit="440"/>
//
// Every list builds its rows from the "Template" menu's first element (the skin list defaults
// to "SP_Garage_SkinTemplate.qzMenu"), placed "OffsetX", "OffsetY" apart (24 down by default
// for the player's cars and the skins; the shop's rows stand side by side, each one its own
// width further right). A row's name is its entry: the index of the player's car or skin, the
// vehicle type name of a shop entry. The player's cars and the shop keep their scroll targets in
// the career (saved with the profile); their lists glide toward them at 5 x the frame time.
//
// `ShowCarInGarage` shows a car the player does not own (a fresh set-up, every part group at its
// first variation) in a slot of the preview; `ShowPlayerCarInGarage` shows an owned car in slot
// 0, damaged below three quarters of its health, with the skin it is given. Both skip the
// preview while none exists and recompute the shared curve either way.
//
// The shop list (`qzCareer::shopList`) is rebuilt whenever the shop list element asks for its
// rows: the available cars in order, then every car definition whose first type is not listed
// yet, as not available. `FindShopEntry` searches it by vehicle type name.
//
// Decisions:
// - A car definition that names no vehicle type that exists shows a random type of the
//   catalogue, as every look-up by type name does; no definition at all (no shop car chosen,
//   a row naming no definition) leaves the preview and the curve as they were.
// - An index that designates no player car (no car, or one left past the end by a sale in the
//   other mode) makes selections and clicks do nothing.
// - A "Template" that gives no element ends the list update with the rows made so far; shop rows
//   with fewer than four children, or variation rows without a child, get what they have.
// - A variation list whose name is no part group of the car lists nothing.
// - With "MP" set the lists act on the career's cars as without it: the multiplayer race session
//   sends the career's selected car and set-up to the game's host (net/session/racing_tvl.h),
//   and a chosen car or skin schedules that record.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class qzCarType;
class qzGameMenuItem;
struct qzCareerCar;
struct qzPlayerCarRecord;

// The index of the first shop entry with the name (case ignored); -1 when none or no career.
int32_t FindShopEntry(const qzSharedString& name);
// Rebuilds the career's shop list (see the header).
void RebuildShopList();

void ShowCarInGarage(const qzCareerCar* car, int32_t typeIndex, int32_t skinIndex, int32_t slot);
void ShowPlayerCarInGarage(const qzPlayerCarRecord& record, int32_t skinIndex);

// What the career's list functions share.
using qzNewRow = std::function<void(qzGameMenuItem* row, size_t index)>;
using qzRowProperties = std::function<qzPropertyList(size_t index)>;
// Deletes the rows past `count` and appends the missing ones from the template (see
// `AppendTemplateRow`), each read with `properties(index)` when given and handed to `made`.
// False when the template gave no element: the rows made so far stay.
bool FitTemplateRows(qzMenuItemUpdateItemsMsg* payload, size_t count,
                     const qzSharedString& templateName, float offsetX, float offsetY,
                     bool bindClicked, const qzNewRow& made = nullptr,
                     const qzRowProperties& properties = nullptr);
// Child `index` of a panel row; null for other rows and missing children.
qzGameMenuItem* TemplateRowChild(qzGameMenuItem* row, size_t index);
// The text of a text element; nothing for other elements and null.
void SetRowText(qzGameMenuItem* element, const qzSharedString& text);
// One row per skin of the type from the "Template" (default "SP_Garage_SkinTemplate.qzMenu"),
// "OffsetX" (0) and "OffsetY" (24) apart, named by the skin's index and bound to the list for
// "Clicked"; a button row is painted in its skin's menu colour, and lit in the same colour or,
// with `shadowHighlight`, in the skin's shadow colour.
void FitSkinRows(qzMenuItemUpdateItemsMsg* payload, const qzCarType& type, bool shadowHighlight);
// Moves the updated list's scroll position toward the target by min(max(5 x frame time, 0), 1)
// of the distance left, across (x) or down (y).
void GlideListTowards(qzGameMenuUpdateMsg* payload, float target, bool across);

class qzPrevAvailableCar : public qzEntity {
    QZ_CLASS(qzPrevAvailableCar, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzNextAvailableCar : public qzEntity {
    QZ_CLASS(qzNextAvailableCar, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzAvailableCars : public qzEntity {
    QZ_CLASS(qzAvailableCars, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuColor, OnColor), QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnClicked(qzMenuMessage* payload);
    void OnColor(qzMenuColorMsg* payload);
    void OnUpdate(qzGameMenuUpdateMsg* payload);
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
};

class qzPlayerCars : public qzEntity {
    QZ_CLASS(qzPlayerCars, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnText(qzMenuTextMsg*) {}
    void OnClicked(qzMenuMessage* payload);
    void OnColor(qzMenuColorMsg* payload);
    void OnUpdate(qzGameMenuUpdateMsg* payload);
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
};

class qzCarSkins : public qzEntity {
    QZ_CLASS(qzCarSkins, qzEntity, QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzCarParts : public qzEntity {
    QZ_CLASS(qzCarParts, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg*) {}
};

class qzCarPartVariations : public qzEntity {
    QZ_CLASS(qzCarPartVariations, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg*) {}
};
