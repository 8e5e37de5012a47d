/*
 * Gives a car the local player as driver, takes drivers away, and makes a driver that follows the
 * roads. Both actions find their cars by asking mission objects at the moment of the pulse. The
 * human driver action remembers the id of the driver it made, so that a reset can remove it; the
 * removal action keeps nothing between pulses. MakeRoadFollowingDriver needs only a level and a
 * car and uses the level's first road network.
 */
#include "mission_actions/driver_actions.h"

#include "foundation/entity_manager.h"
#include "mission/objects/id_lists.h"
#include "scene/level.h"
#include "scene/player_camera.h"
#include "traffic/traffic_driver.h"
#include "vehicles/car/car.h"
#include "vehicles/drivers/human_driver.h"
#include "world/roads/car_net.h"

#include <algorithm>

namespace {

// The car an object stands for: the last id of its answer, when that entity still exists.
int32_t LastLivingId(qzEntityManager* manager, int32_t object, int32_t asker) {
    qzGetTriggerTarget query;
    QueryTriggerTargets(manager, object, &query, asker);
    // Only the last id is tried: for the answer 4, 9 with 9 gone the result is 0, even if 4 still
    // exists. The callers read 0 as no car.
    if (query.ids.empty() || manager == nullptr ||
        manager->GetEntity(query.ids.back()) == nullptr) {
        return 0;
    }
    return query.ids.back();
}

}  // namespace

void qzCreateHumanDriver::Save(qzSerializeSave* writer) {
    SaveIdList(writer, targetList);
    qzTrigger::Save(writer);
}

void qzCreateHumanDriver::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    if (version <= 8) {
        // Emptied first because the references are appended, while the newer branch replaces the
        // whole list.
        targetList.clear();
        const int references = version <= 1 ? 1 : 2;
        for (int i = 0; i < references; ++i) {
            int32_t id = 0;
            reader->ReadReference(id);
            targetList.push_back(id);  // a null reference too: the list keeps what the file held
        }
    } else {
        targetList = LoadIdList(reader);
    }
    qzTrigger::Load(reader);
}

void qzCreateHumanDriver::OnReset(uint8_t*) {
    qzEntityManager* manager = GetManager();
    // The id is not cleared here, so the lookup is what makes a later reset do nothing once the
    // driver is gone.
    if (manager != nullptr && manager->GetEntity(createdDriver) != nullptr) {
        manager->DestroyEntityById(createdDriver, 1);
    }
}

void qzCreateHumanDriver::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    qzEntityManager* manager = GetManager();
    std::vector<int32_t> cars;
    // List order decides. If three objects yield nothing, 12 and 15, the cars are 12 and 15 and
    // the driver gets 12.
    for (int32_t object : std::vector<int32_t>(targetList)) {
        if (const int32_t car = LastLivingId(manager, object, GetEntityId())) {
            cars.push_back(car);
        }
    }
    // The sender is asked only when no listed object gave a living car, which includes an empty
    // list.
    if (cars.empty()) {
        if (const int32_t car = LastLivingId(manager, *sender, GetEntityId())) {
            cars.push_back(car);
        }
    }
    if (!cars.empty() && manager != nullptr) {
        qzLevelMLP* level = GetOwner();
        auto* driver = new qzHumanDriver(level, 0);
        // The driver knows its car before it enters the manager, and it is bound to the player
        // only after it has its id there.
        driver->carId = cars.front();
        driver->enabled = 1;
        createdDriver = AddEntityUnderFreshId(manager, driver);
        driver->BindPlayer();
        if (qzPlayerCamera* camera = level != nullptr ? level->GetPlayerCamera(0) : nullptr) {
            camera->Settle();
        }
    }
    FireTargets(0);
}

// Answers with the player's entity whether or not this action has fired, and not with
// createdDriver. The id is appended, so earlier answers in the record stay.
void qzCreateHumanDriver::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    qzLevelMLP* level = GetOwner();
    qzEntityManager* manager = GetManager();
    if (level == nullptr || level->players.empty() || manager == nullptr) {
        return;
    }
    const int32_t player = level->players.front().entityId;
    if (manager->GetEntity(player) != nullptr) {
        record->ids.push_back(player);
    }
}

void qzDestroyAIDriver::Save(qzSerializeSave* writer) {
    writer->WriteByte(keepCar);
    qzTrigger::Save(writer);
}

void qzDestroyAIDriver::Load(qzSerializeLoad* reader) {
    keepCar = reader->ReadByte();
    qzTrigger::Load(reader);
}

void qzDestroyAIDriver::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    // Busy, so that every removal waits until the walk is over.
    manager->EnterBusy();
    std::vector<int32_t> handled;
    for (int32_t object : std::vector<int32_t>(Targets())) {
        qzGetTriggerTarget query;
        if (QueryTriggerTargets(manager, object, &query, GetEntityId()) == 0) {
            continue;
        }
        for (int32_t id : query.ids) {
            // The cast gives null both for an entity that is gone and for one that is not a car.
            auto* car = dynamic_cast<qzCar*>(manager->GetEntity(id));
            if (car == nullptr || std::find(handled.begin(), handled.end(), id) != handled.end()) {
                continue;
            }
            // Removals wait while the manager is busy, so a car already dealt with can still be
            // found. This list keeps a second object from destroying it again.
            handled.push_back(id);
            // Fetched before the car is destroyed, since the car may not be able to name its
            // driver afterwards.
            qzEntity* driver = car->GetDriver();
            if (keepCar == 0) {
                car->Destroy(1);
            }
            if (driver != nullptr) {
                driver->Destroy(1);
            }
        }
    }
    // Every path after EnterBusy must arrive here. The loops skip with continue, because a return
    // inside them would leave the manager busy.
    manager->LeaveBusy();
}

bool MakeRoadFollowingDriver(qzLevelMLP* level, qzCar& car) {
    qzCarNet* net = level != nullptr ? level->roadNetworks[0] : nullptr;
    if (net == nullptr) {
        return false;
    }
    // A negative index means no node was found, so it must be ruled out before the cast to
    // unsigned.
    const int32_t index = net->FindNearestNode(car.GetPosition(), false);
    if (index < 0) {
        return false;
    }
    qzRoadNode* previous = &net->nodes[static_cast<uint32_t>(index)];
    if (previous->links.empty()) {
        return false;
    }
    auto* driver = new qzTrafficDriver(level);
    driver->carId = car.GetEntityId();
    driver->Spawn(net, previous, static_cast<qzRoadNode*>(previous->links.front()), 0, 0);
    // Having a manager shows that the driver was taken over and lives on without this pointer. One
    // without a manager belongs to nobody and must be deleted here.
    if (driver->GetManager() == nullptr) {
        delete driver;  // the level has no manager to take it
        return false;
    }
    return true;
}
