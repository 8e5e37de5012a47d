/*
 * Lets the player set up the career's custom opponents (name, skill, on/off, car and skin) and
 * lists the opponents of the current race. Most handlers carry no opponent of their own: the
 * menu's "Index" parameter picks the entry of `g_Career->customOpponents`, and a bad index or a
 * missing career turns the call into a no-op. Choosing a car or skin row stores its number in that
 * entry and then shows the car in the garage from the stored values. The carousel's scroll
 * position lives in `g_Career->opponentCarScroll`, which the next and previous buttons move and
 * the list's update glides towards.
 */
#include "frontend/career/opponent_menus.h"

#include "app/engine.h"
#include "foundation/language.h"
#include "frontend/career/car_lists.h"
#include "frontend/career/car_statistics.h"
#include "frontend/career/career.h"
#include "menu/button.h"
#include "menu/text_button.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"
#include "video/texture.h"

#include <algorithm>
#include <vector>

namespace {

int32_t IntParameter(const qzPropertyList& parameters, const char16_t* name) {
    return parameters.Get(name).GetInt(0);
}

// Tests for a defined variable first, so a parameter the menu leaves out gives the caller's
// fallback.
float FloatParameter(const qzPropertyList& parameters, const char16_t* name, float fallback) {
    qzVariable& variable = parameters.Get(name);
    return variable.IsDefined() ? variable.GetFloat(fallback) : fallback;
}

// The custom opponent "Index" names, or null.
qzCustomOpponent* Opponent(const qzPropertyList& parameters) {
    // This check guards the career pointer as well as the range, so a non-null result also tells
    // callers that `g_Career` may be dereferenced.
    const int32_t index = IntParameter(parameters, u"Index");
    if (g_Career == nullptr || index < 0 || index >= qzCareer::kCustomOpponents) {
        return nullptr;
    }
    return &g_Career->customOpponents[index];
}

// Null exactly when `Opponent` is null for the same parameters; the button handlers rely on that
// when they dereference `Opponent` without a second test.
float* CarListPosition(const qzPropertyList& parameters) {
    return Opponent(parameters) != nullptr
               ? &g_Career->opponentCarScroll[IntParameter(parameters, u"Index")]
               : nullptr;
}

// The car definition at the opponent's car index, or null.
const qzCareerCar* OpponentCar(const qzCustomOpponent& opponent) {
    // Reads `g_Career` without a test: the argument must be an entry obtained through `Opponent`,
    // which has already ruled out a null career.
    const std::vector<std::unique_ptr<qzCareerCar>>& cars = g_Career->cars;
    if (opponent.carIndex < 0 || opponent.carIndex >= static_cast<int32_t>(cars.size())) {
        return nullptr;
    }
    return cars[static_cast<size_t>(opponent.carIndex)].get();
}

// Shows the opponent's car in slot Index + 1.
void ShowOpponentCar(const qzPropertyList& parameters) {
    const qzCustomOpponent* opponent = Opponent(parameters);
    if (opponent == nullptr) {
        return;
    }
    // A car index outside the car list leaves the slot as it is. Opponent 0 is shown in slot 1 and
    // opponent 2 in slot 3, so slot 0 is never touched from here.
    if (const qzCareerCar* car = OpponentCar(*opponent)) {
        ShowCarInGarage(car, 0, opponent->skinIndex, IntParameter(parameters, u"Index") + 1);
    }
}

// The language text of the integer key held by parameter "S<state>".
qzSharedString StateText(const qzPropertyList& parameters, int32_t state) {
    // For state 2 the parameter read is "S2", and its integer is the key looked up in the language
    // table, so the menu file decides the wording of each state.
    const qzSharedString name = FormatString(u"S%d", static_cast<int>(state));
    return g_Engine.Language().GetText(static_cast<int>(parameters.Get(name).GetInt(0)));
}

// The vehicle type of a definition's first type name (random fallback), or null.
const qzCarType* TypeOf(const qzCareerCar* car) {
    return CarTypeOfDefinition(car, 0);
}

}  // namespace

// ---- the name field

void qzAIName::FillText(qzMenuTextMsg* payload) {
    // Seeds the field from the career only while nobody is typing and the buffer is empty;
    // otherwise stored text would overwrite what the player is entering.
    if (!editing && editBuffer.text.IsEmpty()) {
        if (const qzCustomOpponent* opponent = Opponent(payload->parameters)) {
            editBuffer.text = opponent->name;
            editBuffer.cursor = editBuffer.text.Length();
            // `OnTextChanged` does not look at its message, so the index is kept here to tell it
            // which opponent the edited text belongs to.
            remembered = IntParameter(payload->parameters, u"Index");
            return;
        }
    }
    qzTextField::FillText(payload);
}

void qzAIName::OnTextChanged(qzTextChangedMsg*) {
    // The range test is needed because `remembered` comes from an earlier fill rather than from
    // this message, and the career may be gone by now.
    if (g_Career != nullptr && remembered >= 0 && remembered < qzCareer::kCustomOpponents) {
        g_Career->customOpponents[remembered].name = editBuffer.text;
    }
}

// ---- skill and on/off

void qzAISkill::OnText(qzMenuTextMsg* payload) {
    if (const qzCustomOpponent* opponent = Opponent(payload->parameters)) {
        payload->text = StateText(payload->parameters, opponent->skill);
    }
}

void qzAISkill::OnClicked(qzMenuMessage* payload) {
    if (qzCustomOpponent* opponent = Opponent(payload->parameters)) {
        // Cycles through 0 to 3, so 3 goes back to 0. The added 4 brings a negative stored value
        // into range too: -7 becomes -6, its remainder -2, and the result 2.
        opponent->skill = ((opponent->skill + 1) % 4 + 4) % 4;
    }
}

void qzAIEnabled::OnText(qzMenuTextMsg* payload) {
    if (const qzCustomOpponent* opponent = Opponent(payload->parameters)) {
        payload->text = StateText(payload->parameters, opponent->enabled ? 1 : 0);
    }
}

void qzAIEnabled::OnClicked(qzMenuMessage* payload) {
    if (qzCustomOpponent* opponent = Opponent(payload->parameters)) {
        opponent->enabled = !opponent->enabled;
    }
}

void qzAIEnabled::OnEnabled(qzMenuEnabledMsg* payload) {
    if (const qzCustomOpponent* opponent = Opponent(payload->parameters)) {
        payload->enabled = opponent->enabled ? 1 : 0;
    }
}

void qzAIEnabled::OnColor(qzMenuColorMsg* payload) {
    const qzCustomOpponent* opponent = Opponent(payload->parameters);
    // An enabled opponent keeps the colour the message came with; only a disabled one is
    // recoloured.
    if (opponent == nullptr || opponent->enabled) {
        return;
    }
    // Up to four components 0 to 255; the first one is always written.
    const qzSharedString text = payload->parameters.Get(u"DisabledColor").Text();
    float* components[4] = {&payload->colour.r, &payload->colour.g, &payload->colour.b,
                            &payload->colour.a};
    int32_t start = 0;
    for (int component = 0; component < 4; ++component) {
        if (component > 0 && start > text.Length()) {
            break;
        }
        // With "255,128,0,255" the first comma is at 3, so the first component reads "255" and the
        // next starts at 4 and reads "128", which the scaling below turns into about 0.5.
        const int32_t comma = text.FindChar(u',', 1, start);
        *components[component] = text.Mid(start, comma - start).ToFloat(0);
        start = comma + 1;
    }
    for (float* component : components) {
        *component *= 1.0f / 255.0f;
    }
}

// ---- the car carousel and its buttons

void qzAICars::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    if (g_Career == nullptr || payload->rows == nullptr) {
        return;
    }
    const std::vector<std::unique_ptr<qzCareerCar>>& cars = g_Career->cars;
    // Cars sit side by side: each row is shifted by its own width times its index, so with a width
    // of 120 the row at index 3 moves 360 to the right.
    FitTemplateRows(payload, cars.size(), payload->parameters.Get(u"Template").Text(), 0.0f, 0.0f,
                    true, [](qzGameMenuItem* row, size_t index) {
                        if (row->IsKindOf(qzButton::kTypeId)) {
                            const qzFloatRect rect = row->GetRect();
                            static_cast<qzButton*>(row)->x +=
                                (rect.x1 - rect.x0) * static_cast<float>(index);
                        }
                    });
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    for (size_t i = 0; i < rows.size() && i < cars.size(); ++i) {
        // The row's internal name is the car's index as decimal text; `OnSelectionChanged` parses
        // it back, so the two must keep the same format.
        rows[i]->internalName = FormatString(u"%d", static_cast<int>(i));
        const qzCarType* type = TypeOf(cars[i].get());
        SetRowText(
            TemplateRowChild(rows[i], 0),
            type != nullptr ? g_Engine.Language().GetText(type->name.CStr()) : qzSharedString());
        SetRowText(TemplateRowChild(rows[i], 1), u"Description");
        SetRowText(TemplateRowChild(rows[i], 2), u"365km/h");
    }
}

void qzAICars::OnUpdate(qzGameMenuUpdateMsg* payload) {
    // An update message may come without parameters; the empty list stands in for them so that the
    // reference below always binds to a live object.
    static const qzPropertyList none;
    const float* position = CarListPosition(payload->parameters ? *payload->parameters : none);
    if (position != nullptr) {
        GlideListTowards(payload, *position, true);
    }
}

void qzAICars::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    qzCustomOpponent* opponent = Opponent(payload->parameters);
    if (opponent == nullptr || payload->row == nullptr) {
        return;
    }
    const int32_t index = payload->row->internalName.ToInt(0);
    // The index comes from row text, so it is checked against the car list before it is stored.
    if (index < 0 || index >= static_cast<int32_t>(g_Career->cars.size())) {
        return;
    }
    // Must be stored before the call below, which reads the car from the opponent entry and not
    // from the row.
    opponent->carIndex = index;
    ShowOpponentCar(payload->parameters);
}

void qzAICars::OnClicked(qzMenuMessage* payload) {
    ShowOpponentCar(payload->parameters);
}

void qzNextAICar::OnEnabled(qzMenuEnabledMsg* payload) {
    const float* position = CarListPosition(payload->parameters);
    if (position == nullptr) {
        payload->enabled = 0;
        return;
    }
    // The scroll end is the length of all cars less the visible "Limit". With 10 cars, "Amount"
    // 200 and "Limit" 600 it is 1400, so the button works at 1200 and is disabled at 1400.
    const float end = static_cast<float>(g_Career->cars.size()) *
                          FloatParameter(payload->parameters, u"Amount", 0.0f) -
                      FloatParameter(payload->parameters, u"Limit", 0.0f);
    payload->enabled = *position < end ? 1 : 0;
}

void qzNextAICar::OnClicked(qzMenuMessage* payload) {
    float* position = CarListPosition(payload->parameters);
    if (position == nullptr) {
        return;
    }
    *position += FloatParameter(payload->parameters, u"Amount", 0.0f);
    const auto count = static_cast<int32_t>(g_Career->cars.size());
    // Safe to dereference because `position` was not null for the same parameters.
    qzCustomOpponent& opponent = *Opponent(payload->parameters);
    if (count > 0) {
        // The chosen car moves along with the scroll position but stops at the last one: with 10
        // cars, index 9 stays 9. The garage is not refreshed here.
        opponent.carIndex = std::clamp(opponent.carIndex + 1, 0, count - 1);
    }
}

void qzPrevAICar::OnEnabled(qzMenuEnabledMsg* payload) {
    const float* position = CarListPosition(payload->parameters);
    // Zero is the left end of the carousel, so a position at or below it disables the button.
    payload->enabled = position != nullptr && *position > 0.0f ? 1 : 0;
}

void qzPrevAICar::OnClicked(qzMenuMessage* payload) {
    float* position = CarListPosition(payload->parameters);
    if (position == nullptr) {
        return;
    }
    *position -= FloatParameter(payload->parameters, u"Amount", 0.0f);
    const auto count = static_cast<int32_t>(g_Career->cars.size());
    qzCustomOpponent& opponent = *Opponent(payload->parameters);
    // An empty list would give `std::clamp` an upper bound of -1, below its lower bound, which is
    // undefined behaviour.
    if (count > 0) {
        opponent.carIndex = std::clamp(opponent.carIndex - 1, 0, count - 1);
    }
}

// ---- the opponent's skins

void qzAICarSkins::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    const qzCustomOpponent* opponent = Opponent(payload->parameters);
    if (opponent == nullptr || payload->rows == nullptr || g_Career->playerCars.empty()) {
        return;
    }
    // The skins offered follow the opponent's chosen car; without a valid car or vehicle type the
    // existing rows stay as they are.
    const qzCarType* type = TypeOf(OpponentCar(*opponent));
    if (type == nullptr) {
        return;
    }
    FitSkinRows(payload, *type, true);
}

void qzAICarSkins::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    qzCustomOpponent* opponent = Opponent(payload->parameters);
    if (opponent == nullptr || payload->row == nullptr) {
        return;
    }
    // Relies on `FitSkinRows` naming each row with its skin number, as the car rows are named with
    // their index.
    opponent->skinIndex = payload->row->internalName.ToInt(0);
    ShowOpponentCar(payload->parameters);
}

void qzAICarSkins::OnClicked(qzMenuMessage* payload) {
    ShowOpponentCar(payload->parameters);
}

// ---- the race's opponents

namespace {

// A row's height: its rectangle's, or, for a text row not laid out yet (a text element measures
// itself when first drawn), the height its "Size" gives it.
float RowHeight(qzGameMenuItem* row) {
    const qzFloatRect rect = row->GetRect();
    // A rectangle without positive height counts as not laid out; without the fallback, stacked
    // text rows would all land on the same spot.
    if (rect.y1 > rect.y0) {
        return rect.y1 - rect.y0;
    }
    if (row->IsKindOf(qzTextButton::kTypeId)) {
        return static_cast<qzTextButton*>(row)->maxHeight;
    }
    return 0.0f;
}

}  // namespace

void qzAIList::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    if (g_Career == nullptr || payload->rows == nullptr) {
        return;
    }
    const qzSharedString current = g_Career->currentRace;
    const qzRaceListEntry& entry = FindRaceListEntry(current, FindRaceDefinition(current).raceKind);
    // Applies to both kinds of list: even the custom opponents are shown only when the current
    // race has an entry.
    if (entry.race == nullptr) {
        return;
    }
    std::vector<qzSharedString> texts;
    // "Quick" 1 lists the enabled custom opponents by their stored names; otherwise the race's own
    // opponents are listed, whose names are language keys and need a lookup. Disabled entries are
    // skipped, so a row's position is not an opponent's "Index".
    if (IntParameter(payload->parameters, u"Quick") == 1) {
        for (const qzCustomOpponent& opponent : g_Career->customOpponents) {
            if (opponent.enabled) {
                texts.push_back(opponent.name);
            }
        }
    } else {
        for (const qzCareerOpponent& opponent : entry.race->opponents) {
            texts.push_back(g_Engine.Language().GetText(opponent.name.CStr()));
        }
    }
    // Stacked: each new row moves down by its own height times its index.
    FitTemplateRows(payload, texts.size(), payload->parameters.Get(u"Template").Text(), 0.0f, 0.0f,
                    false, [](qzGameMenuItem* row, size_t index) {
                        if (row->IsKindOf(qzButton::kTypeId)) {
                            static_cast<qzButton*>(row)->y +=
                                RowHeight(row) * static_cast<float>(index);
                        }
                    });
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    for (size_t i = 0; i < rows.size() && i < texts.size(); ++i) {
        SetRowText(rows[i], texts[i]);
    }
}

void qzAIImage::OnImage(qzMenuImageMsg* payload) {
    const int32_t index = IntParameter(payload->parameters, u"Index");
    // Here "Index" counts the current race's opponents, not the custom ones. Outside that range
    // the message keeps its texture.
    const qzCareerRace& race = GetCurrentRaceDefinition();
    if (index < 0 || index >= static_cast<int32_t>(race.opponents.size())) {
        return;
    }
    // Hands over a plain pointer; the race definition's opponent keeps ownership of the image.
    payload->texture = race.opponents[static_cast<size_t>(index)].image.get();
}
