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
//
// `PlaceCarsOnStreets` spreads the cars over the benchmark level's street network.
//
// The driving model's step changes the cars it is timed on (it turns their bodies, and its
// wheels lose the ground after a few steps without a collision pass), and the drivers read
// that state: a program timing both takes the `CarStates` of the warm cars and puts them back
// at the start of every run of either side, so each run measures the same cars in the same
// state, whatever number of steps the runs before it took:
//
//     warm.states = qz_bench::CarStates(warm.cars);
//     ...
//     warm.states.Restore();
//     for (auto _ : state) { ... }
#pragma once

#include "foundation/math/quaternion.h"
#include "model/physics/body.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "world/roads/car_net.h"

#include <array>
#include <cmath>
#include <cstdint>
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

// The street node of the i-th placed car: every 61st node round the network.
inline uint32_t StreetNodeIndex(int i, uint32_t nodeCount) {
    return static_cast<uint32_t>(i * 61) % nodeCount;
}

// Up to `count` cars of `type`, the i-th 20 units above street node StreetNodeIndex(i), facing
// along the node's first link; none when the level has no street network.
inline std::vector<qzCar*> PlaceCarsOnStreets(qzCarTestDrive& drive, int count,
                                              const char16_t* type) {
    std::vector<qzCar*> cars;
    qzCarNet* roads = drive.Level().roadNetworks[1];
    const uint32_t nodeCount = roads != nullptr ? roads->nodes.count : 0;
    for (int i = 0; i < count && nodeCount > 0; ++i) {
        const qzRoadNode& node = roads->nodes[StreetNodeIndex(i, nodeCount)];
        qzQuaternion rotation;
        QuaternionIdentity(rotation);
        if (!node.links.empty()) {
            const qzVector3 ahead = node.links[0]->position - node.position;
            rotation = QuaternionFromAxisAngle(kWorldUp, std::atan2(-ahead.x, -ahead.z));
        }
        cars.push_back(drive.AddCar(type, node.position + qzVector3{0, 20, 0}, rotation));
    }
    return cars;
}

// What the driving model's step changes on a set of cars, put back on demand: the bodies'
// poses and velocities, the wheels' suspension, spin and ground contact, the handling state
// and the inputs (the drivers write those, the step reads them).
class CarStates {
public:
    CarStates() = default;
    explicit CarStates(const std::vector<qzCar*>& cars) {
        for (qzCar* car : cars) {
            State state{car, {}, {}, {}, {}, Handling(*car), {}};
            qzBody& body = car->Body();
            state.position = body.GetPosition();
            body.GetQuaternion(state.rotation);
            state.linear = body.GetLinearVel();
            state.angular = body.GetAngularVel();
            for (int i = 0; i < qzCar::kWheels; ++i) {
                state.wheels[i] = WheelState(car->WheelAt(i));
            }
            states_.push_back(state);
        }
        // What the bodies hold is double: put the rounded state back at once, so the first run
        // starts where every later one does.
        Restore();
    }

    void Restore() const {
        for (const State& state : states_) {
            qzCar& car = *state.car;
            qzBody& body = car.Body();
            body.SetPose(state.position, state.rotation);
            body.SetLinearVel(state.linear);
            body.SetAngularVel(state.angular);
            state.handling.PutBack(car);
            for (int i = 0; i < qzCar::kWheels; ++i) {
                state.wheels[i].PutBack(car.WheelAt(i));
            }
        }
    }

private:
    struct WheelState {
        WheelState() = default;
        explicit WheelState(const qzCar::Wheel& wheel)
            : compression(wheel.compression),
              spinAngle(wheel.spinAngle),
              spinRate(wheel.spinRate),
              lastPosition(wheel.lastPosition),
              contactValue(wheel.contactValue) {}
        void PutBack(qzCar::Wheel& wheel) const {
            wheel.compression = compression;
            wheel.spinAngle = spinAngle;
            wheel.spinRate = spinRate;
            wheel.lastPosition = lastPosition;
            wheel.contactValue = contactValue;
        }
        float compression = 0.0f;
        float spinAngle = 0.0f;
        float spinRate = 0.0f;
        qzVector3 lastPosition;
        float contactValue = 0.0f;
    };
    // The car's own fields the step writes, and the inputs it reads.
    struct Handling {
        explicit Handling(const qzCar& car)
            : throttle(car.throttle),
              brake(car.brake),
              steering(car.steering),
              handbrake(car.handbrake),
              gear(car.gear),
              pedal(car.pedal),
              wheelAngleLeft(car.wheelAngleLeft),
              wheelAngleRight(car.wheelAngleRight),
              driftAngle(car.driftAngle),
              grip(car.grip),
              slideAmount(car.slideAmount),
              pitchLean(car.pitchLean),
              rollLean(car.rollLean),
              airTime(car.airTime),
              drivingTime(car.drivingTime),
              smoothedTorque(car.smoothedTorque),
              impactVector(car.impactVector),
              wheelie(car.wheelie),
              twoWheelerLean(car.twoWheelerLean),
              previousBodyVelocity(car.previousBodyVelocity),
              riderOn(car.riderOn) {}
        void PutBack(qzCar& car) const {
            car.throttle = throttle;
            car.brake = brake;
            car.steering = steering;
            car.handbrake = handbrake;
            car.gear = gear;
            car.pedal = pedal;
            car.wheelAngleLeft = wheelAngleLeft;
            car.wheelAngleRight = wheelAngleRight;
            car.driftAngle = driftAngle;
            car.grip = grip;
            car.slideAmount = slideAmount;
            car.pitchLean = pitchLean;
            car.rollLean = rollLean;
            car.airTime = airTime;
            car.drivingTime = drivingTime;
            car.smoothedTorque = smoothedTorque;
            car.impactVector = impactVector;
            car.wheelie = wheelie;
            car.twoWheelerLean = twoWheelerLean;
            car.previousBodyVelocity = previousBodyVelocity;
            car.riderOn = riderOn;
        }
        float throttle, brake, steering, handbrake;
        int32_t gear;
        float pedal, wheelAngleLeft, wheelAngleRight, driftAngle, grip, slideAmount, pitchLean,
            rollLean, airTime, drivingTime, smoothedTorque;
        qzVector3 impactVector;
        float wheelie, twoWheelerLean;
        qzVector3 previousBodyVelocity;
        bool riderOn;
    };
    struct State {
        qzCar* car;
        qzVector3 position;
        qzQuaternion rotation;
        qzVector3 linear;
        qzVector3 angular;
        Handling handling;
        std::array<WheelState, qzCar::kWheels> wheels;
    };
    std::vector<State> states_;
};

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
