#include "mission_actions/destroy_entity.h"

#include "foundation/entity_manager.h"

void qzDestroyEntity::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    const std::vector<int32_t> objects = Targets();
    // Busy, so that every deletion (this action's own included, should an answer name it) waits
    // until the walk is over.
    manager->EnterBusy();
    qzGetTriggerTarget query;
    for (int32_t object : objects) {
        if (QueryTriggerTargets(manager, object, &query, GetEntityId()) == 0) {
            continue;
        }
        for (int32_t entity : std::vector<int32_t>(query.ids)) {
            manager->DestroyEntityById(entity, 1);
        }
    }
    manager->LeaveBusy();
}
