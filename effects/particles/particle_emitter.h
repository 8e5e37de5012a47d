// `qzParticleEmitter`: a timed component of an effect that, while a player's camera is near,
// makes particles at a steady random rate and hands them to a particle pool by name.
//
// Each particle is computed once, at its birth: a point of the position shape and a velocity of
// the velocity shape (effects/particles/spawn_shapes.h), turned by the "Pos" axis, moved by the
// offset, placed by the effect's placement (`qzUpdateOrientation`), given part of the owner's
// velocity and random appearance values from the element's ranges; the pool's renderer moves,
// ages and retires it. The description:
//
//     <ParticleEmitter Container="Smoke" SpawnFreq0="20" SpawnFreq1="30" AmountVar="TireSmoke">
//       <Pos Emitter="Sphere" Min="0" Max="4" AxisY="1"/>
//       <Vel Emitter="Cone" Min="2" Max="6" ConeMin="4" ConeMax="8" ObjectVelScalar="1"/>
//       <Size x="6" y="6"/>  <Gravity y="3"/>  <TTL Min="1.2" Max="1.8"/>
//       <Color0 r="0.7" g="0.7" b="0.7" a="0.6"/>  <Color1 r="0.8" g="0.8" b="0.8" a="0"/>
//       <Roll Start0="0" Start1="6.28" Speed0="-1" Speed1="1"/>
//       <Fade Start0="0.2" Start1="0.4" Speed0="1" Speed1="1.5"/>
//       <Grow Start0="1" Start1="1" Speed0="1.5" Speed1="2"/>
//     </ParticleEmitter>
//
// The spawn rate is amount × SpawnFreq particles a second (one particle per interval drawn
// between 1/SpawnFreq0 and 1/SpawnFreq1 seconds) while the first player whose camera lies
// closer than MaxSpawnDistance is found; the accumulator keeps the fraction left over between
// updates. Random draws per particle, in order: the position shape's, the velocity shape's, roll
// start, roll speed, fade start, fade speed, lifetime, grow start, grow speed, then (with
// "Animated") the flip-book's head start.
//
// The effect system makes one per "ParticleEmitter" element and a `qzParticleContainer` per
// "ParticleContainer" element, each default-constructed and then handed its element through
// `OnDescriptionElement`; `RegisterParticleElements` (particle_container.h) enters both in the
// effect system's element table at start-up.
//
// Decisions:
// - "SpawnFreq0" or "SpawnFreq1" of 0 or below (an interval that is infinite or negative) makes
//   an emitter that spawns nothing: the loop that pays the accumulator back would never end.
// - At most `kMaxSpawnsPerUpdate` particles are made in one update; an accumulator still owed
//   after them starts the next update from 0 (a huge amount or a long frame would hang the game).
// - The emitter keeps its pool's entity id, not a pointer, and finds it again in its manager on
//   each update: a pool that left the scene is not written through.
// - "Animated" gives each particle its own copy of the pool's texture only when that texture is a
//   flip-book; a plain texture (or none) draws as the pool's default, with no copy made.
// - The players are those of the level given by `SetLevel`, else of the running level runtime.
// Main thread only.
#pragma once

#include "effects/particles/fast_particle_renderer.h"
#include "effects/particles/spawn_shapes.h"
#include "effects/system/description.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"
#include "model/mesh/mesh_messages.h"
#include "scene/frame_messages.h"

#include <cstdint>
#include <memory>

class qzLevelMLP;
class qzParticleContainer;

class qzParticleEmitter : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzParticleEmitter, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnUpdateEffectVar))
public:
    static constexpr int32_t kMaxSpawnsPerUpdate = 4096;

    qzParticleEmitter();
    ~qzParticleEmitter() override;

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    virtual void OnSceneAdd(uint8_t* unused);
    virtual void OnSceneDel(uint8_t* quiet);
    virtual void OnUpdate(float* dt);
    virtual void OnUpdateOrientation(qzUpdateOrientationMsg* orientation);
    virtual void OnUpdateEffectVar(qzUpdateEffectVarMsg* variable);

    // The level whose players enable spawning; null: the running level runtime.
    void SetLevel(qzLevelMLP* level) { level_ = level; }
    // The pool found when the emitter entered the scene, if it is still there.
    qzParticleContainer* Container() const;

    qzSpawnShape* positionShape() const { return positionShape_.get(); }
    qzVelocityShape* velocityShape() const { return velocityShape_.get(); }

    qzVector3 gravity;
    float colour0[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colour1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float rollStart[2] = {0.0f, 0.0f};
    float rollSpeed[2] = {0.0f, 0.0f};
    float fadeStart[2] = {0.0f, 0.0f};
    float fadeSpeed[2] = {0.0f, 0.0f};
    float particleLifetime[2] = {0.0f, 0.0f};
    float size[2] = {0.0f, 0.0f};  // half width, half height
    float growStart[2] = {0.0f, 0.0f};
    float growSpeed[2] = {0.0f, 0.0f};
    qzSharedString containerName;
    qzVector3 offset;
    qzMatrix3 axisBasis{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float lifetimeLeft = 1e12f;
    float spawnIntervalMin = 1.0f;
    float spawnIntervalMax = 1.0f;
    qzVector3 worldPosition;
    qzQuaternion worldRotation;
    qzVector3 ownerVelocity;
    qzSharedString amountVariable;
    float amount = 1.0f;
    uint8_t animated = 0;
    uint8_t worldSpaceVelocity = 0;
    float ownerVelocityScale = 1.0f;
    float maxSpawnDistanceSquared = 3.4028235e38f;
    float accumulator = 0.0f;

private:
    void ReadEmitter(const char** attributes);
    bool PlayerNear() const;
    void Spawn(qzParticleContainer* container, const qzMatrix& world);

    std::unique_ptr<qzSpawnShape> positionShape_;
    std::unique_ptr<qzVelocityShape> velocityShape_;
    qzLevelMLP* level_ = nullptr;
    int32_t containerId_ = 0;
};
