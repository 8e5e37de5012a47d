// The car's effect variables, body matrix and the stand-ins of the subsystems not built yet.
#include "vehicles/car/car_effects.h"
#include "vehicles/car/car_side_ram.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "model/mesh/advanced_mesh.h"
#include "platform/text/random.h"
#include "scene/effect_maker.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/types/car_type.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"
#include "video/texture.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

// Turns the car's state into what its current model shows: UpdateEffects steps the light fades,
// sends the named effect variables, then builds the body and wheel matrices and hands them to the
// model in one array. The fades live in the car and advance even when it has no model, while the
// variables and matrices then go nowhere. StartCarEffect makes separate effect entities that can
// be tied to the model. NotYetForCar prints its console notices from one memory shared by all
// cars.
void NotYetForCar(const char16_t* what, const char16_t* missing) {
    static std::set<std::u16string> said;
    // The subject alone is the key: a second call with the same subject but another missing part
    // prints nothing.
    if (said.insert(what).second) {
        ConsolePrintf(&g_Console, "%ls is not available yet: this version has no %ls", what,
                      missing);
    }
}

qzEntity* StartCarEffect(qzCar* car, const qzSharedString& fileName, bool attach) {
    qzEntityManager* manager = car->GetManager();
    // Tested before MakeEffect, so that no effect is created without a manager to take it.
    if (manager == nullptr || fileName.IsEmpty()) {
        return nullptr;
    }
    qzEntity* effect = MakeEffect(fileName, 1);
    if (effect == nullptr) {
        return nullptr;
    }
    // The effect is added first because the model lists its entities by the id that AddEntity
    // returns. A car without a current model still gets the effect back, added to the manager but
    // attached to nothing.
    const int32_t id = manager->AddEntity(effect);
    if (attach && car->CurrentModel() != nullptr) {
        car->CurrentModel()->listedEntities.push_back(id);
    }
    return effect;
}

void CreateCarExplosion(qzCar*, const qzVector3&) {
    NotYetForCar(u"The car's explosion", u"effects");
}

float StepLightFade(float fade, bool on, float dt) {
    // With dt 0.02 a dark light gains 0.2 a step and is full after five, but takes ten steps of
    // 0.1 to go out. The limits absorb a long frame: 0.9 with dt 0.05 would reach 1.4 and stops at
    // 1.
    return on ? std::min(1.0f, fade + 10.0f * dt) : std::max(0.0f, fade - 5.0f * dt);
}

void UpdateCarLights(qzCar* car, float dt) {
    const float brakeInput = car->input.GetBrake();
    car->lightFades[0] = StepLightFade(car->lightFades[0], car->headlights, dt);
    // This fade is also up while the headlights are on, so it cannot tell whether the car is
    // braking; the next one follows the brake alone.
    car->lightFades[1] =
        StepLightFade(car->lightFades[1], car->headlights || brakeInput != 0.0f, dt);
    car->lightFades[2] = StepLightFade(car->lightFades[2], brakeInput != 0.0f, dt);
    car->lightFades[3] = StepLightFade(car->lightFades[3], car->gear == -1, dt);
    if (car->CurrentModel() == nullptr) {
        return;
    }
    auto flag = [](bool on) { return on ? u"1" : u"0"; };
    // Effect variables travel as text, so 0.5 goes out as 0.500000. The digits are plain ASCII and
    // can be widened to char16_t one by one.
    auto number = [](float value) {
        char text[32];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
        return std::u16string(text, text + std::char_traits<char>::length(text));
    };
    const float h = car->health;
    const float m = car->maxHealth;
    car->SendEffectVar(u"PlayerOnly", flag(car->playerIndex >= 0 && !car->computerDriven));
    // The smoke flags overlap: with a maximum of 500, health 125 sets the 25 percent flag, health
    // 50 sets that and the 10 percent flag, and health 0 sets all three.
    car->SendEffectVar(u"DestroyedSmoke", flag(h <= 0.0f));
    car->SendEffectVar(u"10pSmoke", flag(h <= 0.1f * m));
    car->SendEffectVar(u"25pSmoke", flag(h <= 0.25f * m));
    // The string made by number lives until the end of the statement, so its pointer is valid only
    // during the call.
    car->SendEffectVar(u"HeadLight", number(car->lightFades[0]).c_str());
    car->SendEffectVar(u"BrakeLight", number(car->lightFades[1]).c_str());
    car->SendEffectVar(u"RealBrakeLight", number(car->lightFades[2]).c_str());
    car->SendEffectVar(u"RearLight", number(car->lightFades[3]).c_str());
    car->SendEffectVar(u"Crashing", flag(car->crashTimer > 0.0f));
    car->SendEffectVar(u"Accelerating", number(car->input.GetThrottle()).c_str());
    const bool boosting = car->GetBoost() != nullptr && car->GetBoost()->IsActive();
    car->SendEffectVar(u"BoostLight", flag(boosting || car->ramTimer > 0.0f));
}

void DeclareCarDecalVariables(qzShaderVarSet& materials) {
    materials.Declare(u"DecalMatrix", kShaderVarMatrix, false, true);
    materials.Declare(u"DecalDir", kShaderVarVector, false, true);
    materials.Declare(u"DecalTexture", kShaderVarObject, false, true);
}

// A null plate is fine, since delete ignores it. The pointer comes by value, so the caller must
// drop its own copy afterwards.
void ReleaseCarRenderResources(qzCar*, qzTexture* plate, qzShaderInstance*) {
    delete plate;  // textures the device made belong to whoever asked for them
}

void qzCar::SendEffectVar(const char16_t* name, const char16_t* value) {
    // A value sent without a model is dropped, not kept. UpdateCarLights sends its whole set on
    // each call that finds a model, so a new model catches up with the next one.
    if (currentModel_ != nullptr) {
        currentModel_->SendEffectVar(name, value);
    }
}

qzMatrix qzCar::GetBodyMatrix(bool, bool withExtras, bool) {
    qzMatrix matrix;
    chassisBox_.GetTransform(matrix);
    if (spinValue > 0.0f && type_ != nullptr) {
        // The spin turns the drawn body once round as the value runs down to 0, about an axis
        // drawn anew at every call from the type's range; a range of only zeros (a type
        // without a "Spin" axis) has no axis to turn about and leaves the body as it is.
        const qzVector3& low = type_->spinAxisMin;
        const qzVector3& high = type_->spinAxisMax;
        auto uniform = [](float from, float to) {
            return from + (to - from) * static_cast<float>(qz::platform::Rand()) /
                              static_cast<float>(qz::platform::kRandMax);
        };
        const qzVector3 axis{uniform(low.x, high.x), uniform(low.y, high.y),
                             uniform(low.z, high.z)};
        const float length = Vector3Length(axis);
        if (length > 0.0f) {
            // The axis is brought to length 1 first, which is why a zero length is excluded above.
            // The factor is a full turn in radians: a spinValue of 0.25 turns the body by a
            // quarter.
            MatrixRotateLocalAxis(matrix, axis * (1.0f / length), spinValue * 6.2831855f);
        }
    }
    // UpdateEffects asks once with these turns for the body and once without them as the base for
    // the wheels, so the wheels do not tilt when the body leans.
    if (withExtras && type_ != nullptr) {
        if (sideRam != nullptr) {
            sideRam->ApplyRoll(matrix, type_->ramRotation);
        }
        MatrixRotateLocalAxis(matrix, {1.0f, 0.0f, 0.0f}, type_->accelBrakeSuspension * pitchLean);
        MatrixRotateLocalAxis(matrix, {0.0f, 0.0f, 1.0f}, type_->steerSuspension * rollLean);
    }
    return matrix;
}

// The factors apply from left to right: spin about the axle, steering, offset from the body, then
// the body's own placement. Steering before spinning would leave the wheel rolling about the wrong
// axis. The index is not checked and must be below kWheels.
qzMatrix qzCar::GetWheelMatrix(const qzMatrix& base, int32_t index, bool spinAndSteer,
                               bool withPosition) {
    const Wheel& wheel = *wheels_[static_cast<size_t>(index)];
    qzMatrix local = kIdentityMatrix;
    if (spinAndSteer) {
        MatrixRotateLocalAxis(local, {1.0f, 0.0f, 0.0f}, wheel.spinAngle);
    }
    if (index == 0 || index == 1) {
        // The drawn angle goes half of the way that grip would take it: grip 1 keeps the full
        // angle, grip 0.5 shows 0.75 of it.
        const float angle =
            spinAndSteer ? wheelAngleRight + (wheelAngleRight * grip - wheelAngleRight) * 0.5f
                         : wheelAngleLeft;
        // A positive steering angle turns the wheel to the right (about the up axis by itself).
        local = MatrixMultiply(local, MatrixFromAxisAnglePosition(kWorldUp, angle, kZeroVector3));
    }
    if (withPosition) {
        qzVector3 position = wheel.restPosition;
        if (!spinAndSteer && type_ != nullptr) {
            position.x *= type_->wheelPositionScale;
        }
        position.y += wheel.compression;
        local = MatrixMultiply(local, MatrixFromTranslation(position));
    }
    return MatrixMultiply(local, base);
}

void qzCar::UpdateEffects(float dt) {
    UpdateCarLights(this, dt);
    if (currentModel_ == nullptr) {
        return;
    }
    qzMatrix matrices[8];
    // The slots are fixed: 0 is the leaning body, 1 the body without lean, the wheels start at 2,
    // and 6 and 7 hold wheels 0 and 3 turned but not moved to their places. The wheel loop must
    // therefore end before slot 6.
    matrices[0] = GetBodyMatrix(true, true, false);
    matrices[1] = GetBodyMatrix(true, false, false);
    for (int32_t i = 0; i < kWheels; ++i) {
        matrices[2 + i] = GetWheelMatrix(matrices[1], i, true, true);
    }
    matrices[6] = GetWheelMatrix(matrices[1], 0, true, false);
    matrices[7] = GetWheelMatrix(matrices[1], 3, true, false);
    currentModel_->SetWorldMatrices(matrices, 8, GetLinearVel(), kZeroVector3);
}
