// The damage messages' names and the damage-scale table.
#include "world/objects/damage_messages.h"

#include "foundation/entity_manager.h"

// Holds the one damage-scale table, the registration of the message names, and two senders that
// look a target up by entity id before dispatching to it. The table starts at zero, so until
// FillDamageScale runs, ScaleDamage turns damage of a valid kind and class into 0. Record
// constructors register the names, so code that builds a record first needs no set-up call.
float g_DamageScale[8][8] = {};

qzDamageMessageInfo::qzDamageMessageInfo() {
    // The static initialiser runs the lambda once, however many records are built. The target
    // record keeps its own flag, so registration can run again from there.
    static const bool registered = [] {
        RegisterDamageMessageNames();
        return true;
    }();
    (void)registered;
}

qzTargetMessageInfo::qzTargetMessageInfo() {
    static const bool registered = [] {
        RegisterDamageMessageNames();
        return true;
    }();
    (void)registered;
}

int32_t SendDamageMessage(qzEntityManager* manager, int32_t entityId, qzDamageMessageInfo* record,
                          int32_t flags) {
    qzEntity* target = manager != nullptr ? manager->GetEntity(entityId) : nullptr;
    return target != nullptr ? SendMessageTo(target, qzMessages::qzDamageMessage, record, flags)
                             : 0;
}

int32_t SendTargetMessage(qzEntityManager* manager, int32_t entityId, qzTargetMessageInfo* record) {
    qzEntity* target = manager != nullptr ? manager->GetEntity(entityId) : nullptr;
    return target != nullptr ? SendMessageTo(target, qzMessages::qzTargetMessage, record) : 0;
}

void RegisterDamageMessageNames() {
    namespace m = qzMessages;
    RegisterMessageName(m::qzGetGeometry);
    RegisterMessageName(m::qzTargetMessage);
    RegisterMessageName(m::qzDamageMessage);
    RegisterMessageName(m::qzAddEntityListener);
    RegisterMessageName(m::qzDelEntityListener);
    RegisterMessageName(m::qzEntityKilled);
    RegisterMessageName(m::qzAITarget);
}

float ScaleDamage(float amount, int32_t kind, int32_t targetClass) {
    // Guards the array index. Kind -1, the record's default, passes unscaled, while an impact of
    // 800 on class 6 gives 800 x 0.125 = 100.
    if (kind < 0 || kind >= 8 || targetClass < 0 || targetClass >= 8) {
        return amount;
    }
    return amount * g_DamageScale[targetClass][kind];
}

void FillDamageScale() {
    for (int32_t row : {1, 3, 5, 6}) {
        for (int32_t kind : {1, 6}) {
            g_DamageScale[row][kind] = 0.125f;
        }
        for (int32_t kind : {2, 3, 5, 7}) {
            g_DamageScale[row][kind] = 1.0f;
        }
    }
}
