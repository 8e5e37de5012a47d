/*
 * A turret weapon that hits at once by casting a ray. A fire message clears the nearest-hit
 * fields, aims the ray and collides it with the world; the contact handler fills those fields
 * during that call, and the fire handler then reads them to send damage or place an explosion.
 * Updates run the reload timer down and derive the muzzle flash from it.
 */
#include "weapons/tank_cannon.h"

#include "audio/audio.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "model/mesh/mesh.h"
#include "model/physics/physics_world.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"
#include "weapons/explosion.h"
#include "weapons/shot_world.h"

#include <algorithm>
#include <cmath>

namespace {

// Far beyond the ray's length of 10000, so the first contact is nearer and gets recorded.
constexpr float kNoHit = 1.0e14f;
constexpr float kCannonSoundNear = 100.0f;
constexpr float kCannonSoundFar = 1000.0f;

qzEntity* MakeTankCannon(const qzWeaponSetup& setup) {
    return new qzTankCannon(setup);
}

}  // namespace

qzTankCannon::qzTankCannon(const qzWeaponSetup& setup) {
    carrier = setup.carrier;
    if (setup.submeshes != nullptr) {
        submeshes = *setup.submeshes;
    }
    ray.SetLength(kCannonRange);
    ray.owner = this;
    ray.SetCategoryBits(kCannonCategory);
    ray.SetCollideBits(kCannonCollide);
    // Keeps the ray out of the world's own collision pass; OnTurretFire casts it when a shot is
    // due.
    ray.Disable();
    ray.flags |= qzGeometry::Active;
}

qzTankCannon::~qzTankCannon() {
    if (joined_ != nullptr && ray.GetWorld() == joined_) {
        joined_->RemoveGeometry(&ray);
    }
}

void qzTankCannon::OnSceneAdd(uint8_t*) {
    for (qzSubmesh* submesh : submeshes) {
        if (submesh == nullptr) {
            continue;
        }
        for (qzSubmeshBatch& part : submesh->batches) {
            if (part.effect != nullptr) {
                flashVariable = part.effect->Declare(u"AlphaFader", kShaderVarFloat, true, false);
            }
        }
    }
    joined_ = JoinShotWorld(this, &ray);
}

float qzTankCannon::FlashFor(float reloadTimer) {
    // With a reload of 5 the fade covers timer values from 5 down to 4.5: at 4.75 the clamp gives
    // 0.25 and the power about 0.66. A timer below zero clamps to 0.
    return std::pow(std::clamp(reloadTimer - (kCannonReload - 0.5f), 0.0f, 1.0f), 0.3f);
}

void qzTankCannon::SetFlash(float value) {
    SetSubmeshShaderValue(submeshes, flashVariable, value);
}

void qzTankCannon::OnUpdate(float* dt) {
    reloadTimer -= *dt;
    SetFlash(FlashFor(reloadTimer));
}

void qzTankCannon::OnRender(qzRender*) {}

void qzTankCannon::OnTurretTarget(qzTurretTargetInfo*) {}

void qzTankCannon::OnTurretFire(qzTurretFireInfo* fire) {
    if (reloadTimer > 0.0f) {
        return;
    }
    if (qzAudio* audio = EngineAudio()) {
        audio->PlaySoundEx(u"Cannon.WAV", fire->position, kCannonSoundNear, kCannonSoundFar, 1.0f,
                           nullptr);
    }
    // Cleared before the cast, since OnContact compares against these values and a hit of the last
    // shot would otherwise remain.
    nearestId = 0;
    nearestDistance = kNoHit;
    nearestPoint = kZeroVector3;
    const qzMatrix rotation = QuaternionToMatrix(fire->rotation);
    // Forward is the negated third column of the rotation; an unrotated muzzle fires along (0, 0,
    // -1).
    const qzVector3 forward{-rotation.m[2], -rotation.m[6], -rotation.m[10]};
    ray.Set(fire->position, forward);
    ray.CollideWithWorld();
    if (nearestId != 0) {
        const int32_t attacker = carrier != nullptr ? carrier->GetEntityId() : 0;
        if (!SendShotDamage(this, nearestId, attacker, kCannonDamage)) {
            if (qzEntityManager* manager = GetManager()) {
                manager->AddEntity(new qzNewExplosion(nearestPoint, nearestId, attacker,
                                                      qzSharedString(u"FX\\Explosion.xml")));
            }
        }
    }
    reloadTimer = kCannonReload;
}

void qzTankCannon::OnContact(qzContactInfo* contact) {
    contact->keep = 0;
    // Contacts may come in any order: depths 40, 12 and 30 leave 12, and of two equal depths the
    // first stays.
    if (contact->depth >= nearestDistance) {
        return;
    }
    qzEntity* other = contact->otherHandler;
    if (other == nullptr && contact->otherGeometry != nullptr) {
        other = contact->otherGeometry->owner;
    }
    // A hit without an entity is still recorded, with id 0, so a bare wall shields whatever stands
    // behind it.
    nearestId = other != nullptr ? other->GetEntityId() : 0;
    nearestDistance = contact->depth;
    nearestPoint = contact->position;
}

void RegisterTankCannon() {
    RegisterWeaponKind(u"qzTankCannon", MakeTankCannon);
}
