// The car's message senders and the wire test of its messages.
#include "vehicles/car/car_messages.h"

#include "foundation/entity_manager.h"

#include <cstring>

// Enters the car's message names in the name map, holds the list of messages a network receiver
// may hand to a car, and sends single messages for callers that have an entity or just its id. The
// damage and turret sets are entered through their own functions before the names listed here.
// Each sender tests its target first and then returns what SendMessageTo gives, so a missing
// target means no dispatch and a result of 0. The accept list compares ids alone and does not
// consult the name map.
void RegisterCarMessageNames() {
    namespace m = qzMessages;
    RegisterDamageMessageNames();
    RegisterTurretMessageNames();
    RegisterMessageName(m::qzHumanInput);
    RegisterMessageName(m::qzHumanRender);
    RegisterMessageName(m::qzOrientationQuery);
    RegisterMessageName(m::qzGetGeometry);
    RegisterMessageName(m::qzTargetMessage);
    RegisterMessageName(m::qzDamageMessage);
    RegisterMessageName(m::qzBodyStep);
    RegisterMessageName(m::qzAddEntityListener);
    RegisterMessageName(m::qzDelEntityListener);
    RegisterMessageName(m::qzAddCheckpoint);
    RegisterMessageName(m::qzDelCheckpoint);
    RegisterMessageName(m::qzGetCheckpoint);
    RegisterMessageName(m::qzCarInit);
    RegisterMessageName(m::qzCarInputMessage);
    RegisterMessageName(m::qzServerCarInputMessage);
    RegisterMessageName(m::qzCarDataMessage);
    RegisterMessageName(m::qzGetHUDData);
    RegisterMessageName(m::qzActionMessage);
    RegisterMessageName(m::qzActionHitMessage);
    RegisterMessageName(m::qzGeometryAdd);
    RegisterMessageName(m::qzGeometryDel);
    RegisterMessageName(m::qzEntityKilled);
    RegisterMessageName(m::qzEntityDamaged);
    RegisterMessageName(m::qzAddTarget);
    RegisterMessageName(m::qzDelTarget);
    RegisterMessageName(m::qzSpecialMessage);
    RegisterMessageName(m::qzMPActionMessage);
}

// Refuses by default: an id passes only by matching an entry of the list, so a new message stays
// off the network until it is added here. Add only kinds whose payload holds no pointer.
bool CarMessageAcceptsWire(int32_t messageId) {
    // The table is constexpr, so the ids are fixed at compile time and the answer is the same
    // before and after the names are registered.
    static constexpr int32_t kWire[] = {
        qzMessages::qzCarInputMessage.Id(),   qzMessages::qzServerCarInputMessage.Id(),
        qzMessages::qzCarDataMessage.Id(),    qzMessages::qzRespawnMessage.Id(),
        qzMessages::qzSpecialMessage.Id(),    qzMessages::qzAddCheckpoint.Id(),
        qzMessages::qzDelCheckpoint.Id(),     qzMessages::qzCarInit.Id(),
        qzMessages::qzAddEntityListener.Id(), qzMessages::qzDelEntityListener.Id(),
        qzMessages::qzActionHitMessage.Id(),  qzMessages::qzOrientationQuery.Id(),
    };
    for (int32_t id : kWire) {
        if (id == messageId) {
            return true;
        }
    }
    return false;
}

int32_t SendRespawnMessageTo(qzEntityManager* manager, int32_t id, qzRespawnMessageInfo* payload,
                             int32_t flags) {
    // A null manager and an id with no entity both end as a null target, so one test below covers
    // both.
    qzEntity* target = manager != nullptr ? manager->GetEntity(id) : nullptr;
    return target != nullptr ? SendMessageTo(target, qzMessages::qzRespawnMessage, payload, flags)
                             : 0;
}

int32_t SendCamModeOverrideTo(qzEntityManager* manager, int32_t id,
                              qzCamModeOverrideRequest* payload, int32_t flags) {
    qzEntity* target = manager != nullptr ? manager->GetEntity(id) : nullptr;
    return target != nullptr ? SendMessageTo(target, qzMessages::qzCamModeOverride, payload, flags)
                             : 0;
}

int32_t SendDamageMessage(qzEntity* target, qzDamageMessageInfo* payload, int32_t flags) {
    return target != nullptr ? SendMessageTo(target, qzMessages::qzDamageMessage, payload, flags)
                             : 0;
}

// Goes through SendDamageMessage, so a null object gives 0 here too and the receiver sees the same
// message id.
int32_t SendDamageMessageToSelf(qzEntity* object, qzDamageMessageInfo* payload, int32_t flags) {
    return SendDamageMessage(object, payload, flags);
}

int32_t SendUpdateEffectVar(qzEntity* object, qzUpdateEffectVarMsg* payload, int32_t flags) {
    return object != nullptr ? SendMessageTo(object, qzMessages::qzUpdateEffectVar, payload, flags)
                             : 0;
}

int32_t SendUpdateOrientation(qzEntity* object, qzUpdateOrientationMsg* payload, int32_t flags) {
    return object != nullptr
               ? SendMessageTo(object, qzMessages::qzUpdateOrientation, payload, flags)
               : 0;
}

// Neither pointer is tested, and each must lead to at least two readable words. With a = {7, 1}
// and b = {9, 2} the pair reads 7, 1, 9, 2.
qzEntityPair MakeEntityPair(const int32_t* a, const int32_t* b) {
    qzEntityPair pair;
    std::memcpy(pair.words, a, 2 * sizeof(int32_t));
    std::memcpy(pair.words + 2, b, 2 * sizeof(int32_t));
    return pair;
}
