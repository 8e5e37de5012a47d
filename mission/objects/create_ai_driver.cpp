/*
 * Puts computer drivers into cars on a trigger pulse and remembers the ids of those cars, so that
 * other mission objects can ask for them. A pulse turns the target list, or the sender, into car
 * ids; each car then goes either to the installed traffic maker or to a new combat driver set up
 * from the action's fields. The maker has to be installed before a follow-path pulse, which
 * otherwise leaves the car's driver alone. Saving and loading share one field order, and only
 * loading deals with older data versions.
 */
#include "mission/objects/create_ai_driver.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "mission/actions/car_spawner.h"
#include "mission/objects/id_lists.h"
#include "vehicles/car/car.h"
#include "vehicles/drivers/ai_driver.h"

namespace {

// The flag belongs to the call site, so each message has its own. The callers pass function
// statics, which limits a line to once per program run across all actions, not once per action.
void SayOnce(bool& said, const char* line) {
    if (!said) {
        said = true;
        ConsolePrintf(&g_Console, "%s", line);
    }
}

// On a zero result `ids` stays untouched; otherwise its old content is replaced, not extended.
bool ListTriggerTargets(qzEntityManager* manager, int32_t source, std::vector<int32_t>& ids) {
    qzGetTriggerTarget query;
    if (QueryTriggerTargets(manager, source, &query, 0) == 0) {
        return false;
    }
    ids = std::move(query.ids);
    return true;
}

qzFollowPathDriverMaker g_FollowPathDriverMaker = nullptr;

}  // namespace

void SetFollowPathDriverMaker(qzFollowPathDriverMaker maker) {
    g_FollowPathDriverMaker = maker;
}

void InstallAITargetLister() {
    SetAITargetLister(&ListTriggerTargets);
}

// The order here is the record layout: a field added or moved needs the same place in `Load`, with
// a version check there.
void qzCreateAIDriver::Save(qzSerializeSave* writer) {
    SaveIdList(writer, targetList);
    writer->WriteInt32(weaponLevel);
    writer->WriteByte(spawnNearTarget);
    writer->WriteByte(spawnRockets);
    writer->WriteByte(hornOn);
    writer->WriteByte(followPath);
    writer->WriteString(firstPathNode);
    writer->WriteByte(respawnNearTarget);
    writer->WriteByte(lightsOn);
    writer->WriteByte(nonAggressive);
    writer->WriteFloat(maxVelocity);
    writer->WriteFloat(maxAcceleration);
    SaveIdList(writer, subjectList);
    writer->WriteByte(allowWeaponControl);
    writer->WriteByte(allowBoostControl);
    writer->WriteByte(crushTraffic);
    writer->WriteString(driver);
    writer->WriteFloat(priority);
    qzTrigger::Save(writer);
}

void qzCreateAIDriver::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    if (version <= 4) {
        int32_t id = 0;
        reader->ReadReference(id);
        targetList.clear();
        // A zero reference leaves the list empty, so a pulse falls back on its sender.
        if (id != 0) {
            targetList.push_back(id);
        }
    } else {
        targetList = LoadIdList(reader);
    }
    weaponLevel = reader->ReadInt32();
    spawnNearTarget = reader->ReadByte();
    spawnRockets = reader->ReadByte();
    hornOn = reader->ReadByte();
    followPath = reader->ReadByte();
    firstPathNode = reader->ReadString();
    // Fields missing from an old record keep the member's present value. A version 10 record, for
    // example, brings the control flags and the driver name, but leaves `crushTraffic` and
    // `priority` as they were.
    if (version > 2) {
        respawnNearTarget = reader->ReadByte();
        lightsOn = reader->ReadByte();
        nonAggressive = reader->ReadByte();
        maxVelocity = reader->ReadFloat();
        maxAcceleration = reader->ReadFloat();
    }
    subjectList = LoadIdList(reader);
    if (version > 6) {
        allowWeaponControl = reader->ReadByte();
        allowBoostControl = reader->ReadByte();
    }
    // The checks follow the place in the record, not the age of the field: this newer byte sits
    // before the older driver name.
    if (version > 19) {
        crushTraffic = reader->ReadByte();
    }
    if (version > 7) {
        driver = reader->ReadString();
    }
    if (version > 10) {
        priority = reader->ReadFloat();
    }
    qzTrigger::Load(reader);
}

void qzCreateAIDriver::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    const int32_t senderId = sender != nullptr ? *sender : 0;
    ReplicateToClients(GetEntityId(), senderId);
    qzEntityManager* manager = GetManager();
    qzGameContext* context = GetGameContext();
    // A host that runs both a client and a server does not count as a network client and goes on
    // to make drivers.
    const bool networkClient = context != nullptr && context->NetworkClient() != nullptr &&
                               context->NetworkServer() == nullptr;
    const std::vector<int32_t> sources =
        targetList.empty() ? std::vector<int32_t>{senderId} : targetList;
    for (int32_t source : sources) {
        qzGetTriggerTarget query;
        QueryTriggerTargets(manager, source, &query, GetEntityId());
        // `back()` below needs at least one id.
        if (query.ids.empty()) {
            continue;
        }
        const int32_t carId = query.ids.back();
        // Recorded before the lookup, so an id that proves not to be a car is listed too, and a
        // second pulse on the same car lists it twice.
        takenCars.push_back(carId);
        if (networkClient) {
            return;  // the host's drivers drive; nothing fires here
        }
        auto* car = dynamic_cast<qzCar*>(manager != nullptr ? manager->GetEntity(carId) : nullptr);
        if (car == nullptr) {
            continue;
        }
        // Set ahead of the branch, so cars given to the traffic maker get the priority as well.
        car->priority = priority;
        if (followPath != 0) {
            if (g_FollowPathDriverMaker == nullptr) {
                static bool said = false;
                SayOnce(said,
                        "Traffic drivers are not available: qzCreateAIDriver leaves the car its "
                        "driver");
            } else if (!g_FollowPathDriverMaker(GetOwner(), *car)) {
                static bool said = false;
                SayOnce(said,
                        "qzCreateAIDriver found no road for a traffic driver: the car keeps its "
                        "driver");
            }
            continue;
        }
        auto* aiDriver = new qzAIDriver(GetOwner());
        if (qzEntity* previous = car->GetDriver()) {
            previous->Destroy(1);
        }
        // The car's own health values are passed back in, as this action has none to set.
        ApplySpawnSettings(*car, car->health, car->maxHealth, priority, hornOn, lightsOn);
        aiDriver->carId = carId;
        aiDriver->maximumSpeed = maxVelocity;
        aiDriver->throttleLevel = maxAcceleration;
        // These are the subjects' ids as saved, not yet the entities they stand for.
        aiDriver->targetSources = subjectList;
        aiDriver->weaponsAllowed = allowWeaponControl;
        aiDriver->boostControl = allowBoostControl;
        aiDriver->respawnNearTarget = respawnNearTarget;
        aiDriver->crushTraffic = crushTraffic;
        aiDriver->nonAggressive = nonAggressive;
        if (!driver.IsEmpty()) {
            static bool said = false;
            SayOnce(said,
                    "Driver meshes are not available yet: the combat drivers' cars have none");
        }
        if (!aiDriver->Spawn(0)) {
            delete aiDriver;  // the level has no manager to take it
        }
    }
    // Reached even when no source yielded a car.
    FireTargets(0);
}

void qzCreateAIDriver::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    qzEntityManager* manager = GetManager();
    // Ids of vanished entities are dropped only here, when someone asks; without a manager the
    // whole list is emptied.
    std::erase_if(takenCars, [manager](int32_t id) {
        return manager == nullptr || manager->GetEntity(id) == nullptr;
    });
    record->ids = takenCars;
}

// Clears `keep` whatever the collision is with.
void qzCreateAIDriver::OnCollisionCull(qzCollisionInfo* info) {
    info->keep = 0;
}
