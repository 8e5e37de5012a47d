// The car's frame: timers, the crash phase, the driving model, the network copies, target
// search, turret aim, near-miss scoring and the reset of the per-frame overrides, in that order.
//
// Decisions:
// - The visibility-node step needs the racing scene's node search, which the car does not
//   reach yet; without it nothing is looked up (the car's visibility test does not use nodes).
// - A frame time of 0 or less changes nothing: every countdown and smoothing step assumes time
//   went on.
#include "foundation/math/matrix3.h"
#include "foundation/math/scalar.h"
#include "model/animation/quaternion_interpolation.h"
#include "model/physics/physics_world.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/car/car_side_ram.h"
#include "vehicles/car/vehicle_driver.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>

namespace {

// Used as a blend fraction, so a long frame lands on the target instead of overshooting: rate 2
// with a 0.75 s frame gives 1.5, held to 1.
float Clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

// Dot products with the rotation's three axes undo that rotation. Forward is -z, so a car driving
// ahead gets a negative z.
qzVector3 IntoFrame(const qzVector3& v, const qzMatrix& rotation) {
    return {Vector3Dot(v, MatrixGetColumn0(rotation)), Vector3Dot(v, MatrixGetColumn1(rotation)),
            Vector3Dot(v, MatrixAxisZ(rotation))};
}

}  // namespace

// Steps pass results on through members: action effects overwrite the steering before the driving
// model runs, and the local velocity worked out in step 7 feeds crash, driving and smoothing. A
// running crash phase skips steps 11 to 21, while sounds, gun, side ram and display timers go on.
void qzCar::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    // Written as a negated test so that a NaN frame time is turned away too; the division by dt
    // further down relies on this.
    if (!(dt > 0.0f)) {
        return;
    }
    const bool hasType = type_ != nullptr;

    // 1. Rebuild after destruction.
    if (health == 0.0f && VariableInt(qzCarVar::DeathRespawn, 0) != 0) {
        deadTimer += dt;
        if (deadTimer > 5.0f) {
            health = maxHealth;
            Respawn(true);
        }
    }

    // 2. Countdowns.
    crashComboTimer -= dt;
    specialCooldown -= dt;
    for (float& timer : pickupTimers) {
        timer = std::max(timer - dt, 0.0f);
    }
    for (float& timer : actionHitTimers) {
        timer -= 2.0f * dt;
    }
    // EnterSource sets a slot to 5, so at double rate a source is remembered for 2.5 seconds. A
    // slot at or below zero counts as free there.
    for (float& timer : recentSourceTimers) {
        timer -= 2.0f * dt;
    }

    // 3. Ram special.
    ramTimer -= dt;
    if (ramTimer > 0.0f && hasType) {
        body_.AddRelForce({0.0f, 0.0f, -type_->uniqueRamForce});
    }

    // 4. Action effects.
    if (hasType) {
        // The floor lies below zero so that shownSpin, which chases this value, really crosses
        // zero instead of creeping towards it. HandleAction accepts a new spin once spinValue is
        // at or below zero.
        spinValue = std::max(spinValue - type_->spinSpeed * dt, -0.1f);
        shownSpin += (spinValue - shownSpin) * Clamp01(1.5f * dt);
        delayTimer -= dt;
        if (delayTimer > 0.0f) {
            // The force lies along the velocity, so the type's factor has to be negative for it to
            // slow the car.
            body_.AddForce(GetLinearVel() * type_->delayForce);
        }
        steerJoltTimer -= dt;
        if (steerJoltTimer > 0.0f) {
            steering = steerJoltValue;
            wheelAngleLeft = wheelAngleRight = type_->steeringAngle * steerJoltValue;
        }
        wobbleTimer -= dt;
        if (wobbleTimer > 0.0f) {
            // The timer runs down from 1, which makes one full swing of the wheel in a second from
            // a random phase. Coming after the jolt, the wobble wins when both run.
            steering = std::sin(wobbleTimer * 6.2831855f + wobblePhase);
            wheelAngleLeft = wheelAngleRight = type_->steeringAngle * steering;
        }
        hitTimer -= dt;
    }

    // 5, 6. Damage model and effects.
    UpdateDamageModel();
    UpdateEffects(dt);

    // 7. The frame: the body turned back by the drift angle.
    qzQuaternion rotation = GetQuaternion();
    QuaternionRotateLocalAxis(rotation, kWorldUp, -driftAngle);
    qzVector3 position = GetPosition();
    const qzMatrix frame = QuaternionToMatrix(rotation);
    localVelocity = IntoFrame(GetLinearVel(), frame);
    // Must be taken before previousLocalVelocity is overwritten. Braking gives a negative z: from
    // -20 to -19 in 0.1 s is (-20 + 19) / 0.1 = -10.
    const qzVector3 deceleration = (previousLocalVelocity - localVelocity) * (1.0f / dt);
    previousLocalVelocity = localVelocity;

    // 8. Loose parts.
    UpdateDamageObjects(dt, deceleration);

    // 9, 10. The crash phase; while it runs the driving steps are skipped.
    UpdateCrash(dt, position, rotation, localVelocity);
    const bool alive = health != 0.0f;
    if (crashTimer <= 0.0f) {
        // 11. A rider who fell off.
        if (!riderOn) {
            throttle = 0.0f;
            brake = 0.25f;
            if (boost_ != nullptr) {
                boost_->Stop();
            }
            // The masks keep the top two bits of byte 0 and clear bit 6 and the low three bits of
            // byte 1; the other bits of the record stay as sent.
            input.bytes[0] &= 0xC0;
            input.bytes[1] &= 0xB8;
            body_.Enable();
        }

        // 12. Driver state and the collision set-up that follows the body.
        const auto* driver = dynamic_cast<const qzVehicleDriver*>(GetDriver());
        // With no driver, or one that is not a qzVehicleDriver, the cast gives null and the car
        // counts as enabled. A dead car with an enabled driver matches neither branch below and
        // keeps its body state and driverActive.
        const bool driverEnabled = driver == nullptr || driver->IsDriverEnabled();
        if (!driverEnabled) {
            body_.Disable();
            driverActive = false;
        } else if (alive) {
            body_.Enable();
            driverActive = true;
        }
        UpdateBodyCollision(dt);

        // 13. Ground factors.
        onGround = IsOnGround();
        positionFactor = onGround || !hasType ? 1.0f : type_->airControl;
        forceFactor = onGround || !hasType ? 1.0f : type_->airForce;
        // A living car counts as planted even in the air; a wreck does so until it has been
        // airborne for more than 0.05 s.
        planted = alive || airTime <= 0.05f;
        if (alive) {
            lastLivingPosition = position;
            lastLivingRotation = rotation;
        }
        if (boost_ != nullptr && boost_->IsActive() && gear != -1) {
            // Has to precede the engine speed and the driving step, which then work with the
            // forced throttle.
            throttle = 1.0f;
        }

        // 14. Engine speed.
        if (alive && gear != 0 && hasType) {
            // The car's own engine speed is blended towards the wheels' value, while the unblended
            // value is what is kept for sending.
            const float wheelRpm = GetWheelEngineRpm(gear);
            engineSpeed = BlendClamped(engineSpeed, wheelRpm, dt);
            engineSpeedToSend = wheelRpm;
        } else if (hasType) {
            engineSpeed = type_->GetTargetRpm(engineSpeed, gear != 0, throttle, dt);
            engineSpeedToSend = engineSpeed;
        }

        // 15. The driving model and what follows it.
        if (body_.IsEnabled()) {
            DriveStep(dt, position, rotation, localVelocity, deceleration);
        } else {
            drivingTime = 0.0f;
        }
        topSpeed = std::max(topSpeed, std::fabs(localVelocity.z));
        // Follows a rising speed slowly and a falling one quickly: in a 0.1 s frame it closes 2.5%
        // of the gap or 20%.
        const float smoothing =
            Vector3Length(smoothedLocalVelocity) < Vector3Length(localVelocity) ? 0.25f : 2.0f;
        smoothedLocalVelocity += (localVelocity - smoothedLocalVelocity) * Clamp01(smoothing * dt);
        if (boost_ != nullptr) {
            boost_->Update(dt);
        }
        if (!trafficCar) {
            const qzMatrix now = QuaternionToMatrix(GetQuaternion());
            // The up axis has less than a tenth of its length vertical, so the car leans about 84
            // degrees or more, or is upside down.
            if (MatrixGetColumn1(now).y < 0.1f) {
                if (planted) {
                    // Below a speed of 100 the five-second limit is reached in 1.25 s. A wreck in
                    // the air neither adds to the timer nor clears it.
                    tippedTimer += Vector3Length(GetLinearVel()) < 100.0f ? 4.0f * dt : dt;
                }
            } else {
                tippedTimer = 0.0f;
            }
            if (tippedTimer > 5.0f && alive) {
                Respawn(true);
            }
        }
        // The countdown stands still while the driver is inactive.
        if (respawnCountdown > 0.0f && driverActive) {
            respawnCountdown -= dt;
            if (respawnCountdown <= 0.0f) {
                respawnPending = false;
                Respawn(true);
            }
        }
        UpdateSounds(dt, GetPosition(), GetLinearVel());
        UpdateNetworkCopy(dt);

        // 16, 17. Targets and turrets.
        UpdateTargeting(dt);
        AimTurrets();

        // 18. Visibility node: see the header.

        // 19. Near misses.
        if (!trafficCar) {
            ScoreNearMisses();
        }

        // 20, 21. Timers; the per-frame overrides end with the frame.
        jumpTimer += dt;
        comboTimer += dt;
        hornTimer -= dt;
        for (uint8_t& touch : wheelTouch) {
            touch = 0;
        }
        // Back to neutral values, so whatever sets an override has to set it again for the next
        // frame. During a crash phase this is skipped and the overrides last.
        velocityDamping = 0.0f;
        slideGain = 0.0f;
        steeringResponse = 100000.0f;
        steeringTorqueFactor = 1.0f;
        surfaceOverride = 0.0f;
        for (int i = 0; i < 5; ++i) {
            // The shown value trails the fading one: a flash of 5 falls to 4 in a 0.1 s frame, and
            // the shown value rises from 0 to 0.4.
            flashes[i] -= flashes[i] * Clamp01(2.0f * dt);
            shownFlashes[i] += (flashes[i] - shownFlashes[i]) * Clamp01(dt);
            shownFlashes[i] = std::min(shownFlashes[i], 1.0f);
        }
    }

    // 22. The fake wheels take their poses with the model's matrices (UpdateEffects).

    // 23, 24. Crash sounds, time since scoring.
    UpdateCrashSounds(dt);
    timeSinceScoring += dt;

    // 25. Main gun.
    if ((input.bytes[3] & 0x20) != 0 && ammo[0] > 0) {
        qzTurretTargetInfo target;
        target.target = lockedTargetId;
        target.mask = 1;
        for (qzEntity* turret : turrets_) {
            // The target goes out before the fire message, so the turret has it when told to
            // shoot.
            SendMessageTo(turret, qzMessages::qzTurretTarget, &target);
            qzTurretFireInfo fire;
            fire.mask = 1;
            fire.velocity = GetLinearVel() * 2.0f;
            SendMessageTo(turret, qzMessages::qzTurretFire, &fire);
            // Ammunition is counted per turret that reports a shot. The second test keeps the
            // count from going below zero when several turrets fire on the last round.
            if (fire.fired != 0 && ammo[0] > 0) {
                --ammo[0];
            }
        }
    }

    // 26. Side ram.
    if (sideRam != nullptr) {
        sideRam->Update(dt);
    }

    // 27. Displays and charges fall.
    for (float& charge : weaponCharges) {
        charge -= 4.0f * dt;
    }
    weaponTimer -= dt;
    specialFlash -= 4.0f * dt;
    damageShake = std::max(damageShake - 4.0f * dt, 0.0f);
    knockedPoleTime = std::max(knockedPoleTime - dt, 0.0f);

    // 28. Race position.
    if (UpdateRacePosition()) {
        LookAtCarBehind();
    }
}

// A server sends the car's state at intervals; a client instead works off the stored position and
// orientation errors a little each frame, so corrections don't show as jumps.
void qzCar::UpdateNetworkCopy(float dt) {
    if (!body_.IsEnabled()) {
        return;
    }
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    if (context == nullptr) {
        return;
    }
    if (context->NetworkServer() != nullptr) {
        sendTimers[0] += dt;
        sendTimers[1] += dt;
        if (!trafficCar) {
            if (sendTimers[0] > 0.1f) {
                SendCarData(false);
                // Reset to zero rather than reduced by the interval, so time past the limit is
                // dropped and a long frame causes no burst of sends.
                sendTimers[0] = 0.0f;
            }
            if (sendTimers[1] > 0.05f) {
                SendCarData(ownerConnection != 0);
                sendTimers[1] = 0.0f;
            }
        } else if (sendTimers[0] > 0.25f) {
            SendCarData(false);
            sendTimers[0] = 0.0f;
        }
    } else if (context->NetworkClient() != nullptr) {
        const qzVector3 part = positionError * Clamp01(dt);
        // What is added to the body is taken off the error, so their sum stays the same: an error
        // of 2 in a 0.1 s frame moves the body 0.2 and leaves 1.8.
        positionError -= part;
        body_.SetPosition(GetPosition() + part);
        const qzQuaternion r = QuaternionSlerp(qzQuaternion(), orientationError, 4.0f * dt);
        // Takes the turn about to be applied out of the remaining error, as the subtraction does
        // for the position.
        orientationError = QuaternionMultiply(orientationError, QuaternionConjugate(r));
        body_.SetQuaternion(QuaternionMultiply(r, GetQuaternion()));
    }
}

void qzCar::ScoreNearMisses() {
    // The bounding sphere rides on the body.
    const qzVector3 velocity = GetLinearVel();
    for (size_t i = 0; i < nearMissRecords.size();) {
        NearMiss& record = nearMissRecords[i];
        // A fresh record waits for the next call, and is then scored or dropped.
        if (record.isNew) {
            record.isNew = false;
            ++i;
            continue;
        }
        // 324 is 18 squared, which saves a square root; a car at or below that speed scores
        // nothing.
        if (Vector3LengthSquared(velocity) > 324.0f && !record.ignored) {
            // The relative speed counts: 510 gives 18.36, cut to 18 points and worth 0.18 fuel.
            // Scoring needs 16 points, a relative speed of about 445.
            const int32_t points =
                TruncateToInt32(Vector3Length(velocity - record.velocity) * 0.036f);
            if (points > 15) {
                if (!computerDriven && boost_ != nullptr) {
                    boost_->AddFuel(static_cast<float>(points) * 0.01f);
                    flashes[1] = 5.0f;
                }
                ++nearMisses;
                score += static_cast<float>(points);
                for (float& c : scoreColour) {
                    c = 1.0f;
                }
                // The timer restarts with the first miss of a combo and not with later ones, so
                // points add up for about two seconds from that first miss.
                if (comboTimer > 2.0f) {
                    comboTimer = 0.01f;
                    lastPoints = points;
                } else {
                    lastPoints += points;
                }
            }
        }
        // Removed whether it scored or not. The index stays, because the next record moves into
        // this place.
        nearMissRecords.erase(nearMissRecords.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
