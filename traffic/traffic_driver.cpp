/*
 * Steers one car along the road network by writing its controls on each update. Spawn has to run
 * first, since it sets the nodes to follow and puts the probe into the physics world. Afterwards
 * OnCollision and Swerve influence later updates through timers, which OnUpdate tests in a fixed
 * order: a hold outranks braking, and braking outranks reversing and normal driving. The car is
 * looked up again through DrivenCar on each update, and without one no control or timer changes.
 */
#include "traffic/traffic_driver.h"

#include "foundation/math/matrix.h"
#include "model/physics/physics_world.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/types/car_type.h"
#include "world/roads/car_net.h"

#include <algorithm>
#include <cmath>

qzTrafficDriver::qzTrafficDriver(qzLevelMLP* levelRuntime) {
    level = levelRuntime;
    probe.flags |= qzGeometry::Yielding;
    probe.SetCategoryBits(kProbeCategory);
    probe.SetCollideBits(kProbeCollides);
    probe.owner = this;
    probe.Disable();
}

// GetCar yields a plain entity, so the kind test must pass before the static cast is valid.
// Callers have to handle null.
qzCar* qzTrafficDriver::DrivenCar() const {
    qzEntity* entity = GetCar();
    return entity != nullptr && entity->IsKindOf(qzCar::kTypeId) ? static_cast<qzCar*>(entity)
                                                                 : nullptr;
}

void qzTrafficDriver::Spawn(qzCarNet* net, qzRoadNode* previous, qzRoadNode* next,
                            int32_t startSeed, int32_t id) {
    network = net;
    if (qzEntityManager* manager = level != nullptr ? level->entityManager : nullptr) {
        if (id != 0) {
            manager->AddEntityWithId(this, id);
        } else {
            manager->AddEntity(this);
        }
    }
    seed = startSeed;
    previousNode = previous;
    nextNode = next;
    slowTime = reverseTime = holdTime = brakeTime = 0.0f;
    if (level != nullptr && level->physicsWorld != nullptr) {
        probe.AddToWorld(level->physicsWorld);
    }
}

void qzTrafficDriver::Swerve() {
    holdTime = std::min(holdTime + kSwerveStep, kSwerveLimit);
    qzCar* car = DrivenCar();
    if (car == nullptr) {
        return;
    }
    // Steering of exactly 0 falls to the -1 side, so the wheels never stay centred. The wheel
    // angles are set here too, because OnUpdate does not steer during the hold.
    car->steering = car->steering > 0.0f ? 1.0f : -1.0f;
    const float lock = car->Type() != nullptr ? car->Type()->steeringAngle : 0.0f;
    car->wheelAngleLeft = car->wheelAngleRight = lock * car->steering;
}

void qzTrafficDriver::OnCollision(qzCollisionInfo* info) {
    info->keep = 0;
    const qzGeometry* other = info->otherGeometry;
    if (other != nullptr && carId != 0 && other->owner != nullptr &&
        other->owner->GetEntityId() == carId) {
        return;  // its own car is no obstacle
    }
    // Set rather than added to, so touches do not pile up. During a hold this countdown waits,
    // because OnUpdate returns before reaching it.
    brakeTime = kBrakeTime;
}

void qzTrafficDriver::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    qzCar* car = DrivenCar();
    if (car == nullptr) {
        return;
    }
    if (holdTime > 0.0f) {
        holdTime -= dt;
        car->ResetSpecials();
        return;
    }
    brakeTime -= dt;
    if (brakeTime > 0.0f) {
        probe.Disable();
        car->throttle = 0.0f;
        car->brake = 1.0f;
        return;
    }

    const float speed = Vector3Length(car->GetLinearVel());
    const qzVector3 p = car->GetPosition();
    const qzVector3 axisZ = MatrixAxisZ(QuaternionToMatrix(car->GetQuaternion()));

    // The probe looks further ahead the faster the car goes (the car's front is -z).
    probe.Enable();
    probe.SetPosition(p - axisZ * std::clamp(speed, 50.0f, 90.0f));

    float overLock = 0.0f;
    if (previousNode != nullptr && nextNode != nullptr) {
        const qzVector3 segment = nextNode->position - previousNode->position;
        float t = 0.0f;
        const float offRoad = ProjectOnSegment(previousNode->position, segment, p, t);
        // The projection result is compared with 50 squared, and t gives the nearest point as a
        // fraction of the segment.
        steeringTarget =
            offRoad > kOffRoadSquared ? previousNode->position + segment * t : nextNode->position;
        overLock = car->SteerTowards(Vector3Normalized(steeringTarget - p));
    }

    if (reverseTime > 0.0f) {
        car->throttle = throttleLevel;
        car->brake = 0.0f;
        car->gear = -1;
        reverseTime -= dt;
    } else if (speed < speedLimit) {
        if (speed > kCorneringSpeed) {
            // Throttle fades out before the brake comes in: an overLock of 0.1 gives 0.4 of the
            // throttle and no brake, 1/6 gives neither, and 0.25 gives half brake.
            car->throttle = throttleLevel * std::clamp(1.0f - 6.0f * overLock, 0.0f, 1.0f);
            car->brake = std::clamp(6.0f * overLock - 1.0f, 0.0f, 1.0f);
        } else {
            car->throttle = throttleLevel;
            car->brake = 0.0f;
        }
        if (speed < kSlowSpeed) {
            slowTime += dt;
            if (slowTime > kStuckTime) {
                // Takes effect on the next update, as the reverse test above has already been made
                // for this one.
                reverseTime = kReverseTime;
            }
        } else {
            slowTime = 0.0f;
        }
        car->gear = car->SelectGear(0.0f);
    } else {
        car->throttle = 0.0f;
        car->brake = std::clamp(6.0f * overLock - 1.0f, 0.0f, 1.0f);
        car->gear = car->SelectGear(0.0f);
    }

    // The next node is chosen early, so that the car turns into the next segment in time.
    if (nextNode != nullptr) {
        // At speed 40 the reach is 84 units. Both sides of the test are squared, which saves a
        // square root.
        const float reach = speed * 0.85f + 50.0f;
        if (Vector3LengthSquared(nextNode->position - p) < reach * reach) {
            qzRoadNode* reached = nextNode;
            qzPathNode* picked = reached->PickNeighbourSeeded(seed, reached);
            previousNode = reached;
            // Ten misses (a node whose every link leads back to itself) keep aiming at it.
            nextNode = picked != nullptr ? static_cast<qzRoadNode*>(picked) : reached;
        }
    }
}
