/*
 * Once per update this asks the controlled vehicle where it is, picks the best target for that
 * position and sends the vehicle an order with the target id and the shoot flag. The choice rests
 * on answers gathered by messages, with a ray cast as the last test.
 */
#include "aircraft/ai_controller.h"

#include "effects/world/view_ray.h"
#include "foundation/entity_manager.h"
#include "mission/core/trigger_payloads.h"
#include "race/camera/entity_camera.h"
#include "scene/level.h"
#include "world/objects/damage_messages.h"

#include <cmath>

qzAI::qzAI(qzLevelMLP* level) : level_(level) {
    RegisterTriggerPayloadNames();
    RegisterDamageMessageNames();
}

void qzAI::OnGameReset(int32_t*) {
    Destroy(1);
}

void qzAI::OnUpdate(float*) {
    qzEntityManager* manager = GetManager();
    qzCarPlacement placement;
    if (SendOrientation(manager, controlled, &placement, GetEntityId()) == 0) {
        placement.position = qzVector3{};
    }
    qzAITargetInfo order;
    order.target = ChooseTarget(placement.position);
    order.shoot = shoot;
    if (qzEntity* vehicle = manager != nullptr ? manager->GetEntity(controlled) : nullptr) {
        SendMessageTo(vehicle, qzMessages::qzAITarget, &order);
    }
}

int32_t qzAI::ChooseTarget(const qzVector3& position) {
    qzEntityManager* manager = GetManager();
    float bestPriority = 0.0f;
    float bestDistance = 1e18f;
    int32_t best = 0;
    // The loop runs over a copy, so handlers that change the list while answering cannot
    // invalidate it.
    for (int32_t candidate : std::vector<int32_t>(candidates)) {
        qzGetTriggerTarget query;
        if (QueryTriggerTargets(manager, candidate, &query, GetEntityId()) == 0) {
            query.ids.assign(1, candidate);
        }
        for (int32_t id : query.ids) {
            qzTargetMessageInfo answer;
            // Without the zero test, priority 0 would tie with the starting best and win on
            // distance.
            if (SendTargetMessage(manager, id, &answer) == 0 || answer.priority == 0.0f) {
                continue;
            }
            const float distance = Vector3LengthSquared(answer.position - position);
            const bool better = answer.priority > bestPriority ||
                                (answer.priority == bestPriority && distance < bestDistance);
            if (!better) {
                continue;
            }
            // The cast comes last, only for a would-be winner; a hidden one leaves the earlier
            // best standing.
            if (answer.geometry != nullptr &&
                !InSight(position, answer.position, answer.geometry)) {
                continue;
            }
            best = id;
            bestPriority = answer.priority;
            bestDistance = distance;
        }
    }
    return best;
}

bool qzAI::InSight(const qzVector3& position, const qzVector3& target, qzGeometry* sight) {
    const qzVector3 eye = position + qzVector3{0.0f, kAIEyeHeight, 0.0f};
    const qzVector3 towards = target - eye;
    const float length = Vector3Length(towards);
    // Written as a negation so that a NaN length also returns here, before the division.
    if (!(length > 0.0f)) {
        return true;
    }
    qzViewRay* ray = qzViewRay::ForLevel(dynamic_cast<const qzCameraOwner*>(level_));
    ray->Set(eye, Vector3Scale(towards, 1.0f / length));
    // The ray is shared, so its target is set again for every cast.
    ray->target = sight;
    return ray->Cast(kAISightReach * length);
}
