/*
 * Carries a level's world from construction through loading to its fixed physics ticks. The load
 * steps pass their results on in members: the first opens reader_, collision makes geometry_ and
 * reads worldBounds, the road step uses both, and the last drops the reader. A null reader_ tells
 * the steps in between that there is nothing to read. SetUpEntities has to run before them,
 * because the collision and road steps look at the level's entity manager to decide who takes what
 * they make. After loading, StepPhysics and StepPhysicsFixed both spend physicsRemainder in whole
 * steps.
 */
#include "world/load/world.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/name_hash.h"
#include "foundation/property_list.h"
#include "model/physics/physics_world.h"
#include "model/physics/tri_mesh.h"
#include "render/pipeline/material_table.h"
#include "scene/frame_messages.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "world/load/world_file.h"
#include "world/objects/world_geometry.h"
#include "world/roads/car_net.h"

#include <algorithm>

float VariableFloat(const char16_t* name, float fallback) {
    qzVariable& variable = g_Variables.Get(name);
    return variable.IsDefined() && !variable.Text().IsEmpty() ? variable.GetFloat(fallback)
                                                              : fallback;
}

qzWorld::qzWorld(qzLevelMLP* level) : level_(level), physics_(std::make_unique<qzPhysicsWorld>()) {
    // Read once here and not again in the ticks, so changing the variable later does not reach
    // this world through this code.
    physics_->SetGravity({0.0f, VariableFloat(u"WorldGravity", kDefaultGravity), 0.0f});
    physics_->SetContactSurfaceLayer(kContactSurfaceLayer);
    physics_->SetContactMaxCorrectingVelocity(kContactMaxCorrectingVelocity);
    if (level_ != nullptr) {
        // The level borrows this pointer; the destructor takes it back.
        level_->physicsWorld = physics_.get();
    }
    FillDamageScale();
}

qzWorld::~qzWorld() {
    // The level may point at another world's physics by now, and clearing that would cut off a
    // live one.
    if (level_ != nullptr && level_->physicsWorld == physics_.get()) {
        level_->physicsWorld = nullptr;
    }
    // The current table is a global pointer into renderQueue_, which dies with this object, so it
    // has to be unset first.
    if (CurrentMaterialTable() == &renderQueue_.materialTable) {
        SetCurrentMaterialTable(nullptr);
    }
    // The destructor's body runs before the members are destroyed, so physics_ still exists while
    // the geometry is deleted.
    if (ownsGeometry_) {
        delete geometry_;  // no entity manager took it
    }
}

void qzWorld::SetUpEntities(bool) {
    if (level_ == nullptr || level_->gameContext == nullptr) {
        return;
    }
    qzEntityManager* manager = level_->gameContext->GetEntityManager();
    // A null manager is stored too, and the load steps then treat the level as having none.
    level_->entityManager = manager;
    if (manager == nullptr) {
        return;
    }
    manager->SetNextId(1000);
    for (qzMessageGroup& group : level_->groups) {
        manager->AddListener(&group);
    }
    for (const char* type : {"qzFastLighting", "qzCarShadow", "qzProjectedCarShadow",
                             "qzDecalCarShadow", "qzHUDMap", "qzFinish"}) {
        manager->CreateTypeIndex(HashName(type));
    }
}

// A step outside 0 to 7 answers 1.0, so a caller counts it as finished instead of waiting for it.
float qzWorld::RunLoadStep(int32_t step, int32_t* subStep) {
    switch (step) {
        case 0:
            return OpenWorldFile(subStep);
        case 1:
            return LoadCollision(subStep);
        case 2:
            return LoadRoadNetworks(subStep);
        case 3:
            return LoadRenderMeshes(subStep);
        case 4:
            return LoadMaterials(subStep);
        case 5:
            return LoadMeshGroups(subStep);
        case 6:
            return LoadPlacedObjects(subStep);
        case 7:
            return CloseWorldFile(subStep);
        default:
            return 1.0f;
    }
}

namespace {
// While this is null, MakeHUDMap just prints its message.
qzHUDMapMaker g_HUDMapMaker = nullptr;
}  // namespace

void SetHUDMapMaker(qzHUDMapMaker maker) {
    g_HUDMapMaker = maker;
}

void qzWorld::MakeHUDMap() {
    if (g_HUDMapMaker == nullptr) {
        ConsolePrintf(&g_Console, "HUDMapEnabled: the HUD map is not available in this program");
        return;
    }
    if (level_ == nullptr || level_->entityManager == nullptr) {
        return;
    }
    if (qzEntity* map = g_HUDMapMaker(level_)) {
        level_->entityManager->AddEntity(map);
    }
}

float qzWorld::OpenWorldFile(int32_t*) {
    const qzSharedString path = level_ != nullptr ? level_->worldPath : qzSharedString(u"");
    // This test only reports. The open below is tried anyway, and its IsOpen() decides whether the
    // world has a file.
    if (!FileExists(path)) {
        ConsolePrintf(&g_Console, "World %ls not found: the level loads empty", path.CStr());
    }
    reader_ = std::make_unique<qzWorldFileReader>(path);
    // A refused header and a file that did not open both end as a null reader_, so the later steps
    // have one thing to test.
    if (!reader_->IsOpen()) {
        reader_.reset();
    }
    return 1.0f;
}

// The first geometry stays: a later call does nothing, even with other data. Whoever wants it
// built on existing mesh data must therefore call this before LoadCollision, which passes null.
void qzWorld::CreateGeometry(qzTriMeshData* data) {
    if (geometry_ == nullptr) {
        geometry_ = new qzWorldGeometry(data, level_);
        ownsGeometry_ = true;
    }
}

// Needs geometry_ to be there already. Ownership moves only if there is a manager; otherwise
// ownsGeometry_ stays true and the destructor deletes the geometry. The pointer is kept in both
// cases, for Geometry() and the road step.
void qzWorld::AddGeometryToPhysics() {
    geometry_->AddToPhysics(physics_.get());
    if (level_ != nullptr && level_->entityManager != nullptr) {
        level_->entityManager->AddEntity(geometry_);
        ownsGeometry_ = false;
    }
}

// Five calls with a file: vertices, triangles, bounds, space, and last the geometry into the
// physics world. The answers 0.1, 0.3, 0.5, 0.9 and 1.0 are fractions of this step alone.
float qzWorld::LoadCollision(int32_t* subStep) {
    CreateGeometry(nullptr);
    // With no file the counter jumps over the three reads. The space and the geometry are still
    // made, so the step takes two calls, answering 0.9 and then 1.0.
    if (!reader_ && *subStep < 3) {
        *subStep = 3;
    }
    // The counter moves on before the case runs, so the next call takes the next case.
    // qzWorldLoading sets it back to 0 once a step has answered 1.0.
    switch ((*subStep)++) {
        case 0:
            // The result can be ignored: a failed read leaves the list empty and the stream
            // closed, and the reads after it then answer false by themselves.
            reader_->ReadCollisionVertices(geometry_->GetVertices());
            return 0.1f;
        case 1: {
            std::vector<uint32_t> corners;
            reader_->ReadCollisionTriangles(corners);
            std::vector<qzTriMeshData::Triangle>& triangles = geometry_->GetIndices();
            // The corners come as one flat list, three to a triangle: six corners make two
            // triangles, and corners 3, 4 and 5 become triangle 1.
            triangles.resize(corners.size() / 3);
            for (size_t i = 0; i < triangles.size(); ++i) {
                triangles[i] = {corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]};
            }
            geometry_->ResetOwners();
            if (!triangles.empty()) {
                geometry_->Build();
            }
            return 0.3f;
        }
        case 2:
            // Kept in a member because the next load step builds the road networks on this box.
            reader_->ReadWorldBounds(worldBounds);
            return 0.5f;
        case 3:
            physics_->CreateSpace();
            return 0.9f;
        default:
            AddGeometryToPhysics();
            return 1.0f;
    }
}

// Three calls, answering 0.4, 0.5 and 1.0. The reader moves forward through the file, so sections
// this world has no use for must still be passed in order, or the next section would be read from
// the wrong place.
float qzWorld::LoadRoadNetworks(int32_t* subStep) {
    if (!reader_) {
        return 1.0f;
    }
    switch ((*subStep)++) {
        case 0: {
            qzWorldRoadNetworks networks = reader_->ReadRoadNetworks(worldBounds, level_);
            qzEntityManager* manager = level_ != nullptr ? level_->entityManager : nullptr;
            // From here plain pointers carry the networks, and no unique_ptr frees them on an
            // early return.
            qzCarNet* first = networks.firstRead.release();
            qzCarNet* second = networks.secondRead.release();
            // A file refused in an earlier section gives no networks at all.
            if (manager != nullptr && first != nullptr && second != nullptr) {
                manager->AddEntity(first);
                manager->AddEntity(second);
            }
            if (level_ != nullptr) {
                // The first network in the file goes to slot 1 and the second to slot 0. After a
                // refusal in an earlier section both are null, and the slots are overwritten with
                // null.
                level_->roadNetworks[1] = first;
                level_->roadNetworks[0] = second;
            } else {
                delete first;
                delete second;
            }
            if (geometry_ != nullptr) {
                geometry_->SetRoadNetwork(first);
            }
            return 0.4f;
        }
        case 1: {
            // ReadPathNodes has no form that takes null, so it fills a local list that is thrown
            // away.
            qzPathNodeArray pathNodes;
            reader_->ReadPathNodes(pathNodes);
            return 0.5f;
        }
        default: {
            reader_->ReadConnectionNet(nullptr);
            uint32_t routeCount = 0;
            reader_->ReadDecoRoutes(nullptr, routeCount);
            if (level_ != nullptr && level_->entityManager != nullptr) {
                qzEntityManager* manager = level_->entityManager;
                // With a next id of 1010 and 3 routes, the next id becomes 1013. A failed read
                // leaves routeCount at 0 and the ids where they were.
                manager->SetNextId(manager->NextId() + static_cast<int32_t>(routeCount));
            }
            return 1.0f;
        }
    }
}

float qzWorld::LoadRenderMeshes(int32_t*) {
    // Null keeps nothing, but the call cannot be left out: the materials begin where the meshes
    // end.
    if (reader_) {
        reader_->ReadRenderMeshes(nullptr);
    }
    return 1.0f;
}

float qzWorld::LoadMaterials(int32_t*) {
    if (reader_) {
        reader_->ReadMaterials(nullptr);
    }
    // Runs without a file as well, so an empty world also puts its own table in place. The virtual
    // call may fill the table, which is why it comes before the table is made current.
    PublishMaterials(&renderQueue_.materialTable);
    SetCurrentMaterialTable(&renderQueue_.materialTable);
    return 1.0f;
}

float qzWorld::LoadMeshGroups(int32_t*) {
    if (reader_) {
        reader_->ReadMeshGroups(nullptr);
    }
    return 1.0f;
}

// After this last step Reader() answers null, so whatever needs the file has to run in an earlier
// step or before the reset below.
float qzWorld::CloseWorldFile(int32_t*) {
    if (g_Variables.Get(u"HUDMapEnabled").GetInt(0) != 0) {
        MakeHUDMap();
    }
    reader_.reset();
    physics_->Clean();
    return 1.0f;
}

// Ticks until the remainder is 0 or less, so the simulation runs slightly ahead of the frame time.
// At 60 steps a second, a first frame of 0.02 s runs two ticks and leaves about -0.0133; a second
// such frame starts from 0.0067, runs one tick and leaves -0.01.
int32_t qzWorld::StepPhysics(float elapsed) {
    const float step = 1.0f / VariableFloat(u"StepSize", 60.0f);
    const float limit = VariableFloat(u"MaxElapsedTime", 0.1f);
    // Time above the limit is dropped, not carried over: a frame of 0.5 s counts as 0.1 s by
    // default.
    physicsRemainder += std::min(elapsed, limit);
    int32_t ticks = 0;
    while (physicsRemainder > 0.0f) {
        PhysicsTick(step);
        ++ticks;
        physicsRemainder -= step;
    }
    // Sent once a call, after the ticks, and also when the frame was too short for a tick.
    if (level_ != nullptr) {
        qzPreRenderInfo info;
        level_->groups[qzLevelMLP::kPreRenderGroup].SendMessage(qzMessages::qzPreRender.Id(), &info,
                                                                sizeof(info), 0);
    }
    return ticks;
}

// BeginTick and EndTick enclose the whole tick, paused or not. Within it, input and network data
// come in before the updates, and the updates run before the physics step.
void qzWorld::PhysicsTick(float step) {
    g_Engine.UserInput(step);
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    qzNetworkTick* server = context ? context->NetworkServer() : nullptr;
    if (server != nullptr) {
        server->BeginTick();
    }
    if (context != nullptr) {
        if (qzNetworkReceiver* client = context->NetworkClient()) {
            client->Receive();
        }
    }
    const bool paused = g_Variables.Get(u"INTPause").GetInt(0) != 0;
    if (!paused) {
        if (level_ != nullptr && level_->entityManager != nullptr) {
            // Waiting entities join before the messages below go out, so they are in place for
            // this tick's updates.
            level_->entityManager->FlushPendingAdds();
        }
        if (context != nullptr) {
            if (qzReplayClock* replay = context->ReplayPlayer()) {
                replay->Advance(step);
            }
        }
        if (level_ != nullptr) {
            float payload = step;
            level_->groups[qzLevelMLP::kUserInputGroup].SendMessage(qzMessages::qzPreUpdate.Id(),
                                                                    &payload, sizeof(payload), 0);
            // Messages carry the address of payload, so it is set again: qzUpdate gets the full
            // step whatever a handler of qzPreUpdate wrote there.
            payload = step;
            level_->groups[qzLevelMLP::kUpdateGroup].SendMessage(qzMessages::qzUpdate.Id(),
                                                                 &payload, sizeof(payload), 0);
        }
        if (context != nullptr) {
            // The recorder moves after the updates and the player before them, both ahead of the
            // physics step.
            if (qzReplayClock* recorder = context->ReplayRecorder()) {
                recorder->Advance(step);
            }
        }
        physics_->Collide();
        physics_->Step(step);
    }
    const float multiplier = VariableFloat(u"CameraMultiplier", 1.0f);
    // The number of final updates follows the multiplier while their payloads still add up to the
    // simulated time. With 2, a tick sends two messages of half a step; with 0.5, every second
    // tick sends one message of two steps.
    cameraAccumulator += multiplier * step;
    while (cameraAccumulator > 0.0f) {
        if (level_ != nullptr) {
            float payload = step / multiplier;
            level_->groups[qzLevelMLP::kFinalUpdateGroup].SendMessage(
                qzMessages::qzFinalUpdate.Id(), &payload, sizeof(payload), 0);
        }
        cameraAccumulator -= step;
    }
    if (server != nullptr) {
        server->EndTick();
    }
}

void qzWorld::StepPhysicsFixed(float elapsed) {
    const float step = 1.0f / VariableFloat(u"StepSize", 60.0f);
    // Nothing is clamped here, so a gap of 0.5 s at 60 steps a second is made up with about thirty
    // ticks in one call.
    physicsRemainder += elapsed;
    while (physicsRemainder > 0.0f) {
        ServerPhysicsTick(step);
        physicsRemainder -= step;
    }
}

void qzWorld::ServerPhysicsTick(float step) {
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    qzNetworkTick* server = context ? context->NetworkServer() : nullptr;
    if (server != nullptr) {
        server->BeginTick();
    }
    if (level_ != nullptr) {
        if (level_->entityManager != nullptr) {
            level_->entityManager->FlushPendingAdds();
        }
        float payload = step;
        level_->groups[qzLevelMLP::kUpdateGroup].SendMessage(qzMessages::qzUpdate.Id(), &payload,
                                                             sizeof(payload), 0);
    }
    if (context != nullptr) {
        if (qzReplayClock* recorder = context->ReplayRecorder()) {
            recorder->Advance(step);
        }
    }
    physics_->Collide();
    // Only the physics step is scaled. With a timeScale of 0.5 at 60 steps a second, bodies move
    // by 1/120 s while qzUpdate and the recorder still get 1/60 s.
    physics_->Step(timeScale * step);
    if (server != nullptr) {
        server->EndTick();
    }
}

// The call that finishes step 7 answers (7 + 1) / 8 = 1.0 but leaves loaded_ false; the call after
// it sets the flag. Loops should therefore test Loaded() and not the progress.
float qzWorldLoading::Advance(qzWorld& world) {
    if (loaded_ || step_ >= qzWorld::kLoadStepCount) {
        loaded_ = true;
        return 1.0f;
    }
    const float fraction = world.RunLoadStep(step_, &subStep_);
    const float progress =
        (static_cast<float>(step_) + fraction) / static_cast<float>(qzWorld::kLoadStepCount);
    // An exact comparison works because finished steps return the literal 1.0f. A step that
    // answers anything else is called again with the same counter, so it must move that counter
    // itself.
    if (fraction == 1.0f) {
        ++step_;
        subStep_ = 0;
    }
    return progress;
}
