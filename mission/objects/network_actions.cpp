/*
 * Turns trigger pulses into score reports, player cars and remembered entity ids. Where a server
 * manager exists, a pulse is worked out locally and the result is also sent as a plain record. For
 * cars, a client builds from that record instead of choosing start points and ids itself. BuildCar
 * serves both ways; the caller passes id 0 for a new id or the id from the record. The ids kept in
 * cars connect building, the per-frame respawn and the target query, and they are looked up again
 * there because a car may be gone by then.
 */
#include "mission/objects/network_actions.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "mission/actions/car_spawner.h"
#include "mission/objects/id_lists.h"
#include "platform/text/random.h"
#include "vehicles/car/car.h"
#include "vehicles/car/driver_figure.h"
#include "vehicles/drivers/driver.h"
#include "vehicles/types/car_catalogue.h"

namespace {

// The caller owns the flag, so each message is limited separately. The text goes through "%s", so
// a percent sign in it is not read as a format.
void SayOnce(bool& said, const char* line) {
    if (!said) {
        said = true;
        ConsolePrintf(&g_Console, "%s", line);
    }
}

// Null when there is no game context or no server manager. Callers then leave out the send and do
// the rest of their work as usual.
qzGameNetHost* ServerHost(qzTrigger& trigger) {
    qzGameContext* context = trigger.GetGameContext();
    return context != nullptr ? context->GetServerManager() : nullptr;
}

}  // namespace

// ---- qzMPAction

void qzMPAction::Save(qzSerializeSave* writer) {
    // The fields carry no tags, so Load must read them in exactly this order, with the base fields
    // last.
    SaveIdList(writer, receivers);
    writer->WriteReference(source);
    writer->WriteInt32(action);
    writer->WriteInt32(amount);
    qzTrigger::Save(writer);
}

void qzMPAction::Load(qzSerializeLoad* reader) {
    // Data below version 19 holds a single receiver instead of a list. A stored 0 becomes an empty
    // list, which makes OnTriggerMessage report to the sender. Save writes the list form only.
    if (reader->GetDataVersion() >= 19) {
        receivers = LoadIdList(reader);
    } else {
        int32_t receiver = 0;
        reader->ReadReference(receiver);
        receivers.clear();
        if (receiver != 0) {
            receivers.push_back(receiver);
        }
    }
    reader->ReadReference(source);
    action = reader->ReadInt32();
    amount = reader->ReadInt32();
    qzTrigger::Load(reader);
}

void qzMPAction::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    qzEntityManager* manager = GetManager();
    const std::vector<int32_t> sourceIds = TriggerTargetsOf(manager, source);
    // Only the last entity counts: a source that stands for 7 and 9 reports 9, and one that stands
    // for nothing reports 0.
    qzMPActionRecord record{action, amount, sourceIds.empty() ? 0 : sourceIds.back()};
    // A separate list, so a handler that changes receivers during the loop cannot invalidate it.
    // With no receivers set it holds just the sender.
    const std::vector<int32_t> told =
        receivers.empty() ? std::vector<int32_t>{*sender} : std::vector<int32_t>(receivers);
    RegisterTriggerPayloadNames();
    const int32_t messageId = qzMessages::qzMPActionMessage.Id();
    for (int32_t receiver : told) {
        // The handler gets a writable pointer, so it works on a copy and the record sent to the
        // clients stays as it was made.
        qzMPActionRecord payload = record;
        // A result other than 0 means the receiver took the report itself, so its own id is sent
        // and it is not expanded into the entities it stands for.
        if (DispatchToId(manager, receiver, messageId, &payload, sizeof(payload)) != 0) {
            if (qzGameNetHost* host = ServerHost(*this)) {
                host->Send(receiver, messageId, &record, sizeof(record), 0);
            }
            continue;
        }
        for (int32_t entity : TriggerTargetsOf(manager, receiver)) {
            if (qzGameNetHost* host = ServerHost(*this)) {
                host->Send(entity, messageId, &record, sizeof(record), 0);
            }
            // Filled again for each entity, since the previous handler may have changed the copy.
            payload = record;
            DispatchToId(manager, entity, messageId, &payload, sizeof(payload));
        }
    }
    FireTargets(0);
}

// ---- qzMPCreateCar

void qzMPCreateCar::Save(qzSerializeSave* writer) {
    writer->WriteVec3(velocity);
    writer->WriteFloat(health);
    writer->WriteFloat(maxHealth);
    writer->WriteByte(horn);
    writer->WriteByte(lights);
    writer->WriteString(driver);
    writer->WriteFloat(priority);
    writer->WriteByte(randomLocations);
    SaveIdList(writer, startPoints);
    qzTrigger::Save(writer);
}

void qzMPCreateCar::Load(qzSerializeLoad* reader) {
    velocity = reader->ReadVec3();
    health = reader->ReadFloat();
    maxHealth = reader->ReadFloat();
    horn = reader->ReadByte();
    lights = reader->ReadByte();
    driver = reader->ReadString();
    priority = reader->ReadFloat();
    randomLocations = reader->ReadByte();
    startPoints = LoadIdList(reader);
    qzTrigger::Load(reader);
}

const qzPlayerListHolder* qzMPCreateCar::Holder(int32_t id) {
    qzEntity* entity = GetManager() != nullptr ? GetManager()->GetEntity(id) : nullptr;
    // A missing entity and one that holds no player list both end as null here. In either case
    // holderName keeps the name from the last successful lookup.
    const auto* holder = dynamic_cast<const qzPlayerListHolder*>(entity);
    if (holder != nullptr) {
        holderName = holder->HolderName();
    }
    return holder;
}

int32_t qzMPCreateCar::BuildCar(const qzPlayerListHolder::Player& player, int32_t startPoint,
                                int32_t id) {
    qzEntityManager* manager = GetManager();
    const int32_t typeIndex = FindCarTypeIndexByName(player.carType, true);
    qzCarType* type = CarTypeAt(typeIndex);
    // Checked before anything is created, so a failed build leaves no entity behind and returns 0,
    // which the server stores as the car's id.
    if (type == nullptr || manager == nullptr) {
        return 0;
    }
    qzCarPlacement placement;
    if (startPoint != 0) {
        SendOrientation(manager, startPoint, &placement, GetEntityId());
    }
    const qzVector3 turned = RotateByQuaternion(placement.rotation, velocity);
    // The velocity is first turned into the start point's direction, then scaled: a turned
    // velocity of (10, 0, 0) gives a start of (-3.6, 0, 0).
    const qzVector3 start{turned.x * -0.36f, turned.y * -0.36f, turned.z * -0.36f};
    auto* car = new qzCar(GetOwner(), type, qzCarSetup{});
    // A given id comes from the server's record and must be kept, or later messages sent to that
    // id would miss the car on this machine.
    qzCar::Spawn(car, placement.position, placement.rotation, start,
                 id != 0 ? id : FreshEntityId(manager));
    const int32_t carId = car->GetEntityId();
    car->name = player.name;
    ApplySpawnSettings(*car, health, maxHealth, priority, horn, lights);
    CreateDriverFigure(car, driver);
    cars.push_back(carId);
    // The local player's car would get the human driver, which does not exist yet: every car
    // gets the plain driver of another player's car, which is given no car.
    static bool saidDrivers = false;
    SayOnce(saidDrivers,
            "The human driver is not available yet: network cars get plain drivers only");
    auto* plain = new qzDriver;
    plain->level = GetOwner();
    AddEntityUnderFreshId(manager, plain);
    return carId;
}

void qzMPCreateCar::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    // Start points are taken out of this copy; startPoints itself must stay whole for the refill
    // below and for respawns.
    std::vector<int32_t> working = startPoints;
    qzMPCreateCarRecord record;
    record.holder = *sender;
    if (const qzPlayerListHolder* holder = Holder(*sender)) {
        const std::vector<qzPlayerListHolder::Player> players = holder->Players();
        for (size_t i = 0; i < players.size() && i < qzMPCreateCarRecord::kMaxPlayers; ++i) {
            int32_t startPoint = 0;
            if (!working.empty()) {
                // Without random locations the front entry is taken each time. Points 5 and 6 with
                // three players give 5, 6 and, after the refill, 5 again.
                const size_t k = randomLocations != 0
                                     ? static_cast<size_t>(qz::platform::Rand()) % working.size()
                                     : 0;
                startPoint = working[k];
                working.erase(working.begin() + static_cast<std::ptrdiff_t>(k));
                if (working.empty()) {
                    working = startPoints;
                }
            }
            // Entry i belongs to player i. The client pairs the record with its own player list by
            // the same index, so both lists must have the same order.
            record.startPoints[i] = startPoint;
            record.cars[i] = BuildCar(players[i], startPoint, 0);
        }
    }
    // Sent after the loop because the record carries the ids of the cars just built. It also goes
    // out, and the targets fire, when the sender holds no player list.
    if (qzGameNetHost* host = ServerHost(*this)) {
        RegisterTriggerPayloadNames();
        host->Send(GetEntityId(), qzMessages::qzMPCreateCarMessage.Id(), &record, sizeof(record),
                   0);
    }
    FireTargets(0);
}

void qzMPCreateCar::OnMPCreateCarMessage(qzMPCreateCarRecord* record) {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    const qzPlayerListHolder* holder = Holder(record->holder);
    if (holder == nullptr) {
        ConsolePrintf(&g_Console, "qzMPCreateCar: player list %d is not known here; no cars made",
                      record->holder);
        return;
    }
    const std::vector<qzPlayerListHolder::Player> players = holder->Players();
    for (size_t i = 0; i < players.size() && i < qzMPCreateCarRecord::kMaxPlayers; ++i) {
        int32_t startPoint = record->startPoints[i];
        // An unknown start point becomes 0, so the car is still built, at the default placement.
        if (startPoint != 0 && manager->GetEntity(startPoint) == nullptr) {
            ConsolePrintf(&g_Console, "qzMPCreateCar: start point %d is not known here",
                          startPoint);
            startPoint = 0;
        }
        const int32_t carId = record->cars[i];
        // 0 marks a car the server could not build. Only this player is passed over; the loop goes
        // on with the next.
        if (carId == 0 || manager->GetEntity(carId) != nullptr) {
            ConsolePrintf(&g_Console, "qzMPCreateCar: car id %d cannot be used here", carId);
            continue;
        }
        BuildCar(players[i], startPoint, carId);
    }
}

void qzMPCreateCar::OnUpdate(float*) {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    // A copy, so a respawn handler that changes cars does not disturb the loop.
    const std::vector<int32_t> list = cars;
    for (size_t i = 0; i < list.size(); ++i) {
        auto* car = dynamic_cast<qzCar*>(manager->GetEntity(list[i]));
        // Needs a health of exactly 0 and a timer beyond the limit: 4.0 still waits, 4.1 comes
        // back.
        if (car == nullptr || car->health != 0.0f || !(car->deadTimer > kRespawnAfter)) {
            continue;
        }
        qzCarPlacement placement;
        if (!startPoints.empty()) {
            // In order, the car's position in the list picks the point: with two points, the third
            // car (i = 2) gets index 0. An id whose car is gone keeps its position until a target
            // query removes it.
            const size_t k = randomLocations != 0
                                 ? static_cast<size_t>(qz::platform::Rand()) % startPoints.size()
                                 : i % startPoints.size();
            SendOrientation(manager, startPoints[k], &placement, GetEntityId());
        }
        // Restored before the request is sent; with health above 0 the check above passes over the
        // car in the next frame.
        car->health = car->maxHealth;
        qzRespawnRequest request = MakeRespawnRequest(placement.position, placement.rotation, {});
        SendMessageTo(car, qzMessages::qzRespawnMessage, &request);
    }
}

void qzMPCreateCar::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    qzEntityManager* manager = GetManager();
    // The one place where ids of vanished cars leave the list. Without a manager the whole list is
    // emptied.
    std::erase_if(cars, [manager](int32_t id) {
        return manager == nullptr || manager->GetEntity(id) == nullptr;
    });
    record->ids = cars;
}

void qzMPCreateCar::OnMPActionMessage(qzMPActionRecord* record) {
    if (record->action == qzMPAction::kAddScore) {
        // Unsigned arithmetic makes an overflow wrap instead of being undefined: 2147483647 plus 1
        // gives -2147483648. Actions other than these two leave the score alone.
        score = static_cast<int32_t>(static_cast<uint32_t>(score) +
                                     static_cast<uint32_t>(record->amount));
    } else if (record->action == qzMPAction::kDelScore) {
        score = static_cast<int32_t>(static_cast<uint32_t>(score) -
                                     static_cast<uint32_t>(record->amount));
    }
}

// ---- qzEntityCache

void qzEntityCache::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    record->ids = cached;
}

void qzEntityCache::OnReset(uint8_t*) {
    // Runs whether or not the object is enabled, unlike the collecting below.
    cached.clear();
}

void qzEntityCache::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    // Asks what the sender stands for, not this object's own targets, so whichever object fires
    // the cache decides what is added.
    const std::vector<int32_t> ids = TriggerTargetsOf(GetManager(), *sender);
    cached.insert(cached.end(), ids.begin(), ids.end());
    FireTargets(0);
}

void qzEntityCache::OnRemoveEntityMessage(int32_t* entityId) {
    RemoveFirstId(cached, *entityId);
}
