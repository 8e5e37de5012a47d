// The arcade driving model: one step of the car's handling, run by the update while the body is
// enabled and no crash runs.
//
// The car does not drive through simulated tyres. Each step it reads its input, its wheel
// contacts and its type's tuning, sets the body's velocities and pose directly and adds a few
// forces: sideways sliding is damped directly, the front wheels turn towards the steering with
// a drift angle on top, the body yaws about its rear axle as a kinematic bicycle would, and
// braking, drag and drive are forces. Every smoothing factor is clamped to 0 .. 1, so a long
// frame never overshoots its target.
//
// Decisions:
// - The frame's velocity is set back with the frame's own rotation (the one the step started
//   from): the yaw turns the body, and the sliding step of the next frame takes the sideways
//   part out of the velocity, which is what lets the car drift.
// - Handedness: the world is left-handed (a camera looking along -Z has -X at its right), so a
//   car facing its -z has its right at -x, and a positive turn about the up axis, as the maths
//   library builds it, swings -z towards -x: clockwise seen from above. Every steering value is
//   positive to the right: the steering input ("RightKey" minus "LeftKey"), the wheel and drift
//   angles, the yaw (a positive angle about the up axis) and the steering ratio towards a point,
//   which is why that ratio is signed like minus the point's local x.
// - Sideways sliding is damped along the car's across axis, but the velocity it takes away
//   never changes the world's vertical speed: that damping stands for the tyres' grip on the
//   road. Taken whole, it lifted a car that was rolled over and spinning (thrown off a tyre
//   stack): each frame the spin turned forward speed into sideways speed, and removing that
//   along an axis pointing partly up pushed the car upwards, faster than gravity pulled it down.
//   For a level car the correction is nothing.
// - A zero-length heading (axle midpoints that coincide and a car at rest) leaves the yaw out
//   instead of normalising a zero vector; a steering angle of 0 gives no drift weight.
#include "foundation/math/matrix3.h"
#include "foundation/math/scalar.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

float Sign(float x) {
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

}  // namespace

void qzCar::DriveStep(float dt, qzVector3& position, qzQuaternion& rotation, qzVector3& v,
                      const qzVector3& a) {
    if (type_ == nullptr) {
        return;
    }
    const qzCarType& type = *type_;
    const bool alive = health != 0.0f;
    const float m = type.steeringAngle;
    const qzMatrix frame = QuaternionToMatrix(rotation);
    const float driftBefore = driftAngle;

    // 1. Time and mass.
    drivingTime += dt;
    if (body_.GetMass() != type.mass) {
        body_.SetMass(type.mass);
    }

    // 2. Sideways sliding. The change keeps the world's vertical speed (see the header).
    if (alive) {
        const float before = v.x;
        v.x = v.x - std::clamp(v.x, -50.0f, 50.0f) * 10.0f * dt;
        v.x = v.x * (1.0f - Clamp01(type.driftDamper));
        const float lift = (v.x - before) * MatrixGetColumn0(frame).y;
        v.x -= lift * MatrixGetColumn0(frame).y;
        v.y -= lift * MatrixGetColumn1(frame).y;
        v.z -= lift * MatrixAxisZ(frame).y;
    }

    // 3. Angular velocity.
    qzVector3 omega = body_.GetAngularVel();

    // 4. Pitch lean.
    const float pitchTarget = std::clamp(a.z * 0.00025f, -0.05f, 0.025f);
    pitchLean += (pitchTarget - pitchLean) * Clamp01(10.0f * dt);

    // 5. Steering target, grip, pedal.
    const float steerTarget = m * steering;
    grip = GetSteerRangeFactor(v);
    pedal += ((throttle - brake) - pedal) * Clamp01(3.0f * dt);

    // 6. Front wheel angles.
    const float s = Clamp01(slideAmount);
    float& L = wheelAngleLeft;
    float& R = wheelAngleRight;
    if (directSteering) {
        L = R = std::clamp(steerTarget, -m, m);
    } else if (std::fabs(steerTarget) > std::fabs(L)) {
        const float c = Clamp01(5.0f * dt);
        R += (steerTarget - R) * c;
        float next = L + (steerTarget - L) * c;
        if (steerTarget * L < 0.0f) {
            next += (L - next) * s;
        }
        L = next;
    } else {
        const float c = Clamp01(15.0f * dt);
        R += (steerTarget - R) * c;
        float next = L + (steerTarget - L) * c;
        next += (L - next) * s;
        L = next;
    }

    // 7. Slide amount.
    const float g = (std::fabs(steering) + 1.0f) * slideGain;
    const float H = handbrake;
    const float k = slideAmount < g + H ? 4.0f : 1.0f;
    slideAmount += (throttle * g + H - slideAmount) * Clamp01(k * dt);
    slideAmount = Clamp01(slideAmount);

    // 8. Drift angle.
    if (alive) {
        const float w = m != 0.0f ? Clamp01(std::fabs(L) / m) : 0.0f;
        const float ws = w * slideAmount;
        const float ws4 = (ws * ws) * (ws * ws);
        const float p = ws4 * ws4 * ws4;  // the twelfth power
        const float target = std::clamp(2.0f * driftAngle, -m, m) * slideAmount + L * p;
        const bool widening =
            std::fabs(target) >= std::fabs(driftAngle) || target * driftAngle < 0.0f;
        const float rate = widening ? 5.0f * dt : (1.0f - 0.9f * Clamp01(slideAmount)) * 10.0f * dt;
        driftAngle += (target - driftAngle) * Clamp01(rate);
    }

    // 9. Roll lean.
    const float r = std::pow(std::max(1.0f - grip, 0.0f), 0.4f);
    rollLean += (r * steerTarget * 0.1f - rollLean) * Clamp01(2.0f * dt);

    // 10. Yaw about the rear axle, and braking.
    if (alive) {
        const float torque = setup.GetSteerFactor() * L * (slideAmount * 2.0f + 1.0f) * grip;
        smoothedTorque += (torque - smoothedTorque) * Clamp01(steeringResponse * dt);
        const float yaw = steeringTorqueFactor * smoothedTorque;

        const qzMatrix turn = MatrixFromAxisAnglePosition(kWorldUp, yaw, kZeroVector3);
        const qzVector3 travel = v * dt;
        const qzVector3 front = type.firstAxleMidpoint + Vector3Rotate(travel, turn);
        const qzVector3 rear = type.secondAxleMidpoint + travel;
        qzVector3 d = rear - front;
        if (Vector3LengthSquared(d) > 0.0f) {
            Vector3NormalizeFast(d);
            if (d.x * d.x + d.z * d.z > 1e-12f) {
                const qzQuaternion heading = QuaternionFromMatrix3(Matrix3FromForward(d));
                const qzVector3 pivot = type.secondAxleMidpoint;
                position += Vector3Rotate(pivot, QuaternionToMatrix(rotation));
                rotation = QuaternionMultiply(heading, rotation);
                position -= Vector3Rotate(pivot, QuaternionToMatrix(rotation));
            }
        }

        const float b = engineSpeedToSend < 0.0f ? 1.0f : brake;
        const float braking =
            std::min(b + 0.125f * (1.0f - Clamp01(throttle)) + 0.125f * Clamp01(handbrake), 1.0f);
        if (std::fabs(v.z) > 10.0f) {
            body_.AddRelForce(
                qzVector3{0.0f, 0.0f, Sign(v.z) * type.brakePower * braking * -200000.0f} *
                forceFactor);
        } else {
            v.z = v.z * (1.0f - braking);
        }
    }

    // 11. Drag.
    body_.AddRelForce(type.GetResistance(v, setup.GetDragAddend(), alive));

    // 12. Angular damping.
    const float damping = alive ? 1.0f : 0.1f;
    for (float* c : {&omega.x, &omega.y, &omega.z}) {
        *c = std::clamp(*c - dt * *c * damping * type.rotationalFriction, -8.0f, 8.0f);
    }

    // 13. Velocity limits.
    v.x = std::clamp(v.x, -500.0f, 500.0f);
    v.y = std::clamp(v.y, -500.0f, 500.0f);
    v.z = std::clamp(v.z, -1500.0f, 1500.0f);

    // 14. Drive.
    if (alive && throttle != 0.0f) {
        const qzVector3 forward = -MatrixAxisZ(frame);
        const float up = MatrixGetColumn1(frame).y;
        const float hill = forward.y > 0.0f ? std::max(up, 0.01f) * std::max(up, 0.01f) : 1.0f;
        const float condition = maxHealth > 0.0f ? health / maxHealth : 0.0f;
        const float force =
            type.GetTorque(engineSpeedToSend) * setup.GetEngineFactor(condition) * hill;
        float drive =
            type.GetDriveForce(force, gear, throttle, setup.GetGearFactor()) * enginePowerFactor;
        if (boost_ != nullptr && boost_->IsActive()) {
            drive += boost_->GetPower() * 75000.0f;
        }
        qzVector3 push = forward * (drive * forceFactor);
        if (!onGround) {
            push.y = 0.0f;
        }
        body_.AddForce(push);
    }

    // 15. Velocity damping; the velocities go back to the body.
    v = v - v * Clamp01(velocityDamping * dt);
    body_.SetLinearVel(Vector3Rotate(v, frame));
    body_.SetAngularVel(omega);

    // 16. Pose: the drift angle taken out at the start goes back in.
    QuaternionRotateLocalAxis(rotation, kWorldUp, driftBefore);
    const qzVector3 bodyPosition = GetPosition();
    body_.SetPose(bodyPosition + (position - bodyPosition) * positionFactor,
                  BlendedBodyRotation(dt, rotation, positionFactor, riderOn));

    // 17. Wheels from the new pose.
    qzMatrix bodyMatrix;
    body_.GetTransform(bodyMatrix);
    UpdateWheels(dt, bodyMatrix, alive);

    // 18. Air time and the impact vector.
    airTime += dt;
    impactVector = impactVector - impactVector * Clamp01(5.0f * dt);

    // 19. Tyre smoke.
    const float speed = Vector3Length(GetLinearVel());
    bool smoke = false;
    if (visible && !trafficCar && crashTimer <= 0.0f) {
        smoke = (onGround && std::fabs(steerTarget) * (1.0f - grip) > 0.25f) ||
                speed * brake > 100.0f ||
                VariableFloat(qzCarVar::TireSmokeTreshold, 100.0f) < speed * slideAmount ||
                std::fabs(driftAngle) * throttle > 0.5f ||
                std::fabs(engineSpeedToSend - engineSpeed) > 1000.0f;
    }
    SendEffectVar(u"TireSmoke", smoke ? u"1" : u"0");

    // 20. Two-wheeler.
    if (twoWheeler) {
        if (boost_ != nullptr && boost_->IsActive() && riderOn) {
            wheelie += (1.0f - wheelie) * Clamp01(dt);
        } else {
            wheelie = std::max(wheelie - 0.6666667f * dt, 0.0f);
        }
        const float lean = riderOn && m != 0.0f ? std::clamp(steerTarget / m, -1.0f, 1.0f) : 0.0f;
        twoWheelerLean +=
            (lean * std::min(speed * 0.01f, 1.0f) - twoWheelerLean) * Clamp01(2.0f * dt);
        qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
        const bool client =
            context != nullptr && context->NetworkServer() == nullptr && context->NetworkClient();
        const qzVector3 bodyVelocity = GetLinearVel();
        if (riderCanFall && !client && !respawnPending &&
            Vector3Length(bodyVelocity - previousBodyVelocity) > 100.0f) {
            riderOn = false;
        }
        previousBodyVelocity = bodyVelocity;
    }
}
