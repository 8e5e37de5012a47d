#include "world/objects/turret_messages.h"

#include "foundation/entity_manager.h"

namespace {

void RegisterOnce() {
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
    qzEntity* turret = manager != nullptr ? manager->GetEntity(turretId) : nullptr;
    return turret != nullptr ? SendMessageTo(turret, qzMessages::qzTurretFire, record, sender) : 0;
}
