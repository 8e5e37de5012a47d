/*
 * Turns a vehicle's turret submesh towards an aim vector and passes fire and target requests to
 * the weapon it holds. The factory builds the turret from a submesh's keys, mesh initialisation
 * links it to a parent turret and records its rest placement, and the final update computes yaw,
 * pitch and the submesh's new placement. Firing reuses the transform from that update. The weapon
 * belongs to the turret while out of the scene and to the entity manager while in it, so callers
 * reach it through Weapon().
 */
#include "weapons/turret.h"

#include "foundation/entity_manager.h"
#include "foundation/math/scalar.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "weapons/weapon_kinds.h"
#include "world/objects/damage_messages.h"

#include <cmath>
#include <memory>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
// Degrees per second; at ordinary frame times the step exceeds half a turn, so the turret reaches
// its aim in one update.
constexpr float kUnlimitedRate = 1e11f;

// The key's value in radians, or the default (degrees) when it is absent.
float Radians(const qzPropertyList& properties, const char16_t* key, float fallback) {
    return properties.Get(key).GetFloat(fallback) * kDegrees;
}

// The rotation part alone.
qzMatrix RotationOf(const qzMatrix& m) {
    qzMatrix r = m;
    r.m[3] = r.m[7] = r.m[11] = 0.0f;
    return r;
}

class qzTurretFactory : public qzAttachmentFactory {
public:
    qzEntity* CreateNodeEntity(qzAdvancedMesh* mesh, qzSubmesh* submesh,
                               const qzPropertyList& properties, bool* attach) override {
        auto* turret = new qzTurret;
        turret->parentTarget = mesh;
        turret->owner = mesh != nullptr ? mesh->owner : nullptr;
        // Without a car and its level there is no game context, and OnTurretFire then takes the
        // path without a network host.
        if (auto* car = dynamic_cast<qzCar*>(turret->owner)) {
            turret->gameContext = car->Level() != nullptr ? car->Level()->gameContext : nullptr;
        }
        // Comes after the owner is set, because Init hands the owner to the weapon as its carrier.
        turret->Init(submesh, properties);
        // The mesh entity sends the model's placement, not the submesh's: the turret places
        // its submesh itself.
        *attach = false;
        return turret;
    }
};

}  // namespace

// Moves an angle by at most step along the shorter way round. Both angles should lie within -pi to
// pi, as the difference is corrected by one full turn only. From 3.0 towards -3.0 the difference
// -6.0 becomes 0.283; a step of 0.1 gives 3.1, while a step of 1 gives 3.283, which wraps to -3.0.
float TurnTowards(float target, float current, float step) {
    float diff = target - current;
    if (diff > kPi) {
        diff -= 2.0f * kPi;
    } else if (diff < -kPi) {
        diff += 2.0f * kPi;
    }
    if (diff < -step) {
        diff = -step;
    } else if (diff > step) {
        diff = step;
    }
    float result = current + diff;
    while (result > kPi) {
        result -= 2.0f * kPi;
    }
    while (result < -kPi) {
        result += 2.0f * kPi;
    }
    return result;
}

qzTurret::qzTurret() {
    static const bool registered = [] {
        RegisterTurretMessageNames();
        RegisterMessageName(qzMessages::qzOrientationQuery);
        RegisterDamageMessageNames();
        return true;
    }();
    (void)registered;
}

qzTurret::~qzTurret() {
    // The pointer is set only while the weapon is outside the manager; one in the scene is left to
    // the manager.
    if (weaponPointer != nullptr) {
        weaponPointer->Destroy(1);
        weaponPointer = nullptr;
    }
}

void qzTurret::Init(qzSubmesh* submesh, const qzPropertyList& properties) {
    if (submesh != nullptr) {
        submeshes.push_back(submesh);
        ownName = submesh->name;
    }
    const qzVariable& parent = properties.Get(u"PARENT");
    parentName = parent.IsDefined() ? parent.Text() : qzSharedString(u"");

    // LIMITX gives a symmetric range and overrides MINX and MAXX: 90 becomes -1.571 to 1.571
    // radians. With none of the three, both limits are 0 and the yaw target is held at rest.
    // LIMITY does the same for pitch.
    if (properties.Get(u"LIMITX").IsDefined()) {
        maxYaw = Radians(properties, u"LIMITX", 0.0f);
        minYaw = -maxYaw;
    } else {
        minYaw = Radians(properties, u"MINX", 0.0f);
        maxYaw = Radians(properties, u"MAXX", 0.0f);
    }
    if (properties.Get(u"LIMITY").IsDefined()) {
        maxPitch = Radians(properties, u"LIMITY", 0.0f);
        minPitch = -maxPitch;
    } else {
        minPitch = Radians(properties, u"MINY", 0.0f);
        maxPitch = Radians(properties, u"MAXY", 0.0f);
    }
    yawRate = Radians(properties, u"VELLIMITX", kUnlimitedRate);
    pitchRate = Radians(properties, u"VELLIMITY", kUnlimitedRate);
    weaponMask = static_cast<uint32_t>(properties.Get(u"WEAPONID").GetInt(0));
    autoHide = properties.Get(u"AutoHide").GetInt(0) != 0 ? 1 : 0;

    const qzVariable& kind = properties.Get(u"WEAPON");
    const qzSharedString value = kind.IsDefined() ? kind.Text() : qzSharedString(u"None");
    // The submesh must already be in the list here, since the rocket weapons and the tank cannon
    // copy the list in their constructors.
    const qzWeaponSetup setup{owner, &submeshes, &properties};
    weaponPointer = CreateWeapon(value, setup);
    weaponId = 0;
    // With AutoHide set, a zero count keeps the tank cannon's submeshes hidden until the owner
    // reports ammunition.
    if (weaponPointer != nullptr && value.EqualsNoCase(u"qzTankCannon")) {
        ammunition = 0;
    }
}

qzEntity* qzTurret::Weapon() const {
    if (weaponPointer != nullptr) {
        return weaponPointer;
    }
    return weaponId != 0 && GetManager() != nullptr ? GetManager()->GetEntity(weaponId) : nullptr;
}

void qzTurret::OnInitMeshEntity(qzInitMeshEntityMsg* message) {
    qzAdvancedMesh* mesh = message->mesh;
    if (mesh != nullptr && !parentName.IsEmpty()) {
        std::vector<qzEntity*> turrets;
        CollectEntitiesOfType(mesh->nodeEntities, mesh->GetManager(), kTurretTypeId, turrets);
        for (qzEntity* entity : turrets) {
            auto* other = static_cast<qzTurret*>(entity);
            // The parent is found by submesh name among the mesh's turrets, and replaces the mesh
            // that the factory set as parentTarget.
            if (other != this && other->ownName.View() == parentName.View()) {
                parentTarget = other;
                other->children.push_back(this);
            }
        }
    }
    // The rest placement has to be taken before the first final update, which overwrites the
    // submesh's position and rotation; taken later, it would already contain an aim.
    if (!submeshes.empty()) {
        restTransform =
            MatrixFromQuaternionPosition(submeshes.front()->rotation, submeshes.front()->position);
    }
}

void qzTurret::OnUpdateOrientation(qzUpdateOrientationMsg* message) {
    carrierPlacement = message->placement;
    carrierVelocity = message->linearVelocity;
}

void qzTurret::OnSceneAdd(uint8_t*) {
    // Zero elapsed time gives a turning step of zero, so this places the submesh and asks for
    // ammunition without moving yaw or pitch.
    float none = 0.0f;
    OnFinalUpdate(&none);
    if (weaponPointer != nullptr && GetManager() != nullptr) {
        qzEntity* weapon = weaponPointer;
        // The weapon is now reached by id, and the null pointer keeps the destructor from
        // destroying an entity that the manager holds.
        weaponPointer = nullptr;
        weaponId = GetManager()->AddEntity(weapon);
    }
}

void qzTurret::OnSceneDel(uint8_t* flag) {
    if (weaponId != 0 && GetManager() != nullptr) {
        // Removal hands the weapon back, so that it can be added again or destroyed with the
        // turret.
        weaponPointer = GetManager()->RemoveEntityById(weaponId, *flag);
        weaponId = 0;
    }
}

qzVector3 qzTurret::Pivot() const {
    // The submesh's rest origin in world space; the aim does not move it.
    return carrierPlacement.TransformPoint(MatrixTranslation(restTransform));
}

void qzTurret::OnFinalUpdate(float* elapsed) {
    if (enabled == 0) {
        return;
    }
    const float dt = *elapsed;
    idleTime += dt;

    // Starts as the identity placement, which remains in use when there is no parent or it does
    // not answer.
    qzCarPlacement parent;
    parent.position = qzVector3{};
    parent.rotation = qzQuaternion();
    parent.velocity = qzVector3{};
    if (parentTarget != nullptr) {
        SendMessageTo(parentTarget, qzMessages::qzOrientationQuery, &parent);
    }

    const qzVector3 pivot = Pivot();
    if (targetId != 0) {
        qzTargetMessageInfo target;
        // A target that does not answer leaves the last aim vector in place.
        if (SendTargetMessage(GetManager(), targetId, &target) != 0) {
            // The aim vector points from the target back to the pivot: with the pivot at the
            // origin and the target at (0, 0, -10) it is (0, 0, 1). In an unrotated rest frame
            // that gives yaw 0, in line with the tank cannon firing along negative z.
            const qzVector3 away = pivot - target.position;
            aimVector = away * FastInverseSqrt(Vector3Dot(away, away));
        }
    }

    // The aim in the submesh's rest frame.
    const qzMatrix restWorld = RotationOf(MatrixMultiply(restTransform, carrierPlacement));
    // The transpose of a pure rotation is its inverse, so this takes the world vector into the
    // rest frame; that is why the translation was stripped before.
    const qzVector3 d = Vector3Rotate(aimVector, MatrixTranspose(restWorld));

    float desiredYaw = std::atan2(d.x, d.z);
    if (desiredYaw < minYaw) {
        desiredYaw = minYaw;
    } else if (desiredYaw > maxYaw) {
        desiredYaw = maxYaw;
    }
    yaw = TurnTowards(desiredYaw, yaw, yawRate * dt);
    const float flat = d.x * d.x + d.z * d.z;
    // The horizontal length is the reciprocal of the inverse square root, which needs a value
    // above zero. For a vertical aim such as (0, -1, 0) the length is 0 and the pitch becomes pi/2
    // before the limits apply.
    float desiredPitch = std::atan2(-d.y, flat > 0.0f ? 1.0f / FastInverseSqrt(flat) : 0.0f);
    if (desiredPitch < minPitch) {
        desiredPitch = minPitch;
    } else if (desiredPitch > maxPitch) {
        desiredPitch = maxPitch;
    }
    pitch = TurnTowards(desiredPitch, pitch, pitchRate * dt);

    // The left factor applies first: pitch about the x axis, then yaw about the y axis.
    const qzMatrix aimRotation =
        MatrixMultiply(MatrixFromAxisAnglePosition({1.0f, 0.0f, 0.0f}, pitch, qzVector3{}),
                       MatrixFromAxisAnglePosition({0.0f, 1.0f, 0.0f}, yaw, qzVector3{}));

    if (weaponMask != 0 && owner != nullptr) {
        qzTurretAmmoInfo ammo;
        ammo.mask = weaponMask;
        // The owner overwrites this; an unanswered query leaves -1, which is not zero and so does
        // not hide the turret.
        ammo.count = -1;
        SendMessageTo(owner, qzMessages::qzTurretAmmo, &ammo);
        ammunition = ammo.count;
    }

    const qzMatrix parentMatrix = MatrixFromQuaternionPosition(parent.rotation, parent.position);
    // Leaves out this turret's rest placement, because OnOrientation reports this matrix to child
    // turrets, which add their own.
    aimTransform = MatrixMultiply(aimRotation, parentMatrix);

    const qzMatrix placed = MatrixMultiply(aimTransform, restTransform);
    for (qzSubmesh* submesh : submeshes) {
        if (autoHide != 0) {
            submesh->hidden = ammunition == 0;
        }
        submesh->position = MatrixTranslation(placed);
        submesh->rotation = QuaternionFromMatrix3(placed);
    }
}

void qzTurret::OnOrientation(qzCarPlacement* answer) {
    answer->position = MatrixTranslation(aimTransform);
    answer->rotation = QuaternionFromMatrix3(aimTransform);
}

void qzTurret::OnTurretAim(qzTurretAimInfo* request) {
    if (Accepts(request->mask)) {
        // Lasts only until the next final update if a target is set and answers; the direction to
        // the target then replaces it.
        aimVector = request->aim;
    }
}

void qzTurret::OnTurretTarget(qzTurretTargetInfo* request) {
    if (!Accepts(request->mask)) {
        return;
    }
    targetId = request->target;
    // The weapon needs the target too, since rockets take their homing id from it.
    if (qzEntity* weapon = Weapon()) {
        SendMessageTo(weapon, qzMessages::qzTurretTarget, request);
    }
}

int32_t qzTurret::DispatchFire(qzEntity* self, void* payload, int32_t size, int32_t sender) {
    // The sign is tested first, because a negative size cast to size_t would pass as a huge one.
    // Too short a payload is turned down before it is read as a fire request.
    if (size < 0 || static_cast<size_t>(size) < sizeof(qzTurretFireInfo)) {
        return 0;
    }
    static_cast<qzTurret*>(self)->OnTurretFire(static_cast<qzTurretFireInfo*>(payload), sender);
    return 1;
}

void qzTurret::OnTurretFire(qzTurretFireInfo* request, int32_t sender) {
    if (!Accepts(request->mask)) {
        return;
    }
    const qzMatrix fireMatrix =
        MatrixMultiply(MatrixMultiply(aimTransform, restTransform), carrierPlacement);
    // Built from the turret's own state; of the request only the mask is read, and only the fired
    // flag is written back.
    qzTurretFireInfo record;
    record.mask = 0;
    record.position = Pivot();
    record.rotation = QuaternionFromMatrix3(fireMatrix);
    record.velocity = carrierVelocity;
    record.aim = aimVector;
    record.fired = 0;

    qzGameNetHost* host = gameContext != nullptr ? gameContext->GetServerManager() : nullptr;
    if (host != nullptr) {
        // With a host, only a request with sender 0 reaches the weapon. It is sent on before the
        // local weapon runs, so the record goes out with fired still 0; for other senders the
        // answer stays 0.
        if (sender == 0) {
            host->Send(GetEntityId(), qzMessages::qzTurretFire.Id(), &record, sizeof(record), 0);
            if (qzEntity* weapon = Weapon()) {
                SendMessageTo(weapon, qzMessages::qzTurretFire, &record);
            }
        }
    } else if (qzEntity* weapon = Weapon()) {
        SendMessageTo(weapon, qzMessages::qzTurretFire, &record);
    }
    request->fired = record.fired;
    // Reset even when the weapon was still recharging and did not fire, which puts this turret
    // behind longer idle ones in OnTurretFind.
    idleTime = 0.0f;
}

void qzTurret::OnTurretFind(qzTurretFindInfo* request) {
    // Passing one request through several turrets leaves the longest idle one: idle times 2, 5 and
    // 3 select the 5. The strict comparison lets the earlier turret win a tie.
    if (Weapon() != nullptr && Accepts(request->mask) && idleTime > request->bestIdle) {
        request->bestId = GetEntityId();
        request->bestIdle = idleTime;
    }
}

int32_t qzTurret::SendTurretSetDamageMult(float multiplier) {
    qzEntity* weapon = Weapon();
    return weapon != nullptr ? SendMessageTo(weapon, qzMessages::qzTurretSetDamageMult, &multiplier)
                             : 0;
}

void RegisterTurretFactory() {
    NodeAttachmentFactories().Register(u"qzTurret", std::make_unique<qzTurretFactory>());
}
