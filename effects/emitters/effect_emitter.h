// The emitter kind "EffectEmitter" (`qzEffectEmitter`) and the flying effect it throws
// (`qzEmitterEffect`): debris that trails smoke, burning fragments, secondary explosions.
//
// An effect emitter is the kind of an entity emitter (effects/emitters/entity_emitter.h), which
// decides when, where and how fast; for each emission it picks one of its effect files at
// random and starts a whole effect from it there, which then flies on its own:
//
//     <EffectEmitter FileName="FX\SmokeTrail*.xml" TTL="0.05" SpawnFreq0="50" SpawnFreq1="60">
//       <Vel Emitter="Cone" Min="60" Max="90" ConeMin="30" ConeMax="60"/>
//       <Gravity x="0" y="-150" z="0"/>
//       <Roll Start0="0" Start1="6.28" Speed0="2" Speed1="5"/>    <!-- radians, radians/s -->
//       <RollX Min="-1" Max="1"/>  <RollZ Min="-1" Max="1"/>      <!-- the spin axis box -->
//       <TTL Min="1.2" Max="1.6"/>                                 <!-- each effect's flight -->
//     </EffectEmitter>
//
// Every "FileName" attribute of the "EffectEmitter" element is a pattern whose matches (folder
// kept, sorted) are appended to the list; a pattern that leaves the list empty prints
// "<pattern> not found", and an emitter without files emits nothing. Gravity, spin and lifetime
// are those of every flying thing an emitter throws (effects/emitters/flight.h). Random draws
// per emission, in order: the file's index, the start angle, the spin speed, the spin axis
// (six), the lifetime. With an owner id ("OwnerID" of the effect that holds the emitter) the new
// effect hears `qzUpdateEffectVar` {"OwnerID", id} before it joins the manager.
//
// The flying effect is a `qzEffectSystem` read with the auto-delete flag (so a game reset removes
// it). Each update it first places its components where it is (its placement, velocity and
// angular velocity, as `qzUpdateOrientation`), then its velocity gains gravity × dt and carries
// it, it turns about its spin axis in the world's frame, and the effect runs as any other. It
// ends when its lifetime runs out, or as any effect when all its components have finished; once
// thrown it no longer depends on the effect that threw it. The angular velocity is only passed
// on to its components, never integrated.
//
// Decisions:
// - Without a "TTL" element the effects fly `kDefaultEffectLifetime` seconds: the range has no
//   default, and effects that never ended would pile up in the level.
// - Only attributes named "FileName" are patterns: the element also carries the entity
//   emitter's own attributes ("TTL", "SpawnFreq0", ...), which name no files.
// - In the update where its lifetime runs out the effect destroys itself before running its
//   components for that frame: the effect's own update may already end it, and nothing may
//   touch it after that.
// Main thread only.
#pragma once

#include "effects/emitters/emitter_kind.h"
#include "effects/emitters/flight.h"
#include "effects/system/effect_system.h"
#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/shared_string.h"

#include <vector>

class qzEffectEmitter : public qzEmitterKind {
public:
    static constexpr float kDefaultEffectLifetime = 1.0f;

    bool OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;
    void Emit(qzEntityManager& manager, const qzVector3& position, const qzQuaternion& rotation,
              const qzVector3& velocity, const qzVector3& angularVelocity) override;

    qzFlightSettings flight{kDefaultEffectLifetime};
    std::vector<qzSharedString> effectFiles;
};

class qzEmitterEffect : public qzEffectSystem {
    QZ_CLASS(qzEmitterEffect, qzEffectSystem, QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    // Reads `fileName` as an effect that a game reset removes; it stands still at the origin
    // until the emitter sets its flight.
    explicit qzEmitterEffect(const qzSharedString& fileName);

    void OnUpdate(float* elapsed) override;

    qzVector3 spinAxis;  // unit length
    float spinSpeed = 0.0f;
    float lifetimeLeft = 0.0f;
    qzVector3 position;
    qzVector3 velocity;
    qzVector3 spin;  // the angular velocity handed to the components
    qzVector3 gravity;
    qzQuaternion orientation;  // identity until thrown
};

// Enters the kind "EffectEmitter" in `EmitterKindRegistry`; once at start-up.
void RegisterEffectEmitters();
