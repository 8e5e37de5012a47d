// The entity manager: owner of the entities of one world.
//
// A manager keeps its entities by id (ascending), adds and removes them between updates, and
// delivers messages to them. It tells its listeners (per-type indexes, message groups, outside
// observers) of every change, sends `qzSceneAdd` to an entity it adopts and `qzSceneDel` to one
// it gives up. The game's worlds, the network host and the network client are managers; each
// derived manager decides how fresh ids are made (`NewId`).
//
//     int32_t id = manager->AddEntity(new qzTrafficLight);   // qzSceneAdd, listeners told
//     manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
//     manager->DestroyEntityById(id, 1);                     // qzSceneDel, then deleted
//     manager->Release();                                    // everything goes, then the manager
//
// Adds can be frozen: an entity added then waits, with its id, until FlushPendingAdds (once a
// frame). Deletes are deferred while the manager is busy delivering a message: a destroyed
// entity leaves the id map and the listeners at once but stays alive until the delivery ends,
// so a handler may destroy any entity, itself included.
//
// Used by one thread at a time (the main thread); nothing here takes a lock.
#pragma once

#include "foundation/entity.h"
#include "foundation/message_table.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

class qzEntityListener;
class qzEntityTypeIndex;

namespace qzMessages {
// Sent to an entity a manager adopts; the payload byte has no meaning.
inline constexpr qzMessageKind<uint8_t> qzSceneAdd{"qzSceneAdd"};
// Sent to an entity a manager gives up; the payload is the remover's flag (1 on destruction).
inline constexpr qzMessageKind<uint8_t> qzSceneDel{"qzSceneDel"};
}  // namespace qzMessages

class qzEntityManager {
public:
    qzEntityManager() = default;
    // Tears down like Release, for a manager that is destroyed without it.
    virtual ~qzEntityManager();
    qzEntityManager(const qzEntityManager&) = delete;
    qzEntityManager& operator=(const qzEntityManager&) = delete;

    // Removes and deletes every entity and type index, detaches every listener, then deletes
    // the manager (which must have been made with new).
    virtual void Release();
    // Whether the entity of the id handles the message; false when there is none.
    virtual bool EntityHandles(int32_t entityId, int32_t messageId);
    // A fresh entity id.
    virtual int32_t NewId() = 0;

    // Adding. AddEntity takes an id from NewId and returns it.
    int32_t AddEntity(qzEntity* entity);
    void AddEntityWithId(qzEntity* entity, int32_t id);
    // Into the id map (an id already present keeps its entity) and to the listeners; no
    // qzSceneAdd. Raises the next id past the id.
    void InsertEntity(qzEntity* entity, int32_t id);
    // Adds the entities that waited while adds were frozen, in order. Once a frame.
    void FlushPendingAdds();
    void NotifySceneAdd(qzEntity* entity);

    // Removing: qzSceneDel with the flag, the listeners, out of the id map. The entity is not
    // deleted and is no longer owned. Returns whether it was in the id map.
    bool RemoveEntity(qzEntity* entity, uint8_t flag);
    qzEntity* RemoveEntityById(int32_t id, uint8_t flag);
    // Removes the entity and deletes it, at once or, while busy, when the delivery ends.
    void DestroyEntity(qzEntity* entity, uint8_t flag);
    void DestroyEntityById(int32_t id, uint8_t flag);
    // Deletes the entities destroyed while busy, last destroyed first. Nothing while busy.
    void FlushDeletes();
    // From an owned entity's destructor.
    void OnEntityDestroyed(qzEntity* entity);
    // Moves the entity to another id; listeners are not told and the next id stays.
    void ChangeEntityId(qzEntity* entity, int32_t newId);

    // Look-ups.
    qzEntity* GetEntity(int32_t id) const;
    // With a type index: its first entity. Without: the first entity in id order of exactly
    // that type (derived types do not count).
    qzEntity* FindEntityOfType(int32_t typeId) const;
    // With a type index: `out` becomes a copy of it. Without: appends, in id order, the
    // entities of exactly that type.
    void GetEntitiesOfType(std::vector<qzEntity*>& out, int32_t typeId) const;
    // Keeps the entities of a type (and of its derived types) from now on. A second request for
    // one type gives the index already made.
    qzEntityTypeIndex* CreateTypeIndex(int32_t typeId);
    // Appends, in id order, the entities that handle the message; message id 0 means all.
    void CollectHandlers(std::vector<qzEntity*>& out, int32_t messageId) const;

    // Sends the message to every entity that handles it, in id order; the sum of the results.
    // Entities added meanwhile do not receive it; entities removed meanwhile still do.
    int32_t BroadcastMessage(int32_t messageId, void* payload, int32_t size, int32_t sender);

    // Listeners: attached at the end of the list and replayed the current entities.
    void AddListener(qzEntityListener* listener);
    void RemoveListener(qzEntityListener* listener);
    void ReplayEntities(qzEntityListener* listener);

    // A console report of the entities, by type.
    void DumpEntities() const;

    // Deliveries keep the manager busy; deletes wait until the last one ends.
    void EnterBusy() { ++busy_; }
    void LeaveBusy();
    bool IsBusy() const { return busy_ > 0; }

    // Set and cleared by the code that owns the manager.
    void SetAddsFrozen(bool frozen) { addsFrozen_ = frozen; }
    bool AddsFrozen() const { return addsFrozen_; }

    // The id after the highest inserted so far, unless the owner set it higher.
    int32_t NextId() const { return nextId_; }
    void SetNextId(int32_t nextId) { nextId_ = nextId; }
    size_t EntityCount() const { return entities_.size(); }
    size_t PendingAddCount() const { return pendingAdds_.size(); }

protected:
    // For NewId in derived managers: the next id, which then moves on by one.
    int32_t TakeNextId() { return nextId_++; }

private:
    void TearDown();
    // Queues an entity for deletion when the busy count falls to 0 (once).
    void QueueDelete(qzEntity* entity, uint8_t flag);
    // Erases the id's entry when it belongs to the entity.
    bool EraseOwnEntry(qzEntity* entity);
    void DropPendingAdd(qzEntity* entity);
    void SendSceneMessage(qzEntity* entity, const qzMessageKind<uint8_t>& kind, uint8_t flag);

    std::map<int32_t, qzEntity*> entities_;
    std::vector<qzEntityListener*> listeners_;
    std::deque<qzEntity*> pendingAdds_;
    std::vector<qzEntity*> pendingDeletes_;
    std::map<int32_t, qzEntityTypeIndex*> typeIndexes_;
    int32_t busy_ = 0;
    bool addsFrozen_ = false;
    int32_t nextId_ = 0;
    bool tornDown_ = false;
};
