// The race driver's frame: from the route, the car's speed and what the sensor box met, one
// input record for the car.
#include "vehicles/drivers/race_driver.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "platform/text/random.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/race_standings.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>

namespace {

// Limits the speed value Drive bases its decisions on, not the speed of the car.
constexpr float kTopSpeed = 427.0f;
constexpr float kHardTurnSpeed = 138.88889f;        // 500 km/h
constexpr float kHandbrakeBoostSpeed = 555.55554f;  // 2000 km/h
constexpr float kSlowSpeed = 100.0f;
constexpr float kTwoPi = 6.2831855f;

float Uniform(float low, float high) {
    return low + (high - low) * static_cast<float>(qz::platform::Rand()) /
                     static_cast<float>(qz::platform::kRandMax);
}

// The closest point of the segment a..b to p.
qzVector3 ClosestOnSegment(const qzVector3& a, const qzVector3& b, const qzVector3& p) {
    const qzVector3 s = b - a;
    const float q = Vector3LengthSquared(s);
    // Clamping keeps the point between the ends: from (0,0,0) to (10,0,0), a p at x = 15 gives
    // 1.5, cut to 1, which is b. A segment of no length gives a and avoids dividing by zero.
    const float t = q > 0.0f ? std::clamp(Vector3Dot(p - a, s) / q, 0.0f, 1.0f) : 0.0f;
    return a + s * t;
}

}  // namespace

void qzRaceDriver::UseSpecialsAndWeapons(qzCar& car) {
    const qzRaceStandings* race = FindRaceStandings(GetManager());
    std::vector<qzRaceStandings::Entry> entries;
    if (race != nullptr) {
        race->GetRaceEntries(entries);
    }
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& e) { return e.carId == car.GetEntityId(); });
    const bool ranked = entry != entries.end();
    // An unranked car also gets place 0, so the place means something only together with the
    // ranked flag.
    const int32_t place = ranked ? entry->racePosition : 0;
    const int32_t count = static_cast<int32_t>(entries.size());

    const qzCarType* type = car.Type();
    if (type != nullptr && car.specialCharge == type->specialRequired) {
        // Car types named in neither list below use a full special at any place.
        bool use = true;
        if (ranked) {
            for (const char16_t* name : {u"A", u"B", u"E"}) {
                if (type->name.EqualsNoCase(qzSharedString(name))) {
                    use = place != 0;
                }
            }
            for (const char16_t* name : {u"C", u"F", u"G", u"H"}) {
                if (type->name.EqualsNoCase(qzSharedString(name))) {
                    // Positions count from 0: among four entries, 0 to 2 pass and 3, the last,
                    // holds back.
                    use = place < count - 1;
                }
            }
        } else {
            // Without the race's entries only the types that use it whatever the place do.
            for (const char16_t* name : {u"A", u"B", u"C", u"E", u"F", u"G", u"H"}) {
                use = use && !type->name.EqualsNoCase(qzSharedString(name));
            }
        }
        if (use) {
            car.UseUniqueSpecial();
        }
    }

    bool fire = false;
    // Weapons 0, 2 and 5 are held in position 0, and 1 and 3 in the last position. Weapons 4 and 6
    // need no ranking, and other values do not fire.
    switch (car.selectedWeapon) {
        case 0:
        case 2:
        case 5:
            fire = ranked && place != 0;
            break;
        case 1:
        case 3:
            fire = ranked && place < count - 1;
            break;
        case 4:
        case 6:
            fire = true;
            break;
        default:
            break;
    }
    if (fire) {
        car.FireWeapon();
    }
}

void qzRaceDriver::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    if (enabled == 0 || roadNetwork == nullptr) {
        return;
    }
    // Counted before the car is looked at, so the timers run on while the car is wrecked or waits
    // out its start delay.
    for (float& timer : weaponTimers) {
        timer += dt;
    }
    qzCar* car = DrivenCar();
    if (car == nullptr || car->health == 0.0f) {
        return;
    }
    clock += dt;
    UseSpecialsAndWeapons(*car);
    car->SendTurretSetDamageMult(car->raceParameters[6]);
    // Planning comes before the start-delay test, so the route is ready when the delay ends.
    // Without checkpoints the flag stays raised for a later update.
    if (replan != 0 && !checkpoints.empty()) {
        Replan(*car);
    }
    // The update that uses up the delay still returns: 0.25 s at steps of 0.125 s skips two
    // updates and drives on the third.
    if (startDelay > 0.0f) {
        startDelay -= dt;
        return;
    }
    // The end of the route (or no route): hold the car on the brakes.
    if (routeIndex + 1 >= static_cast<int32_t>(route.size())) {
        // At the last of five nodes, index 4 goes back to 3, so the car keeps driving the final
        // segment. With one node or none, index 0 becomes -1 and the car brakes. Drive can thus
        // rely on a node at the index and another after it.
        routeIndex -= 1;
    }
    if (routeIndex < 0) {
        // A failed PlanRoute has already given its own reason, so just the missing checkpoint is
        // reported here.
        if (checkpoints.empty()) {
            SayNoRoute("its car has no checkpoint to drive to");
        }
        routeIndex = -1;
        car->brake = brakeLevel;
        car->throttle = 0.0f;
        return;
    }
    Drive(*car, dt);
}

void qzRaceDriver::Drive(qzCar& car, float dt) {
    const float b = brakeLevel;
    const qzVector3 v = car.GetLinearVel();
    const qzVector3 p = car.GetPosition();
    const float s = std::min(Vector3LengthFast(v), kTopSpeed);

    // The aim: the next node, or half way back to the road from far off it.
    const qzVector3 a = route[static_cast<size_t>(routeIndex)]->position;
    const qzVector3 n = route[static_cast<size_t>(routeIndex) + 1]->position;
    const qzVector3 c = ClosestOnSegment(a, n, p);
    // The limit is 100 units squared. With the closest road point at x = 0 and the next node at x
    // = 200, a car too far off aims at x = 100, rejoining the road at a slant instead of square
    // on.
    aimPoint = Vector3LengthSquared(c - p) > 10000.0f ? (c + n) * 0.5f : n;

    // The aim in the car's frame: x across, -z ahead.
    const qzMatrix rotation = QuaternionToMatrix(car.GetQuaternion());
    const qzVector3 across = MatrixGetColumn0(rotation);
    const qzVector3 back = MatrixAxisZ(rotation);
    const float aimAcross = Vector3Dot(aimPoint - p, across);

    // The sensor box: from the car's centre to 2L ahead, stretched towards the aim's side.
    const float w = car.Type() != nullptr ? car.Type()->bodyBoxHalfSize.x : 1.0f;
    const float h = aimAcross * 0.5f;
    // The box covers at least the car's width and at most twice that. With w = 1 and the aim 3
    // across, h is 1.5, so the sides are -1 and 1.5; an aim 10 across stops at 2.
    const float left = std::clamp(std::min(h, -w), -2.0f * w, 2.0f * w);
    const float right = std::clamp(std::max(h, w), -2.0f * w, 2.0f * w);
    // This is half the box's length, and its centre lies the same distance ahead, so the box spans
    // half a second of travel: at speed 100 it reaches 50 units. The minimum keeps it from
    // collapsing when the car stands.
    const float reach = std::max(0.25f * Vector3Length(v), 1.0f);
    sensorBox.SetHalfExtents({(right - left) * 0.5f, 10.0f, reach});
    sensorBox.SetQuaternion(car.GetQuaternion());
    sensorBox.SetPosition(p + across * ((right + left) * 0.5f) - back * reach);

    // Steering at the aim, shying away from what the box met.
    const float q = car.GetSteeringRatio(Vector3Normalized(aimPoint - p));
    // The share of the gap closed in this update: 0.1 at a dt of 0.02 s. The clamp stops a long
    // frame from overshooting.
    const float k = std::clamp(5.0f * dt, 0.0f, 1.0f);
    if (!contacts.empty()) {
        // The floor prevents a division by zero; a lower grip gives a stronger push.
        const float range = std::max(car.grip, 0.001f);
        float shy = 0.0f;
        for (const Contact& contact : contacts) {
            const float side = car.GetSteeringRatio(Vector3Normalized(contact.position - p));
            // Each obstacle pushes to the opposite side by the same amount, whatever its distance.
            // At grip 1 one on the positive side adds -0.5, and one on each side cancel out.
            shy += (0.5f / range) * (side > 0.0f ? -1.0f : 1.0f);
        }
        // Emptied so that the next update counts just the obstacles met since, and no geometry
        // pointer is kept longer.
        contacts.clear();
        avoidanceSteering += (shy - avoidanceSteering) * k;
    } else {
        avoidanceSteering -= avoidanceSteering * k;
    }
    const float steer = avoidanceSteering * 0.2f + q;
    const float d = std::clamp(steer, -1.0f, 1.0f);
    // What the aim demands beyond full lock: a steer of 1.5 gives d = 1 and over = 0.5, while
    // anything within the lock gives 0.
    const float over = std::fabs(steer) - std::fabs(d);

    boostWindow -= dt;
    if (car.GetBoost() != nullptr && car.GetBoost()->fuel > 0.8f) {
        boostWindow = 1.0f;
    }

    qzCarInput record;
    float steering = d;
    // The car's own test first: the variable's look-up costs more, and most frames need none.
    if (car.timeSinceScoring <= 2.5f && g_Variables.Get(u"EnableLossOfControl").GetInt(0) != 0) {
        const float sway = std::sin(clock + static_cast<float>(car.GetEntityId()) * 2.0f * kTwoPi);
        // The sway fades as the time grows: at 0 s it replaces the steering, at 1.25 s the two
        // count half each, and at 2.5 s the driver's own steering is back.
        const float g = std::clamp(0.4f * car.timeSinceScoring, 0.0f, 1.0f);
        steering = sway + (d - sway) * g;
    }
    record.SetSteering(steering);

    bool boostKey = false;
    if (recoveryTime <= 0.0f) {
        if (s < maximumSpeed) {
            if (s > kHardTurnSpeed) {
                // Throttle goes first, then the brake comes in. Before the level factors, over =
                // 0.1 leaves 0.4 throttle and no brake, 1/6 leaves neither, and 0.25 gives half
                // brake.
                const float hard = 6.0f * over;
                record.SetThrottle(std::clamp(1.0f - hard, 0.0f, 1.0f) * throttleLevel * b);
                record.SetBrake(std::clamp(hard - 1.0f, 0.0f, 1.0f) * b);
            } else {
                record.SetThrottle(1.0f);
                record.SetBrake(0.0f);
            }
            if (over > 1.0f) {
                record.SetAuxBrake(1.0f);
            } else {
                record.SetAuxBrake(0.0f);
                if (car.handbrake != 0.0f && s < kHandbrakeBoostSpeed) {
                    boostWindow = 2.0f;
                }
            }
            // A window set to 2 by the released handbrake waits a second before the key goes down,
            // then holds it for one more. Fuel above 0.8 sets the window to 1, which presses it at
            // once.
            boostKey = boostWindow >= 0.0f && boostWindow <= 1.0f;
            // The two timers differ: slowTime starts afresh when backing out begins, while
            // stuckTime runs on through it, so a car that backs out in vain still comes to ask for
            // a respawn.
            if (s < kSlowSpeed) {
                slowTime += dt;
                stuckTime += dt;
                if (slowTime > 6.0f) {
                    recoveryTime = 2.0f;
                    slowTime = 0.0f;
                    // The route may now be shorter than routeIndex + 1 suggests; the positions
                    // used below were copied before, and the route step at the end tests the size
                    // again.
                    ResetRoute();
                }
            } else {
                slowTime = 0.0f;
                stuckTime = 0.0f;
            }
        } else {
            record.SetThrottle(0.0f);
            record.SetBrake(std::clamp(6.0f * over - 1.0f, 0.0f, 1.0f) * b);
        }
        record.SetGear(car.SelectGear(0.0f));
    } else {
        // Backing out.
        record.SetThrottle(throttleLevel);
        record.SetBrake(0.0f);
        record.SetGear(-1);
        record.SetAuxBrake(0.0f);
        recoveryTime -= dt;
        stuckTime += dt;
    }
    if (boostKey) {
        record.bytes[1] |= 0x40;
    }

    const float stuckLimit = g_Variables.Get(u"TotallyStuckTimer").GetFloat(5.0f);
    if (stuckTime > stuckLimit) {
        record.bytes[3] |= 0x10;
        // Restarted so that the request is made once, and again only after another full limit.
        stuckTime = 0.0f;
    }
    if (Vector3LengthSquared(aimPoint - p) > 1000000.0f) {
        record.bytes[3] |= 0x10;
    }

    // Weapons, while the car lives.
    if (car.health > 0.0f) {
        // A timer permits firing between 0 and 0.5 s, then falls back. The first weapon thus waits
        // 2 s for each half-second window; the others wait 5 s, unless a shot sets a shorter
        // random pause.
        const float resets[3] = {-2.0f, -5.0f, -5.0f};
        for (int kind = 0; kind < 3; ++kind) {
            if (weaponTimers[kind] > 0.5f) {
                weaponTimers[kind] = resets[kind];
            }
        }
        if (car.lockedTargetId != 0) {
            qzEntity* target =
                GetManager() != nullptr ? GetManager()->GetEntity(car.lockedTargetId) : nullptr;
            if (target != nullptr) {
                qzTargetMessageInfo info;
                SendMessageTo(target, qzMessages::qzTargetMessage, &info);
            }
            if (car.ammo[0] > 0 && weaponTimers[0] > 0.0f && weaponLevel > 0) {
                record.bytes[3] |= 0x20;
            }
            if (car.ammo[1] > 0 && weaponTimers[1] > 0.0f && weaponLevel > 0) {
                record.bytes[3] |= 0x40;
                weaponTimers[1] = -Uniform(1.0f, 2.5f);
            }
        }
        // Unlike the other two, this one needs no locked target.
        if (car.ammo[2] > 0 && weaponTimers[2] > 0.0f && weaponLevel < 2) {
            record.bytes[3] |= 0x80;
            weaponTimers[2] = -Uniform(0.3f, 2.0f);
        }
        uint32_t word = record.Word();
        word |= (sideRamRight != 0 ? 1u << 20 : 0u) | (sideRamLeft != 0 ? 1u << 21 : 0u);
        record.SetWord(word);
    }

    if (!InputEquals(record, car.input)) {
        SendMessageTo(&car, qzMessages::qzCarInputMessage, &record);
        // Remembered for the comparison in the next update. A bit set for a single update is a
        // change both when it comes and when it goes, so both records are sent.
        car.input = record;
        qzGameContext* context = level != nullptr ? level->gameContext : nullptr;
        if (context != nullptr && context->NetworkClient() != nullptr &&
            context->NetworkServer() == nullptr) {
            // Static, so the message appears once for all drivers together.
            static bool said = false;
            if (!said) {
                said = true;
                ConsolePrintf(&g_Console,
                              "Sending a race driver's input to the host is not "
                              "available yet: the host drives its own copy");
            }
        }
    }

    // Along the route.
    if (route.size() >= 2) {
        const size_t next = static_cast<size_t>(routeIndex) + 1;
        const qzVector3 node = route[next]->position;
        const float toNext = Vector3LengthSquared(node - p);
        bool advanced = false;
        if (next + 1 == route.size()) {
            advanced = toNext < 2500.0f;
        } else {
            // At speed 100 and a factor of 1 a node counts as reached from 150 units away, so a
            // fast car turns in early. The last node needs 50 units.
            const float reach = lookAheadFactor * s + 50.0f;
            advanced = toNext < reach * reach;
        }
        if (advanced) {
            routeIndex += 1;
        } else if (routeIndex > 0 &&
                   std::sqrt(toNext) - 2.55f * s >
                       Vector3Length(route[static_cast<size_t>(routeIndex) - 1]->position - p)) {
            // Goes back when the next node is farther off, even after 2.55 s of travel, than the
            // node behind the segment: at speed 100, 500 units leave 245, which exceeds a distance
            // of 200.
            routeIndex -= 1;
        }
    }
}
