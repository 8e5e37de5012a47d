// The side-ram move, and the race-position reactions that run at the end of the car's update.
#include "vehicles/car/car_side_ram.h"

#include "foundation/entity_manager.h"
#include "foundation/name_hash.h"
#include "model/mesh/mesh_messages.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/car/driver_figure.h"
#include "vehicles/car/race_standings.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kLevelTime = 0.8f;  // seconds the roll and the camera take to return

// A car or type that is missing gives a duration of zero, which ApplyRoll takes as no roll at all.
float RamTimer(const qzCar* car) {
    return car != nullptr && car->Type() != nullptr ? car->Type()->ramTimer : 0.0f;
}

}  // namespace

void qzCarSideRam::Bind(qzCar* owner) {
    car = owner;
    active = 0;
    timer = owner != nullptr && owner->Type() != nullptr ? owner->Type()->ramDelay : 0.0f;
    pushRate = 0.0f;
    direction = 0.0f;
    startPosition = kZeroVector3;
}

void qzCarSideRam::TryStart(bool rightKey, float force) {
    if (car == nullptr || car->Type() == nullptr) {
        return;
    }
    const qzCarType& type = *car->Type();
    // The timer counts from the last start, and both tests matter: with a delay shorter than the
    // move, the active flag still stops a second start while the first one pushes.
    if (active != 0 || timer < type.ramDelay) {
        return;
    }
    // With a minimum of 10 the car must go faster than about 37.04, since 10 / 0.27 is the limit
    // and the limit itself is refused.
    if (Vector3Length(car->GetLinearVel()) * 0.27f <= type.ramMinSpeed) {
        return;
    }
    active = 1;
    timer = 0.0f;
    direction = rightKey ? -1.0f : 1.0f;
    // The force is spread over the move's duration: force 100 gives a rate of 200 over 0.5 s but
    // 100 over 1 s. A duration of zero gives no push instead of a division by zero.
    pushRate = type.ramTimer > 0.0f ? direction / type.ramTimer * force : 0.0f;
    // The move's effect knows the car as its owner, so that what it does to cars it touches
    // (an action trigger, a force field) leaves the rammer alone.
    if (qzEntity* effect =
            StartCarEffect(car, qzSharedString(u"FX\\UniqueSideRamEffect.xml"), true)) {
        const qzSharedString owner = FormatString(u"%d", car->GetEntityId());
        qzUpdateEffectVarMsg ownerVariable{u"OwnerID", owner.CStr()};
        SendMessageTo(effect, qzMessages::qzUpdateEffectVar, &ownerVariable);
    }
    startPosition = car->GetPosition();
}

void qzCarSideRam::Update(float dt) {
    if (active != 0 && car != nullptr) {
        // The push follows the car's own x axis as it is turned now, so it swings with the car
        // when the heading changes during the move.
        const qzMatrix turn = QuaternionToMatrix(car->GetQuaternion());
        car->Body().AddForce(Vector3Rotate({pushRate, 0.0f, 0.0f}, turn));
        if (timer > RamTimer(car)) {
            active = 0;
        }
    }
    // The timer runs on after the push has ended, because the delay in TryStart and the levelling
    // in ApplyRoll and AdjustCamera are measured with it.
    timer += dt;
}

void qzCarSideRam::ApplyRoll(qzMatrix& matrix, float rollDegrees) const {
    const float d = RamTimer(car);
    if (direction == 0.0f || !(d > 0.0f)) {
        return;
    }
    const float a = rollDegrees * 3.14159265f / 180.0f;
    float angle = 0.0f;
    // The roll grows in step with the timer, then shrinks by 1.25 a second, which is 1 / 0.8. With
    // 20 degrees, direction +1 and a move of 0.5 s, the angle is -10 degrees at 0.25 s, -20 at 0.5
    // s, -10 again at 0.9 s, and none from 1.3 s on.
    if (timer < d) {
        angle = -(timer / d) * direction * a;
    } else if (timer < d + kLevelTime) {
        const float u = std::clamp(timer - d, 0.0f, kLevelTime);
        angle = -(1.0f - 1.25f * u) * direction * a;
    } else {
        return;
    }
    MatrixRotateLocalAxis(matrix, {0.0f, 0.0f, 1.0f}, angle);
}

void qzCarSideRam::AdjustCamera(qzVector3& position, qzQuaternion& bodyRotation,
                                qzQuaternion& headingRotation) {
    const float d = RamTimer(car);
    if (car == nullptr || direction == 0.0f || timer >= d + kLevelTime) {
        return;
    }
    const qzQuaternion body = car->GetQuaternion();
    bodyRotation = body;
    headingRotation = body;
    const qzMatrix turn = QuaternionToMatrix(body);
    const qzVector3 moved = car->GetPosition() - startPosition;
    // The displacement in the car's frame (the transposed turn), its sideways part kept only
    // as far as the move has levelled out.
    qzVector3 local{Vector3Dot(moved, MatrixGetColumn0(turn)),
                    Vector3Dot(moved, MatrixGetColumn1(turn)),
                    Vector3Dot(moved, MatrixAxisZ(turn))};
    if (timer < d) {
        local.x = 0.0f;
        position = startPosition + Vector3Rotate(local, turn);
    } else {
        // The weight falls from 1 to 0 over the levelling time, and the part of the sideways
        // offset let through grows to match. Because the start point moves to each result, the
        // next call measures only what is left: halfway, an offset of 2 becomes 1 and 1 remains.
        // The number of calls therefore affects how fast the camera catches up.
        const float w = std::clamp(1.0f - (timer - d) * 1.25f, 0.0f, 1.0f);
        local.x *= 1.0f - w;
        position = startPosition + Vector3Rotate(local, turn);
        startPosition = position;
    }
}

void qzCar::ApplySideRamKeys(const qzCarInput& record) {
    if (sideRam == nullptr || type_ == nullptr) {
        return;
    }
    const uint32_t word = record.Word();
    // Bit 21 is tested first, so a record with both bits set rams to the left.
    if ((word & (1u << 21)) != 0) {
        sideRam->TryStart(false, type_->ramForce);
    } else if ((word & (1u << 20)) != 0) {
        sideRam->TryStart(true, type_->ramForce);
    }
}

// ---- race position

qzRaceStandings* FindRaceStandings(qzEntityManager* manager) {
    if (manager == nullptr) {
        return nullptr;
    }
    // The cast gives null both when no such entity exists and when the one found does not offer
    // the standings.
    return dynamic_cast<qzRaceStandings*>(manager->FindEntityOfType(HashName("qzFinish")));
}

// True is returned only when the stored position changed. A car that is not among the entries
// keeps its old position.
bool qzCar::UpdateRacePosition() {
    const qzRaceStandings* race = FindRaceStandings(Manager());
    if (race == nullptr) {
        return false;
    }
    std::vector<qzRaceStandings::Entry> entries;
    race->GetRaceEntries(entries);
    for (const qzRaceStandings::Entry& entry : entries) {
        if (entry.carId == GetEntityId()) {
            if (entry.racePosition != racePosition) {
                racePosition = entry.racePosition;
                return true;
            }
            return false;
        }
    }
    return false;
}

void qzCar::LookAtCarBehind() {
    if (Vector3Length(GetLinearVel()) == 0.0f) {
        return;
    }
    const qzRaceStandings* race = FindRaceStandings(Manager());
    if (race == nullptr) {
        return;
    }
    std::vector<qzRaceStandings::Entry> entries;
    race->GetRaceEntries(entries);
    // The search relies on the position stored by UpdateRacePosition; the last car in the order
    // finds no one.
    const auto behind = std::find_if(
        entries.begin(), entries.end(),
        [this](const qzRaceStandings::Entry& e) { return e.racePosition == racePosition + 1; });
    if (behind == entries.end()) {
        return;
    }
    // An entry whose car is gone names no one to look at.
    auto* other = dynamic_cast<qzCar*>(Manager()->GetEntity(behind->carId));
    if (other == nullptr) {
        return;
    }
    // The other car's position is brought into this car's frame, where the sign of x alone tells
    // the side. An x of exactly zero counts as left.
    const qzMatrix inverse =
        MatrixInverseRigid(MatrixFromQuaternionPosition(GetQuaternion(), GetPosition()));
    const qzVector3 local = inverse.TransformPoint(other->GetPosition());
    if (auto* figure = dynamic_cast<qzAnimatedDriver*>(GetRiderFigure())) {
        if (local.x > 0.0f) {
            figure->LookRight();
        } else {
            figure->LookLeft();
        }
    }
}
