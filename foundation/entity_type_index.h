// The entities of one type, kept up to date as a manager's listener.
//
// A type index holds the manager's entities for which IsKindOf(type id) holds, derived classes
// included, in the order they were added. The manager creates one per type on request
// (`qzEntityManager::CreateTypeIndex`) and then answers its searches by type from it instead of
// walking every entity.
#pragma once

#include "foundation/entity_listener.h"

#include <cstdint>
#include <vector>

class qzEntityTypeIndex : public qzEntityListener {
public:
    explicit qzEntityTypeIndex(int32_t typeId) : typeId_(typeId) {}

    void OnEntityAdded(qzEntity* entity) override;
    void OnEntityRemoved(qzEntity* entity) override;
    void OnEntityDestroyed(qzEntity* entity) override;

    int32_t TypeId() const { return typeId_; }
    // The first entity, null when there is none.
    qzEntity* First() const { return entities_.empty() ? nullptr : entities_.front(); }
    const std::vector<qzEntity*>& Entities() const { return entities_; }

private:
    void RemoveFirst(qzEntity* entity);

    int32_t typeId_;
    std::vector<qzEntity*> entities_;
};
