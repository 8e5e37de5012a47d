// `qzSparkEmitter`: the emitter kind "SparkEmitter" (effects/emitters/emitter_kind.h), which turns
// every emission of its entity emitter into one spark of a spark pool.
//
// The entity emitter decides when and where (spawn rate, position and velocity shapes, the
// effect's placement); the spark emitter adds the rest of the spark from its own elements and
// hands it to its pool (effects/sparks/spark_container.h):
//
//     <SparkEmitter Container="Sparks" TTL="0.25" SpawnFreq0="160" SpawnFreq1="200">
//       <Pos Emitter="Sphere" Min="0" Max="3"/>  <Vel Emitter="Cone" Min="60" Max="120"/>
//       <Gravity x="0" y="-200" z="0"/>
//       <TTL Min="0.4" Max="0.7"/>  <Width Min="0.4" Max="0.7"/>
//       <FadeStart Min="0.4" Max="0.5"/>  <FadeSpeed Min="1.5" Max="2"/>
//       <Color0 r="1" g="0.85" b="0.4" a="1"/>  <Color1 r="1" g="0.35" b="0.05" a="0.8"/>
//     </SparkEmitter>
//
// "Container" is looked up in `SparkContainerRegistry` while the description is read, so the
// pool must be in the scene by then (a level's pools are in its own effect, which is there
// first); a name that is not there is said ("SparkContainer %ls not found") and the emitter
// throws nothing. Each spark draws, in order, its half width ("Width"), its trail word
// ("TimeOffset", which the renderer replaces by its own trail), its lifetime ("TTL"), its fade
// start ("FadeStart") and its fade speed ("FadeSpeed") from the ranges, and takes "Gravity" as
// its acceleration and the two colours as they are. Attributes a row does not name, and other
// elements ("Pos", "Vel"), are left to the entity emitter.
//
// Decisions:
// - The emitter keeps its pool's entity id, not a pointer, and finds the pool again in the
//   manager it emits into: a pool that has left the scene or gone is not written through.
// `RegisterSparkElements` (effects/sparks/spark_container.h) enters the kind at start-up.
// Main thread only.
#pragma once

#include "effects/emitters/emitter_kind.h"
#include "foundation/math/vector3.h"

#include <cstdint>

class qzSparkEmitter : public qzEmitterKind {
public:
    bool OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;
    // Adds one spark at `position` flying at `velocity`; the rotation and the angular velocity
    // are not used.
    void Emit(qzEntityManager& manager, const qzVector3& position, const qzQuaternion& rotation,
              const qzVector3& velocity, const qzVector3& angularVelocity) override;

    int32_t containerId = 0;  // the pool found for "Container", 0 for none
    float width[2] = {0.0f, 0.0f};
    qzVector3 gravity;
    float timeOffset[2] = {0.0f, 0.0f};
    float colour0[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colour1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fadeStart[2] = {0.0f, 0.0f};
    float fadeSpeed[2] = {0.0f, 0.0f};
    float lifetime[2] = {0.0f, 0.0f};
};
