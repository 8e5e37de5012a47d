// Cars warmed up once for a benchmark program, and the driving model's own step over them.
//
// A program's warm cars live in one slot, made on first use and let go by main before the
// physics library shuts down (a world destroyed after that, as a function's static would be at
// exit, crashes):
//
//     struct Warm { qzCarTestDrive drive{u"Maps\\Bench.QZW"}; std::vector<qzCar*> cars; ... };
//     Warm& warm = qz_bench::WarmOnce<Warm>();
//     ...
//     qz_bench::WarmSlot<Warm>().reset();
//     ShutdownPhysics();
#pragma once

#include "foundation/math/quaternion.h"
#include "vehicles/car/car.h"

#include <memory>
#include <vector>

namespace qz_bench {

template <class Warm>
std::unique_ptr<Warm>& WarmSlot() {
    static std::unique_ptr<Warm> warm;
    return warm;
}

template <class Warm>
Warm& WarmOnce() {
    std::unique_ptr<Warm>& warm = WarmSlot<Warm>();
    if (!warm) {
        warm = std::make_unique<Warm>();
    }
    return *warm;
}

// One step of the driving model (qzCar::DriveStep) for each car, from where it stands.
inline void DriveStepEach(const std::vector<qzCar*>& cars, float dt) {
    for (qzCar* car : cars) {
        qzQuaternion rotation = car->GetQuaternion();
        QuaternionRotateLocalAxis(rotation, kWorldUp, car->driftAngle);
        qzVector3 position = car->GetPosition();
        qzVector3 velocity = car->localVelocity;
        car->DriveStep(dt, position, rotation, velocity, kZeroVector3);
    }
}

}  // namespace qz_bench
