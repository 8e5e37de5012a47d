/*
 * Keeps a menu list in step with the race's table of racers and fills its rows in order of place.
 * An update first trims or extends the row list to the number of racers, then finds the racer
 * holding the place of each row and passes the row to one of three uses: entity reference, name
 * tag or standing. The rows last from one update to the next, so what a fill does not write stays
 * as it was. The small helpers accept missing or unsuitable elements and do nothing with them,
 * apart from `SetEntityReference`, which needs a real element.
 */
#include "race/hud/functions/race_players_function.h"

#include "foundation/entity_manager.h"
#include "menu/button.h"
#include "menu/menu_loader.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "race/camera/entity_camera.h"
#include "race/hud/functions/hud_function.h"
#include "race/rules/finish.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/types/car_type.h"

#include "app/engine.h"

#include <vector>

namespace {

// Reads four attributes named prefix plus channel, such as "Color0R" to "Color0A". Each missing
// channel takes its own fallback: with white as the fallback and only "HumanColorG" set to 0, the
// result is {1, 0, 1, 1}.
qzColour ColourAttributes(const qzPropertyList& parameters, const char16_t* prefix,
                          const qzColour& fallback) {
    const char16_t* channels[] = {u"R", u"G", u"B", u"A"};
    const float defaults[] = {fallback.r, fallback.g, fallback.b, fallback.a};
    float values[4];
    for (int32_t i = 0; i < 4; ++i) {
        values[i] = FloatAttribute(parameters, FormatString(u"%ls%ls", prefix, channels[i]).CStr(),
                                   defaults[i]);
    }
    return {values[0], values[1], values[2], values[3]};
}

// Null when the item is null or is not a panel, since the dynamic cast gives null for both.
std::vector<qzGameMenuItem*>* ChildrenOf(qzGameMenuItem* item) {
    auto* panel = dynamic_cast<qzPanel*>(item);
    return panel != nullptr ? &panel->children : nullptr;
}

// An index outside the children gives null, which the setters below accept. This is what lets a
// template have fewer children than a use asks for.
qzGameMenuItem* Child(qzGameMenuItem* item, int32_t index) {
    std::vector<qzGameMenuItem*>* children = ChildrenOf(item);
    if (children == nullptr || index < 0 || index >= static_cast<int32_t>(children->size())) {
        return nullptr;
    }
    return (*children)[static_cast<size_t>(index)];
}

void SetText(qzGameMenuItem* element, const qzSharedString& text) {
    if (auto* button = dynamic_cast<qzTextButton*>(element)) {
        button->SetText(text);
    }
}

// Both colours are written so that they agree after the fill. Elements that are not a `qzButton`
// are skipped.
void SetColour(qzGameMenuItem* element, const qzColour& colour) {
    if (auto* button = dynamic_cast<qzButton*>(element)) {
        button->normalColour = colour;
        button->currentColour = colour;
    }
}

void SetPosition(qzGameMenuItem* element, float x, float y) {
    if (auto* button = dynamic_cast<qzButton*>(element)) {
        button->x = x;
        button->y = y;
    }
}

// The item and every element inside it stand for the car.
void SetEntityReference(qzGameMenuItem* element, int32_t carId) {
    // The element is used before any test, so it must not be null. Panels inside panels are
    // reached by the recursion.
    element->entityReference = carId;
    if (auto* panel = dynamic_cast<qzPanel*>(element)) {
        for (qzGameMenuItem* child : panel->children) {
            SetEntityReference(child, carId);
        }
    }
}

// The kind is checked before the cast, because the id may name an entity that is not a car;
// callers must handle null.
qzCar* CarWithId(int32_t id) {
    qzEntity* entity = HUDEntity(id);
    return entity != nullptr && entity->IsKindOf(qzCar::kTypeId) ? static_cast<qzCar*>(entity)
                                                                 : nullptr;
}

void FillNameTag(qzGameMenuItem* item, const qzFinish& finish, int32_t racer, int32_t place,
                 const qzPropertyList& parameters, const qzColour& human) {
    qzLevelRuntime* level = HUDLevel();
    const int32_t player = IntAttribute(parameters, u"PlayerIndex", 0);
    qzEntityCamera* camera = level != nullptr ? level->GetPlayerCamera(player) : nullptr;
    qzCar* car = CarWithId(finish.racers[static_cast<size_t>(racer)].carId);
    qzCarPlacement placement;
    if (car != nullptr) {
        SendMessageTo(car, qzMessages::qzOrientationQuery, &placement);
    }
    // The tag is moved off screen first and brought back only if the tests below pass, so a car
    // that is hidden, too far away or out of view leaves no tag at its old position.
    SetPosition(item, -1000.0f, 0.0f);
    const float range = FloatAttribute(parameters, u"MaxVisRange", 10000.0f);
    // The missing car and camera are ruled out first, as the later tests use both. Distances are
    // compared squared, which saves a square root: a range of 10000 is tested as 100,000,000.
    if (car != nullptr && camera != nullptr && car->visible &&
        finish.FindRacerByPlayerCamera(player) != racer &&
        Vector3LengthSquared(placement.position - camera->GetPosition()) < range * range) {
        const qzVector3 point = placement.position + qzVector3{0.0f, 20.0f, 0.0f};
        bool inside = true;
        // The raised point must have a positive distance from every frustum plane; a point exactly
        // on a plane counts as outside. The test comes before the projection because a point
        // behind the camera can still project to screen coordinates.
        for (const qzFrustumPlane& plane : camera->frustum.planes) {
            inside = inside && plane.Distance(point) > -0.0f;
        }
        if (inside) {
            const qzPoint2 screen = camera->ProjectToViewport(point);
            SetPosition(item, screen.x, screen.y);
        }
    }
    qzGameMenuItem* first = Child(item, 0);
    // The text is filled even while the tag is off screen. `place` counts from 0, so with a
    // "KeyOffset" of 500 the leader gets language text 500 and the next racer 501.
    if (IntAttribute(parameters, u"ShowPlace", 0) != 0) {
        SetText(first, LanguageNumberText(IntAttribute(parameters, u"KeyOffset", 0) + place));
    } else {
        SetText(first, finish.GetRacerName(racer));
    }
    if (car != nullptr && level != nullptr && level->IsPlayerEntity(car)) {
        SetColour(first, human);
    }
}

void FillStanding(qzGameMenuItem* item, const qzFinish& finish, int32_t racer, int32_t place,
                  const qzPropertyList& parameters, const qzColour& human) {
    // `place` counts from 0: with an "OffsetY" of 22 the leader's row is at y 0 and the third
    // (place 2) at y 44, while the text below shows place + 1, here "3".
    SetPosition(item, static_cast<float>(place) * FloatAttribute(parameters, u"OffsetX", 0.0f),
                static_cast<float>(place) * FloatAttribute(parameters, u"OffsetY", 0.0f));
    const bool own = finish.FindRacerByPlayer(IntAttribute(parameters, u"PlayerIndex", 0)) == racer;
    SetColour(item, own ? ColourAttributes(parameters, u"Player", {1.0f, 1.0f, 1.0f, 1.0f})
                        : ColourAttributes(parameters, u"Normal", {1.0f, 1.0f, 1.0f, 1.0f}));
    // Place, name and gap use three children in a row from this index. An "ItemOffset" of 1 uses
    // children 1, 2 and 3 and leaves child 0 to the template.
    const int32_t first = IntAttribute(parameters, u"ItemOffset", 0);
    SetText(Child(item, first), FormatString(u"%d", place + 1));
    qzCar* car = CarWithId(finish.racers[static_cast<size_t>(racer)].carId);
    qzGameMenuItem* name = Child(item, first + 1);
    if (IntAttribute(parameters, u"CarName", 0) != 0) {
        if (car != nullptr && car->Type() != nullptr) {
            SetText(name, g_Engine.Language().GetText(car->Type()->name.CStr()));
        }
    } else {
        SetText(name, finish.GetRacerName(racer));
    }
    qzLevelRuntime* level = HUDLevel();
    if (car != nullptr && level != nullptr && level->IsPlayerEntity(car)) {
        SetColour(name, human);
    }
    qzGameMenuItem* gap = Child(item, first + 2);
    // The language text numbered "TimeKey" is the format for the gap; rounding is on unless
    // "Roundoff" is 0.
    const qzSharedString format = LanguageNumberText(IntAttribute(parameters, u"TimeKey", 0));
    SetText(gap,
            finish.GetGapText(racer, format.CStr(), IntAttribute(parameters, u"Roundoff", 1) != 0));
    const qzColour gaps[] = {
        ColourAttributes(parameters, u"Color0", {1.0f, 0.0f, 0.0f, 1.0f}),
        ColourAttributes(parameters, u"Color1", {1.0f, 1.0f, 1.0f, 1.0f}),
        ColourAttributes(parameters, u"Color2", {0.0f, 1.0f, 0.0f, 1.0f}),
    };
    // The relative place plus 1 is the index into the colours: -1 picks "Color0", 0 "Color1" and 1
    // "Color2". The range test keeps other values from reading outside the array; the gap then
    // keeps its colour.
    const int32_t relative = finish.GetRelativePlace(racer);
    if (relative >= -1 && relative <= 1) {
        SetColour(gap, gaps[relative + 1]);
    }
}

}  // namespace

void qzRacePlayers::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    qzFinish* finish = HUDFinish();
    if (finish == nullptr || payload->rows == nullptr) {
        return;
    }
    const qzPropertyList& parameters = payload->parameters;
    std::vector<qzGameMenuItem*>& items = *payload->rows;
    const size_t count = finish->racers.size();
    // Surplus rows go from the end, so the remaining ones keep their places: 8 rows for 6 racers
    // lose the last two. A row is taken off the list before it is deleted, so the list never holds
    // a dead pointer.
    while (items.size() > count) {
        qzGameMenuItem* last = items.back();
        items.pop_back();
        // A row still registered as a menu root has to be deleted through the menu loader; rows
        // loaded below were released from it and are deleted directly.
        if (IsMenuRoot(last)) {
            DeleteMenuRoot(last);
        } else {
            delete last;
        }
    }
    qzSharedString templateName = TextAttribute(parameters, u"Template");
    if (templateName.IsEmpty()) {
        templateName = u"RacePlayers_Template.qzMenu";
    }
    while (items.size() < count) {
        qzGameMenuItem* item = LoadMenuElement(templateName, false, qzPropertyList());
        // Without this exit a template that cannot be loaded would keep the loop running forever.
        // The list stays short and the next update tries again.
        if (item == nullptr) {
            break;
        }
        // The list owns its rows and deletes them with itself: a row left among the loaded
        // menu roots would be deleted a second time when the menus are released.
        ReleaseMenuRoot(item);
        items.push_back(item);
    }
    const qzColour human = ColourAttributes(parameters, u"HumanColor", {1.0f, 1.0f, 1.0f, 1.0f});
    // Runs over the rows, not the racers, because a failed load can leave fewer rows than racers.
    for (size_t place = 0; place < items.size(); ++place) {
        const int32_t racer = finish->FindRacerByPlace(static_cast<int32_t>(place));
        // A place that no racer holds is skipped. The test also guards the index, which the fill
        // functions use on `racers` without checking it.
        if (racer < 0 || racer >= static_cast<int32_t>(count)) {
            continue;
        }
        qzGameMenuItem* item = items[place];
        // "PlayerPos" takes precedence over "PlayerText", and such a row gets no text, colour or
        // position here.
        if (IntAttribute(parameters, u"PlayerPos", 0) != 0) {
            SetEntityReference(item, finish->racers[static_cast<size_t>(racer)].carId);
            continue;
        }
        if (IntAttribute(parameters, u"PlayerText", 0) != 0) {
            FillNameTag(item, *finish, racer, static_cast<int32_t>(place), parameters, human);
        } else {
            FillStanding(item, *finish, racer, static_cast<int32_t>(place), parameters, human);
        }
    }
}
