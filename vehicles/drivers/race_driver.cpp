// The race driver's data, set-up and route planning; the driving along the route is
// race_driver_update.cpp.
#include "vehicles/drivers/race_driver.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "model/physics/body.h"
#include "model/physics/physics_world.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "video/video.h"
#include "world/roads/car_net.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kSensorCategory = 16;
constexpr uint32_t kSensorCollides = 0x202;  // world geometry and car bodies

// GoalsOf returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<qzRoadNode*> kNoGoals;

// The position is asked for by message, so the caller needs no knowledge of the entity's class. An
// id without an entity gives the default position of the placement record, not an error.
qzVector3 PlacementOf(qzEntityManager* manager, int32_t id) {
    qzCarPlacement placement;
    qzEntity* entity = manager != nullptr ? manager->GetEntity(id) : nullptr;
    if (entity != nullptr) {
        SendMessageTo(entity, qzMessages::qzOrientationQuery, &placement);
    }
    return placement.position;
}

}  // namespace

qzRaceDriver::qzRaceDriver(qzLevelMLP* levelRuntime) {
    level = levelRuntime;
    sensorBox.owner = this;
    sensorBox.SetCategoryBits(kSensorCategory);
    sensorBox.SetCollideBits(kSensorCollides);
    sensorBox.flags |= qzGeometry::Active;
    finder_.levelStepsOnly = true;
}

// The physics world was given a pointer to the box, a member of this object, so the box has to
// leave the world before the driver's memory goes.
qzRaceDriver::~qzRaceDriver() {
    if (inScene_ && level != nullptr && level->physicsWorld != nullptr) {
        level->physicsWorld->RemoveGeometry(&sensorBox);
    }
}

qzCar* qzRaceDriver::DrivenCar() const {
    // The class id answers as a cast would, without walking the car's bases.
    qzEntity* entity = GetCar();
    return entity != nullptr && entity->IsKindOf(qzCar::kTypeId) ? static_cast<qzCar*>(entity)
                                                                 : nullptr;
}

qzPathNode* qzRaceDriver::NearestNode(const qzVector3& position) const {
    if (roadNetwork == nullptr) {
        return nullptr;
    }
    const int32_t index = roadNetwork->FindNearestNode(position, false);
    // A network without nodes answers -1: no node to take.
    return index >= 0 ? &roadNetwork->nodes[static_cast<uint32_t>(index)] : nullptr;
}

void qzRaceDriver::SayNoRoute(const char* why) {
    // One flag serves all the reasons and is not reset here, so a driver reports just the first
    // one it meets.
    if (!saidNoRoute_) {
        saidNoRoute_ = true;
        ConsolePrintf(&g_Console, "The race driver has no route: %s; its car waits on the brakes",
                      why);
    }
}

const std::vector<qzRoadNode*>& qzRaceDriver::GoalsOf(int32_t checkpointId) const {
    qzEntity* entity = GetManager() != nullptr ? GetManager()->GetEntity(checkpointId) : nullptr;
    // The cast gives null for a null entity as well as for one that offers no goals, so both cases
    // end in the empty list.
    const auto* goals = dynamic_cast<const qzRouteGoals*>(entity);
    return goals != nullptr ? goals->GetRouteGoals() : kNoGoals;
}

bool qzRaceDriver::Start(qzCarNet* network, int32_t id) {
    roadNetwork = network;
    qzEntityManager* manager = level != nullptr ? level->entityManager : nullptr;
    if (manager == nullptr) {
        return false;
    }
    if (id != 0) {
        manager->AddEntityWithId(this, id);
    } else {
        manager->AddEntity(this);
    }
    qzCar* car = DrivenCar();
    if (car == nullptr) {
        // Without a car the driver is still registered, and Start reports success with no route
        // planned.
        return true;
    }
    car->wheelContactThreshold = 0.5f;
    // Registration has to come first, since it gives the driver the id that the car stores here.
    car->driverId = GetEntityId();
    checkpoints = car->Checkpoints();

    // The pending checkpoint most ahead of the car (the car looks along its negated z axis).
    const qzVector3 position = car->GetPosition();
    const qzVector3 forward = -MatrixAxisZ(QuaternionToMatrix(car->GetQuaternion()));
    int32_t chosen = 0;
    // Two unit vectors have a dot product of at least -1, so -2 lets even a checkpoint straight
    // behind the car be chosen.
    float best = -2.0f;
    for (int32_t checkpoint : checkpoints) {
        const qzVector3 direction = Vector3Normalized(PlacementOf(manager, checkpoint) - position);
        const float alignment = Vector3Dot(forward, direction);
        if (alignment > best) {
            best = alignment;
            chosen = checkpoint;
        }
    }
    route.clear();
    if (roadNetwork != nullptr) {
        // PlanRoute takes its start from the route, so this single node at index 0 becomes the
        // start of the first plan.
        if (qzPathNode* node = NearestNode(position)) {
            route.push_back(node);
        }
    }
    routeIndex = 0;
    slowTime = recoveryTime = stuckTime = 0.0f;
    weaponLevel = 0;
    boostWindow = 0.0f;

    // A delay of 0.25 .. 0.5 s that differs from car to car by where it stands. The distance
    // wraps as a 32-bit integer does, so a far-away car draws a delay too.
    const double scaled =
        std::fmod(std::floor(static_cast<double>(Vector3Length(position)) * 10000.0), 4294967296.0);
    uint32_t k = static_cast<uint32_t>(scaled);
    // The product wraps modulo 2^32, and the scale 2^-34 maps the result to 0 .. 0.25. A car at
    // the origin has k = 0, then 1013904223, which gives about 0.059 + 0.25 = 0.309 s.
    k = k * 1664525u + 1013904223u;
    startDelay = static_cast<float>(k) * 0x1p-34f + 0.25f;

    if (roadNetwork != nullptr && chosen != 0) {
        PlanRoute(GoalsOf(chosen));
    }
    // Cleared whether or not the plan succeeded; a target change, a respawn or a route reset
    // raises it again.
    replan = 0;
    car->enginePowerFactor = car->raceParameters[0];
    return true;
}

bool qzRaceDriver::PlanRoute(const std::vector<qzRoadNode*>& goals) {
    const qzPathNode* start = nullptr;
    if (!route.empty()) {
        // The plan starts from the node being driven to, not the one behind. The limits cover the
        // odd cases: index 2 of five nodes starts at node 3, index -1 at node 0, and a single node
        // is its own start.
        const size_t at =
            std::min(static_cast<size_t>(std::max(routeIndex + 1, 0)), route.size() - 1);
        start = route[at];
    } else if (qzCar* car = DrivenCar()) {
        // After a failed plan the route is empty: start again from the road under the car.
        start = NearestNode(car->GetPosition());
    }
    // The start is a node of the network, not an element of the route, so the pointer survives
    // this clearing.
    route.clear();
    routeIndex = 0;
    if (start == nullptr) {
        SayNoRoute("the road network has no nodes");
        return false;
    }
    std::vector<const qzVector3*> positions;
    positions.reserve(goals.size());
    for (const qzRoadNode* goal : goals) {
        if (goal != nullptr) {
            positions.push_back(&goal->position);
        }
    }
    if (positions.empty()) {
        SayNoRoute("its checkpoint has no road nodes in front of it");
        return false;
    }
    if (finder_.FindPath(positions, start, route) >= qzPathFinder::kNoRoute) {
        SayNoRoute("the road network does not lead to its next checkpoint");
        return false;
    }
    return true;
}

// Called from the middle of Drive, which must therefore expect a route of one node or none
// afterwards. The raised flag makes the next update plan onwards from that node.
void qzRaceDriver::ResetRoute() {
    qzCar* car = DrivenCar();
    if (car == nullptr) {
        return;
    }
    checkpoints = car->Checkpoints();
    route.clear();
    if (qzPathNode* node = NearestNode(car->GetPosition())) {
        route.push_back(node);
    }
    routeIndex = 0;
    replan = 1;
}

void qzRaceDriver::Replan(qzCar& car) {
    const qzVector3 position = car.GetPosition();
    int32_t chosen = 0;
    // Distances are squared here, so the limit of 1e10 admits checkpoints nearer than 100000
    // units. With none chosen the present route stays.
    float best = 1e10f;
    for (int32_t checkpoint : checkpoints) {
        const float d = Vector3LengthSquared(PlacementOf(GetManager(), checkpoint) - position);
        if (d < best) {
            best = d;
            chosen = checkpoint;
        }
    }
    if (chosen != 0) {
        PlanRoute(GoalsOf(chosen));
    }
    replan = 0;
}

void qzRaceDriver::OnSceneAdd(uint8_t*) {
    if (!inScene_ && level != nullptr && level->physicsWorld != nullptr) {
        level->physicsWorld->AddGeometry(&sensorBox);
        // The flag keeps the box from being added twice and tells the destructor whether there is
        // something to remove.
        inScene_ = true;
    }
}

void qzRaceDriver::OnSceneDel(uint8_t*) {
    if (inScene_ && level != nullptr && level->physicsWorld != nullptr) {
        level->physicsWorld->RemoveGeometry(&sensorBox);
    }
    inScene_ = false;
}

void qzRaceDriver::OnRespawn(qzRespawnMessageInfo*) {
    replan = 1;
    if (qzCar* car = DrivenCar()) {
        // The old index could lie beyond the end of the new one-node route, so both are replaced
        // together.
        route.clear();
        if (qzPathNode* node = NearestNode(car->GetPosition())) {
            route.push_back(node);
        }
        routeIndex = 0;
    }
}

void qzRaceDriver::OnAddTarget(int32_t* id) {
    checkpoints.push_back(*id);
    replan = 1;
}

void qzRaceDriver::OnDelTarget(int32_t* id) {
    const auto at = std::find(checkpoints.begin(), checkpoints.end(), *id);
    // An unknown id removes nothing, and of a duplicated id just the first entry goes; either way
    // a new plan is asked for.
    if (at != checkpoints.end()) {
        checkpoints.erase(at);
    }
    replan = 1;
}

void qzRaceDriver::OnContact(qzContactInfo* contact) {
    // A sensor: the box never pushes anything.
    contact->keep = 0;
    contact->continuePair = 0;
    qzCar* car = DrivenCar();
    if (car == nullptr || contact->geometry != &sensorBox || contact->otherGeometry == nullptr) {
        return;
    }
    // The box begins at the car's centre and overlaps the car itself, which is nothing to avoid.
    if (contact->otherHandler == car) {
        return;
    }
    // Faster cars overtaking from behind are theirs to avoid.
    if (contact->otherBody != nullptr && Vector3LengthSquared(contact->otherBody->GetLinearVel()) >
                                             0.99f * Vector3LengthSquared(car->GetLinearVel())) {
        // Both speeds are squared, so the factor 0.99 means about 99.5% of the car's speed: at
        // 100, a body doing 99.6 is skipped and one doing 99 is recorded. Geometry without a body
        // is recorded at any speed.
        return;
    }
    // One entry for each geometry, with its latest position. Drive adds up one push per entry, so
    // repeated contacts with the same obstacle must not count twice.
    for (Contact& entry : contacts) {
        if (entry.geometry == contact->otherGeometry) {
            entry.position = contact->position;
            return;
        }
    }
    contacts.push_back({contact->otherGeometry, contact->position});
}

void qzRaceDriver::OnCatchUp(qzRaceCatchUpRecord* record) {
    catchUp = *record;
    if (record->startDelayCleared != 0) {
        startDelay = 0.0f;
    }
    throttleLevel = record->level;
    // Zero means no new value: the factor set earlier stays in force.
    if (record->lookAhead > 0.0f) {
        lookAheadFactor = record->lookAhead;
    }
    if (qzCar* car = DrivenCar()) {
        // Scaled from the car's race parameter, not from the present factor, so repeated messages
        // do not build up: 1.2 with a speed factor of 0.9 gives 1.08 however often it arrives.
        car->enginePowerFactor = car->raceParameters[0] * record->speedFactor;
    }
}

void qzRaceDriver::OnRender(qzRender* request) {
    qzVideo* video = EngineVideo();
    if (video == nullptr || request->pass != 21 || route.size() < 2 ||
        g_Variables.Get(u"ShowAIPath").GetInt(0) == 0) {
        return;
    }
    const qzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 0; i + 1 < route.size(); ++i) {
        video->DrawLine(route[i]->position, route[i + 1]->position, white);
    }
    if (qzCar* car = DrivenCar()) {
        video->DrawLine(car->GetPosition(), aimPoint, {0.0f, 0.0f, 1.0f, 1.0f});
    }
    qzVector3 corners[8];
    int32_t edges[24];
    // The edges come as pairs of corner indices, 12 edges in 24 entries, hence the loop's step of
    // 2.
    sensorBox.GetCorners(corners, edges);
    for (int i = 0; i < 24; i += 2) {
        video->DrawLine(corners[edges[i]], corners[edges[i + 1]], white);
    }
}
