/*
 * Keeps a level supplied with moving and parked cars by handing prebuilt cars between a pool, the
 * road and the marker slots. `OnTriggerPreCache` fills the pool and the slots, a pulse sets
 * `active`, and from then on `OnUpdate` finds the players, picks candidate nodes, retires, places
 * and finally looks at the parked cars. The deciding methods change no list of cars themselves:
 * they fill a record and send it to the spawner, and the message handlers check it, apply it and
 * record it. Records name cars by position in `pool`, `onRoad` or `parked`, so peers must apply
 * them in the same order. The choices share one seed, which makes the order of the draws part of
 * the behaviour.
 */
#include "traffic/spawn_traffic.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"
#include "mission/core/mission_factory.h"
#include "model/physics/physics_world.h"
#include "race/rules/game_mode.h"
#include "race/session/level_runtime.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "traffic/traffic_driver.h"
#include "vehicles/car/car.h"
#include "vehicles/drivers/player_slot.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"
#include "world/load/world.h"
#include "world/roads/car_net.h"
#include "world/visibility/racing_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A type listed as many times as its multiplier, rounded (the types keep it as a float).
int32_t Weight(float multiplier) {
    // Halves round away from zero: 0.4 gives no entry, 0.5 gives one and 2.5 gives three. A zero,
    // negative or NaN multiplier fails the comparison and keeps the type out of the draw.
    return multiplier > 0.0f ? static_cast<int32_t>(std::lround(multiplier)) : 0;
}

// Looks the scene up anew on every call and gives null for a null level, a level without a manager
// or one without such an entity, so callers have to test the result.
qzRacingScene* SceneOf(qzLevelMLP* level) {
    qzEntityManager* manager = level != nullptr ? level->entityManager : nullptr;
    if (manager == nullptr) {
        return nullptr;
    }
    return static_cast<qzRacingScene*>(manager->FindEntityOfType(qzRacingScene::kTypeId));
}

bool Contains(const std::vector<qzVisNode*>& list, const qzVisNode* node) {
    return std::find(list.begin(), list.end(), node) != list.end();
}

}  // namespace

void RegisterTraffic() {
    AddMissionObjectCreatorOf<qzSpawnTraffic>();
    namespace m = qzMessages;
    RegisterMessageName(m::qzAddCarMessage);
    RegisterMessageName(m::qzRemoteAddCarMessage);
    RegisterMessageName(m::qzDelCarMessage);
    RegisterMessageName(m::qzAddParked);
    RegisterMessageName(m::qzDelParked);
    RegisterMessageName(m::qzTrafficCarPool);
}

qzSpawnTraffic::qzSpawnTraffic() {
    // The probe is a sphere that `SpawnOne` moves onto a node to ask whether something stands
    // there. With the spawner as its owner, its contacts are counted in `OnCollisionCull`.
    probe.flags |= qzGeometry::Active;
    probe.SetCategoryBits(kProbeCategory);
    probe.SetCollideBits(kProbeCollides);
    probe.owner = this;
    probe.Disable();
}

qzSpawnTraffic::~qzSpawnTraffic() {
    // Cars in the scene belong to the entity manager and go with it.
    for (qzCar* car : pool) {
        // A car is in the pool or on the road, not in both: the handlers move the pointer from one
        // list to the other. Deleting the pool therefore leaves the road cars to their manager.
        delete car;
    }
    for (qzParkedCar& slot : parked) {
        // A slot whose car was lost keeps `inScene` at 1 with a null pointer, so it is passed over
        // here as well.
        if (slot.inScene == 0) {
            delete slot.car;
        }
    }
}

void qzSpawnTraffic::ForgetLostCars() {
    qzEntityManager* manager = GetManager();
    // The stored pointer may already be freed, so it is compared but not followed; this is why the
    // entry keeps its own copy of the id. An id that now belongs to another entity gives a
    // different pointer and drops the entry too.
    std::erase_if(onRoad, [manager](const RoadCar& entry) {
        return manager == nullptr || manager->GetEntity(entry.id) != entry.car;
    });
    for (qzParkedCar& slot : parked) {
        if (slot.inScene != 0 && slot.car != nullptr &&
            (manager == nullptr || manager->GetEntity(slot.id) != slot.car)) {
            // The slot itself stays, because parked records name slots by index and erasing one
            // would shift those behind it.
            slot.car = nullptr;
        }
    }
}

uint32_t qzSpawnTraffic::Draw() {
    // The step is done in unsigned arithmetic, where overflow wraps instead of being undefined.
    // From seed 0 the first value is 1013904223, which picks index 1 from a list of six.
    seed = static_cast<int32_t>(static_cast<uint32_t>(seed) * 1664525u + 1013904223u);
    // Negating as unsigned also covers the lowest int32, which has no positive int32 counterpart:
    // it gives 2147483648.
    return seed < 0 ? 0u - static_cast<uint32_t>(seed) : static_cast<uint32_t>(seed);
}

int32_t qzSpawnTraffic::PoolSize(int32_t target) {
    if (target <= 0) {
        return 0;
    }
    // A count of 5 gives 7.5 and so 8 cars; 64 gives 96. The surplus leaves something to choose
    // from when the road is nearly full: with 63 of 64 placed, 33 are still in the pool.
    return static_cast<int32_t>(std::ceil(static_cast<double>(target) * kPoolFactor));
}

qzCarNet* qzSpawnTraffic::TrafficNetwork() const {
    return GetOwner() != nullptr ? GetOwner()->roadNetworks[0] : nullptr;
}

void qzSpawnTraffic::SayRefused(const char* what, int32_t value) {
    // One flag serves every kind of refusal, so after the first message later ones are silent,
    // even for another cause. This keeps a stream of bad records from flooding the console.
    if (!saidRefused_) {
        saidRefused_ = true;
        ConsolePrintf(&g_Console,
                      "qzSpawnTraffic: %s %d cannot be used here; the change is ignored", what,
                      value);
    }
}

// Mission file.

void qzSpawnTraffic::Save(qzSerializeSave* writer) {
    // The order of these writes is the file layout. `Load` reads the same fields in the same
    // order, so a change here needs its twin there and a version test like the one for `lights`.
    writer->WriteInt32(static_cast<int32_t>(linkedIds.size()));
    for (int32_t id : linkedIds) {
        writer->WriteReference(id);
    }
    writer->WriteFloat(spawnIn);
    writer->WriteFloat(spawnOut);
    writer->WriteFloat(remove);
    writer->WriteInt32(count);
    writer->WriteInt32(type);
    writer->WriteByte(fullStart);
    writer->WriteByte(instantEmpty);
    // A file of an older version has no place for it, and its readers would misread the rest.
    if (writer->GetDataVersion() >= kLightsVersion) {
        writer->WriteByte(lights);
    }
    qzTrigger::Save(writer);
}

void qzSpawnTraffic::Load(qzSerializeLoad* reader) {
    const int32_t links = reader->ReadCount(qzSerializeLoad::kMinimumReferenceBytes);
    // The list gets its full size before the first read, and the move below hands over its buffer,
    // so the elements stay at the addresses given to `ReadReference`.
    std::vector<int32_t> ids(static_cast<size_t>(links), 0);
    for (int32_t& id : ids) {
        reader->ReadReference(id);
    }
    linkedIds = std::move(ids);
    // The distances of the file are not taken: the game has always run on the defaults.
    reader->ReadWord();
    // The three words still have to be read, or `count` would be taken from the place of a
    // distance.
    reader->ReadWord();
    reader->ReadWord();
    count = reader->ReadInt32();
    type = reader->ReadInt32();
    fullStart = reader->ReadByte();
    instantEmpty = reader->ReadByte();
    // Data older than this version leaves `lights` as it is, which is 1 in a new spawner.
    if (reader->GetDataVersion() >= kLightsVersion) {
        lights = reader->ReadByte();
    }
    qzTrigger::Load(reader);
}

// Building the cars.

qzCar* qzSpawnTraffic::BuildCar(qzCarType* carType, int32_t skin) {
    qzCarSetup setup;
    setup.InitBase();
    setup.skinIndex = skin;
    auto* car = new qzCar(GetOwner(), carType, setup);
    car->trafficCar = true;
    // The spawner registers by id as a listener of the car, so a kill reported by the car arrives
    // in `OnEntityKilled` and is passed on to whoever listens to the spawner.
    int32_t self = GetEntityId();
    SendMessageTo(car, qzMessages::qzAddEntityListener, &self);
    return car;
}

void qzSpawnTraffic::OnTriggerPreCache(uint8_t*) {
    std::vector<qzCarType*> trafficTypes;
    std::vector<qzCarType*> parkedTypes;
    for (int32_t i = 0; i < CarTypeCount(); ++i) {
        qzCarType* carType = CarTypeAt(i);
        // Repeating a type turns an even draw over the list into a weighted one: multipliers 2, 1
        // and 0 for A, B and C give A, A, B, so A comes up for two remainders out of three.
        trafficTypes.insert(trafficTypes.end(), Weight(carType->trafficMultiplier), carType);
        parkedTypes.insert(parkedTypes.end(), Weight(carType->parkedMultiplier), carType);
    }
    auto pickSkin = [this](const qzCarType* carType) {
        const uint32_t value = Draw();
        return carType->skins.empty()
                   ? 0
                   : static_cast<int32_t>(value % static_cast<uint32_t>(carType->skins.size()));
    };
    // The test also protects the remainder below from a division by zero. With no types the pool
    // stays empty and `SpawnOne` returns at once.
    if (!trafficTypes.empty()) {
        for (int32_t i = PoolSize(count); i > 0; --i) {
            // Every car takes two draws, the type and then the skin, and the pool is filled before
            // the parked slots. Another order would give different cars from the same seed.
            qzCarType* carType = trafficTypes[Draw() % trafficTypes.size()];
            const int32_t skin = pickSkin(carType);
            pool.push_back(BuildCar(carType, skin));
        }
    }
    const std::vector<qzWorldMarker>* markerList = WorldMarkers();
    if (parkedTypes.empty() || markerList == nullptr) {
        return;
    }
    qzRacingScene* scene = SceneOf(GetOwner());
    const std::vector<qzWorldMarker>& markers = *markerList;
    qzSharedString rest;
    qzVector3 at, second, direction;
    // The result serves twice: -1 ends the loop, and any other value is where the next search
    // takes up.
    for (int32_t i = FindWorldMarkerIn(markers, u"PARKED", rest, at, second, direction, 0); i != -1;
         i = FindWorldMarkerIn(markers, u"PARKED", rest, at, second, direction, i)) {
        // The ray starts 50 above the marker and is 100 long, so it finds ground up to 50 above or
        // below it: a marker at height 10 is tested from 60 down to -40. Without a scene or a hit
        // the marker's own height stays.
        qzVisRayHit hit;
        if (scene != nullptr && scene->CastViewRay(at + qzVector3{0.0f, 50.0f, 0.0f},
                                                   {0.0f, -1.0f, 0.0f}, 100.0f, hit)) {
            at = hit.point;
        }
        qzCarType* carType = parkedTypes[Draw() % parkedTypes.size()];
        const int32_t skin = pickSkin(carType);
        qzCar* car = BuildCar(carType, skin);
        // Parked cars stand dark whatever `lights` says; that setting is applied to road cars when
        // they are placed.
        car->headlights = false;
        parked.push_back({at, QuaternionFromMatrix3(Matrix3FromForward(direction)), car, 0, 0});
    }
}

const std::vector<qzWorldMarker>* qzSpawnTraffic::WorldMarkers() const {
    // The cast yields null for a null owner as well as for a level of another class, so one test
    // covers both.
    auto* level = dynamic_cast<qzLevelRuntime*>(GetOwner());
    return level != nullptr && level->World() != nullptr ? &level->World()->markers : nullptr;
}

// Pulses and queries.

void qzSpawnTraffic::OnTriggerMessage(int32_t*) {
    // Nothing in this class clears the flag, so a second pulse does not stop the traffic; it fires
    // the targets again.
    active = 1;
    FireTargets(0);
}

void qzSpawnTraffic::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    for (const RoadCar& entry : onRoad) {
        // The stored id is used because the car may have been destroyed since the last update, and
        // its pointer must not be followed until `ForgetLostCars` has run.
        record->ids.push_back(entry.id);
    }
    for (qzCar* car : pool) {
        record->ids.push_back(car->GetEntityId());
    }
}

void qzSpawnTraffic::OnEntityKilled(qzEntityKilledInfo* info) {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    // The loop runs over a copy because a listener may add or remove itself while it handles the
    // message, which would invalidate the iteration over `listeners`.
    const std::vector<int32_t> told = listeners;
    for (int32_t id : told) {
        if (qzEntity* listener = manager->GetEntity(id)) {
            // Each listener gets its own copy, so what one changes in the payload does not reach
            // the next. Ids that no longer name an entity are skipped.
            qzEntityKilledInfo copy = *info;
            SendMessageTo(listener, qzMessages::qzEntityKilled, &copy);
        }
    }
}

void qzSpawnTraffic::OnAddEntityListener(int32_t* id) {
    // A repeated request is ignored, so a listener is told once per kill and a single removal is
    // enough to take it off the list.
    if (std::find(listeners.begin(), listeners.end(), *id) == listeners.end()) {
        listeners.push_back(*id);
    }
}

void qzSpawnTraffic::OnDelEntityListener(int32_t* id) {
    RemoveFirstId(listeners, *id);
}

void qzSpawnTraffic::OnCollisionCull(qzCollisionInfo* info) {
    // The contact is marked as not to be kept and merely counted; any count above zero makes
    // `SpawnOne` treat the node as occupied.
    info->keep = 0;
    ++probeHits;
}

void qzSpawnTraffic::OnTrafficCarPool(qzTrafficPoolRecord* record) {
    qzCarType* carType = CarTypeAt(FindCarTypeIndex(record->typeNameId, true));
    if (carType == nullptr) {
        SayRefused("pool car type", record->typeNameId);
        return;
    }
    const int32_t skins = static_cast<int32_t>(carType->skins.size());
    // The car goes to the end, so the indices of the cars already in the pool stay valid. A skin
    // out of range becomes 0, while an unknown type was refused above.
    pool.push_back(BuildCar(carType, record->skin >= 0 && record->skin < skins ? record->skin : 0));
}

// The update.

void qzSpawnTraffic::FindPlayerCars() {
    qzLevelMLP* level = GetOwner();
    qzEntityManager* manager = GetManager();
    qzRacingScene* scene = SceneOf(level);
    observer_ = level != nullptr ? level->cameraVisNode : nullptr;
    // The ids are read again only without a camera node. While one is set the last ids stay, so
    // the parked cars still follow the players' cars although the camera decides about the road.
    if (observer_ == nullptr) {
        playerIds_.clear();
        qzGameContext* context = GetGameContext();
        if (std::vector<qzPlayerSlot>* slots =
                context != nullptr ? context->PlayerSlots() : nullptr) {
            for (const qzPlayerSlot& slot : *slots) {
                if (slot.aiFlag == 0) {
                    playerIds_.push_back(slot.carId);
                }
            }
        }
    }
    playerCars.clear();
    playerNodes.clear();
    if (manager == nullptr || scene == nullptr) {
        return;
    }
    for (int32_t id : playerIds_) {
        qzEntity* entity = manager->GetEntity(id);
        // The ids come from the slots and may name nothing or another kind of entity, so the type
        // is checked before the cast.
        if (entity == nullptr || !entity->IsKindOf(qzCar::kTypeId)) {
            continue;
        }
        auto* car = static_cast<qzCar*>(entity);
        // Car and node are added together or not at all, which keeps the two lists parallel. A car
        // without a node does not count as a player in this update.
        if (qzVisNode* node = scene->FindNearestVisNode(car->GetPosition(), false)) {
            playerCars.push_back(car);
            playerNodes.push_back(node);
        }
    }
}

void qzSpawnTraffic::FindCandidates() {
    candidates.clear();
    if (observer_ != nullptr) {
        candidates = observer_->trafficNodes;
        return;
    }
    if (playerNodes.size() == 1) {
        candidates = playerNodes.front()->trafficNodes;
        return;
    }
    // Several players: a border node is a candidate unless its region lies on another player's
    // border too, where that player could be about to see it.
    for (size_t k = 0; k < playerNodes.size(); ++k) {
        const qzVisNode* node = playerNodes[k];
        for (size_t r = 0; r < node->trafficNodes.size(); ++r) {
            // The region list runs parallel to the node list; a node beyond its end gets a null
            // region.
            const qzVisNode* region =
                r < node->trafficRegions.size() ? node->trafficRegions[r] : nullptr;
            bool elsewhere = false;
            for (size_t other = 0; other < playerNodes.size() && !elsewhere; ++other) {
                // If player A borders regions 1 and 2 and player B regions 2 and 3, the nodes of 1
                // and 3 remain. Two players at the same visibility node rule out every region they
                // share, which leaves no node that has a region.
                elsewhere = other != k && Contains(playerNodes[other]->trafficRegions, region);
            }
            if (!elsewhere) {
                candidates.push_back(node->trafficNodes[r]);
            }
        }
    }
}

bool qzSpawnTraffic::IsSeen(qzCar* car) {
    // The car's own flag tells of the last view that tested it (the mirror's, say), which can
    // miss a car the player looks at: the players' visibility nodes are asked as well.
    if (observer_ == nullptr && playerCars.size() == 1 && car->visible) {
        return true;
    }
    qzRacingScene* scene = SceneOf(GetOwner());
    const qzVisNode* node =
        scene != nullptr ? scene->FindNearestVisNode(car->GetPosition(), false) : nullptr;
    // A car without a visibility node counts as unseen, so its time runs on and it is retired in
    // the end.
    if (node == nullptr) {
        return false;
    }
    // While the camera node is set it alone decides, and the players' nodes are not asked.
    if (observer_ != nullptr) {
        return Contains(observer_->FindVisibility(0).nodes, node);
    }
    return std::any_of(playerNodes.begin(), playerNodes.end(), [node](const qzVisNode* player) {
        return Contains(player->FindVisibility(0).nodes, node);
    });
}

void qzSpawnTraffic::RetireOne(float dt) {
    for (size_t i = 0; i < onRoad.size(); ++i) {
        RoadCar& entry = onRoad[i];
        // One sight of the car starts the time again. With steps of 0.5 s a car out of view
        // reaches 5.0 after ten updates and stays, since the limit itself is allowed; the eleventh
        // gives 5.5 and removes it.
        entry.unseen = IsSeen(entry.car) ? 0.0f : entry.unseen + dt;
        if (entry.unseen <= kUnseenLimit) {
            continue;
        }
        qzTrafficDelRecord record{ReplayTime(), static_cast<int32_t>(i)};
        qzGameContext* context = GetGameContext();
        qzGameNetHost* host = context != nullptr ? context->GetServerManager() : nullptr;
        // The handler erases the entry from `onRoad`, so `entry` is dangling after this call and
        // the loop must not go on. The cars behind it gain no unseen time in this update.
        SendMessageTo(this, qzMessages::qzDelCarMessage, &record);
        if (host != nullptr && !context->IsReplayPlaying()) {
            host->Send(GetEntityId(), qzMessages::qzDelCarMessage.Id(), &record, sizeof(record), 0);
        }
        return;  // one car a frame
    }
}

void qzSpawnTraffic::SpawnOne() {
    qzCarNet* net = TrafficNetwork();
    qzLevelMLP* level = GetOwner();
    // Testing for empty lists first avoids a division by zero and uses up no draw when nothing can
    // be placed.
    if (candidates.empty() || pool.empty() || net == nullptr || level == nullptr) {
        return;
    }
    qzRoadNode* node = candidates[Draw() % candidates.size()];
    if (node == nullptr) {
        return;
    }
    const int32_t poolIndex = static_cast<int32_t>(Draw() % pool.size());
    // The count must start from zero for each attempt, since `OnCollisionCull` only adds to it.
    // Without a physics world it stays zero and the node passes as free.
    probeHits = 0;
    if (level->physicsWorld != nullptr) {
        const qzCarType* carType = pool[static_cast<size_t>(poolIndex)]->Type();
        const float extent = carType != nullptr ? Vector3Length(carType->bodyBoxHalfSize) : 0.0f;
        // A half size of length 2.5 gives a radius of 13.75. The floor of 1 covers a missing type
        // and very small boxes.
        probe.SetRadius(std::max(kProbeScale * extent, 1.0f));
        probe.SetPosition(node->position);
        level->physicsWorld->CollideGeometry(&probe);
    }
    // An occupied node ends the attempt; the next update draws a new node and a new car.
    if (probeHits == 0) {
        qzTrafficAddRecord record{ReplayTime(), poolIndex, net->NodeIndex(node), 0};
        SendMessageTo(this, qzMessages::qzAddCarMessage, &record);
    }
}

void qzSpawnTraffic::UpdateParked() {
    if (playerCars.empty()) {
        return;
    }
    qzEntityManager* manager = GetManager();
    qzGameContext* context = GetGameContext();
    qzGameNetHost* host = context != nullptr ? context->GetServerManager() : nullptr;
    const qzVector3 player = playerCars.front()->GetPosition();
    for (size_t j = 0; j < parked.size(); ++j) {
        const qzParkedCar& slot = parked[j];
        if (slot.car == nullptr) {
            continue;
        }
        // This is the squared distance, hence the squared limits below. With the defaults a car
        // appears under 1000 and goes beyond 2000; in between it stays as it is, so a player
        // driving along one limit does not make it flicker.
        const float distance = Vector3LengthSquared(slot.position - player);
        const bool inScene = slot.car->GetManager() != nullptr;
        if (!inScene && distance < spawnOut * spawnOut && manager != nullptr) {
            // The id is chosen here and travels in the record, so the peers put the car into the
            // scene under the same one.
            qzTrafficParkedRecord record{0.0f, static_cast<int32_t>(j), FreshEntityId(manager)};
            if (host != nullptr) {
                host->Send(GetEntityId(), qzMessages::qzAddParked.Id(), &record, sizeof(record), 0);
            }
            SendMessageTo(this, qzMessages::qzAddParked, &record);
        } else if (inScene && distance > remove * remove) {
            qzTrafficDelRecord record{0.0f, static_cast<int32_t>(j)};
            if (host != nullptr && !context->IsReplayPlaying()) {
                host->Send(GetEntityId(), qzMessages::qzDelParked.Id(), &record, sizeof(record), 0);
            }
            SendMessageTo(this, qzMessages::qzDelParked, &record);
        }
    }
}

void qzSpawnTraffic::OnUpdate(float* elapsed) {
    qzGameContext* context = GetGameContext();
    if (active == 0 || (context != nullptr && context->trafficSwitch == 0)) {
        return;
    }
    // This comes before everything that follows a car pointer, and before the return for replays,
    // because replayed messages reach into the same lists.
    ForgetLostCars();
    qzLevelMLP* level = GetOwner();
    if (level != nullptr && level->physicsWorld != nullptr) {
        level->physicsWorld->Clean();
    }
    if (context != nullptr && context->IsReplayPlaying()) {
        return;  // the replay brings every change
    }
    // The order matters: the candidates and the visibility tests rely on the players found here.
    FindPlayerCars();
    FindCandidates();
    RetireOne(*elapsed);
    // The size is taken after the retirement, so a car put back a moment ago can be replaced, or
    // even drawn again, in the same update.
    if (static_cast<int32_t>(onRoad.size()) < count) {
        SpawnOne();
    }
    UpdateParked();
}

// The changes.

float qzSpawnTraffic::ReplayTime() {
    qzGameContext* context = GetGameContext();
    qzReplayRecording* recorder = context != nullptr ? context->ReplayRecorder() : nullptr;
    return recorder != nullptr ? recorder->Time() : 0.0f;
}

void qzSpawnTraffic::Record(int32_t messageId, const void* payload, int32_t size, float time) {
    qzGameContext* context = GetGameContext();
    // The handlers call this after a change has been applied, so refused records do not get into
    // the replay.
    if (qzReplayRecording* recorder = context != nullptr ? context->ReplayRecorder() : nullptr) {
        recorder->RecordEventAt(time, GetEntityId(), messageId, payload, size, 0);
    }
}

void qzSpawnTraffic::OnAddCarMessage(qzTrafficAddRecord* record) {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    // The id is fixed once, before the record is applied here and sent on, so that the host and
    // its clients use the same one.
    qzTrafficRemoteAddRecord remote{*record, FreshEntityId(manager)};
    SendMessageTo(this, qzMessages::qzRemoteAddCarMessage, &remote);
    qzGameContext* context = GetGameContext();
    qzGameNetHost* host = context != nullptr ? context->GetServerManager() : nullptr;
    if (host != nullptr && !context->IsReplayPlaying()) {
        host->Send(GetEntityId(), qzMessages::qzRemoteAddCarMessage.Id(), &remote, sizeof(remote),
                   0);
    }
}

void qzSpawnTraffic::OnRemoteAddCarMessage(qzTrafficRemoteAddRecord* record) {
    qzEntityManager* manager = GetManager();
    qzCarNet* net = TrafficNetwork();
    if (manager == nullptr || net == nullptr) {
        return;
    }
    const qzTrafficAddRecord& add = record->add;
    // Pool index, node and id are all checked before the first change, so a refused record leaves
    // no car half placed.
    if (add.poolIndex < 0 || add.poolIndex >= static_cast<int32_t>(pool.size())) {
        SayRefused("pool index", add.poolIndex);
        return;
    }
    if (add.nodeIndex < 0 || static_cast<uint32_t>(add.nodeIndex) >= net->nodes.count) {
        SayRefused("road node", add.nodeIndex);
        return;
    }
    if (record->carId == 0 || manager->GetEntity(record->carId) != nullptr) {
        SayRefused("car id", record->carId);
        return;
    }
    // The seed is worked on as a copy, so `record->add` goes into the replay as it arrived.
    int32_t driverSeed = add.seed;
    qzRoadNode* start = &net->nodes.data[add.nodeIndex];
    qzPathNode* picked = start->PickNeighbourSeeded(driverSeed, nullptr);
    qzRoadNode* next = picked != nullptr ? static_cast<qzRoadNode*>(picked) : start;
    // The vector points from the next node back to the start because a car's forward is -z: with
    // the start at the origin and the next node at (0, 0, -10) it is (0, 0, 1), and the car faces
    // the next node.
    const qzVector3 back = Vector3Normalized(start->position - next->position);
    const qzQuaternion rotation = QuaternionFromMatrix3(Matrix3FromForward(back));

    const auto index = static_cast<size_t>(add.poolIndex);
    qzCar* car = pool[index];
    // A pool car may have been on the road before, so its damage and its old driver are cleared
    // before it is placed again.
    car->health = car->maxHealth;
    car->driverId = 0;
    qzCar::Spawn(car, start->position, rotation, kStartVelocity, record->carId);
    car->headlights = lights != 0;
    onRoad.push_back({car, car->GetEntityId(), 0.0f});
    // The remaining cars close up in order, and every later pool index counts on that. `car` was
    // fetched beforehand, as the index now names another car or none.
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(index));

    qzGameContext* context = GetGameContext();
    // A pure client, with a client manager and no server manager, places the car without a driver;
    // a host or a local game creates one.
    const bool client = context != nullptr && context->GetClientManager() != nullptr &&
                        context->GetServerManager() == nullptr;
    if (!client) {
        auto* driver = new qzTrafficDriver(GetOwner());
        driver->carId = car->GetEntityId();
        driver->Spawn(net, start, next, driverSeed, 0);
        car->driverId = driver->GetEntityId();
    }
    // The part without the car id is recorded, under the id of `qzAddCarMessage`, so its playback
    // enters at `OnAddCarMessage`, which takes an id of its own.
    Record(qzMessages::qzAddCarMessage.Id(), &record->add, sizeof(record->add), add.time);
}

void qzSpawnTraffic::OnDelCarMessage(qzTrafficDelRecord* record) {
    qzEntityManager* manager = GetManager();
    if (record->index < 0 || record->index >= static_cast<int32_t>(onRoad.size()) ||
        manager == nullptr) {
        SayRefused("road car", record->index);
        return;
    }
    const auto index = static_cast<size_t>(record->index);
    qzCar* car = onRoad[index].car;
    // The driver goes first, while the car can still name it; clearing `driverId` afterwards keeps
    // the pooled car from pointing at a destroyed entity.
    if (qzEntity* driver = car->GetDriver()) {
        driver->Destroy(1);
    }
    car->driverId = 0;
    if (car->GetManager() != nullptr) {
        car->GetManager()->RemoveEntity(car, 1);
    }
    // The car goes to the end of the pool, and the road list closes up: removing index 1 from A,
    // B, C with D in the pool leaves A, C on the road and D, B in the pool. The object has to
    // outlive its removal from the manager, since the spawner owns it again.
    pool.push_back(car);
    onRoad.erase(onRoad.begin() + static_cast<std::ptrdiff_t>(index));
    Record(qzMessages::qzDelCarMessage.Id(), record, sizeof(*record), record->time);
}

void qzSpawnTraffic::OnAddParked(qzTrafficParkedRecord* record) {
    qzEntityManager* manager = GetManager();
    if (record->slot < 0 || record->slot >= static_cast<int32_t>(parked.size()) ||
        manager == nullptr) {
        SayRefused("parked slot", record->slot);
        return;
    }
    qzParkedCar& slot = parked[static_cast<size_t>(record->slot)];
    // A slot that lost its car, a car already in the scene, an id of 0 and an id in use are all
    // refused here, before anything changes.
    if (slot.car == nullptr || slot.car->GetManager() != nullptr || record->carId == 0 ||
        manager->GetEntity(record->carId) != nullptr) {
        SayRefused("parked car id", record->carId);
        return;
    }
    qzCar::Spawn(slot.car, slot.position, slot.rotation, kZeroVector3, record->carId);
    // From here the manager owns the car: the destructor leaves it alone, and `ForgetLostCars`
    // watches it under the id stored below.
    slot.inScene = 1;
    slot.id = slot.car->GetEntityId();
    Record(qzMessages::qzAddParked.Id(), record, sizeof(*record), record->time);
}

void qzSpawnTraffic::OnDelParked(qzTrafficDelRecord* record) {
    if (record->index < 0 || record->index >= static_cast<int32_t>(parked.size())) {
        SayRefused("parked slot", record->index);
        return;
    }
    qzParkedCar& slot = parked[static_cast<size_t>(record->index)];
    if (slot.car == nullptr) {
        SayRefused("parked slot", record->index);
        return;
    }
    slot.car->RemoveFromScene();
    // Ownership returns to the spawner, and the destructor will delete the car. The old id may
    // stay, as it is read only while `inScene` is set.
    slot.inScene = 0;
    Record(qzMessages::qzDelParked.Id(), record, sizeof(*record), record->time);
}
