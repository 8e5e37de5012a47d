/*
 * Answers the menu messages of HUD elements from the state of one player's car. A handler finds
 * the car from the element's parameters with `HUDCar`, reads its fields and writes the result into
 * the payload; nothing is kept between messages. A handler that returns early leaves the payload
 * as it arrived, which is how an element keeps its own look when there is no car. The speed,
 * revolutions, gear and health texts send the object its own value message first, so the number
 * and the text come from one calculation.
 */
#include "race/hud/functions/player_status_functions.h"

#include "app/engine.h"
#include "foundation/math/vector3.h"
#include "menu/menu_loader.h"
#include "race/hud/functions/hud_function.h"
#include "race/rules/finish.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>

namespace {

// The object's own value answer for the text message's element and parameters.
template <typename Function>
float OwnValue(Function* function, const qzMenuTextMsg& text) {
    // The value starts at 0, and a value handler that finds no car leaves it there, so a speed
    // text then reads "0". Sending the message, rather than calling a handler directly, lets this
    // one template serve any class that answers `qzMenuValue`.
    qzMenuValueMsg value;
    value.parameters = text.parameters;
    value.item = text.item;
    value.value = 0.0f;
    SendMessageTo(function, qzMessages::qzMenuValue, &value);
    return value.value;
}

// Rounds to the nearest whole number instead of cutting off: 26.6 becomes "27".
void SetWholeNumber(qzMenuTextMsg* payload, float value) {
    payload->text = FormatString(u"%.0f", static_cast<double>(value));
}

}  // namespace

// --- Speed, revolutions, gear ---

void qzPlayerSpeed::OnValue(qzMenuValueMsg* payload) {
    if (qzCar* car = HUDCar(payload->parameters)) {
        payload->value = Vector3Length(car->GetLinearVel()) * 0.27f;
    }
}

void qzPlayerSpeed::OnText(qzMenuTextMsg* payload) {
    SetWholeNumber(payload, OwnValue(this, *payload));
}

// Takes the higher of the two engine speeds and then caps it: 7200 and 8300 give 8000, while 3000
// and 2500 give 3000. There is no lower bound.
void qzPlayerRPM::OnValue(qzMenuValueMsg* payload) {
    if (qzCar* car = HUDCar(payload->parameters)) {
        payload->value = std::min(std::max(car->engineSpeed, car->engineSpeedToSend), kLimit);
    }
}

void qzPlayerRPM::OnText(qzMenuTextMsg* payload) {
    SetWholeNumber(payload, OwnValue(this, *payload));
}

void qzPlayerGear::OnValue(qzMenuValueMsg* payload) {
    if (qzCar* car = HUDCar(payload->parameters)) {
        payload->value = static_cast<float>(car->gear);
    }
}

// Without a car the value stays 0, so the text is number 80011, the one for neutral; reverse (-1)
// gives 80010. The gear was a whole number before it became a float, so the cast back loses
// nothing.
void qzPlayerGear::OnText(qzMenuTextMsg* payload) {
    const float gear = OwnValue(this, *payload);
    payload->text = LanguageNumberText(kFirstGearText + static_cast<int32_t>(gear));
}

void qzPlayerGear::OnColor(qzMenuColorMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    if (car == nullptr) {
        return;
    }
    // The gear > 0 test comes first, so neutral and reverse stay white whatever `SelectGear`
    // answers. Either way the element's whole colour is replaced, alpha included.
    const bool shift = car->gear > 0 && car->gear != car->SelectGear(0.0f);
    payload->colour = shift ? qzColour{1.0f, 0.0f, 0.0f, 1.0f} : qzColour{1.0f, 1.0f, 1.0f, 1.0f};
}

// --- Boost, special-action points, health, steering ---

void qzPlayerBoost::OnValue(qzMenuValueMsg* payload) {
    // A car can be without a boost, so both the car and its boost are tested; if either is missing
    // the value is left alone.
    qzCar* car = HUDCar(payload->parameters);
    if (car != nullptr && car->GetBoost() != nullptr) {
        payload->value = car->GetBoost()->fuel;
    }
}

void qzPlayerBoost::OnColor(qzMenuColorMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    if (car == nullptr || car->GetBoost() == nullptr) {
        return;
    }
    if (car->GetBoost()->IsActive()) {
        LerpColorFromAttribute(payload, u"DisabledColor", 1.0f);
    }
}

namespace {

// A car without a type needs 0 points, which the callers treat as a requirement already met.
int32_t RequiredPoints(const qzCar& car) {
    return car.Type() != nullptr ? car.Type()->specialRequired : 0;
}

}  // namespace

void qzPlayerCoins::OnValue(qzMenuValueMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    if (car == nullptr) {
        return;
    }
    // A requirement of 0 gives a full bar and avoids a division by zero. Otherwise the answer is
    // the plain ratio: 3 of 4 points give 0.75, and 5 of 4 would give 1.25, since nothing clamps
    // it here.
    const int32_t required = RequiredPoints(*car);
    payload->value =
        required > 0 ? static_cast<float>(car->specialCharge) / static_cast<float>(required) : 1.0f;
}

void qzPlayerCoins::OnEnabled(qzMenuEnabledMsg* payload) {
    if (qzCar* car = HUDCar(payload->parameters)) {
        payload->enabled = car->specialCharge >= RequiredPoints(*car) ? 1 : 0;
    }
}

void qzPlayerCoins::OnColor(qzMenuColorMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    if (car == nullptr) {
        return;
    }
    if (car->specialCharge >= RequiredPoints(*car)) {
        LerpColorFromAttribute(payload, u"ActiveColor", 1.0f);
    }
    // The flash is blended after the active colour, so it acts on the result of that step and
    // shows whether or not the points suffice.
    LerpColorFromAttribute(payload, u"FlashColor", car->specialFlash);
}

void qzPlayerCoins::OnText(qzMenuTextMsg* payload) {
    if (qzCar* car = HUDCar(payload->parameters)) {
        payload->text =
            FormatElementText(ElementFormat(*payload), {car->specialCharge, RequiredPoints(*car)});
    }
}

void qzPlayerHealth::OnValue(qzMenuValueMsg* payload) {
    // This is the answer when there is no car. With a car it is replaced by the ratio, 30 of 40
    // giving 0.75, or by 0 when the maximum is not positive, which avoids a division by zero.
    payload->value = 0.5f;
    if (qzCar* car = HUDCar(payload->parameters)) {
        payload->value = car->maxHealth > 0.0f ? car->health / car->maxHealth : 0.0f;
    }
}

void qzPlayerHealth::OnText(qzMenuTextMsg* payload) {
    SetWholeNumber(payload, OwnValue(this, *payload));
}

void qzPlayerSteer::OnValue(qzMenuValueMsg* payload) {
    if (qzCar* car = HUDCar(payload->parameters)) {
        payload->value = car->steering;
    }
}

void qzPlayerSteer::OnText(qzMenuTextMsg* payload) {
    if (qzCar* car = HUDCar(payload->parameters)) {
        payload->text =
            FormatElementText(ElementFormat(*payload), {static_cast<double>(car->steering)});
    }
}

// --- Weapons ---

void qzPlayerAmmo::OnText(qzMenuTextMsg* payload) {
    // The dashes stay when there is no car or "Index" is outside 0 to 2; the range test also
    // guards the read of `ammo`.
    payload->text = u"---";
    qzCar* car = HUDCar(payload->parameters);
    const int32_t slot = IntAttribute(payload->parameters, u"Index", 0);
    if (car != nullptr && slot >= 0 && slot < 3) {
        payload->text = FormatString(u"%d", car->ammo[slot]);
    }
}

void qzPlayerAmmo::OnColor(qzMenuColorMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    if (car == nullptr) {
        return;
    }
    const int32_t slot = IntAttribute(payload->parameters, u"Index", 0);
    if (slot >= 0 && slot < 3 && car->ammo[slot] == 0) {
        LerpColorFromAttribute(payload, u"DisabledColor", 1.0f);
    }
    // With "CheckTarget" set, the element is hidden while the car has no locked target. This comes
    // after the blend so that the alpha of "DisabledColor" cannot make it visible again.
    if (IntAttribute(payload->parameters, u"CheckTarget", 0) != 0 && car->lockedTargetId == 0) {
        payload->colour.a = 0.0f;
    }
}

void qzPlayerWeapon::OnColor(qzMenuColorMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    if (car == nullptr) {
        return;
    }
    // Elements whose "Index" differs from the selected weapon are dimmed; the matching one keeps
    // its own colour. A missing "Index" counts as 0.
    if (IntAttribute(payload->parameters, u"Index", 0) != car->selectedWeapon) {
        LerpColorFromAttribute(payload, u"DisabledColor", 1.0f);
    }
}

// --- Flashes ---

void qzPlayerCombo::OnColor(qzMenuColorMsg* payload) {
    if (HUDCar(payload->parameters) != nullptr) {
        payload->colour.a = 0.0f;
    }
}

void qzPlayerCombo::OnText(qzMenuTextMsg* payload) {
    if (HUDCar(payload->parameters) != nullptr) {
        // The element's text key is read as a number and used directly as the number of the
        // language text.
        const int32_t base = static_cast<int32_t>(payload->textKey.ToInt());
        payload->text = LanguageNumberText(base);
    }
}

void qzPlayerBonus::OnColor(qzMenuColorMsg* payload) {
    const int32_t slot = IntAttribute(payload->parameters, u"Index", 0);
    // The test covers five slots, 0 to 4. With another "Index", or without a car, the element
    // keeps its colour.
    if (HUDCar(payload->parameters) != nullptr && slot >= 0 && slot < 5) {
        payload->colour.a = 0.0f;
    }
}

void qzPlayerDamage::OnColor(qzMenuColorMsg* payload) {
    if (HUDCar(payload->parameters) != nullptr) {
        LerpColorFromAttribute(payload, u"FlashColor", 1.0f);
        // The alpha is cleared last, because the blend above may have changed it.
        payload->colour.a = 0.0f;
    }
}

void qzRaceConnectionInterrupted::OnColor(qzMenuColorMsg* payload) {
    if (HUDCar(payload->parameters) != nullptr) {
        payload->colour.a = 0.0f;
    }
}

// --- Hits ---

namespace {

// The car's hit-by slot "Index" (0 to 2), or -1.
int32_t HitSlot(const qzPropertyList& parameters) {
    const int32_t slot = IntAttribute(parameters, u"Index", 0);
    return slot >= 0 && slot < 3 ? slot : -1;
}

// Finds the entity with this id and checks its kind before the cast, since an id may belong to
// something other than a car. Answers null when there is no such entity or it is no car, so
// callers must test the result.
qzCar* CarById(int32_t id) {
    qzEntity* entity = HUDEntity(id);
    return entity != nullptr && entity->IsKindOf(qzCar::kTypeId) ? static_cast<qzCar*>(entity)
                                                                 : nullptr;
}

}  // namespace

void qzPlayerHit::OnColor(qzMenuColorMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    const int32_t slot = HitSlot(payload->parameters);
    if (car != nullptr && slot >= 0) {
        // The slot's timer is the blend amount, so the colour follows it as it changes.
        LerpColorFromAttribute(payload, u"DisabledColor", car->actionHitTimers[slot]);
    }
}

void qzPlayerHit::OnImage(qzMenuImageMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    const int32_t slot = HitSlot(payload->parameters);
    if (car == nullptr || slot < 0) {
        return;
    }
    const qzCar* other = CarById(car->actionHitIds[slot]);
    // The player's own car type stands in only when the other car cannot be found. If that car
    // exists but has no type, or the chosen type has no hit texture, the element keeps its image.
    const qzCarType* type = other != nullptr ? other->Type() : car->Type();
    if (type != nullptr && type->hitTexture != nullptr) {
        payload->texture = type->hitTexture.get();
    }
}

void qzPlayerHit::OnText(qzMenuTextMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    const int32_t slot = HitSlot(payload->parameters);
    if (car == nullptr || slot < 0) {
        return;
    }
    const int32_t otherId = car->actionHitIds[slot];
    if (IntAttribute(payload->parameters, u"CarName", 0) != 0) {
        const qzCar* other = CarById(otherId);
        if (other != nullptr && other->Type() != nullptr) {
            const qzSharedString name = g_Engine.Language().GetText(other->Type()->name.CStr());
            payload->text = FormatElementText(ElementFormat(*payload), {name.CStr()});
        }
        // With "CarName" the handler ends here even if no name was found, so the text stays as it
        // was and does not fall back to the racer's name.
        return;
    }
    qzFinish* finish = HUDFinish();
    // The racer is looked up in the race's table by car id, so this path does not need the car
    // entity itself. Without race rules the index is -1 and the text is left alone.
    const int32_t racer = finish != nullptr ? finish->FindRacerByCar(otherId) : -1;
    if (racer >= 0) {
        const qzSharedString name = finish->GetRacerName(racer);
        payload->text = FormatElementText(ElementFormat(*payload), {name.CStr()});
    }
}

void qzCrosshairColorFunc::OnColor(qzMenuColorMsg* payload) {
    // No car is needed here. The alpha is written in both cases, so an alpha set on the element is
    // replaced by 1 while the race runs; an undefined variable counts as not paused.
    qzVariable& pause = g_Variables.Get(u"INTPause");
    payload->colour.a = pause.IsDefined() && pause.GetInt(0) != 0 ? 0.0f : 1.0f;
}
