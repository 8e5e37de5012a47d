/*
 * Moves entities through a fixed life: id map, listeners, qzSceneAdd, then qzSceneDel, listeners,
 * out of the map, deletion. An entity's manager_ pointer decides whether its destructor reports
 * back, so it is cleared just before the manager deletes an entity itself. The busy count ties
 * delivery to deletion: above 0, destroyed entities collect in pendingDeletes_, and the LeaveBusy
 * that brings it to 0 frees them. Frozen adds wait in pendingAdds_ with their id set but cannot
 * yet be found by it.
 */
#include "foundation/entity_manager.h"

#include "foundation/console.h"
#include "foundation/entity_listener.h"
#include "foundation/entity_type_index.h"

#include <algorithm>
#include <utility>

qzEntityManager::~qzEntityManager() {
    // Release has already torn down by the time it deletes the manager, so the flag prevents a
    // second pass.
    if (!tornDown_) {
        TearDown();
    }
}

void qzEntityManager::Release() {
    // Tearing down before the delete lets qzSceneDel handlers run while the derived manager is
    // still whole.
    TearDown();
    delete this;
}

bool qzEntityManager::EntityHandles(int32_t entityId, int32_t messageId) {
    qzEntity* entity = GetEntity(entityId);
    return entity != nullptr && entity->HandlesMessage(messageId);
}

int32_t qzEntityManager::AddEntity(qzEntity* entity) {
    int32_t id = NewId();
    AddEntityWithId(entity, id);
    return id;
}

void qzEntityManager::AddEntityWithId(qzEntity* entity, int32_t id) {
    if (addsFrozen_) {
        // Manager and id are set even while waiting, so Destroy on a waiting entity goes through
        // this manager and takes it out of the queue.
        entity->manager_ = this;
        entity->id_ = id;
        pendingAdds_.push_back(entity);
        return;
    }
    // Insertion comes first, so a qzSceneAdd handler can already find the entity by its id.
    InsertEntity(entity, id);
    SendSceneMessage(entity, qzMessages::qzSceneAdd, 0);
}

void qzEntityManager::InsertEntity(qzEntity* entity, int32_t id) {
    // With next id 5, inserting id 7 moves it to 8, while inserting id 3 leaves it at 5. The
    // unsigned addition makes the step after 2147483647 wrap to the lowest negative value instead
    // of overflowing.
    if (id >= nextId_) {
        nextId_ = static_cast<int32_t>(static_cast<uint32_t>(id) + 1u);
    }
    entity->id_ = id;
    entity->manager_ = this;
    entities_.try_emplace(id, entity);
    // An index, not an iterator, because a callback that attaches a listener can reallocate the
    // list.
    for (size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i]->OnEntityAdded(entity);
    }
}

void qzEntityManager::FlushPendingAdds() {
    // Only those waiting now: an add made frozen by a handler waits for the next flush.
    for (size_t count = pendingAdds_.size(); count > 0 && !pendingAdds_.empty(); --count) {
        qzEntity* entity = pendingAdds_.front();
        pendingAdds_.pop_front();
        ConsolePrintf(&g_Console, "Adding %ls", entity->GetTypeName()->CStr());
        AddEntityWithId(entity, entity->id_);
    }
}

void qzEntityManager::NotifySceneAdd(qzEntity* entity) {
    SendSceneMessage(entity, qzMessages::qzSceneAdd, 0);
}

bool qzEntityManager::RemoveEntity(qzEntity* entity, uint8_t flag) {
    // Set again so that a handler of qzSceneDel still sees its manager; it is cleared only after
    // the listeners and the map are done.
    entity->manager_ = this;
    SendSceneMessage(entity, qzMessages::qzSceneDel, flag);
    for (size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i]->OnEntityRemoved(entity);
    }
    const bool erased = EraseOwnEntry(entity);
    // An entity removed before its frozen add went through must not be added later.
    DropPendingAdd(entity);
    entity->manager_ = nullptr;
    // A negative id is not kept after removal; a positive one stays on the entity.
    if (entity->id_ < 0) {
        entity->id_ = 0;
    }
    return erased;
}

// The entity comes back unowned, so the caller must delete it or add it again. Null when no entity
// has the id.
qzEntity* qzEntityManager::RemoveEntityById(int32_t id, uint8_t flag) {
    qzEntity* entity = GetEntity(id);
    if (entity != nullptr) {
        RemoveEntity(entity, flag);
    }
    return entity;
}

void qzEntityManager::DestroyEntity(qzEntity* entity, uint8_t flag) {
    if (busy_ > 0) {
        QueueDelete(entity, flag);
        return;
    }
    RemoveEntity(entity, flag);
    delete entity;
}

void qzEntityManager::DestroyEntityById(int32_t id, uint8_t flag) {
    if (qzEntity* entity = GetEntity(id)) {
        DestroyEntity(entity, flag);
    }
}

void qzEntityManager::QueueDelete(qzEntity* entity, uint8_t flag) {
    // An entity already waiting is skipped, so destroying it again sends no further qzSceneDel and
    // cannot lead to a double delete.
    if (std::find(pendingDeletes_.begin(), pendingDeletes_.end(), entity) !=
        pendingDeletes_.end()) {
        return;
    }
    RemoveEntity(entity, flag);
    // Still ours until deleted; FlushDeletes clears this first so the destructor stays quiet.
    entity->manager_ = this;
    pendingDeletes_.push_back(entity);
}

void qzEntityManager::FlushDeletes() {
    if (busy_ > 0) {
        return;
    }
    while (!pendingDeletes_.empty()) {
        qzEntity* entity = pendingDeletes_.back();
        entity->manager_ = nullptr;
        // Popped before the delete, and the list is read afresh each round, because a destructor
        // may delete other waiting entities, which OnEntityDestroyed then takes off this list.
        pendingDeletes_.pop_back();
        delete entity;
    }
}

void qzEntityManager::LeaveBusy() {
    // Deliveries nest: a broadcast inside a broadcast takes the count 1, 2, 1, 0, and only the
    // last step frees anything, so the outer loop's receivers stay valid.
    --busy_;
    if (busy_ == 0) {
        FlushDeletes();
    }
}

void qzEntityManager::OnEntityDestroyed(qzEntity* entity) {
    for (size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i]->OnEntityDestroyed(entity);
    }
    EraseOwnEntry(entity);
    // An entity deleted by hand while waiting must not be added or deleted again.
    DropPendingAdd(entity);
    std::erase(pendingDeletes_, entity);
}

void qzEntityManager::ChangeEntityId(qzEntity* entity, int32_t newId) {
    // Must run before id_ changes, since the entry is looked up under the old id.
    EraseOwnEntry(entity);
    entities_.try_emplace(newId, entity);
    entity->id_ = newId;
}

qzEntity* qzEntityManager::GetEntity(int32_t id) const {
    // Id 0 means no entity, so it gives null even if the map held an entry under 0.
    if (id == 0) {
        return nullptr;
    }
    auto it = entities_.find(id);
    return it == entities_.end() ? nullptr : it->second;
}

qzEntity* qzEntityManager::FindEntityOfType(int32_t typeId) const {
    if (auto index = typeIndexes_.find(typeId); index != typeIndexes_.end()) {
        return index->second->First();
    }
    for (const auto& [id, entity] : entities_) {
        if (entity->GetTypeId() == typeId) {
            return entity;
        }
    }
    return nullptr;
}

void qzEntityManager::GetEntitiesOfType(std::vector<qzEntity*>& out, int32_t typeId) const {
    // This path replaces the contents of `out` while the scan below appends, so pass an empty
    // vector to get only this call's entities.
    if (auto index = typeIndexes_.find(typeId); index != typeIndexes_.end()) {
        out = index->second->Entities();
        return;
    }
    for (const auto& [id, entity] : entities_) {
        if (entity->GetTypeId() == typeId) {
            out.push_back(entity);
        }
    }
}

qzEntityTypeIndex* qzEntityManager::CreateTypeIndex(int32_t typeId) {
    // The null slot reserves the type, so one look-up both finds an existing index and makes room
    // for a new one. AddListener then replays the current entities into it before it is returned.
    auto [it, inserted] = typeIndexes_.try_emplace(typeId, nullptr);
    if (inserted) {
        it->second = new qzEntityTypeIndex(typeId);
        AddListener(it->second);
    }
    return it->second;
}

void qzEntityManager::CollectHandlers(std::vector<qzEntity*>& out, int32_t messageId) const {
    for (const auto& [id, entity] : entities_) {
        if (messageId == 0 || entity->HandlesMessage(messageId)) {
            out.push_back(entity);
        }
    }
}

int32_t qzEntityManager::BroadcastMessage(int32_t messageId, void* payload, int32_t size,
                                          int32_t sender) {
    EnterBusy();
    // The receivers are copied first because handlers may add or remove entities, which would
    // disturb a walk over the map itself.
    std::vector<qzEntity*> receivers;
    CollectHandlers(receivers, messageId);
    int32_t sum = 0;
    // Destroyed receivers stay alive in the pending-delete list until LeaveBusy.
    for (qzEntity* entity : receivers) {
        sum += entity->Dispatch(messageId, payload, size, sender);
    }
    LeaveBusy();
    return sum;
}

void qzEntityManager::AddListener(qzEntityListener* listener) {
    // A listener has one manager at a time. Attaching it again to the same manager moves it to the
    // end of the list and replays everything.
    if (listener->manager_ != nullptr) {
        listener->manager_->RemoveListener(listener);
    }
    listener->manager_ = this;
    listeners_.push_back(listener);
    ReplayEntities(listener);
}

void qzEntityManager::RemoveListener(qzEntityListener* listener) {
    listener->manager_ = nullptr;
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) {
        listeners_.erase(it);
    }
}

void qzEntityManager::ReplayEntities(qzEntityListener* listener) {
    // Without the reset, a listener attached a second time could count its old entities twice.
    listener->Reset();
    for (const auto& [id, entity] : entities_) {
        listener->OnEntityAdded(entity);
    }
}

void qzEntityManager::DumpEntities() const {
    struct TypeCount {
        int32_t typeId;
        const qzSharedString* name;
        int count;
    };
    std::vector<TypeCount> types;  // in the order each type first occurs in id order
    for (const auto& [id, entity] : entities_) {
        const int32_t typeId = entity->GetTypeId();
        // Entities with type ids 4, 9, 4 give two rows: 4 with count 2, then 9 with count 1.
        auto it = std::find_if(types.begin(), types.end(),
                               [typeId](const TypeCount& type) { return type.typeId == typeId; });
        if (it == types.end()) {
            types.push_back({typeId, entity->GetTypeName(), 1});
        } else {
            ++it->count;
        }
    }
    const int entityCount = static_cast<int>(entities_.size());
    const int typeCount = static_cast<int>(types.size());
    ConsolePrintf(&g_Console, "^1EntityDump list (%d entities active)", entityCount);
    ConsolePrintf(&g_Console, "^1EntityDump stats (%d types active)", typeCount);
    for (const TypeCount& type : types) {
        ConsolePrintf(&g_Console, "EntityType: Name = %ls", type.name->CStr());
        ConsolePrintf(&g_Console, "EntityType: Count = %d", type.count);
        g_Console.Write(0, qzSharedString(u""));
    }
    ConsolePrintf(&g_Console, "^1EntityDump complete (%d entities active) (%d types active)",
                  entityCount, typeCount);
}

void qzEntityManager::TearDown() {
    while (!typeIndexes_.empty()) {
        auto first = typeIndexes_.begin();
        qzEntityTypeIndex* index = first->second;
        // Detaching clears the index's manager, so its destructor does not call back into the
        // list.
        RemoveListener(index);
        typeIndexes_.erase(first);
        delete index;
    }
    while (!listeners_.empty()) {
        // Outside listeners belong to whoever attached them, so they are only detached. They go
        // before the entities and therefore hear none of the removals below.
        listeners_.back()->manager_ = nullptr;
        listeners_.pop_back();
    }
    FlushDeletes();

    // Every entity hears qzSceneDel in ascending id order; deletion then runs backwards.
    EnterBusy();
    // Starts from begin() each round because a qzSceneDel handler may change the map. Ids 3, 5, 9
    // are told in that order and deleted 9, 5, 3.
    while (!entities_.empty()) {
        auto first = entities_.begin();
        const int32_t id = first->first;
        qzEntity* entity = first->second;
        QueueDelete(entity, 1);
        // An entry whose key no longer matches its entity's id would otherwise stay forever.
        if (auto again = entities_.find(id); again != entities_.end() && again->second == entity) {
            entities_.erase(again);
        }
    }
    LeaveBusy();

    // Frozen adds that never went through were never announced: delete them quietly.
    while (!pendingAdds_.empty()) {
        qzEntity* entity = pendingAdds_.front();
        pendingAdds_.pop_front();
        entity->manager_ = nullptr;
        delete entity;
    }
    tornDown_ = true;
}

bool qzEntityManager::EraseOwnEntry(qzEntity* entity) {
    auto it = entities_.find(entity->id_);
    // The pointer check matters when two entities were given one id: the one that never got into
    // the map must not evict the one that did.
    if (it == entities_.end() || it->second != entity) {
        return false;
    }
    entities_.erase(it);
    return true;
}

void qzEntityManager::DropPendingAdd(qzEntity* entity) {
    auto it = std::find(pendingAdds_.begin(), pendingAdds_.end(), entity);
    if (it != pendingAdds_.end()) {
        pendingAdds_.erase(it);
    }
}

void qzEntityManager::SendSceneMessage(qzEntity* entity, const qzMessageKind<uint8_t>& kind,
                                       uint8_t flag) {
    // Both names are registered once, on the first scene message from any manager.
    static const bool namesRegistered = [] {
        RegisterMessageName(qzMessages::qzSceneAdd);
        RegisterMessageName(qzMessages::qzSceneDel);
        return true;
    }();
    (void)namesRegistered;
    uint8_t payload = flag;
    SendMessageTo(entity, kind, &payload);
}
