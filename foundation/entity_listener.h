// Observers of an entity manager.
//
// A listener attached to a `qzEntityManager` is told of every entity the manager adds, removes
// and sees destroyed, in the order of the manager's listener list. On attachment the manager
// first resets the listener and then replays its current entities to it in id order, so a
// listener's view is complete from the moment it is attached. Per-type indexes and message
// groups are listeners.
//
// A listener attached from outside stays owned by whoever attached it; destroying it detaches it.
#pragma once

#include <cstdint>

class qzEntity;
class qzEntityManager;

class qzEntityListener {
public:
    qzEntityListener() = default;
    virtual ~qzEntityListener();
    qzEntityListener(const qzEntityListener&) = delete;
    qzEntityListener& operator=(const qzEntityListener&) = delete;

    virtual void OnEntityAdded(qzEntity* entity) = 0;
    virtual void OnEntityRemoved(qzEntity* entity) = 0;
    // The entity is being deleted; called from its destructor, so only its address is usable.
    virtual void OnEntityDestroyed(qzEntity* entity) = 0;
    // Forget every entity: the manager is about to replay its entities.
    virtual void Reset() {}
    // Delivers a message to the entities the listener keeps; the sum of the dispatch results.
    virtual int32_t SendMessage(int32_t messageId, void* payload, int32_t size, int32_t sender) {
        return 0;
    }

    qzEntityManager* GetManager() const { return manager_; }

private:
    friend class qzEntityManager;
    qzEntityManager* manager_ = nullptr;
};
