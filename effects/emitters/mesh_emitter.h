// The emitter kind "MeshEmitter" (`qzMeshEmitter`) and the flying mesh it throws
// (`qzEmitterMesh`): debris, coin bits, shards that fly off under gravity, spinning, and
// vanish after a second or two.
//
// A mesh emitter is the kind of an entity emitter (effects/emitters/entity_emitter.h), which
// decides when, where and how fast; for each emission it picks a mesh of its container
// (effects/emitters/mesh_container.h) at random and makes a `qzEmitterMesh` of it there:
//
//     <MeshEmitter Container="CoinBits" TTL="0.05" SpawnFreq0="120" SpawnFreq1="160">
//       <Vel Emitter="Cone" Min="10" Max="40" ConeMin="60" ConeMax="110"/>
//       <Gravity x="0" y="-160" z="0"/>
//       <Roll Start0="0" Start1="6.28" Speed0="4" Speed1="12"/>   <!-- radians, radians/s -->
//       <RollX Min="-1" Max="1"/>  <RollZ Min="-1" Max="1"/>      <!-- the spin axis box -->
//       <TTL Min="1.2" Max="1.8"/>                                 <!-- each mesh's life -->
//     </MeshEmitter>
//
// The container is looked up when the "MeshEmitter" element is read ("MeshContainer %ls not
// found" when it is not in the scene then; the emitter then emits nothing). Each mesh spins
// about its own axis: a random direction scaled component by component by a point of the box
// from (RollX Min, 1, RollZ Min) to (RollX Max, 1, RollZ Max) (so RollX and RollZ of 0 spin it
// about y), normalised. Its start angle about that axis and its spin speed come from "Roll";
// it takes the emitter's gravity and a lifetime from "TTL" (effects/emitters/flight.h). Random
// draws per emission, in order: the mesh's index, one value thrown away, the direction (three), the
// box point (three), the spin speed, the start angle, the lifetime. With an owner id ("OwnerID" of
// the effect) the mesh hears `qzUpdateEffectVar` {"OwnerID", id} before it joins the manager, for
// the effects of its own nodes.
//
// The flying mesh moves itself each update: its velocity gains gravity × dt, it turns about its
// spin axis in its own frame and moves by velocity × dt along the world's axes. It draws itself
// while its world bounds touch the view's frustum, and ends when its lifetime runs out, or
// quietly on a game reset.
//
// Decisions:
// - Without a "TTL" element the meshes live `kDefaultMeshLifetime` seconds: the range has no
//   default, and meshes that never ended would pile up in the level.
// - The emitter keeps its container's entity id beside the pointer and emits only while its
//   manager still holds that container under the id, so a container that left the scene, or
//   went with its effect, is never read through.
// - The flying mesh is visible while its world bounds (the mesh's box turned and moved with it)
//   touch the frustum: a box only moved by the placement would miss a turned, flat mesh.
// Main thread only.
#pragma once

#include "effects/emitters/emitter_kind.h"
#include "effects/emitters/flight.h"
#include "effects/emitters/mesh_container.h"
#include "foundation/engine_class.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/mesh_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>

class qzMeshEmitter : public qzEmitterKind {
public:
    static constexpr float kDefaultMeshLifetime = 1.0f;

    bool OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;
    void Emit(qzEntityManager& manager, const qzVector3& position, const qzQuaternion& rotation,
              const qzVector3& velocity, const qzVector3& angularVelocity) override;

    // The container found when the description was read, while `manager` still holds it.
    qzMeshContainer* Container(const qzEntityManager& manager) const;

    qzMeshContainer* meshContainer = nullptr;  // not owned
    qzFlightSettings flight{kDefaultMeshLifetime};

private:
    int32_t containerId_ = 0;
};

class qzEmitterMesh : public qzAdvancedMesh {
    QZ_CLASS(qzEmitterMesh, qzAdvancedMesh, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnUpdateEffectVar))
public:
    // A copy of `mesh` (sharing its data) becomes the entity's mesh; no owner, so it draws
    // itself. Its variables take the running level's scene variables as their parent.
    explicit qzEmitterMesh(const qzStaticMesh* mesh);

    virtual void OnGameReset(int32_t*);
    virtual void OnUpdate(float* dt);
    virtual void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message) override;
    virtual void OnUpdateEffectVar(qzUpdateEffectVarMsg* variable);

    qzVector3 gravity;
    qzVector3 spinAxis;  // unit length
    float spinSpeed = 0.0f;
    float lifetimeLeft = 0.0f;
};

// Enters "MeshContainer" (a container) in the effect system's element table and the kind
// "MeshEmitter" in `EmitterKindRegistry`; once at start-up.
void RegisterMeshEmitters();
