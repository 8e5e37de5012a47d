/*
 * Turns each emission into at most one decal by casting a ray and remembering its nearest contact.
 * Emit resets the stored distance and collides the ray; the contacts come back through
 * contactEntity_ to OnContact, which leaves the winner in hitPoint and hitNormal for Emit to read.
 * Both methods share these members, so one cast must finish before the next begins. The
 * description fills in the pool, ray length and ranges beforehand.
 */
#include "effects/decals/decal_emitter.h"

#include "effects/system/effect_elements.h"
#include "foundation/console.h"
#include "foundation/math/random.h"
#include "race/camera/entity_camera.h"
#include "race/session/level_runtime.h"

#include <cmath>
#include <memory>

qzDecalEmitter::qzDecalEmitter() {
    ray_.SetCategoryBits(kCategoryBits);
    ray_.SetCollideBits(kCollideBits);
    ray_.Disable();
    ray_.flags |= qzGeometry::Active;
    // The owner is the entity whose handler passes contacts back to this emitter; without it
    // OnContact would hear nothing and Emit would lay nothing.
    ray_.owner = &contactEntity_;
}

void qzDecalEmitter::qzDecalEmitterEntity::OnContact(qzContactInfo* contact) {
    emitter_->OnContact(contact);
}

bool qzDecalEmitter::OnDescriptionElement(qzDescriptionStack&, const char* name,
                                          const char** attributes) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(name, "DecalEmitter")) {
            if (DescriptionNameIs(key, "Container")) {
                const qzSharedString containerName = DescriptionText(value);
                // The lookup happens once, here, so a pool that registers later is not picked up
                // and Emit keeps returning early.
                container = FindDecalContainer(containerName);
                if (container == nullptr) {
                    ConsolePrintf(&g_Console, "DecalContainer %ls not found", containerName.CStr());
                }
            } else if (DescriptionNameIs(key, "Radius")) {
                ray_.SetLength(DescriptionFloat(value));
            }
        } else if (DescriptionNameIs(name, "TTL")) {
            if (DescriptionNameIs(key, "Min")) {
                lifetimeMin = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Max")) {
                lifetimeMax = DescriptionFloat(value);
            }
        } else if (DescriptionNameIs(name, "Roll")) {
            if (DescriptionNameIs(key, "Min")) {
                rollMin = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Max")) {
                rollMax = DescriptionFloat(value);
            }
        } else if (DescriptionNameIs(name, "Size")) {
            if (DescriptionNameIs(key, "x")) {
                size.x = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "y")) {
                size.y = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "z")) {
                size.z = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Offset")) {
                offset = DescriptionFloat(value);
            }
        }
    });
    return true;
}

qzGeometry* qzDecalEmitter::StaticWorld() const {
    const qzLevelMLP* level = level_ != nullptr ? level_ : g_LevelRuntime;
    // A null level casts to null, as does a level that is no qzCameraOwner; both end as no static
    // world.
    const auto* owner = dynamic_cast<const qzCameraOwner*>(level);
    return owner != nullptr ? owner->StaticWorld() : nullptr;
}

void qzDecalEmitter::Emit(qzEntityManager&, const qzVector3& position, const qzQuaternion&,
                          const qzVector3& velocity, const qzVector3&) {
    // 1. Nowhere to lay it.
    if (container == nullptr) {
        return;
    }
    qzGeometry* world = StaticWorld();
    const bool aimed = std::isfinite(velocity.x) && std::isfinite(velocity.y) &&
                       std::isfinite(velocity.z) && !(velocity == kZeroVector3);
    if (world == nullptr || !aimed) {
        return;
    }
    // 2-4. The ray from the spawn point along the velocity; its contacts arrive in OnContact.
    nearestSquaredDistance = kFarAway;
    rayOrigin_ = position;
    ray_.Set(position, velocity);
    ray_.CollideWith(world);
    if (!(nearestSquaredDistance < kFarAway)) {
        return;
    }
    // 5. One decal at the nearest hit.
    const float life = RandomFloat(lifetimeMin, lifetimeMax);
    const float roll = RandomFloat(rollMin, rollMax);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // With an offset of 0.02 and a normal of (0, 1, 0), a hit at height 5 gives a decal centred at
    // 5.02.
    container->AddDecal(hitPoint + hitNormal * offset, hitNormal, size, roll, white, white, life);
}

void qzDecalEmitter::OnContact(qzContactInfo* contact) {
    const qzVector3 d = contact->position - rayOrigin_;
    const float squared = Vector3LengthSquared(d);
    // Squared lengths sort the same way as lengths, so no root is needed. Contacts 3 and then 2
    // away store 9, then 4; an equal distance leaves the earlier one in place.
    if (squared < nearestSquaredDistance) {
        hitPoint = contact->position;
        hitNormal = contact->normal;
        nearestSquaredDistance = squared;
    }
}

void RegisterDecalElements() {
    RegisterEffectElement(u"DecalContainer", qzEffectElementKind::kContainer,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* container = new qzDecalContainer;
                              return {container, container};
                          });
    RegisterEmitterKind(u"DecalEmitter", [] { return std::make_unique<qzDecalEmitter>(); });
}
