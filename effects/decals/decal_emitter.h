// `qzDecalEmitter`: the emitter kind "DecalEmitter" (effects/emitters/emitter_kind.h). For every
// emission its entity emitter asks for, it casts a short ray from the spawn point along the
// spawn velocity at the level's static world and, where the ray meets it, lays one decal into a
// decal pool (effects/decals/decal_container.h) at the nearest hit, facing along the surface's
// normal there:
//
//     <DecalEmitter Container="Scuffs" Radius="20" TTL="0.6" SpawnFreq0="6" SpawnFreq1="6">
//       <Vel Emitter="Cone" ConeMin="-1" ConeMax="-1" WorldSpace="1"/>   <!-- straight down -->
//       <Size x="4" y="2" z="0.5" Offset="0.02"/>  <TTL Min="6" Max="8"/>  <Roll Min="0" Max="0"/>
//     </DecalEmitter>
//
// "Container" is looked up while the description is read ("DecalContainer <name> not found"
// when the pool is not in the scene then: the emitter lays nothing); "Radius" is the ray's
// length (1 until given). "TTL" Min and Max give each decal's life in seconds, "Roll" Min and
// Max its turn about the normal in radians (-pi to pi until given), "Size" x, y, z its width,
// height and depth, and "Size" "Offset" how far it is moved off the surface along the normal.
// A decal's life and roll are drawn in that order from the process's random sequence.
//
// The ray belongs to a small entity of the emitter's own (`qzDecalEmitterEntity`, never added to
// a manager) that hears its contacts; the ray is in no collision space and collides only when
// `Emit` asks. The pool is held by a plain pointer: it must outlive the effects that lay decals
// into it, as the level's own effect (Misc\GlobalFX.xml) does.
//
// Decisions:
// - The life and the offset are 0 until "TTL" and "Offset" give them: a decal without a life is
//   dropped at its first draw.
// - A spawn velocity of zero (or one not finite) gives the ray no direction: nothing is cast and
//   nothing laid, rather than casting the ray where the last emission left it.
// - The static world is that of the level given by `SetLevel`, else of the running level
//   runtime.
// Main thread only.
#pragma once

#include "effects/decals/decal_container.h"
#include "effects/emitters/emitter_kind.h"
#include "foundation/engine_class.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"

#include <cstdint>

class qzLevelMLP;

class qzDecalEmitter : public qzEmitterKind {
public:
    // Hears the ray's contacts for its emitter.
    class qzDecalEmitterEntity : public qzEntity {
        QZ_CLASS_NAMED(qzDecalEmitterEntity, qzEntity, "qzDecalEmitterEntity",
                       QZ_ON(qzMessages::qzContact, OnContact))
    public:
        explicit qzDecalEmitterEntity(qzDecalEmitter* emitter) : emitter_(emitter) {}
        void OnContact(qzContactInfo* contact);

    private:
        qzDecalEmitter* emitter_;
    };

    static constexpr float kFarAway = 1e13f;
    static constexpr uint32_t kCategoryBits = 16;
    static constexpr uint32_t kCollideBits = 1;

    qzDecalEmitter();
    ~qzDecalEmitter() override = default;

    bool OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;
    void Emit(qzEntityManager& manager, const qzVector3& position, const qzQuaternion& rotation,
              const qzVector3& velocity, const qzVector3& angularVelocity) override;
    // Keeps the contact nearest the ray's start.
    void OnContact(qzContactInfo* contact);

    // The level whose static world the ray meets; null: the running level runtime.
    void SetLevel(qzLevelMLP* level) { level_ = level; }
    qzRayGeometry& Ray() { return ray_; }
    qzDecalEmitterEntity& ContactEntity() { return contactEntity_; }

    qzDecalContainer* container = nullptr;
    float lifetimeMin = 0.0f, lifetimeMax = 0.0f;
    float rollMin = -3.14159265f, rollMax = 3.14159265f;
    qzVector3 size;
    float offset = 0.0f;
    qzVector3 hitPoint;
    qzVector3 hitNormal;
    float nearestSquaredDistance = kFarAway;

private:
    qzGeometry* StaticWorld() const;

    qzDecalEmitterEntity contactEntity_{this};
    qzRayGeometry ray_{1.0f};
    qzVector3 rayOrigin_;
    qzLevelMLP* level_ = nullptr;
};

// Enters "DecalContainer" in the effect system's element table (a container) and "DecalEmitter"
// in the emitter kinds; once at start-up.
void RegisterDecalElements();
