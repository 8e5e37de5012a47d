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
// The driving model's step moves the cars it is timed on (it sets their bodies' poses and
// velocities), and the drivers read those poses: a program timing both takes a `CarPoses` of
// the warm cars and puts it back at the start of every run of either side, so each run
// measures the same cars in the same state, whatever number of steps the runs before it took:
//
//     warm.poses = qz_bench::CarPoses(warm.cars);
//     ...
//     warm.poses.Restore();
//     for (auto _ : state) { ... }
#pragma once

#include "foundation/math/quaternion.h"
#include "model/physics/body.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "world/roads/car_net.h"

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

// The poses and velocities of a set of cars' bodies, put back on demand.
class CarPoses {
public:
    CarPoses() = default;
    explicit CarPoses(const std::vector<qzCar*>& cars) {
        for (qzCar* car : cars) {
            Pose pose{car, {}, {}, {}, {}};
            qzBody& body = car->Body();
            pose.position = body.GetPosition();
            body.GetQuaternion(pose.rotation);
            pose.linear = body.GetLinearVel();
            pose.angular = body.GetAngularVel();
            poses_.push_back(pose);
        }
        // What the bodies hold is double: put the rounded state back at once, so the first run
        // starts where every later one does.
        Restore();
    }

    void Restore() const {
        for (const Pose& pose : poses_) {
            qzBody& body = pose.car->Body();
            body.SetPose(pose.position, pose.rotation);
            body.SetLinearVel(pose.linear);
            body.SetAngularVel(pose.angular);
        }
    }

private:
    struct Pose {
        qzCar* car;
        qzVector3 position;
        qzQuaternion rotation;
        qzVector3 linear;
        qzVector3 angular;
    };
    std::vector<Pose> poses_;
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
