// Drivetrain operations and the garage statistics, all in single precision.
//
// Engine speed from road speed: ratio x differential x (speed x k) x factor x 60 / 2pi, never
// below 1000 rpm; k = 0.22768669 is one over the wheel radius the driving model assumes. The
// torque curve is sampled every 500 rpm from 0 and read with linear interpolation, clamped to
// its ends. The garage runs the same drivetrain at full throttle for 3375 steps of 1/60 s.
#include "vehicles/types/car_setup.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>

namespace {

// One over the wheel radius: it turns road speed into wheel turn rate in GetEngineRpm, and wheel
// torque into force at the road in GetDriveForce and RunGarage.
constexpr float kWheelFactor = 0.22768669f;
constexpr float kTwoPi = 3.1415927f * 2.0f;
constexpr float kMinimumRpm = 1000.0f;
constexpr float kForceFactor = 140.0f;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kMarks[3] = {100.0f, 160.0f, 250.0f};

}  // namespace

float qzCarType::GearRatio(int32_t gear) const {
    // Reverse (-1) is entry 0, neutral (0) entry 1 and first gear entry 2. The sum is 64-bit so
    // that the largest gear number cannot overflow. A gear outside the list gets ratio 0, which
    // makes its torque and force zero and its engine speed the 1000 rpm floor.
    const int64_t entry = static_cast<int64_t>(gear) + 1;
    if (entry < 0 || entry >= static_cast<int64_t>(gearRatios.size())) {
        return 0.0f;
    }
    return gearRatios[static_cast<size_t>(entry)];
}

float qzCarType::GetEngineRpm(float speed, int32_t gear, float factor) const {
    const float rpm =
        GearRatio(gear) * differentialRatio * (speed * kWheelFactor) * factor * 60.0f / kTwoPi;
    // With ratio 3, differential 4 and factor 1, speed 50 gives about 1305 rpm, while speed 10
    // gives about 261 and is raised to 1000.
    return std::max(rpm, kMinimumRpm);
}

float qzCarType::GetTorque(float rpm) const {
    const int32_t n = static_cast<int32_t>(torqueCurve.size());
    if (n == 0) {
        return 0.0f;
    }
    const float position = rpm * 0.002f;
    // Truncated toward zero, then clamped; NaN and huge values land on an end.
    int32_t i = 0;
    // The upper end is tested before the conversion to an integer, because converting a float too
    // large for int32 is undefined.
    if (position >= static_cast<float>(n - 1)) {
        i = n - 1;
    } else if (position > 0.0f) {
        i = static_cast<int32_t>(position);
    }
    const int32_t j = std::min(i + 1, n - 1);
    // At 1250 rpm the position is 2.5, so i is 2, j is 3 and f is (1250 - 1000) x 0.002 = 0.5.
    // Past the last sample i equals j and f no longer matters; below 0 rpm the clamp holds the
    // first sample.
    const float f = std::clamp((rpm - 500.0f * static_cast<float>(i)) * 0.002f, 0.0f, 1.0f);
    const float a = torqueCurve[static_cast<size_t>(i)];
    const float b = torqueCurve[static_cast<size_t>(j)];
    return (a + (b - a) * f) * torqueScale;
}

float qzCarType::GetWheelTorque(float a, int32_t gear, float b) const {
    return GearRatio(gear) * transmissionEfficiency * differentialRatio * a * b;
}

float qzCarType::GetDriveForce(float x, int32_t gear, float y, float z) const {
    // RunGarage writes out this same product, so a change to the formula belongs in both places.
    return GearRatio(gear) * transmissionEfficiency * differentialRatio * x * y * z * kWheelFactor *
           kForceFactor;
}

int32_t qzCarType::ChooseGear(float hysteresis, float speed, float factor) const {
    float best = -100000.0f;
    int32_t result = 1;
    for (int32_t gear = 1; gear <= forwardGearCount; ++gear) {
        const float rpm = GetEngineRpm(speed, gear, factor);
        const float force =
            GearRatio(gear) * transmissionEfficiency * differentialRatio * GetTorque(rpm) * factor;
        // Gears are tried from low to high, and a higher one must reach the last pick's force plus
        // the hysteresis share: with 0.1, a force of 1000 sets the bar at 1100. The current gear
        // is not an input, so the margin favours lower gears. Ties at zero hysteresis go to the
        // higher gear.
        if (force >= best) {
            result = gear;
            best = force * (1.0f + hysteresis);
        }
    }
    return result;
}

float qzCarType::GetTargetRpm(float base, bool isSigned, float throttle, float scale) const {
    const float t = std::clamp(throttle, 0.0f, 1.0f);
    // Signed throttle maps to -1..1, unsigned to -2..3. With base 3000 and scale 1, half throttle
    // gives 3000 signed and 4000 unsigned.
    const float c = isSigned ? t * 2.0f - 1.0f : t * 5.0f - 2.0f;
    const float target = c * 2000.0f * scale + base;
    if (target < kMinimumRpm) {
        return kMinimumRpm;
    }
    return std::min(target, static_cast<float>(torqueCurve.size()) * 500.0f);
}

qzVector3 qzCarType::GetResistance(const qzVector3& v, float extraDrag, bool rolling) const {
    const float length = std::sqrt(Vector3Dot(v, v));
    // Drag grows with the square of speed and points against v: speed 10 with a coefficient sum of
    // 0.5 gives -50.
    qzVector3 force = v * (length * -(aeroFriction + extraDrag));
    if (rolling) {
        force.z += -(rollFriction * v.z);
    }
    return force;
}

namespace {

// The full-throttle run both garage figures share; `keep` records each step when not null.
qzPerformanceEstimate RunGarage(const qzCarType& type, const qzCarSetup& setup, float displayFactor,
                                qzGarageStatistics* keep) {
    qzPerformanceEstimate result;
    const float gearFactor = setup.GetGearFactor();
    const float dragAddend = setup.GetDragAddend();
    const float engineFactor = setup.GetEngineFactor(setup.condition);
    float speed = 0.0f;
    float display = 0.0f;
    for (int step = 0; step < qzGarageStatistics::kSteps; ++step) {
        // The engine factor is left out here; being common to all gears, a positive one would not
        // change the choice.
        const int32_t gear = type.ChooseGear(0.0f, speed, gearFactor);
        const float rpm = type.GetEngineRpm(speed, gear, gearFactor);
        const float resistance = type.GetResistance({0.0f, 0.0f, speed}, dragAddend, true).z;
        const float torque = type.GetTorque(rpm) * engineFactor;
        const float force = type.GearRatio(gear) * type.transmissionEfficiency *
                                type.differentialRatio * torque * gearFactor * kWheelFactor *
                                kForceFactor +
                            resistance;
        // The force comes from the speed at the start of the step, and the speed recorded below is
        // the one after it.
        speed = speed + force / type.mass * kStep;
        if (keep) {
            keep->forces[step] = force;
            keep->speeds[step] = speed;
        }
        display = speed * displayFactor;
        for (int mark = 0; mark < 3; ++mark) {
            // A time is written only while it is still -1, which keeps the first crossing.
            if (result.times[mark] == -1.0f && display >= kMarks[mark]) {
                result.times[mark] = static_cast<float>(step) * 0.016666668f;
            }
        }
    }
    result.finalSpeed = display;
    return result;
}

}  // namespace

void qzCarType::SimulateAccelerationCurve(const qzCarSetup& setup,
                                          qzGarageStatistics& record) const {
    // The 100 mark needs an internal speed of about 278 here, but about 370 with the 0.27 used by
    // EstimatePerformance, so the two report different times for the same run.
    const qzPerformanceEstimate run = RunGarage(*this, setup, 0.36f, &record);
    std::copy(std::begin(run.times), std::end(run.times), record.times);
    record.finalSpeed = run.finalSpeed;
}

qzPerformanceEstimate qzCarType::EstimatePerformance(const qzCarSetup& setup) const {
    return RunGarage(*this, setup, 0.27f, nullptr);
}
