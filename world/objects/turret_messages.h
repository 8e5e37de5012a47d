// The turret requests: how a carrier (a car, its computer driver, an airplane, a ship, a
// character) talks to the turrets its model carries, and how a turret talks to its weapon.
//
// A carrier never drives a weapon itself. It sends these records to its turrets, each turret
// accepts a request whose weapon mask is 0 or shares a bit with its own mask, and forwards what
// it accepted to the one weapon it holds:
//
//     qzTurretFindInfo find;                     // {mask, best id 0, best idle time -1}
//     find.mask = 1;
//     for (qzEntity* turret : turrets) SendMessageTo(turret, qzMessages::qzTurretFind, &find);
//     qzTurretFireInfo fire;                     // the weapon writes `fired`
//     fire.mask = 1;
//     SendTurretFireTo(manager, find.bestId, &fire, 0);
//
// Each record's constructor registers the turret messages' names on first use; every field
// starts at zero (the fire record's rotation at identity), the find record's idle time at -1
// and the ammunition count at -1. Only `qzTurretFireInfo` crosses the network (a hosting turret
// sends it to its copies on the clients): 60 plain little-endian bytes, whose three bytes of
// padding stay zero so that nothing of the sender's memory goes out with them. The others are
// passed by pointer within the process.
//
// A carrier finds its turrets among the entities its model's nodes made: those whose type id
// is the turret's (`kTurretTypeId`, the registered name "qzTurret", so that carriers below the
// weapons need not see the turret class) make its list:
//
//     std::vector<qzEntity*> turrets;
//     CollectEntitiesOfType(model->nodeEntities, model->GetManager(), kTurretTypeId, turrets);
//
// The two things a carrier does to a turret outside the messages — switch it off when the
// carrier is destroyed, hand its weapon a damage multiplier — go through `qzTurretControl`,
// which every turret is.
//
// Main thread only.
#pragma once

#include "foundation/entity.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/message_table.h"
#include "foundation/registered_name.h"
#include "model/mesh/advanced_mesh.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class qzEntityManager;

// The target the turrets aim at (0: none). The sender fills both fields.
struct qzTurretTargetInfo {
    qzTurretTargetInfo();

    int32_t target = 0;
    uint32_t mask = 0;
};
static_assert(sizeof(qzTurretTargetInfo) == 8);

// An aim direction in world space, pointing from the target towards the turret.
struct qzTurretAimInfo {
    qzTurretAimInfo();

    qzVector3 aim;
    uint32_t mask = 0;
};
static_assert(sizeof(qzTurretAimInfo) == 16);

// Which turret of a group has waited longest since its last shot: the answering turrets write
// their id and idle time over a record whose idle time they beat.
struct qzTurretFindInfo {
    qzTurretFindInfo();

    uint32_t mask = 0;
    int32_t bestId = 0;
    float bestIdle = -1.0f;
};
static_assert(sizeof(qzTurretFindInfo) == 12);

// A turret asks its carrier how much ammunition it holds for the turret's mask; -1: unknown.
struct qzTurretAmmoInfo {
    qzTurretAmmoInfo();

    uint32_t mask = 0;
    int32_t count = -1;
};
static_assert(sizeof(qzTurretAmmoInfo) == 8);

// One fire request. A carrier fills the mask and reads `fired`; a turret builds a fresh record
// for its weapon with mask 0, its muzzle (every weapon shoots along the rotation's -Z), the
// carrier's velocity and the aim vector (from the target towards the turret), and copies the
// weapon's `fired` back into the carrier's request.
struct qzTurretFireInfo {
    qzTurretFireInfo();

    uint32_t mask = 0;
    qzVector3 position;
    qzQuaternion rotation;
    qzVector3 velocity;
    qzVector3 aim;
    uint8_t fired = 0;
    uint8_t padding[3] = {0, 0, 0};
};
static_assert(sizeof(qzTurretFireInfo) == 60);
static_assert(offsetof(qzTurretFireInfo, rotation) == 16 && offsetof(qzTurretFireInfo, aim) == 44 &&
              offsetof(qzTurretFireInfo, fired) == 56);

namespace qzMessages {
inline constexpr qzMessageKind<qzTurretTargetInfo> qzTurretTarget{"qzTurretTarget"};
inline constexpr qzMessageKind<qzTurretAimInfo> qzTurretAim{"qzTurretAim"};
inline constexpr qzMessageKind<void> qzTurretPosAim{"qzTurretPosAim"};
inline constexpr qzMessageKind<qzTurretFindInfo> qzTurretFind{"qzTurretFind"};
inline constexpr qzMessageKind<qzTurretAmmoInfo> qzTurretAmmo{"qzTurretAmmo"};
inline constexpr qzMessageKind<float> qzTurretSetDamageMult{"qzTurretSetDamageMult"};
inline constexpr qzMessageKind<qzTurretFireInfo> qzTurretFire{"qzTurretFire"};
}  // namespace qzMessages

// Enters the messages above in the message-name map.
void RegisterTurretMessageNames();

// Dispatches `qzTurretFind` to the turret; what Dispatch returns.
int32_t SendTurretFind(qzEntity* turret, qzTurretFindInfo* record, int32_t sender);
// Looks the turret up in the manager and dispatches the request to it; 0, `fired` untouched,
// when no entity has the id (id 0 never resolves).
int32_t SendTurretFireTo(qzEntityManager* manager, int32_t turretId, qzTurretFireInfo* record,
                         int32_t sender);

// The type id of every turret entity.
inline constexpr int32_t kTurretTypeId = qzRegisteredName{"qzTurret"}.Id();

// What a carrier reaches directly on each of its turrets.
class qzTurretControl {
public:
    virtual ~qzTurretControl() = default;
    // Sends `qzTurretSetDamageMult` to the turret's weapon; what the weapon returns (0 without
    // one).
    virtual int32_t SendTurretSetDamageMult(float multiplier) = 0;

    // Cleared when the carrier is destroyed: the turret then stops aiming and firing.
    uint8_t enabled = 1;
};

// The control of a turret entity; null for any other entity.
qzTurretControl* TurretControlOf(qzEntity* entity);

// Appends to `out`, in list order, every node entity whose type id is `typeId`: held ones by
// pointer, the others by id through the manager (an id that resolves to nothing is skipped).
void CollectEntitiesOfType(const std::vector<qzAdvancedMesh::NodeEntity>& nodes,
                           qzEntityManager* manager, int32_t typeId, std::vector<qzEntity*>& out);
