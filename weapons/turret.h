// The turret: an aimable weapon mount that lives in a model.
//
// A submesh whose properties name "qzTurret" as an entity (`ENTITY=qzTurret`) becomes a
// `qzTurret` when its mesh entity makes its node entities (model/mesh/advanced_mesh.h). The
// turret holds at most one weapon, made from its "WEAPON" property (weapons/weapon_kinds.h),
// keeps its submesh turned towards its target within its angle and turn-rate limits, and stands
// between the vehicle that carries the model and that weapon: carriers send it the turret
// requests (world/objects/turret_messages.h), it accepts those whose weapon mask is 0 or shares
// a bit with its own ("WEAPONID") and forwards them to the weapon.
//
// Keys of the submesh's properties (angles in degrees, made radians on reading):
//     PARENT                the submesh of another turret of the model whose aim this one follows
//     LIMITX | MINX, MAXX   yaw range (LIMITX: -LIMITX .. LIMITX, the other two ignored)
//     LIMITY | MINY, MAXY   pitch range, likewise; without keys a range is [0, 0]: no turning
//     VELLIMITX, VELLIMITY  turn rates in degrees per second (default 1e11: unlimited)
//     WEAPONID              the weapon mask; 0 also stops asking the carrier for ammunition
//     AutoHide              non-zero: the submesh hides while the carrier reports no ammunition
//     WEAPON                the weapon kind ("None" or absent: no weapon)
//
// Every final update the turret asks its parent (the mesh entity, or the turret it follows)
// for its orientation, asks its target where it is, turns its yaw and pitch towards it and
// places its submesh. A fire request it accepts becomes a fresh fire record for the weapon (the
// muzzle at the submesh's pivot, shooting along the aim's -Z); on a hosting session the same
// record first goes to the clients, addressed to the turret's own id, so that every machine's
// copy of the turret fires its own weapon. A fire record that arrives from the network (a
// non-zero sender) on a host is dropped: only the host's own carriers fire its turrets.
//
// Decisions:
// - Matrix products are composed so that the submesh turns about its own pivot in its rest
//   frame: the submesh's placement in the model is rest x aim, its world frame carrier x rest
//   (x aim when firing), in the engine's column-vector convention (foundation/math/matrix.h).
// - The aim normalises with the engine's fast inverse square root (foundation/math/scalar.h),
//   whose exact error is part of how turrets aim.
// - The game context (host or not) is the carrier's level's; a turret whose carrier has none
//   plays locally.
// - The weapon joins the turret's entity manager with the turret and leaves it with it; the
//   turret destroys a weapon it holds by pointer, and leaves one in a manager to that manager.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/mesh_messages.h"
#include "scene/frame_messages.h"
#include "vehicles/car/car_messages.h"
#include "world/objects/turret_messages.h"

#include <cstdint>
#include <vector>

class qzGameContext;
struct qzSubmesh;

// One step of a turn: the angle from `current` towards `target` (both radians), at most `step`
// either way, the short way round, wrapped into [-pi, pi].
float TurnTowards(float target, float current, float step);

class qzTurret : public qzEntity, public qzTurretControl {
    QZ_CLASS(qzTurret, qzEntity, QZ_ON(qzMessages::qzInitMeshEntity, OnInitMeshEntity),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzFinalUpdate, OnFinalUpdate),
             QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzTurretAim, OnTurretAim),
             QZ_ON(qzMessages::qzTurretPosAim, OnTurretPosAim),
             QZ_ON(qzMessages::qzTurretTarget, OnTurretTarget),
             qzMessageRow{qzMessages::qzTurretFire.Id(), &qzTurret::DispatchFire},
             QZ_ON(qzMessages::qzTurretFind, OnTurretFind))
public:
    qzTurret();
    ~qzTurret() override;
    qzTurret(const qzTurret&) = delete;
    qzTurret& operator=(const qzTurret&) = delete;

    // Reads the keys and makes the weapon (the factory calls it after setting the owner and
    // the parent target).
    void Init(qzSubmesh* submesh, const qzPropertyList& properties);

    void OnInitMeshEntity(qzInitMeshEntityMsg* message);
    void OnUpdateOrientation(qzUpdateOrientationMsg* message);
    void OnSceneAdd(uint8_t* unused);
    void OnSceneDel(uint8_t* flag);
    void OnFinalUpdate(float* elapsed);
    void OnOrientation(qzCarPlacement* answer);
    void OnTurretAim(qzTurretAimInfo* request);
    void OnTurretPosAim() {}
    void OnTurretTarget(qzTurretTargetInfo* request);
    void OnTurretFire(qzTurretFireInfo* request, int32_t sender);
    void OnTurretFind(qzTurretFindInfo* request);

    int32_t SendTurretSetDamageMult(float multiplier) override;

    // Whether a request with this mask is for this turret.
    bool Accepts(uint32_t mask) const { return mask == 0 || (mask & weaponMask) != 0; }
    // The weapon: the held pointer, else the manager's entity of its id; null without one.
    qzEntity* Weapon() const;
    // Hands the turret a weapon it will own (replacing none: the turret must hold none yet).
    void SetWeapon(qzEntity* weapon) { weaponPointer = weapon; }
    // The submesh's pivot in world space.
    qzVector3 Pivot() const;

    qzMatrix carrierPlacement = kIdentityMatrix;
    qzVector3 carrierVelocity{};
    qzMatrix restTransform = kIdentityMatrix;
    qzMatrix aimTransform = kIdentityMatrix;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float idleTime = 0.0f;
    qzVector3 aimVector{0.0f, 0.0f, 1.0f};
    uint8_t autoHide = 0;
    qzSharedString ownName;
    qzSharedString parentName;
    std::vector<qzSubmesh*> submeshes;
    qzEntity* owner = nullptr;          // the carrier; not owned
    qzEntity* parentTarget = nullptr;   // the mesh entity or the parent turret; not owned
    std::vector<qzEntity*> children;    // turrets following this one; not owned
    qzEntity* weaponPointer = nullptr;  // owned while set
    int32_t weaponId = 0;               // while the manager holds the weapon
    int32_t targetId = 0;
    float minYaw = 0.0f;
    float maxYaw = 0.0f;
    float minPitch = 0.0f;
    float maxPitch = 0.0f;
    float yawRate = 0.0f;
    float pitchRate = 0.0f;
    uint32_t weaponMask = 0;
    int32_t ammunition = -1;
    qzGameContext* gameContext = nullptr;  // the carrier's session; null: a local game

private:
    static int32_t DispatchFire(qzEntity* self, void* payload, int32_t size, int32_t sender);
};

// Enters the turret's attachment factory ("qzTurret") in the node attachment registry.
void RegisterTurretFactory();
