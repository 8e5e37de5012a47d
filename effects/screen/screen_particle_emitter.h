// `qzScreenParticleEmitter`: a timed component of an effect that puts screen particles on the
// view of one player (the one whose car the effect hit) at a steady random rate.
//
// The player is named by the effect variable "HitID": the entity id of a car; the emitter looks
// it up in the level's player list and spawns into renderer [player index] of the screen
// particle container it names (effects/screen/screen_particle_container.h). Until a "HitID"
// names a player's car it spawns nothing and does not age. The description:
//
//     <ScreenParticleEmitter Container="Glints" TTL="0.3" SpawnFreq0="20" SpawnFreq1="30">
//       <Pos Width="1.2" Height="0.6" OffsetX="0" OffsetY="0.1"/>   <!-- screen units -->
//       <Size Width="0.12" Height="0.12"/>
//       <Color0 r="1" g="0.9" b="0.4" a="1"/>  <Color1 r="1" g="0.6" b="0.1" a="0"/>
//       <Roll Start0="0" Start1="0.8" Speed0="-2" Speed1="2"/>
//       <Fade Start0="0.4" Start1="0.5" Speed0="0.5" Speed1="0.6"/>
//       <Grow Start0="0" Start1="0" Speed0="1" Speed1="2"/>
//       <TTL Min="0.8" Max="1.2"/>
//     </ScreenParticleEmitter>
//
// Each update adds amount × dt to an accumulator (amount 1, or the value of the effect variable
// named by "AmountVar", 0 until it arrives) and, while the accumulator is above 0, spawns one
// particle and pays back one period drawn between 1 / SpawnFreq0 and 1 / SpawnFreq1 seconds, so
// the first update spawns at once. Random draws per particle, in order: x, y, roll, roll speed,
// fade start, fade speed, lifetime, grow start, grow speed, then the period. The emitter ends
// itself when its "TTL" has run down.
//
// The effect system makes one per "ScreenParticleEmitter" element, default-constructed and then
// handed its element through `OnDescriptionElement`; `RegisterScreenParticleElements`
// (screen_particle_container.h) enters it in the effect system's element table at start-up.
//
// Decisions:
// - The emitter keeps its container's entity id, not a pointer, and finds it again in its
//   manager on each update: a container that left the scene or went is never written through.
//   An emitter whose container is gone spawns nothing and does not age, as one whose container
//   was never found.
// - "SpawnFreq0" or "SpawnFreq1" of 0 or below makes an emitter that spawns nothing: an endless
//   or negative period would never pay the accumulator back.
// - At most `kMaxSpawnsPerUpdate` particles are made in one update; an accumulator still owed
//   after them starts the next update from 0 (a huge amount or a long frame would hang the game).
// - The players are those of the level given by `SetLevel`, else of the running level runtime.
// Main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "model/mesh/mesh_messages.h"
#include "scene/frame_messages.h"

#include <cstdint>

class qzLevelMLP;
class qzScreenParticleContainer;
struct qzScreenParticle;

class qzScreenParticleEmitter : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzScreenParticleEmitter, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnUpdateEffectVar))
public:
    static constexpr int32_t kMaxSpawnsPerUpdate = 1024;

    qzScreenParticleEmitter() = default;
    ~qzScreenParticleEmitter() override = default;

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    virtual void OnSceneAdd(uint8_t* unused);
    virtual void OnSceneDel(uint8_t*) {}
    virtual void Update(float dt);
    virtual void OnEffectVar(qzUpdateEffectVarMsg* variable);

    void OnUpdate(float* dt) { Update(*dt); }
    void OnUpdateEffectVar(qzUpdateEffectVarMsg* variable) { OnEffectVar(variable); }

    // The level whose player list names the players; null: the running level runtime.
    void SetLevel(qzLevelMLP* level) { level_ = level; }
    // The container found when the emitter entered the scene, while it is still there.
    qzScreenParticleContainer* Container() const;

    float particleLifetime[2] = {0.0f, 0.0f};
    float areaWidth = 0.0f, areaHeight = 0.0f;
    float areaOffsetX = 0.0f, areaOffsetY = 0.0f;
    float particleWidth = 0.0f, particleHeight = 0.0f;
    float colour0[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colour1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float rollStart[2] = {0.0f, 0.0f};
    float rollSpeed[2] = {0.0f, 0.0f};
    float fadeStart[2] = {0.0f, 0.0f};
    float fadeSpeed[2] = {0.0f, 0.0f};
    float growStart[2] = {0.0f, 0.0f};
    float growSpeed[2] = {0.0f, 0.0f};
    qzSharedString containerName;
    int32_t hitId = 0;
    int32_t playerIndex = -1;
    float lifetimeLeft = 1e12f;
    float spawnPeriodMin = 1.0f;
    float spawnPeriodMax = 1.0f;
    qzSharedString amountVariable;
    float amount = 1.0f;
    float accumulator = 0.0f;

private:
    qzScreenParticle NewParticle() const;

    qzLevelMLP* level_ = nullptr;
    int32_t containerId_ = 0;
};
