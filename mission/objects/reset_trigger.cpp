/*
 * A pulse on an enabled object is mirrored to the clients, then every target id is sent a one-byte
 * reset message along with this object's own id.
 */
#include "mission/objects/reset_trigger.h"

#include "mission/core/trigger_payloads.h"

void qzResetTrigger::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    RegisterTriggerPayloadNames();
    // A copy: a reset may change the list.
    const std::vector<int32_t> targets = Targets();
    for (int32_t id : targets) {
        uint8_t unused = 0;
        DispatchToId(GetManager(), id, qzMessages::qzTriggerReset.Id(), &unused, 1, GetEntityId());
    }
}
