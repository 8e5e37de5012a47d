/*
 * Keeps the entities that still have to pass a point and tests them at every update. A pulse
 * enters them through Activate; OnUpdate finds those that have arrived, sends itself the removal
 * message, which also gives the pickup, and then fires the targets. Additions and removals are
 * messages so that a host can send the same ones over the network, and a client waits for them
 * instead of testing. The checkpoint owns its mesh through model_ while hidden, the entity manager
 * owns it under modelId_ while shown, and at most one of the two is set.
 */
#include "mission/objects/checkpoint.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "foundation/console.h"
#include "foundation/math/matrix.h"
#include "foundation/math/plane.h"
#include "foundation/property_list.h"
#include "foundation/time_scale.h"
#include "mission/objects/id_lists.h"
#include "mission/objects/race_end.h"
#include "model/mesh/advanced_mesh.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "video/camera.h"
#include "video/texture.h"
#include "video/video.h"
#include "world/roads/car_net.h"

#include <algorithm>
#include <cmath>

namespace {

// The normal is the reversed local Z axis: with an identity rotation it is (0, 0, -1).
qzPlane FrontPlane(const qzVector3& position, const qzQuaternion& rotation) {
    const qzVector3 z = RotateByQuaternion(rotation, {0.0f, 0.0f, 1.0f});
    return PlaneFromPointNormal(position, {-z.x, -z.y, -z.z});
}

float VariableFloat(const char16_t* name) {
    return g_Variables.Get(name).GetFloat(0.0f);
}

int32_t VariableInt(const char16_t* name) {
    return g_Variables.Get(name).GetInt(0);
}

// The ids of the players' entities, in player-list order.
int32_t PlayerIndexOf(const qzLevelMLP* level, int32_t id) {
    // Id 0 is rejected before the search, or a player slot holding 0 would match it.
    if (level == nullptr || id == 0) {
        return -1;
    }
    for (size_t i = 0; i < level->players.size(); ++i) {
        if (level->players[i].entityId == id) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool IsClient(qzLevelMLP* level) {
    qzGameContext* context = level != nullptr ? level->gameContext : nullptr;
    // A machine with both managers is a host and does not count as a client, nor does a game
    // without a context; both decide passes themselves.
    return context != nullptr && context->GetClientManager() != nullptr &&
           context->GetServerManager() == nullptr;
}

}  // namespace

void RegisterRaceObjectMessageNames() {
    namespace m = qzMessages;
    RegisterMessageName(m::qzTriggerAddCheckpoint);
    RegisterMessageName(m::qzTriggerDelCheckpoint);
    RegisterMessageName(m::qzRaceMessage);
    RegisterMessageName(m::qzGetHUDMapList);
    RegisterMessageName(m::qzDeadSequence);
}

// Scrambles the squared speed into a repeatable number from which GiveCheckpointPickup takes the
// remainder by 6. A speed of 10 gives 100 * 1664525 + 1013904223 = 1180356723, remainder 3, so
// health. The arithmetic is unsigned because it may wrap.
int32_t CheckpointPickupValue(float speedSquared) {
    // Truncated to 64 bits first, then the low word as a signed value.
    int64_t wide = 0;
    // Converting a float outside the 64-bit range is undefined, so such speeds, infinities and NaN
    // count as 0.
    if (std::isfinite(speedSquared) && std::fabs(speedSquared) < 9.2e18f) {
        wide = static_cast<int64_t>(speedSquared);
    }
    uint32_t s = static_cast<uint32_t>(static_cast<uint64_t>(wide));
    s = s * 1664525u + 1013904223u;
    int32_t value = static_cast<int32_t>(s);
    // INT32_MIN has no positive counterpart and stays negative; its remainder by 6 is -2, which
    // gives no pickup.
    if (value < 0 && value != INT32_MIN) {
        value = -value;
    }
    return value;
}

// Remainders 0 to 2 give ammunition of that slot, 3 health and 4 boost fuel; 5 and negative
// remainders give nothing. The boost timer is set even when the car has no boost.
void GiveCheckpointPickup(qzCar* car, int32_t value) {
    if (car == nullptr) {
        return;
    }
    const int32_t k = value % 6;
    if (k >= 0 && k <= 2) {
        static const char16_t* const names[3] = {u"CheckpointAmmo0", u"CheckpointAmmo1",
                                                 u"CheckpointAmmo2"};
        const float maximum = static_cast<float>(car->setup.maxAmmo[k]);
        const float amount = VariableFloat(names[k]);
        // The variable is a share of the maximum, not a count: 0.25 of 50 added to 10 makes 22.5,
        // stored as 22.
        const float next = std::min(maximum, amount * maximum + static_cast<float>(car->ammo[k]));
        car->ammo[k] = static_cast<int32_t>(next);
        car->pickupTimers[k] = 1.0f;
    } else if (k == 3) {
        const float amount = VariableFloat(u"CheckpointHealth");
        car->health = std::min(car->maxHealth, amount * car->maxHealth + car->health);
        car->pickupTimers[3] = 1.0f;
    } else if (k == 4) {
        if (qzCarBoost* boost = car->GetBoost()) {
            boost->AddFuel(VariableFloat(u"CheckpointBoost"));
        }
        car->pickupTimers[4] = 1.0f;
    }
}

// A model under modelId_ is not deleted here, since it belongs to the manager.
qzCheckpoint::~qzCheckpoint() {
    delete model_;
    delete hudImage;
    delete visualImage;
}

void qzCheckpoint::Save(qzSerializeSave* writer) {
    writer->WriteVec3(position);
    writer->WriteQuaternion(rotation);
    writer->WriteFloat(size);
    writer->WriteString(meshName);
    writer->WriteString(soundName);
    writer->WriteString(hudImageName);
    writer->WriteString(visualImageName);
    writer->WriteByte(alwaysVisible);
    writer->WriteByte(rotate);
    writer->WriteByte(sphereFlag);
    writer->WriteByte(planeFlag);
    SaveIdList(writer, alternateTargets);
    qzTrigger::Save(writer);
}

// Each version test must match what that version wrote, or all later fields shift. A version 45
// record has a size but no visual image name, rotate byte or shape flags; the members it lacks
// keep their values, except sphereFlag, which becomes 1.
void qzCheckpoint::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    position = reader->ReadVec3();
    rotation = reader->ReadQuaternion();
    if (version >= 42) {
        size = reader->ReadFloat();
    }
    meshName = reader->ReadString();
    soundName = reader->ReadString();
    hudImageName = reader->ReadString();
    if (version >= 46) {
        visualImageName = reader->ReadString();
    }
    alwaysVisible = reader->ReadByte();
    if (version >= 72) {
        rotate = reader->ReadByte();
    }
    if (version >= 74) {
        sphereFlag = reader->ReadByte();
        planeFlag = reader->ReadByte();
    } else {
        sphereFlag = 1;
    }
    // These old fields are read only to step over them.
    if (version <= 41) {
        reader->ReadByte();
        reader->ReadByte();
        reader->ReadInt32();
    }
    alternateTargets = LoadIdList(reader);
    qzTrigger::Load(reader);
}

// A size of exactly -1 asks for a radius from the mesh: three times the horizontal reach of its
// upper corner, so x = 3 and z = 4 give 15. Any other size is taken as it is.
float qzCheckpoint::GetRadius(const qzAdvancedMesh* model) const {
    if (size != -1.0f) {
        return size;
    }
    if (model == nullptr) {
        return 0.0f;
    }
    const qzVector3 corner = model->bounds.Max();
    return 3.0f * std::sqrt(corner.x * corner.x + corner.z * corner.z);
}

// Only waiting players count; a computer car in the pending list does not make the checkpoint
// visible.
bool qzCheckpoint::IsVisible() const {
    if (alwaysVisible != 0) {
        return true;
    }
    for (int32_t id : pending) {
        if (PlayerIndexOf(GetOwner(), id) >= 0) {
            return true;
        }
    }
    return false;
}

// Finds the mesh whoever owns it; the result is null once the manager no longer holds the id.
qzAdvancedMesh* qzCheckpoint::Model() const {
    if (model_ != nullptr) {
        return model_;
    }
    if (modelId_ != 0 && GetManager() != nullptr) {
        return dynamic_cast<qzAdvancedMesh*>(GetManager()->GetEntity(modelId_));
    }
    return nullptr;
}

// Tests the single point handed in, not the path since the last update. A nonzero
// SphereCheckpoints variable accepts the whole sphere; otherwise the point must also be on the
// positive side of the front plane.
bool qzCheckpoint::Passes(const qzVector3& point) const {
    const float r = Radius();
    const qzVector3 offset = point - position;
    if (Vector3LengthSquared(offset) > r * r) {
        return false;
    }
    if (VariableInt(u"SphereCheckpoints") != 0) {
        return true;
    }
    return FrontPlane(position, rotation).Distance(point) > 0.0f;
}

// Forgets modelId_ without destroying that entity, so a model held by the manager must be removed
// first, as OnUpdate does.
void qzCheckpoint::CreateModel() {
    delete model_;
    model_ = new qzAdvancedMesh(this, meshName, u"");
    modelId_ = 0;
    if (GetOwner() != nullptr && model_->mesh != nullptr) {
        model_->variables.SetParent(GetOwner()->sceneVariables);
    }
}

void qzCheckpoint::DestroyModel() {
    if (model_ != nullptr) {
        delete model_;
        model_ = nullptr;
    }
    if (modelId_ != 0) {
        if (GetManager() != nullptr) {
            GetManager()->DestroyEntityById(modelId_, 1);
        }
        modelId_ = 0;
    }
}

void qzCheckpoint::OnTriggerPreCache(uint8_t*) {
    qzVideo* video = EngineVideo();
    // Without a video device the model is read for its bounds only.
    if (Model() == nullptr) {
        CreateModel();
    }
    if (video != nullptr) {
        if (hudImageName.Length() > 0) {
            // A second precache loads again, so the earlier texture is released first.
            delete hudImage;
            hudImage = video->LoadTexture(hudImageName);
        }
        if (visualImageName.Length() > 0) {
            delete visualImage;
            visualImage = video->LoadTexture(visualImageName);
        }
    }
    // The road nodes are found headless too: a dedicated server's computer cars route by them.
    FindRoadNodes();
}

void qzCheckpoint::FindRoadNodes() {
    // The entries point into the network's node array, so they hold only as long as that array
    // does.
    aiNodes.clear();
    closestAINode = nullptr;
    qzCarNet* net = GetOwner() != nullptr ? GetOwner()->roadNetworks[1] : nullptr;
    if (net == nullptr) {
        return;
    }
    const float r = Radius();
    const qzPlane plane = FrontPlane(position, rotation);
    float best = 1e12f;
    for (uint32_t i = 0; i < net->nodes.count; ++i) {
        qzRoadNode& node = net->nodes[i];
        const float d2 = Vector3LengthSquared(node.position - position);
        if (d2 < r * r && plane.Distance(node.position) > 0.0f) {
            aiNodes.push_back(&node);
            if (d2 < best) {
                best = d2;
                closestAINode = &node;
            }
        }
    }
    if (closestAINode == nullptr) {
        ConsolePrintf(&g_Console, "Checkpoint has no closest node! AI will fail here");
        // The fallback ignores radius and plane, so that computer cars have some node to head for.
        const int32_t nearest = net->FindNearestNode(position, false);
        // A network without a node gives none: the race does not need it, only the AI would.
        if (nearest >= 0) {
            closestAINode = &net->nodes[nearest];
            aiNodes.push_back(closestAINode);
        }
    }
}

// Leaves the list untouched, so TriggerTargetsOf yields nothing for a checkpoint.
void qzCheckpoint::OnGetTriggerTarget(qzGetTriggerTarget*) {}

void qzCheckpoint::OnOrientation(qzCarPlacement* placement) {
    placement->position = position;
    placement->rotation = rotation;
}

void qzCheckpoint::OnTriggerOrientation(qzTriggerOrientation* placement) {
    placement->position = position;
    placement->rotation = rotation;
}

std::vector<int32_t>* qzCheckpoint::HUDMapList() const {
    qzEntityManager* manager = GetManager();
    qzEntity* map = manager != nullptr ? manager->FindEntityOfType(kHUDMapClassName.Id()) : nullptr;
    if (map == nullptr) {
        static bool told = false;
        if (!told) {
            told = true;
            ConsolePrintf(&g_Console,
                          "The HUD map is not available yet: checkpoints are not shown on it");
        }
        return nullptr;
    }
    // The receiver writes a pointer to its list into this slot; it stays null when the map does
    // not answer, and callers check for that.
    std::vector<int32_t>* list = nullptr;
    SendMessageTo(map, qzMessages::qzGetHUDMapList, &list);
    return list;
}

static void AddToHUDMapList(std::vector<int32_t>* list, int32_t id) {
    // Repeated pulses must not enter an id twice, because OnGameReset removes only one entry.
    if (list != nullptr && std::find(list->begin(), list->end(), id) == list->end()) {
        list->push_back(id);
    }
}

// The addition goes through this object's own message handler, and a host then sends the same id
// over the network under this entity's id.
void qzCheckpoint::Activate(int32_t entityId) {
    int32_t id = entityId;
    SendMessageTo(this, qzMessages::qzTriggerAddCheckpoint, &id);
    qzGameContext* context = GetGameContext();
    if (qzGameNetHost* host = context != nullptr ? context->GetServerManager() : nullptr) {
        host->Send(GetEntityId(), qzMessages::qzTriggerAddCheckpoint.Id(), &id, 4, 0);
    }
}

void qzCheckpoint::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    if (alwaysVisible == 0 && hudImage != nullptr) {
        AddToHUDMapList(HUDMapList(), GetEntityId());
    }
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    // A sender that answers the orientation query is itself the one to pass, such as a car on
    // whose behalf the previous checkpoint fired. Any other sender is taken as a mission object
    // and asked for the entities it stands for.
    if (manager->EntityHandles(*sender, qzMessages::qzOrientationQuery.Id())) {
        Activate(*sender);
        return;
    }
    for (int32_t id : TriggerTargetsOf(manager, *sender)) {
        Activate(id);
    }
}

// Withdraws the checkpoint from the sender's entities without pickup, sound or firing.
void qzCheckpoint::OnTriggerAlternateMessage(int32_t* sender) {
    if (!IsEnabledFlag() || GetManager() == nullptr) {
        return;
    }
    for (int32_t id : TriggerTargetsOf(GetManager(), *sender)) {
        int32_t own = GetEntityId();
        DispatchToId(GetManager(), id, qzMessages::qzDelCheckpoint.Id(), &own, sizeof(own),
                     GetEntityId());
        RemoveFirstId(pending, id);
    }
}

void qzCheckpoint::OnTriggerAddCheckpoint(int32_t* entityId) {
    // There is no check for duplicates: an entity entered twice needs two removals.
    pending.push_back(*entityId);
    int32_t own = GetEntityId();
    DispatchToId(GetManager(), *entityId, qzMessages::qzAddCheckpoint.Id(), &own, sizeof(own),
                 GetEntityId());
}

// Runs for every passing entity, but the race message and the sound are for players only. The
// pickup value arrives with the pass, so each machine that handles it picks the same kind.
void qzCheckpoint::OnTriggerDelCheckpoint(qzCheckpointPass* pass) {
    RemoveFirstId(pending, pass->entityId);
    qzEntityManager* manager = GetManager();
    int32_t own = GetEntityId();
    DispatchToId(manager, pass->entityId, qzMessages::qzDelCheckpoint.Id(), &own, sizeof(own),
                 GetEntityId());
    const int32_t player = PlayerIndexOf(GetOwner(), pass->entityId);
    if (player >= 0) {
        if (qzEntity* finish = manager != nullptr
                                   ? manager->FindEntityOfType(kRaceFinishClassName.Id())
                                   : nullptr) {
            qzRaceMessageRecord message;
            message.playerIndex = player;
            message.timer = 1.0f;
            message.text = g_Engine.Language().GetText(u"Checkpoint");
            message.image = visualImage;
            SendMessageTo(finish, qzMessages::qzRaceMessage, &message);
        }
        if (qzAudio* audio = EngineAudio()) {
            audio->PlaySoundVolume(u"Checkpoint.WAV", g_GameTimeScale.GetScale(), nullptr);
        }
    }
    qzEntity* entity = manager != nullptr ? manager->GetEntity(pass->entityId) : nullptr;
    // The exact type match makes the static_cast below valid.
    if (entity != nullptr && entity->GetTypeId() == qzCar::kTypeId) {
        GiveCheckpointPickup(static_cast<qzCar*>(entity), pass->value);
    }
}

void qzCheckpoint::OnUpdate(float* elapsed) {
    qzEntityManager* manager = GetManager();
    // Model presence: a model no player has to see stays out of the manager.
    if (EngineVideo() != nullptr && manager != nullptr) {
        const bool visible = IsVisible();
        if (visible && model_ != nullptr) {
            // model_ is cleared before the manager takes the model over, so that it never has two
            // owners.
            qzAdvancedMesh* model = model_;
            model_ = nullptr;
            modelId_ = manager->AddEntity(model);
        } else if (!visible && modelId_ != 0) {
            manager->DestroyEntityById(modelId_, 1);
            modelId_ = 0;
            // A fresh hidden model is made at once, so Model() still has bounds to offer and the
            // next showing has something to add.
            CreateModel();
        }
    }
    if (!IsClient(GetOwner()) && manager != nullptr) {
        for (size_t i = 0; i < pending.size(); ++i) {
            const int32_t id = pending[i];
            qzCarPlacement placement;
            // An entity that gives no placement stays pending and is asked again at the next
            // update.
            if (SendOrientation(manager, id, &placement, GetEntityId()) == 0) {
                continue;
            }
            if (!Passes(placement.position)) {
                continue;
            }
            qzCheckpointPass pass;
            pass.entityId = id;
            pass.value = CheckpointPickupValue(Vector3LengthSquared(placement.velocity));
            // The removal goes before the firing, so the entity is told to drop this checkpoint
            // before a target can give it the next one.
            SendMessageTo(this, qzMessages::qzTriggerDelCheckpoint, &pass);
            qzGameContext* context = GetGameContext();
            if (qzGameNetHost* host = context != nullptr ? context->GetServerManager() : nullptr) {
                host->Send(GetEntityId(), qzMessages::qzTriggerDelCheckpoint.Id(), &pass,
                           sizeof(pass), 0);
            }
            FireAlternateList(alternateTargets, 0);
            // Firing as the passing entity lets a following checkpoint activate for that entity
            // alone.
            FireTargetsAs(id, 0);
        }
    }
    spinTime += *elapsed;
    if (qzAdvancedMesh* model = Model()) {
        // The spin is applied to a copy, because the stored rotation also sets the front plane.
        qzQuaternion turned = rotation;
        if (rotate != 0) {
            QuaternionRotateLocalAxis(turned, {0.0f, 1.0f, 0.0f}, spinTime);
        }
        const qzMatrix world = MatrixFromQuaternionPosition(turned, position);
        model->SetWorldMatrices(&world, 1, kZeroVector3, kZeroVector3);
    }
}

void qzCheckpoint::OnGameReset(int32_t*) {
    if (std::vector<int32_t>* list = HUDMapList()) {
        RemoveFirstId(*list, GetEntityId());
    }
}

void qzCheckpoint::OnSceneAdd(uint8_t*) {
    if (alwaysVisible != 0) {
        AddToHUDMapList(HUDMapList(), GetEntityId());
    }
}

void qzCheckpoint::OnSceneDel(uint8_t*) {
    DestroyModel();
}

void qzCheckpoint::OnVisTest(qzVisTest* test) {
    qzAdvancedMesh* model = Model();
    // On these early returns test->visible keeps the value it came with.
    if (!IsVisible() || model == nullptr || test->camera == nullptr) {
        return;
    }
    const qzBox box = model->TransformBounds(MatrixFromQuaternionPosition(rotation, position));
    test->visible = test->camera->frustum.IntersectsBox(box) ? 1 : 0;
}

void qzCheckpoint::OnRender(qzRender* message) {
    if (qzAdvancedMesh* model = Model()) {
        model->Render(*message, nullptr);
    }
}

void qzCheckpoint::OnTriggerRender(qzTriggerRenderRequest* request) {
    // The mission view's marker: the unit sphere scaled to the radius.
    // Shared by every checkpoint for the rest of the process.
    static qzAdvancedMesh* marker = nullptr;
    static qzAdvancedMesh* sphere = nullptr;
    if (marker == nullptr) {
        marker = new qzAdvancedMesh(nullptr, meshName, u"");
        sphere = new qzAdvancedMesh(nullptr, u"Models\\UnitSphere.QZM", u"");
    }
    const float r = GetRadius(marker);
    // A translation by zero is the identity; its diagonal is then set to the radius.
    qzMatrix scale = MatrixFromTranslation(kZeroVector3);
    scale.m[0] = r;
    scale.m[5] = r;
    scale.m[10] = r;
    const qzMatrix world = MatrixMultiply(scale, MatrixFromQuaternionPosition(rotation, position));
    qzRender message;
    message.pass = request->pass;
    message.passMask = RenderPassMask(request->pass);
    sphere->RenderSingle(world, message, nullptr);
}

void qzCheckpoint::OnGetHUDData(qzHUDDataInfo* record) {
    // An unseen checkpoint leaves the record as it was handed in.
    if (!IsVisible()) {
        return;
    }
    record->image = hudImage;
    for (float& c : record->colour) {
        c = 1.0f;
    }
    record->position = position;
    record->rotation = rotation;
}
