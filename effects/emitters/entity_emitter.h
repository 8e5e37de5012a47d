// `qzEntityEmitter`: a timed component of an effect that throws objects (flying meshes, sparks,
// decals, whole effects) instead of particles.
//
// It times and places its emissions exactly as the particle emitter does
// (effects/particles/particle_emitter.h): while the first player whose camera lies closer than
// "MaxSpawnDistance" is found, amount × SpawnFreq emissions a second, each at a point of the
// "Pos" shape with a velocity of the "Vel" shape (effects/particles/spawn_shapes.h), turned by
// the "Pos" axis, moved by the offset, placed by the effect's placement and given part of the
// owner's velocity. What it emits is its kind's business (effects/emitters/emitter_kind.h): the
// element that makes the emitter names the kind, and the kind reads its own attributes from the
// same elements:
//
//     <MeshEmitter Container="CoinBits" TTL="0.05" SpawnFreq0="120" SpawnFreq1="160">
//       <Pos Emitter="Sphere" Min="0" Max="4" OffsetY="20"/>
//       <Vel Emitter="Cone" Min="10" Max="40" ConeMin="60" ConeMax="110"/>
//       <Gravity y="-160"/>  <TTL Min="1.2" Max="1.8"/>       <!-- the kind's -->
//     </MeshEmitter>
//
// The effect system makes one for every element whose name ends in "Emitter" and is none of
// its own ("ParticleEmitter", "ScreenParticleEmitter"); `RegisterEntityEmitters` enters it as
// the effect system's fallback at start-up. An element whose name is no registered kind leaves
// the emitter without a kind: it runs its timing and placement and emits nothing.
//
// Unlike the particle emitter, it lives for one update unless its element gives "TTL", and it
// takes none of the owner's velocity unless "Vel" gives "ObjectVelScalar". "MaxSpawnDistance"
// is kept as given and squared when used, so a negative distance acts as its size.
//
// Decisions:
// - "SpawnFreq0" or "SpawnFreq1" of 0 or below (an interval that is infinite or negative) makes
//   an emitter that emits nothing: the loop that pays the accumulator back would never end.
// - At most `kMaxEmissionsPerUpdate` objects are emitted in one update; an accumulator still
//   owed after them starts the next update from 0 (a huge amount or a long frame would flood
//   the manager).
// - The kind emits only while the emitter belongs to a manager: emitted objects are the
//   manager's, and without one nobody would own them.
// - The players are those of the level given by `SetLevel`, else of the running level runtime.
// Main thread only.
#pragma once

#include "effects/emitters/emitter_kind.h"
#include "effects/particles/spawn_shapes.h"
#include "effects/system/description.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"
#include "model/mesh/mesh_messages.h"
#include "scene/frame_messages.h"

#include <cstdint>
#include <memory>

class qzLevelMLP;

class qzEntityEmitter : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzEntityEmitter, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnUpdateEffectVar))
public:
    static constexpr int32_t kMaxEmissionsPerUpdate = 1024;

    qzEntityEmitter();
    ~qzEntityEmitter() override;

    // Pushes itself; an element whose name ends in "Emitter" creates the kind of that name (a
    // name with no kind keeps the kind there is) and gives "TTL", "SpawnFreq0", "SpawnFreq1",
    // "AmountVar" and "MaxSpawnDistance"; "Pos" and "Vel" as for the particle emitter. Every
    // element then goes on to the kind.
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;
    void OnDescriptionEnd(qzDescriptionStack& stack) override;

    virtual void OnSceneAdd(uint8_t*) {}
    virtual void OnSceneDel(uint8_t*) {}
    virtual void OnUpdate(float* dt);
    virtual void OnUpdateOrientation(qzUpdateOrientationMsg* orientation);
    virtual void OnUpdateEffectVar(qzUpdateEffectVarMsg* variable);

    // The level whose players enable emitting; null: the running level runtime.
    void SetLevel(qzLevelMLP* level) { level_ = level; }

    qzSpawnShape* positionShape() const { return positionShape_.get(); }
    qzVelocityShape* velocityShape() const { return velocityShape_.get(); }
    qzEmitterKind* kind() const { return kind_.get(); }

    qzVector3 offset;
    qzMatrix3 axisBasis{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float lifetimeLeft = 0.0f;
    float spawnIntervalMin = 1.0f;
    float spawnIntervalMax = 1.0f;
    qzVector3 worldPosition;
    qzQuaternion worldRotation;
    qzVector3 ownerLinearVelocity;
    qzVector3 ownerAngularVelocity;
    uint8_t worldSpaceVelocity = 0;
    qzSharedString amountVariable;
    float amount = 1.0f;
    float ownerVelocityScale = 0.0f;
    float maxSpawnDistance = 3.4028235e38f;  // squared when used
    float accumulator = 0.0f;

private:
    void ReadEmitter(const char* name, const char** attributes);
    bool PlayerNear() const;
    void EmitOne(qzEntityManager* manager, const qzMatrix& world);

    std::unique_ptr<qzSpawnShape> positionShape_;
    std::unique_ptr<qzVelocityShape> velocityShape_;
    std::unique_ptr<qzEmitterKind> kind_;
    qzLevelMLP* level_ = nullptr;
};

// Enters the entity emitter in the effect system's element table as the maker of every element
// whose name ends in "Emitter" and is not in the table; once at start-up.
void RegisterEntityEmitters();
