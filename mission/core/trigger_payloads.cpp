/*
 * Shared plumbing by which mission objects question one another by entity id. Each question
 * becomes a message dispatch through DispatchToId, which looks the entity up afresh, so no caller
 * holds a pointer between calls. The query helpers register the message names before they ask. The
 * rest hands out unused ids, turns vectors and edits id lists.
 */
#include "mission/core/trigger_payloads.h"

#include "foundation/entity_manager.h"

#include <algorithm>

void RegisterTriggerPayloadNames() {
    // The initialiser of a function static runs once, so QueryTriggerTargets and SendOrientation
    // can call this before each dispatch.
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzGetTriggerTarget);
        RegisterMessageName(qzMessages::qzTriggerOrientation);
        RegisterMessageName(qzMessages::qzOrientationQuery);
        RegisterMessageName(qzMessages::qzRespawnMessage);
        RegisterMessageName(qzMessages::qzTriggerReset);
        RegisterMessageName(qzMessages::qzTriggerText);
        RegisterMessageName(qzMessages::qzTriggerRender);
        RegisterMessageName(qzMessages::qzGetNodeMessage);
        RegisterMessageName(qzMessages::qzTriggerSendOrientation);
        RegisterMessageName(qzMessages::qzVolumeEnter);
        RegisterMessageName(qzMessages::qzVolumeLeave);
        RegisterMessageName(qzMessages::qzEntityDamaged);
        RegisterMessageName(qzMessages::qzRemoveEntityMessage);
        RegisterMessageName(qzMessages::qzMPActionMessage);
        RegisterMessageName(qzMessages::qzMPCreateCarMessage);
        RegisterMessageName(qzMessages::qzAddEntityListener);
        RegisterMessageName(qzMessages::qzHideEntityMessage);
        return true;
    }();
    (void)registered;
}

int32_t DispatchToId(qzEntityManager* manager, int32_t entityId, int32_t messageId, void* payload,
                     int32_t size, int32_t sender) {
    // A null manager and an unknown id both end as 0, which AnchorPlacement and the checkpoint's
    // update read as no answer.
    qzEntity* entity = manager != nullptr ? manager->GetEntity(entityId) : nullptr;
    return entity != nullptr ? entity->Dispatch(messageId, payload, size, sender) : 0;
}

int32_t QueryTriggerTargets(qzEntityManager* manager, int32_t entityId, qzGetTriggerTarget* record,
                            int32_t sender) {
    RegisterTriggerPayloadNames();
    return DispatchToId(manager, entityId, qzMessages::qzGetTriggerTarget.Id(), record,
                        sizeof(*record), sender);
}

std::vector<int32_t> TriggerTargetsOf(qzEntityManager* manager, int32_t entityId) {
    qzGetTriggerTarget query;
    QueryTriggerTargets(manager, entityId, &query, 0);
    // A member of a local is not moved implicitly on return; std::move spares a copy of the list.
    return std::move(query.ids);
}

int32_t SendOrientation(qzEntityManager* manager, int32_t entityId, qzCarPlacement* record,
                        int32_t sender) {
    RegisterTriggerPayloadNames();
    return DispatchToId(manager, entityId, qzMessages::qzOrientationQuery.Id(), record,
                        sizeof(*record), sender);
}

int32_t FreshEntityId(qzEntityManager* manager) {
    int32_t id = manager->NewId();
    // Id 0 stands for no entity in links such as an anchor, so it is passed over like a taken id.
    // The manager must not be null.
    while (id == 0 || manager->GetEntity(id) != nullptr) {
        id = manager->NewId();
    }
    return id;
}

int32_t AddEntityUnderFreshId(qzEntityManager* manager, qzEntity* entity) {
    const int32_t id = FreshEntityId(manager);
    manager->AddEntityWithId(entity, id);
    return id;
}

// The quaternion must have unit length. A quarter turn about Y, (0, 0.707, 0, 0.707), takes (0, 0,
// 1) to cx = 0.707 and ccz = -0.5, hence to (1, 0, 0).
qzVector3 RotateByQuaternion(const qzQuaternion& q, const qzVector3& v) {
    // v + 2w (u x v) + 2 u x (u x v), u the vector part.
    const float cx = q.y * v.z - q.z * v.y;
    const float cy = q.z * v.x - q.x * v.z;
    const float cz = q.x * v.y - q.y * v.x;
    const float ccx = q.y * cz - q.z * cy;
    const float ccy = q.z * cx - q.x * cz;
    const float ccz = q.x * cy - q.y * cx;
    return {v.x + 2.0f * (q.w * cx + ccx), v.y + 2.0f * (q.w * cy + ccy),
            v.z + 2.0f * (q.w * cz + ccz)};
}

// Later duplicates stay and the order is kept: removing 5 from {5, 7, 5} leaves {7, 5}.
bool RemoveFirstId(std::vector<int32_t>& ids, int32_t id) {
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) {
        return false;
    }
    ids.erase(found);
    return true;
}
