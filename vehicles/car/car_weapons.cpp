// The car's weapons, its unique special and the action objects that act on it.
//
// The input record fires them (vehicles/car/car_input.cpp): the weapon bit fires the selected
// slot (`FireWeapon`), the unique-special bit spends the special's charge (`UseUniqueSpecial`).
// Action objects send `qzActionMessage`: a spin, a drag, a blocked or wobbling wheel, a hit; the
// car's update plays them out from their timers (car_update.cpp).
//
// The driver figure (vehicles/car/driver_figure.h) plays the matching animation.
//
// The effects the weapons, specials and actions start are told the car as their owner
// ("OwnerID"). The flying saucer of the "Ufo" special is an aircraft's: the car asks the maker
// the aircraft install (vehicles/car/ufo_maker.h) and adds the saucer to its own manager.
#include "foundation/shared_string.h"
#include "model/mesh/mesh_messages.h"
#include "platform/text/random.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/car/driver_figure.h"
#include "vehicles/car/ufo_maker.h"
#include "vehicles/types/car_type.h"

#include <algorithm>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kSourceTime = 5.0f;

// The effects of a weapon, special or action, told the car as their owner: the attached one
// follows the car's model, the other starts at the car's body.
void StartCarEffects(qzCar& car, const qzCarEffectPair& effects) {
    const qzSharedString owner = FormatString(u"%d", car.GetEntityId());
    qzUpdateEffectVarMsg ownerVariable{u"OwnerID", owner.CStr()};
    if (!effects.attachedEffect.IsEmpty()) {
        if (qzEntity* effect = StartCarEffect(&car, effects.attachedEffect, true)) {
            SendMessageTo(effect, qzMessages::qzUpdateEffectVar, &ownerVariable);
        }
    }
    if (!effects.effect.IsEmpty()) {
        if (qzEntity* effect = StartCarEffect(&car, effects.effect, false)) {
            qzUpdateOrientationMsg placement;
            placement.placement =
                MatrixFromQuaternionPosition(car.GetQuaternion(), car.GetPosition());
            placement.linearVelocity = car.GetLinearVel();
            SendMessageTo(effect, qzMessages::qzUpdateOrientation, &placement);
            SendMessageTo(effect, qzMessages::qzUpdateEffectVar, &ownerVariable);
        }
    }
}

// The car's driver figure, or null without one.
qzAnimatedDriver* Figure(const qzCar& car) {
    qzEntity* figure = car.GetRiderFigure();
    return figure != nullptr && figure->IsKindOf(qzAnimatedDriver::kTypeId)
               ? static_cast<qzAnimatedDriver*>(figure)
               : nullptr;
}

// Enters `id` into three (id, timer) slots: the slot already holding it while its timer runs,
// else the first whose timer has run out, else the one with the smallest timer.
int32_t EnterSource(int32_t (&ids)[3], float (&timers)[3], int32_t id) {
    int32_t slot = -1;
    for (int32_t i = 0; i < 3 && slot < 0; ++i) {
        if (ids[i] == id && timers[i] > 0.0f) {
            slot = i;
        }
    }
    for (int32_t i = 0; i < 3 && slot < 0; ++i) {
        if (timers[i] <= 0.0f) {
            slot = i;
        }
    }
    if (slot < 0) {
        slot = static_cast<int32_t>(std::min_element(timers, timers + 3) - timers);
    }
    ids[slot] = id;
    timers[slot] = kSourceTime;
    return slot;
}

}  // namespace

void qzCar::SetWeapon(int32_t slot) {
    selectedWeapon = slot;
    if (slot >= 0 && slot < kWeaponSlots) {
        weaponCharges[slot] = 1.0f;
    }
    if (type_ != nullptr && slot >= 0 && slot < static_cast<int32_t>(type_->weapons.size()) &&
        type_->weapons[static_cast<size_t>(slot)].autoActivate != 0.0f) {
        FireWeapon();
    }
}

void qzCar::FireWeapon() {
    if (type_ == nullptr || selectedWeapon < 0 ||
        selectedWeapon >= static_cast<int32_t>(type_->weapons.size())) {
        selectedWeapon = -1;
        return;
    }
    const qzCarWeapon& weapon = type_->weapons[static_cast<size_t>(selectedWeapon)];
    StartCarEffects(*this, weapon.effects);
    weaponTimer = std::max(weapon.autoActivate, weapon.visibleTime);
    if ((selectedWeapon == 4 || selectedWeapon == 6) && boost_ != nullptr) {
        boost_->Force(weaponTimer);
    }
    if (qzAnimatedDriver* figure = Figure(*this)) {
        figure->PlayPickup(selectedWeapon);
    }
    lastFiredWeapon = selectedWeapon;
    selectedWeapon = -1;
}

void qzCar::UseUniqueSpecial() {
    if (type_ == nullptr) {
        return;
    }
    StartCarEffects(*this, type_->specialEffects);
    if (qzAnimatedDriver* figure = Figure(*this)) {
        figure->PlaySpecialAction();
    }
    specialCharge -= type_->specialCost;
    specialCooldown = type_->specialRechargeTime;
    if (type_->specialActionKind == 0) {
        ramTimer = type_->uniqueRamDuration;
    } else if (type_->specialActionKind == 3) {
        LaunchSpecialUfo();
    }
}

void qzCar::LaunchSpecialUfo() {
    qzSpecialUfoMaker* maker = SpecialUfoMaker();
    qzEntityManager* manager = Manager();
    if (maker == nullptr) {
        NotYetForCar(u"The car's flying saucer special", u"aircraft");
        return;
    }
    if (manager == nullptr) {
        return;
    }
    const qzSpecialUfoLaunch launch{
        PickSpecialUfoTarget(*this), type_->ufoHeightAdd, type_->ufoHeightMul, type_->ufoMoveTime,
        type_->ufoHangTime,          type_->ufoLifetime,  GetEntityId()};
    if (qzEntity* saucer = maker->MakeSpecialUfo(launch)) {
        manager->AddEntity(saucer);
    }
}

void qzCar::OnActionMessage(qzActionMessageInfo* action) {
    HandleAction(action->kind, action->source);
}

int32_t qzCar::HandleAction(int32_t kind, int32_t source) {
    const qzCarType* type = type_;
    switch (kind) {
        case 0:
            if (spinValue <= 0.0f) {
                spinValue = 1.0f;
                shownSpin = shownSpin > 0.0f ? shownSpin + 1.0f : 1.0f;
                if (type != nullptr) {
                    StartCarEffects(*this, type->spinEffects);
                }
                if (qzAnimatedDriver* figure = Figure(*this)) {
                    figure->PlayAction(0);
                }
            }
            break;
        case 1:
            if (delayTimer <= 0.0f) {
                delayTimer = 1.0f;
                if (type != nullptr) {
                    StartCarEffects(*this, type->delayEffects);
                }
            }
            break;
        case 2:
            if (steerJoltTimer <= 0.0f) {
                steerJoltTimer = 1.0f;
                steerJoltValue = (qz::platform::Rand() & 1) != 0 ? 1.0f : -1.0f;
                if (type != nullptr) {
                    StartCarEffects(*this, type->steerBlockEffects);
                }
            }
            break;
        case 3:
            if (hitTimer <= 0.0f) {
                hitTimer = type != nullptr ? type->hitTime : 0.0f;
                if (type != nullptr) {
                    StartCarEffects(*this, type->hitEffects);
                }
                if (qzAnimatedDriver* figure = Figure(*this)) {
                    figure->PlayHit();
                }
            }
            break;
        case 4:
            if (wobbleTimer <= 0.0f) {
                wobbleTimer = 1.0f;
                wobblePhase = static_cast<float>(qz::platform::Rand()) /
                              static_cast<float>(qz::platform::kRandMax) * kTwoPi;
                if (type != nullptr) {
                    StartCarEffects(*this, type->randomSteerEffects);
                }
            }
            break;
        default:
            break;
    }
    qzEntityManager* manager = Manager();
    qzEntity* other = manager != nullptr ? manager->GetEntity(source) : nullptr;
    if (other == nullptr || !other->IsKindOf(kTypeId)) {
        return -1;
    }
    return EnterSource(recentSourceIds, recentSourceTimers, source);
}
