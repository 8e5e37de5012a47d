/*
 * Puts a shot's geometry into a physics world, takes it out again, and delivers a shot's damage.
 * Joining and leaving both look for a game object in the shot's manager, and the pointer that
 * joining returns tells leaving whether the level's world was used directly.
 */
#include "weapons/shot_world.h"

#include "foundation/entity_manager.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_world.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car_messages.h"
#include "world/objects/damage_messages.h"
#include "world/objects/world_messages.h"

#include <vector>

namespace {

// The first entity that handles qzGeometryAdd counts as the game object.
qzEntity* GameObjectOf(qzEntityManager* manager) {
    if (manager == nullptr) {
        return nullptr;
    }
    std::vector<qzEntity*> handlers;
    manager->CollectHandlers(handlers, qzMessages::qzGeometryAdd.Id());
    return handlers.empty() ? nullptr : handlers.front();
}

}  // namespace

qzPhysicsWorld* JoinShotWorld(qzEntity* shot, qzGeometry* geometry) {
    if (qzEntity* game = GameObjectOf(shot->GetManager())) {
        SendMessageTo(game, qzMessages::qzGeometryAdd, &geometry);
        return nullptr;
    }
    if (g_LevelRuntime != nullptr && g_LevelRuntime->physicsWorld != nullptr) {
        g_LevelRuntime->physicsWorld->AddGeometry(geometry);
        return g_LevelRuntime->physicsWorld;
    }
    return nullptr;
}

void LeaveShotWorld(qzEntity* shot, qzGeometry* geometry, qzPhysicsWorld*& joined) {
    if (joined != nullptr) {
        // The geometry may have left that world since, so it is removed only if it is still there.
        if (geometry->GetWorld() == joined) {
            joined->RemoveGeometry(geometry);
        }
        joined = nullptr;
        return;
    }
    if (qzEntity* game = GameObjectOf(shot->GetManager())) {
        SendMessageTo(game, qzMessages::qzGeometryDel, &geometry);
    }
}

bool SendShotDamage(qzEntity* shot, int32_t struck, int32_t attacker, float amount) {
    qzEntityManager* manager = shot->GetManager();
    qzEntity* target = struck != 0 && manager != nullptr ? manager->GetEntity(struck) : nullptr;
    // Asking before sending makes false mean that no damage message went out; the tank cannon then
    // places an explosion instead.
    if (target == nullptr || !target->HandlesMessage(qzMessages::qzDamageMessage.Id())) {
        return false;
    }
    qzDamageMessageInfo damage;
    damage.attacker = attacker;
    damage.geometry = nullptr;
    damage.amount = amount;
    damage.kind = 5;
    damage.forced = 0;
    SendMessageTo(target, qzMessages::qzDamageMessage, &damage);
    return true;
}
