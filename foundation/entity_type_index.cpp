/*
 * Keeps a list of entity pointers in step with the manager's notifications: additions append, and
 * both removal and destruction erase the first match.
 */
#include "foundation/entity_type_index.h"

#include "foundation/entity.h"

#include <algorithm>

void qzEntityTypeIndex::OnEntityAdded(qzEntity* entity) {
    if (entity->IsKindOf(typeId_)) {
        entities_.push_back(entity);
    }
}

void qzEntityTypeIndex::OnEntityRemoved(qzEntity* entity) {
    if (entity->IsKindOf(typeId_)) {
        RemoveFirst(entity);
    }
}

void qzEntityTypeIndex::OnEntityDestroyed(qzEntity* entity) {
    // The type is not asked for here; an entity that is not listed changes nothing.
    RemoveFirst(entity);
}

void qzEntityTypeIndex::RemoveFirst(qzEntity* entity) {
    auto it = std::find(entities_.begin(), entities_.end(), entity);
    if (it != entities_.end()) {
        entities_.erase(it);
    }
}
