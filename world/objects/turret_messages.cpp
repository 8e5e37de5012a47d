/*
 * Makes the turret messages known by name and gives carriers null-tolerant ways to reach their
 * turrets. Building any of the records registers all the names, so a sender needs no set-up call
 * first. A carrier collects its turrets from its model's nodes, asks them which is the best to
 * fire, and sends the fire request to the id it got back.
 */
#include "world/objects/turret_messages.h"

#include "foundation/entity_manager.h"

namespace {

void RegisterOnce() {
    // A static local is initialised on the first call only, so the lambda registers the names once
    // however many records are built.
    static const bool registered = [] {
        RegisterTurretMessageNames();
        return true;
    }();
    (void)registered;
}

}  // namespace

qzTurretTargetInfo::qzTurretTargetInfo() {
    RegisterOnce();
}
qzTurretAimInfo::qzTurretAimInfo() {
    RegisterOnce();
}
qzTurretFindInfo::qzTurretFindInfo() {
    RegisterOnce();
}
qzTurretAmmoInfo::qzTurretAmmoInfo() {
    RegisterOnce();
}
qzTurretFireInfo::qzTurretFireInfo() {
    RegisterOnce();
}

void RegisterTurretMessageNames() {
    namespace m = qzMessages;
    RegisterMessageName(m::qzTurretTarget);
    RegisterMessageName(m::qzTurretAim);
    RegisterMessageName(m::qzTurretPosAim);
    RegisterMessageName(m::qzTurretFind);
    RegisterMessageName(m::qzTurretAmmo);
    RegisterMessageName(m::qzTurretSetDamageMult);
    RegisterMessageName(m::qzTurretFire);
}

int32_t SendTurretFind(qzEntity* turret, qzTurretFindInfo* record, int32_t sender) {
    return turret != nullptr ? SendMessageTo(turret, qzMessages::qzTurretFind, record, sender) : 0;
}

int32_t SendTurretFireTo(qzEntityManager* manager, int32_t turretId, qzTurretFireInfo* record,
                         int32_t sender) {
    // The id is resolved at each send, so a turret removed since it was found gives 0 instead of a
    // stale pointer.
    qzEntity* turret = manager != nullptr ? manager->GetEntity(turretId) : nullptr;
    return turret != nullptr ? SendMessageTo(turret, qzMessages::qzTurretFire, record, sender) : 0;
}

qzTurretControl* TurretControlOf(qzEntity* entity) {
    // The control is a separate base from `qzEntity`, so only a dynamic cast can cross over to it;
    // the type id test rules out other entities first.
    return entity != nullptr && entity->GetTypeId() == kTurretTypeId
               ? dynamic_cast<qzTurretControl*>(entity)
               : nullptr;
}

void CollectEntitiesOfType(const std::vector<qzAdvancedMesh::NodeEntity>& nodes,
                           qzEntityManager* manager, int32_t typeId, std::vector<qzEntity*>& out) {
    for (const qzAdvancedMesh::NodeEntity& node : nodes) {
        qzEntity* entity = node.entity;
        // A held pointer wins over the id. Without a manager, nodes known only by id are skipped.
        if (entity == nullptr && manager != nullptr && node.id != 0) {
            entity = manager->GetEntity(node.id);
        }
        if (entity != nullptr && entity->GetTypeId() == typeId) {
            out.push_back(entity);
        }
    }
}
