// The car's driving operations: the automatic gearbox, steering towards a point and its
// speed-dependent range, the ground tests, the wheel step, the body rotation blend, the
// collision set-up of a resting body, the crash phase and the car-local velocity.
//
// Decisions:
// - A wheel's rolling speed is measured in the wheel's steering frame without its spin: a frame
//   that turns with the wheel would make the speed swing with the spin angle.
// - The wheel spheres ride on the body; "placing" a sphere sets its place on the body (the rest
//   position raised by the suspension value), which puts it where the wheel's placement says.
// - Divisions by the grip, the drift velocity range or a zero-length direction are guarded:
//   a grip of 0 (a ram special whose steering multiplier is 0) counts as 0.001, a range of 0 as
//   a step at the drift start velocity, and the roll fix skips a car that points straight up.
#include "foundation/math/matrix3.h"
#include "foundation/math/scalar.h"
#include "model/animation/quaternion_interpolation.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>

namespace {

// The vector in the frame whose axes are the columns of the rotation.
qzVector3 IntoFrame(const qzVector3& v, const qzMatrix& rotation) {
    return {Vector3Dot(v, MatrixGetColumn0(rotation)), Vector3Dot(v, MatrixGetColumn1(rotation)),
            Vector3Dot(v, MatrixAxisZ(rotation))};
}

float Sign(float x) {
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

}  // namespace

float qzCar::GetWheelEngineRpm(int32_t gearToTest) {
    if (type_ == nullptr) {
        return 0.0f;
    }
    const qzMatrix rotation = QuaternionToMatrix(GetQuaternion());
    const float factor = setup.GetGearFactor();
    float sum = 0.0f;
    for (const auto& wheel : wheels_) {
        qzVector3 velocity;
        body_.GetRelPointVel(velocity, wheel->restPosition);
        const float roadSpeed = -IntoFrame(velocity, rotation).z;
        sum += type_->GetEngineRpm(roadSpeed, gearToTest, factor);
    }
    return sum / static_cast<float>(kWheels);
}

int32_t qzCar::SelectGear(float bias) {
    if (health == 0.0f || type_ == nullptr) {
        return gear;
    }
    if (!IsGroundedWithin(wheelContactThreshold)) {
        return gear;
    }
    const float condition = maxHealth > 0.0f ? health / maxHealth : 0.0f;
    const float engineFactor = setup.GetEngineFactor(condition);
    const float gearFactor = setup.GetGearFactor();
    // The wheels' road speeds do not depend on the gear: measured once for every gear, and
    // averaged as GetWheelEngineRpm does.
    const qzMatrix rotation = QuaternionToMatrix(GetQuaternion());
    float roadSpeeds[kWheels];
    for (size_t w = 0; w < wheels_.size(); ++w) {
        qzVector3 velocity;
        body_.GetRelPointVel(velocity, wheels_[w]->restPosition);
        roadSpeeds[w] = -IntoFrame(velocity, rotation).z;
    }
    float best = -100000.0f;
    int32_t result = 1;
    for (int32_t i = 1; i <= type_->forwardGearCount; ++i) {
        float rpm = 0.0f;
        for (float roadSpeed : roadSpeeds) {
            rpm += type_->GetEngineRpm(roadSpeed, i, gearFactor);
        }
        rpm /= static_cast<float>(kWheels);
        const float torque = type_->GetTorque(rpm) * engineFactor;
        const float score = type_->GetWheelTorque(torque, i, gearFactor);
        if (score >= best) {
            best = i == gear ? score * (1.0f + bias) : score;
            result = i;
        }
    }
    return result;
}

float qzCar::GetSteeringRatio(const qzVector3& direction) {
    const qzVector3 local = IntoFrame(direction, QuaternionToMatrix(GetQuaternion()));
    // The car's right is its -x: a point there asks for a positive (right) turn.
    const float angle = local.z < 0.0f ? std::atan(-local.x / -local.z) : Sign(-local.x);
    const float range = grip > 0.001f ? grip : 0.001f;
    return Sign(static_cast<float>(gear)) * angle / range;
}

float qzCar::SteerTowards(const qzVector3& direction) {
    const float ratio = GetSteeringRatio(direction);
    const float s = std::clamp(ratio, -1.0f, 1.0f);
    steering = s;
    const float angle = type_ != nullptr ? type_->steeringAngle * s : 0.0f;
    wheelAngleLeft = wheelAngleRight = angle;
    return std::fabs(ratio) - std::fabs(s);
}

float qzCar::GetSteerRangeFactor(const qzVector3& velocity) {
    if (type_ == nullptr) {
        return 1.0f;
    }
    const float ram = ramTimer > 0.0f ? type_->uniqueRamSteerMultiplier : 1.0f;
    const float v = Vector3LengthFast(velocity);
    if (v < type_->driftStartVelocity) {
        return ram;
    }
    const float range = type_->driftVelocityRange;
    const float f =
        range > 0.0f ? std::clamp((v - type_->driftStartVelocity) / range, 0.0f, 1.0f) : 1.0f;
    return std::clamp(1.05f - 0.9f * f - 0.05f * pedal, 0.1f, 1.0f) * ram;
}

bool qzCar::IsGroundedWithin(float seconds) const {
    if (health == 0.0f) {
        return false;
    }
    int32_t touching = 0;
    for (const auto& wheel : wheels_) {
        if (wheel->contactValue <= seconds) {
            ++touching;
        }
    }
    return touching >= 3;
}

void qzCar::UpdateWheels(float dt, const qzMatrix& bodyMatrix, bool rollWithGround) {
    for (auto& wheel : wheels_) {
        wheel->compression = std::max(wheel->suspensionFloor, wheel->compression - 5.0f * dt);
    }
    float torque = 0.0f;
    if (!rollWithGround && type_ != nullptr) {
        const float condition = maxHealth > 0.0f ? health / maxHealth : 0.0f;
        const float k = boost_ != nullptr && boost_->IsActive() ? boost_->GetPower() : 1.0f;
        torque =
            type_->GetWheelTorque(type_->GetTorque(engineSpeed) * setup.GetEngineFactor(condition),
                                  gear, setup.GetGearFactor()) *
            k;
    }
    // The wheels' placements: the body's transform of the rest position raised by the
    // suspension value (spin and steering turn a wheel about its own centre); the front wheels
    // roll along their steering (a steering angle turns about the up axis by itself).
    const qzVector3 frontRolling{std::sin(wheelAngleLeft), 0.0f, std::cos(wheelAngleLeft)};
    for (int32_t i = 0; i < kWheels; ++i) {
        Wheel& wheel = *wheels_[static_cast<size_t>(i)];
        const qzVector3 local = wheel.restPosition + qzVector3{0.0f, wheel.compression, 0.0f};
        const qzVector3 p = bodyMatrix.TransformPoint(local);
        const float radius = wheel.sphere.GetRadius();
        float step = 0.0f;
        if (rollWithGround) {
            const qzVector3 rolling =
                bodyMatrix.TransformVector(i < 2 ? frontRolling : qzVector3{0.0f, 0.0f, 1.0f});
            const qzVector3 movement = (wheel.lastPosition - p) * (dt > 0.0f ? 1.0f / dt : 0.0f);
            wheel.spinRate = radius > 0.0f ? Vector3Dot(movement, rolling) / radius : 0.0f;
            step = wheel.spinRate * dt;
        } else {
            const float target = radius > 0.0f ? torque * (throttle / radius) : 0.0f;
            wheel.spinRate += (target - wheel.spinRate) * std::clamp(dt / 3.0f, 0.0f, 1.0f);
            step = wheel.spinRate * dt / 30.0f;
        }
        wheel.lastPosition = p;
        wheel.spinAngle -= step;
        if (wheel.sphere.GetBody() != nullptr) {
            wheel.sphere.SetOffset(local);
        } else {
            wheel.sphere.SetPosition(p);
        }
    }
    for (auto& wheel : wheels_) {
        wheel->contactValue += dt;
    }
}

qzQuaternion qzCar::BlendedBodyRotation(float dt, const qzQuaternion& target, float t,
                                        bool upright) {
    qzQuaternion goal = target;
    if (upright && type_ != nullptr && type_->rollFix != 0.0f) {
        qzVector3 axis = MatrixAxisZ(QuaternionToMatrix(goal));
        axis.y -= VariableFloat(qzCarVar::UpCorrection, 0.0f) * dt * axis.y;
        Vector3NormalizeFast(axis);
        if (axis.x * axis.x + axis.z * axis.z > 1e-8f) {
            const qzQuaternion level = QuaternionFromMatrix3(Matrix3FromForward(axis));
            goal = QuaternionSlerp(goal, level, type_->rollFix * dt);
        }
    }
    // At t 1 (a car on the ground) the blend is the goal itself.
    return t >= 1.0f ? goal : QuaternionSlerp(GetQuaternion(), goal, t);
}

void qzCar::UpdateBodyCollision(float dt) {
    settleCounter -= dt;
    chassisBox_.SetCategoryBits(0x10204);
    const bool enabled = body_.IsEnabled();
    chassisBox_.SetCollideBits(enabled ? 7u : 6u);
    for (auto& wheel : wheels_) {
        if (enabled) {
            wheel->sphere.Enable();
        } else {
            wheel->sphere.Disable();
        }
    }
    for (auto& corner : corners_) {
        corner->SetCategoryBits(0x204);
        corner->SetCollideBits(enabled ? 7u : 4u);
    }
    if (enabled) {
        boundingSphere_.Enable();
    } else {
        boundingSphere_.Disable();
        jumpTimer = 0.0f;
    }
}

void qzCar::UpdateCrash(float dt, const qzVector3& position, const qzQuaternion& rotation,
                        const qzVector3& velocity) {
    if (crashTimer <= 0.0f) {
        return;
    }
    crashTimer -= 2.0f * dt;
    if (crashTimer <= 0.0f) {
        creditedCarId = GetEntityId();
        tippedTimer = 0.0f;
        if (respawnCountdown <= 0.0f) {
            respawnCountdown = 0.1f;
        }
    } else if (type_ != nullptr) {
        if (crashTimer > 7.0f) {
            body_.AddRelTorque(crashAxis * VariableFloat(qzCarVar::CrashTorque, 10000000.0f));
        }
        body_.AddRelForce(type_->GetResistance(velocity, setup.GetDragAddend(), true) * 10.0f);
        qzVector3 spin = body_.GetAngularVel();
        const float friction = type_->rotationalFriction * dt * 0.000002f;
        for (float* c : {&spin.x, &spin.y, &spin.z}) {
            *c = std::clamp(*c - friction * *c, -8.0f, 8.0f);
        }
        body_.SetAngularVel(spin);
    }
    lastLivingPosition = position;
    lastLivingRotation = rotation;
    qzMatrix bodyMatrix;
    body_.GetTransform(bodyMatrix);
    UpdateWheels(dt, bodyMatrix, false);
}

qzVector3 qzCar::GetLocalVelocity() {
    qzQuaternion frame = GetQuaternion();
    QuaternionRotateLocalAxis(frame, kWorldUp, -driftAngle);
    return IntoFrame(GetLinearVel(), QuaternionToMatrix(frame));
}
