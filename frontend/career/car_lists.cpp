/*
 * Fills the garage and shop lists from the career and writes the player's choices back into it.
 * Menu messages bring a property list, which the small readers at the top turn into a player, a
 * mode and row offsets. The item handlers fit the number of rows to the data and name each row
 * after its entry; the later handlers use such names to find the entry again. A choice then passes
 * through `ShowCarInGarage` or `ShowPlayerCarInGarage`, which share one preview and one
 * acceleration curve. The shop's scroll buttons only change the target in the career, and the
 * list's update message moves the visible position after it.
 */
#include "frontend/career/car_lists.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/language.h"
#include "frontend/career/car_statistics.h"
#include "frontend/career/career.h"
#include "frontend/career/garage_render.h"
#include "frontend/options/config_func.h"
#include "menu/image_button.h"
#include "menu/menu_loader.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "net/session/racing_tvl.h"
#include "race/hud/functions/hud_function.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_setup.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// `Get` hands back a variable even for a name the list lacks, so `IsDefined` decides whether the
// fallback applies. The same fallback goes to `GetInt` for a value that is defined.
int32_t IntParameter(const qzPropertyList& parameters, const char16_t* name, int32_t fallback = 0) {
    qzVariable& variable = parameters.Get(name);
    return variable.IsDefined() ? variable.GetInt(fallback) : fallback;
}

float FloatParameter(const qzPropertyList& parameters, const char16_t* name,
                     float fallback = 0.0f) {
    qzVariable& variable = parameters.Get(name);
    return variable.IsDefined() ? variable.GetFloat(fallback) : fallback;
}

// Picks which of the career's two car indices a list works on. An absent "Tournament" reads as 0
// and means the selected car.
bool Tournament(const qzPropertyList& parameters) {
    return IntParameter(parameters, u"Tournament") != 0;
}

// A multiplayer list's change reaches the game's host with the next player record.
void ScheduleMultiplayerRecord(const qzPropertyList& parameters) {
    if (IntParameter(parameters, u"MP") == 0) {
        return;
    }
    // Without a running session there is nobody to tell, and the choice simply stays in the
    // career.
    if (qzRacingTVL* session = RacingSession()) {
        session->SchedulePlayerUpdate();
    }
}

// The designated car of the binding's player, or null.
qzPlayerCarRecord* DesignatedCar(const qzPropertyList& parameters) {
    if (g_Career == nullptr) {
        return nullptr;
    }
    // A missing "PlayerIndex" reads as 0, the first player. The index is passed on as it came, so
    // callers test the result for null before they use it.
    return g_Career->GetPlayerCar(IntParameter(parameters, u"PlayerIndex"), Tournament(parameters));
}

// The index field a list of player cars writes: the tournament or the selected car of the player.
int32_t* DesignatingIndex(const qzPropertyList& parameters) {
    const int32_t player = IntParameter(parameters, u"PlayerIndex");
    // The player number indexes the arrays below, so it must lie in 0 to `kPlayers` - 1. The
    // returned pointer leads into the career itself: writing through it changes the designated car
    // at once.
    if (g_Career == nullptr || player < 0 || player >= qzCareer::kPlayers) {
        return nullptr;
    }
    return Tournament(parameters) ? &g_Career->tournamentCar[player]
                                  : &g_Career->selectedCar[player];
}

// The vehicle type a definition's first type name names, with the random fallback.
qzCarType* FirstCarType(const qzCareerCar* car) {
    return CarTypeOfDefinition(car, 0);
}

const qzPropertyList& UpdateParameters(qzGameMenuUpdateMsg* payload) {
    // Update messages carry their parameters as a pointer that may be null. The static empty list
    // outlives the call, so the returned reference stays valid and the parameter readers fall back
    // to their defaults.
    static const qzPropertyList none;
    return payload->parameters != nullptr ? *payload->parameters : none;
}

}  // namespace

qzGameMenuItem* TemplateRowChild(qzGameMenuItem* row, size_t index) {
    // The kind test has to come before the `static_cast`, which checks nothing itself.
    if (row == nullptr || !row->IsKindOf(qzPanel::kTypeId)) {
        return nullptr;
    }
    std::vector<qzGameMenuItem*>& children = static_cast<qzPanel*>(row)->children;
    return index < children.size() ? children[index] : nullptr;
}

// Null is accepted so that the result of `TemplateRowChild` can be handed in without a test of its
// own.
void SetRowText(qzGameMenuItem* element, const qzSharedString& text) {
    if (element != nullptr && element->IsKindOf(qzTextButton::kTypeId)) {
        static_cast<qzTextButton*>(element)->SetText(text);
    }
}

// Drops the rows past `count` (deleting them) and makes the missing ones from the template;
// `made` runs for each new row with its index. False when the template gave no element.
bool FitTemplateRows(qzMenuItemUpdateItemsMsg* payload, size_t count,
                     const qzSharedString& templateName, float offsetX, float offsetY,
                     bool bindClicked, const qzNewRow& made, const qzRowProperties& properties) {
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    // The list owns its rows through raw pointers, so a row is deleted before its entry is popped.
    // Rows go from the end, which keeps the positions of the others: with 5 rows and a count of 3,
    // rows 4 and 3 go and rows 0 to 2 stay as they are.
    while (rows.size() > count) {
        delete rows.back();
        rows.pop_back();
    }
    // The loop relies on `AppendTemplateRow` adding the row to this same list, because the size is
    // read again on each pass. The index is taken before the append, so it is the position the new
    // row will have.
    while (rows.size() < count) {
        const size_t index = rows.size();
        qzGameMenuItem* row =
            AppendTemplateRow(payload, templateName, offsetX, offsetY,
                              properties ? properties(index) : qzPropertyList(), bindClicked);
        // Stopping here also ends the loop: without a new row the size would stay below `count`.
        if (row == nullptr) {
            return false;
        }
        // Both callbacks are optional, and calling an empty `std::function` throws, hence the
        // tests here and at `properties`.
        if (made) {
            made(row, index);
        }
    }
    return true;
}

void FitSkinRows(qzMenuItemUpdateItemsMsg* payload, const qzCarType& type, bool shadowHighlight) {
    qzSharedString templateName = payload->parameters.Get(u"Template").Text();
    if (templateName.IsEmpty()) {
        templateName = u"SP_Garage_SkinTemplate.qzMenu";
    }
    // Naming rows only when they are made is enough: rows are added and dropped at the end, so row
    // i still stands for skin i after a change of car.
    FitTemplateRows(payload, type.skins.size(), templateName,
                    FloatParameter(payload->parameters, u"OffsetX"),
                    FloatParameter(payload->parameters, u"OffsetY", 24.0f), true,
                    [](qzGameMenuItem* row, size_t index) {
                        row->internalName = FormatString(u"%d", static_cast<int>(index));
                    });
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    // Kept rows are painted again as well as new ones, since they may still show the skins of the
    // car listed before. Both bounds are needed because a template without an element leaves fewer
    // rows than skins.
    for (size_t i = 0; i < rows.size() && i < type.skins.size(); ++i) {
        if (!rows[i]->IsKindOf(qzButton::kTypeId)) {
            continue;
        }
        const qzCarSkin& skin = type.skins[i];
        const float* lit = shadowHighlight ? skin.shadowColour : skin.menuColour;
        auto* button = static_cast<qzButton*>(rows[i]);
        button->normalColour = {skin.menuColour[0], skin.menuColour[1], skin.menuColour[2],
                                skin.menuColour[3]};
        button->selectedColour = {lit[0], lit[1], lit[2], lit[3]};
    }
}

// The list moves its scroll position toward the target by min(max(5 x frame time, 0), 1) of the
// distance left: along the rows' own direction (across for side-by-side rows).
void GlideListTowards(qzGameMenuUpdateMsg* payload, float target, bool across) {
    if (payload->item == nullptr || !payload->item->IsKindOf(qzMultiList::kTypeId)) {
        return;
    }
    qzScrollBar& bar = static_cast<qzMultiList*>(payload->item)->panel.scrollBar;
    // A reference into the scroll bar, so the sum below moves the list directly.
    float& position = across ? bar.positionX : bar.positionY;
    // At a frame time of 0.02 the factor is 0.1, so a distance of 220 shrinks by 22 in that frame.
    // From 0.2 upwards the factor is 1 and the list lands on the target; a larger one would
    // overshoot. The lower bound stops a negative frame time from moving the list away.
    const float factor = std::min(std::max(5.0f * payload->frameTime, 0.0f), 1.0f);
    position += (target - position) * factor;
}

int32_t FindShopEntry(const qzSharedString& name) {
    if (g_Career == nullptr) {
        return -1;
    }
    // Reads the list as it stands, which lets `RebuildShopList` call this while it is still
    // filling it.
    const std::vector<qzShopEntry>& list = g_Career->shopList;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name.EqualsNoCase(name)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void RebuildShopList() {
    if (g_Career == nullptr) {
        return;
    }
    std::vector<qzShopEntry>& list = g_Career->shopList;
    list.clear();
    // A definition without type names is listed under its own name; `front` on an empty vector
    // would be undefined.
    auto firstType = [](const qzCareerCar* car) {
        return car->typeNames.empty() ? car->name : car->typeNames.front();
    };
    // These come first so that the unlocked cars head the list. The last value of an entry marks
    // it as available, and `qzAvailableCars::OnItems` chooses the lock picture by it.
    for (const qzCareerCar* car : g_Career->availableCars) {
        if (car != nullptr) {
            list.push_back({firstType(car), car->buy, 1});
        }
    }
    for (const std::unique_ptr<qzCareerCar>& car : g_Career->cars) {
        if (FindShopEntry(car->name) == -1) {
            list.push_back({firstType(car.get()), car->buy, 0});
        }
    }
}

void ShowCarInGarage(const qzCareerCar* car, int32_t typeIndex, int32_t skinIndex, int32_t slot) {
    if (car == nullptr) {
        return;
    }
    qzCarType* type = CarTypeOfDefinition(car, typeIndex);
    qzGarageRender* garage = CurrentGarageRender();
    if (garage != nullptr && type != nullptr) {
        // The vector holds one zero for each part group of this type, so a type with 3 groups gets
        // {0, 0, 0}. Its length has to follow the type, not the definition.
        garage->LoadCar(type, skinIndex, 0, slot, false,
                        std::vector<int32_t>(type->partGroups.size(), 0));
    }
    const qzCarSetup fresh(0);
    // Overwrites the curve that `ShowPlayerCarInGarage` writes too, so the statistics follow
    // whichever car was shown last.
    ApplyCarByName(car, fresh, g_SharedAccelerationCurve);
}

void ShowPlayerCarInGarage(const qzPlayerCarRecord& record, int32_t skinIndex) {
    qzCarType* type = CarTypeOfDefinition(record.car, record.typeIndex);
    qzGarageRender* garage = CurrentGarageRender();
    if (garage != nullptr && type != nullptr) {
        // The limit itself counts as undamaged: a condition of 0.75 shows a whole car, 0.74 a
        // damaged one. The skin comes from the caller because the skin list may show a skin that
        // is stored in another player's set-up.
        garage->LoadCar(type, skinIndex, 0, 0, record.setup.condition < 0.75f,
                        std::vector<int32_t>(type->partGroups.size(), 0));
    }
    // Works from the record rather than from a fresh set-up, so the owned car's own state enters
    // the curve.
    ComputeRecordCurve(record, g_SharedAccelerationCurve);
}

// ---- shop scrolling

void qzPrevAvailableCar::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = g_Career != nullptr && g_Career->shopScroll > 0 ? 1 : 0;
}

void qzPrevAvailableCar::OnClicked(qzMenuMessage* payload) {
    if (g_Career == nullptr) {
        return;
    }
    const float amount = FloatParameter(payload->parameters, u"Amount");
    // Moves only the target; the list catches up in `qzAvailableCars::OnUpdate`. The amount is a
    // float and the target an integer, so the fraction is cut off: 100 - 50.5 gives 49.
    g_Career->shopScroll = static_cast<int32_t>(std::trunc(g_Career->shopScroll - amount));
}

void qzNextAvailableCar::OnEnabled(qzMenuEnabledMsg* payload) {
    if (g_Career == nullptr) {
        payload->enabled = 0;
        return;
    }
    const float amount = FloatParameter(payload->parameters, u"Amount");
    const float limit = FloatParameter(payload->parameters, u"Limit");
    // The furthest useful scroll position, with "Amount" taken as the width of one entry. With 5
    // entries, an amount of 220 and a limit of 440 it is 5 x 220 - 440 = 660: the button works at
    // 440 and is off at 660. With 2 entries the end is 0, so the button is off from the start. The
    // count comes from the shop list as last rebuilt.
    const float end = static_cast<float>(g_Career->shopList.size()) * amount - limit;
    payload->enabled = end > static_cast<float>(g_Career->shopScroll) ? 1 : 0;
}

void qzNextAvailableCar::OnClicked(qzMenuMessage* payload) {
    if (g_Career == nullptr) {
        return;
    }
    const float amount = FloatParameter(payload->parameters, u"Amount");
    // Uses the same "Amount" as the test in `OnEnabled`, so the two bindings of a button must give
    // the same value for the end to fall on a whole step.
    g_Career->shopScroll = static_cast<int32_t>(std::trunc(g_Career->shopScroll + amount));
}

// ---- the shop list

void qzAvailableCars::OnClicked(qzMenuMessage*) {
    if (g_Career != nullptr) {
        // Shows the car already chosen once more, with its first type and first skin. The clicked
        // row is not consulted, and with no car chosen nothing happens.
        ShowCarInGarage(g_Career->activeAvailableCar, 0, 0, 0);
    }
}

void qzAvailableCars::OnColor(qzMenuColorMsg* payload) {
    if (g_Career == nullptr || payload->item == nullptr) {
        return;
    }
    const qzSharedString& value = payload->item->internalName;
    const qzCareerCar* active = g_Career->activeAvailableCar;
    const bool isActive = active != nullptr && value.EqualsNoCase(active->name);
    // A row that is neither the chosen one nor active keeps the colour it has.
    if (!isActive && payload->active == 0) {
        return;
    }
    const qzCareerCar* named = g_Career->FindCarDefinition(value);
    const std::vector<qzCareerCar*>& available = g_Career->availableCars;
    // Compares pointers, not names: the car is unlocked when its definition object itself is among
    // the available ones. A name without a definition counts as locked and takes "Color0".
    const bool unlocked =
        named != nullptr && std::find(available.begin(), available.end(), named) != available.end();
    LerpColorFromAttribute(payload, unlocked ? u"Color1" : u"Color0", 1.0f);
}

void qzAvailableCars::OnUpdate(qzGameMenuUpdateMsg* payload) {
    if (g_Career != nullptr) {
        // The target is read afresh on every update, so a click in the middle of a glide just
        // changes its direction or length.
        GlideListTowards(payload, static_cast<float>(g_Career->shopScroll), true);
    }
}

void qzAvailableCars::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    if (g_Career != nullptr && g_Career->activeAvailableCar != nullptr) {
        payload->selection = g_Career->activeAvailableCar->name;
    }
}

void qzAvailableCars::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    if (g_Career == nullptr || payload->rows == nullptr) {
        return;
    }
    // Must come before the rows are fitted, because their number and contents are taken from the
    // rebuilt list.
    RebuildShopList();
    const std::vector<qzShopEntry>& list = g_Career->shopList;
    const qzSharedString templateName = payload->parameters.Get(u"Template").Text();
    // Side by side: each new row moves right by its own width times its index.
    FitTemplateRows(payload, list.size(), templateName, 0.0f, 0.0f, true,
                    [](qzGameMenuItem* row, size_t index) {
                        // The offsets passed above are 0 because a row's width is known only once
                        // the row exists. A row 220 wide at index 2 moves right by 440. The shift
                        // is added to the template's own x, so it must run just once for each row;
                        // kept rows already stand in their place.
                        if (row->IsKindOf(qzButton::kTypeId)) {
                            const qzFloatRect rect = row->GetRect();
                            static_cast<qzButton*>(row)->x +=
                                (rect.x1 - rect.x0) * static_cast<float>(index);
                        }
                    });
    qzLanguage& language = g_Engine.Language();
    const qzSharedString priceFormat = language.GetText(1100118);
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    // All rows are written again, not just new ones: a car that was unlocked since the last time
    // moves towards the front, and the entries behind a kept row change with it.
    for (size_t i = 0; i < rows.size() && i < list.size(); ++i) {
        const qzShopEntry& entry = list[i];
        qzGameMenuItem* row = rows[i];
        row->internalName = entry.name;
        if (qzGameMenuItem* name = TemplateRowChild(row, 0)) {
            // The children get the entry's name as well, so a handler that reads the name of its
            // own element, as `OnColor` does, finds the entry from a child too.
            name->internalName = entry.name;
            // The type's name serves as its key in the language table. An entry whose type is not
            // found gets an empty text.
            const qzCarType* type = CarTypeAt(FindCarTypeIndexByName(entry.name, true));
            SetRowText(name,
                       type != nullptr ? language.GetText(type->name.CStr()) : qzSharedString());
        }
        if (qzGameMenuItem* blank = TemplateRowChild(row, 1)) {
            blank->internalName = entry.name;
            // Emptied on each pass, so no text from the template remains in this child.
            SetRowText(blank, qzSharedString());
        }
        if (qzGameMenuItem* price = TemplateRowChild(row, 2)) {
            price->internalName = entry.name;
            SetRowText(price, FormatElementText(priceFormat, {static_cast<double>(entry.price)}));
        }
        qzGameMenuItem* lock = TemplateRowChild(row, 3);
        if (lock != nullptr && lock->IsKindOf(qzImageButton::kTypeId)) {
            // Picture 0 stands for an available car, picture 1 for a locked one.
            static_cast<qzImageButton*>(lock)->imageIndex = entry.available ? 0 : 1;
        }
    }
}

void qzAvailableCars::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (g_Career == nullptr || payload->row == nullptr) {
        return;
    }
    // Stored even when the name has no definition. The chosen car is then null, which
    // `ShowCarInGarage` and the other handlers here accept.
    g_Career->activeAvailableCar = g_Career->FindCarDefinition(payload->row->internalName);
    ShowCarInGarage(g_Career->activeAvailableCar, 0, 0, 0);
}

// ---- the player's cars

void qzPlayerCars::OnClicked(qzMenuMessage* payload) {
    const qzPlayerCarRecord* record = DesignatedCar(payload->parameters);
    if (record == nullptr) {
        return;
    }
    if (IntParameter(payload->parameters, u"MP") != 0 &&
        IntParameter(payload->parameters, u"Ghost") == 1) {
        // The own car as a ghost race shows it: undamaged, the record untouched.
        qzPlayerCarRecord copy = *record;
        // A full condition lies above the damage limit, so the preview shows a whole car. The
        // curve is computed from the copy too and therefore also describes the undamaged car.
        copy.setup.condition = 1.0f;
        ShowPlayerCarInGarage(copy, copy.setup.skinIndex);
        return;
    }
    ShowPlayerCarInGarage(*record, record->setup.skinIndex);
}

void qzPlayerCars::OnColor(qzMenuColorMsg* payload) {
    if (g_Career == nullptr || payload->item == nullptr) {
        return;
    }
    const int32_t player = IntParameter(payload->parameters, u"PlayerIndex");
    // The range tests come first and short-circuit, so a player number outside the array does not
    // reach `selectedCar`.
    const bool chosen = player >= 0 && player < qzCareer::kPlayers &&
                        payload->item->internalName.ToInt(0) == g_Career->selectedCar[player];
    if (chosen || payload->active != 0) {
        LerpColorFromAttribute(payload, u"Color1", 1.0f);
    }
}

void qzPlayerCars::OnUpdate(qzGameMenuUpdateMsg* payload) {
    if (g_Career == nullptr) {
        return;
    }
    const qzPropertyList& parameters = UpdateParameters(payload);
    // The list scrolls across only when the rows have a sideways offset and "OffsetY" is given as
    // 0. An "OffsetX" of 200 alone still scrolls down, because the missing "OffsetY" counts as 24.
    // The defaults must match those in `OnItems`, or the glide would run along the wrong axis.
    const bool across = FloatParameter(parameters, u"OffsetX") != 0.0f &&
                        FloatParameter(parameters, u"OffsetY", 24.0f) == 0.0f;
    GlideListTowards(payload, static_cast<float>(g_Career->playerCarScroll), across);
}

void qzPlayerCars::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    if (const int32_t* index = DesignatingIndex(payload->parameters)) {
        // Written in the same format as the row names in `OnItems`, so that the two can match.
        payload->selection = FormatString(u"%d", static_cast<int>(*index));
    }
}

void qzPlayerCars::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    if (g_Career == nullptr || payload->rows == nullptr) {
        return;
    }
    const std::vector<qzPlayerCarRecord>& records = g_Career->playerCars;
    const qzSharedString templateName = payload->parameters.Get(u"Template").Text();
    const float offsetX = FloatParameter(payload->parameters, u"OffsetX");
    const float offsetY = FloatParameter(payload->parameters, u"OffsetY", 24.0f);
    // The text key has to be there when the row is read from the template, so it travels in the
    // properties instead of being set afterwards. The `made` callback has nothing to do, as the
    // names are set below. The index stays within the records because their number is the count
    // asked for.
    FitTemplateRows(
        payload, records.size(), templateName, offsetX, offsetY, true,
        [](qzGameMenuItem*, size_t) {},
        [&records](size_t index) {
            // The row's text key: the car's display text, a key of the language table.
            qzPropertyList properties;
            const qzCareerCar* car = records[index].car;
            // A record without a definition still gets its row, with an empty key, so that row
            // numbers and record numbers stay equal.
            properties.Set(u"TextKey", car != nullptr ? car->displayText : qzSharedString());
            return properties;
        });
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i]->internalName = FormatString(u"%d", static_cast<int>(i));
    }
}

void qzPlayerCars::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (payload->row == nullptr) {
        return;
    }
    int32_t* index = DesignatingIndex(payload->parameters);
    if (index == nullptr) {
        return;
    }
    *index = payload->row->internalName.ToInt(0);
    // The index was written just before, so this look-up already finds the newly chosen car. It
    // may still find none, and then only the preview is left alone.
    if (const qzPlayerCarRecord* record = DesignatedCar(payload->parameters)) {
        ShowPlayerCarInGarage(*record, record->setup.skinIndex);
    }
    ScheduleMultiplayerRecord(payload->parameters);
}

// ---- skins: listed for the player's car, stored in player 0's

namespace {

// Ignores "PlayerIndex" on purpose of the rule above; only the mode selects the car. The result
// points into the career's record, so a write to it is a lasting change of the set-up.
qzCarSetup* PlayerZeroSetup(const qzPropertyList& parameters) {
    qzPlayerCarRecord* record =
        g_Career != nullptr ? g_Career->GetPlayerCar(0, Tournament(parameters)) : nullptr;
    return record != nullptr ? &record->setup : nullptr;
}

}  // namespace

void qzCarSkins::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    if (g_Career == nullptr) {
        return;
    }
    const qzCarSetup& setup = g_Career->GetPlayerCarSetup(0, Tournament(payload->parameters));
    payload->selection = FormatString(u"%d", static_cast<int>(setup.skinIndex));
}

void qzCarSkins::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    if (g_Career == nullptr || payload->rows == nullptr || g_Career->playerCars.empty()) {
        return;
    }
    const qzPlayerCarRecord* record = DesignatedCar(payload->parameters);
    // Uses the record's own type index, so the skins listed belong to the same type that
    // `ShowPlayerCarInGarage` puts on display.
    const qzCarType* type =
        record != nullptr ? CarTypeOfDefinition(record->car, record->typeIndex) : nullptr;
    if (type == nullptr) {
        return;
    }
    FitSkinRows(payload, *type, false);
}

void qzCarSkins::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (payload->row == nullptr) {
        return;
    }
    qzCarSetup* setup = PlayerZeroSetup(payload->parameters);
    if (setup == nullptr) {
        return;
    }
    const int32_t skin = payload->row->internalName.ToInt(0);
    setup->skinIndex = skin;
    if (const qzPlayerCarRecord* record = DesignatedCar(payload->parameters)) {
        // The skin is passed separately because the designated car may belong to another player,
        // whose set-up does not receive the new index.
        ShowPlayerCarInGarage(*record, skin);
    }
    ScheduleMultiplayerRecord(payload->parameters);
}

// Brings the stored skin back into the preview. It does not read the clicked row and changes
// nothing in the career.
void qzCarSkins::OnClicked(qzMenuMessage* payload) {
    const qzCarSetup* setup = PlayerZeroSetup(payload->parameters);
    const qzPlayerCarRecord* record = DesignatedCar(payload->parameters);
    if (setup != nullptr && record != nullptr) {
        ShowPlayerCarInGarage(*record, setup->skinIndex);
    }
}

// ---- part groups and their variations

namespace {

const qzCarType* DesignatedCarType(const qzPropertyList& parameters) {
    const qzPlayerCarRecord* record = DesignatedCar(parameters);
    return record != nullptr ? FirstCarType(record->car) : nullptr;
}

// Reaches the row and its direct children, no deeper. The children need the name because
// `qzCarPartVariations::OnItems` takes its part group from the name of its own list element.
void NameTree(qzGameMenuItem* row, const qzSharedString& value) {
    row->internalName = value;
    if (row->IsKindOf(qzPanel::kTypeId)) {
        for (qzGameMenuItem* child : static_cast<qzPanel*>(row)->children) {
            child->internalName = value;
        }
    }
}

}  // namespace

void qzCarParts::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    const qzCarType* type = DesignatedCarType(payload->parameters);
    if (type == nullptr || payload->rows == nullptr) {
        return;
    }
    FitTemplateRows(payload, type->partGroups.size(), payload->parameters.Get(u"Template").Text(),
                    FloatParameter(payload->parameters, u"OffsetX"),
                    FloatParameter(payload->parameters, u"OffsetY"), false,
                    [](qzGameMenuItem* row, size_t index) {
                        NameTree(row, FormatString(u"%d", static_cast<int>(index)));
                    });
}

void qzCarPartVariations::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    const qzCarType* type = DesignatedCarType(payload->parameters);
    if (type == nullptr || payload->rows == nullptr || payload->item == nullptr) {
        return;
    }
    // The list's name is the index of its part group, as `NameTree` writes it: "2" means the third
    // group. With 3 groups, 0 to 2 pass the test below.
    const int32_t group = payload->item->internalName.ToInt(0);
    if (group < 0 || group >= static_cast<int32_t>(type->partGroups.size())) {
        return;
    }
    const std::vector<qzCarPartOption>& options =
        type->partGroups[static_cast<size_t>(group)].options;
    FitTemplateRows(payload, options.size(), payload->parameters.Get(u"Template").Text(),
                    FloatParameter(payload->parameters, u"OffsetX"),
                    FloatParameter(payload->parameters, u"OffsetY"), true,
                    [](qzGameMenuItem* row, size_t index) {
                        row->internalName = FormatString(u"%d", static_cast<int>(index));
                    });
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    // Texts are set for kept rows too, since these may come from a group with other options. An
    // option's number is used as the id of its text in the language table, and a row without a
    // child is passed over by `SetRowText`.
    for (size_t i = 0; i < rows.size() && i < options.size(); ++i) {
        SetRowText(TemplateRowChild(rows[i], 0),
                   g_Engine.Language().GetText(static_cast<int>(options[i].number)));
    }
}
