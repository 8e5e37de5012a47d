// The entities that handle given messages: the receivers of one frame phase.
//
// A message group is attached to an entity manager as a listener and keeps, in the order they
// were added, the manager's entities that handle its messages. A frame phase then sends its
// message to exactly those entities without testing every entity each frame:
//
//     qzMessageGroup updates;
//     updates.AddMessage(qzMessages::qzUpdate.Id());
//     manager->AddListener(&updates);
//     ...
//     updates.SendMessage(qzMessages::qzUpdate.Id(), &elapsed, sizeof(elapsed), 0);
//
// Entities may remove themselves, or others, while a send runs: no entity is skipped or sent
// the message twice. With deferred deletes on, the group keeps the manager busy during a send,
// so entities destroyed by a handler stay alive until the send ends.
#pragma once

#include "foundation/entity_filter.h"

#include <cstdint>
#include <vector>

class qzMessageGroup : public qzEntityFilter {
public:
    // Adds a message; when attached, rebuilds the member list from the manager's entities.
    void AddMessage(int32_t messageId);
    // Adds an exact type whose entities belong to the group whatever they handle.
    void AddTypeId(int32_t typeId);

    void OnEntityAdded(qzEntity* entity) override;
    void OnEntityRemoved(qzEntity* entity) override;
    void OnEntityDestroyed(qzEntity* entity) override;
    void Reset() override { entities_.clear(); }
    int32_t SendMessage(int32_t messageId, void* payload, int32_t size, int32_t sender) override;

    void SetDeferDeletes(bool defer) { deferDeletes_ = defer; }
    bool DefersDeletes() const { return deferDeletes_; }
    const std::vector<qzEntity*>& Entities() const { return entities_; }

private:
    void Rebuild();
    void RemoveMember(qzEntity* entity);

    int32_t iterationIndex_ = -1;  // the member being sent to; -1 when no send runs
    std::vector<qzEntity*> entities_;
    bool deferDeletes_ = false;
};
