// Physics props: debris that an effect throws as real rigid bodies (barrels, rocks, wreck parts)
// which fly, tumble, bounce off the world and vanish.
//
// Three emitter kinds (effects/emitters/emitter_kind.h) make them, one per collision shape:
// "SphereMeshEmitter", "BoxMeshEmitter" and "LSSMeshEmitter" (a capsule). Each emission picks a
// mesh of the emitter's mesh container (effects/emitters/mesh_container.h) at random and makes a
// `qzPhysicsMesh<Geometry>` of it: a mesh entity carried by its own body of the level's physics
// world, whose collision shape is fitted to the mesh's bounds (h their half extents, s the size
// multiplier) and centred on their centre:
//
//     sphere   radius = the largest of hx, hy, hz, times s; sphere inertia of that radius
//     box      half extents = h times s; inertia of a box whose sides are h times s
//     capsule  length = hy times s, radius = sqrt(hx² + hz²) times s; inertia as the box
//
//     <BoxMeshEmitter Container="Scrap" SizeMultiplier="1" Mass="10" Friction0="0.5"
//                     TTL="0.05" SpawnFreq0="80" SpawnFreq1="100">
//       <Vel Emitter="Cone" Min="60" Max="120" ConeMin="20" ConeMax="60"/>   <!-- the emitter's -->
//       <Roll Start0="0" Start1="6.28" Speed0="4" Speed1="10"/>   <!-- radians, radians/s -->
//       <RollX Min="-1" Max="1"/>  <RollZ Min="-1" Max="1"/>      <!-- spin axis weights -->
//       <TTL Min="2" Max="3"/>                                     <!-- each prop's life -->
//       <Type Detection=""/>  <Collision World="" Car=""/>         <!-- category, collide bits -->
//       <DestroyType Car="" Delay="0.5"/>                          <!-- early end on touching -->
//       <HitEffect FileName="FX\Spark*.xml"/>                      <!-- once, at that touch -->
//       <ContactEffect FileName="FX\Dust.xml" Delay="0.2"/>        <!-- on any touch, spaced -->
//     </BoxMeshEmitter>
//
// "Type", "Collision" and "DestroyType" are bit sets written as attribute names ("World" 0x1,
// "Static" 0x2, "Real" 0x4, "Detection" 0x10, "Car" 0x200; the values are ignored), cleared when
// the element starts; the defaults are category 0x10 and collide 0x1. A "FileName" is a pattern
// whose every match (folder kept, unsorted) joins the list; each prop takes one entry at random.
// The spin axis is a random unit direction scaled component by component by a draw between the
// axis weights (RollX for x, RollZ for z, y always 1), normalised. Random draws per emission, in
// order: the mesh, the direction (three), the weights (three), the spin speed, the start angle,
// the lifetime, the hit effect, the contact effect.
//
// A prop lives its lifetime, slowed by air friction (force -Friction0·v - Friction1·|v|·v), and
// is destroyed when it runs out or on a game reset. Touching a geometry whose category meets the
// destroy categories, it spawns its hit effect (once per prop, not against its owner, whose
// entity id is the effect's "OwnerID") and lives at most the destroy delay more; a touch of the
// owner, or of something no entity handles, passes through. Any touch spawns the contact effect
// when the contact interval has run out since the last one (the first after the first update).
// Spawned effects start at the body with its velocities and hear the owner id.
//
// Decisions:
// - The body joins the physics world of the running level (or `qzPhysicsPropEmitter::world`
//   when set, as tests do): the level keeps its physics world itself, so the prop adds its body
//   and geometry there directly.
// - A prop joins its manager last, its start pose, velocities and lifetime already set: a
//   manager that holds adds back during its update gives the prop its body only at the flush,
//   and the body then starts where the emission put it.
// - Without a "TTL" element props live `kDefaultPropLifetime` seconds: the range has no default
//   in the description format, and props that never ended would pile up in the level.
// - A prop whose life has run out cancels every contact it still takes part in before it goes,
//   so it pushes nothing any more whatever it touches.
// - The emitter keeps its container's entity id beside the pointer and emits only while its
//   manager still holds that container under the id (as the mesh emitter does).
// Main thread only.
#pragma once

#include "effects/emitters/emitter_kind.h"
#include "effects/emitters/mesh_container.h"
#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/mesh_messages.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzPhysicsWorld;

// The category words of the "Type", "Collision" and "DestroyType" elements.
namespace qzPropCategory {
inline constexpr uint32_t World = 0x1;
inline constexpr uint32_t Static = 0x2;
inline constexpr uint32_t Real = 0x4;
inline constexpr uint32_t Detection = 0x10;
inline constexpr uint32_t Car = 0x200;
}  // namespace qzPropCategory

// The registered name of each prop class.
template <typename Geometry>
struct qzPhysicsMeshName;
template <>
struct qzPhysicsMeshName<qzSphereGeometry> {
    static constexpr const char* kText = "qzPhysicsMesh<qzSphereGeometry>";
};
template <>
struct qzPhysicsMeshName<qzBoxGeometry> {
    static constexpr const char* kText = "qzPhysicsMesh<qzBoxGeometry>";
};
template <>
struct qzPhysicsMeshName<qzLSSGeometry> {
    static constexpr const char* kText = "qzPhysicsMesh<qzLSSGeometry>";
};

// What every prop class shares apart from its shape; not an engine class of its own.
struct qzPhysicsPropState {
    float lifeLeft = 0.0f;  // seconds
    uint32_t destroyCategories = 0;
    float destroyDelay = 0.0f;
    qzSharedString hitEffect;  // empty for none
    qzSharedString contactEffect;
    float contactInterval = 0.0f;
    float contactTimer = 0.0f;
    float sizeMultiplier = 1.0f;
    float mass = 10.0f;
    float friction0 = 0.0f;
    float friction1 = 0.0f;
    int32_t ownerId = 0;
    // The placement and velocities the body starts with when it is made.
    qzVector3 startPosition;
    qzQuaternion startRotation;
    qzVector3 startVelocity;
    qzVector3 startSpin;
};

template <typename Geometry>
class qzPhysicsMesh : public qzAdvancedMesh, public qzPhysicsPropState {
    QZ_CLASS_NAMED(qzPhysicsMesh, qzAdvancedMesh, qzPhysicsMeshName<Geometry>::kText,
                   QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
                   QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
                   QZ_ON(qzMessages::qzGameReset, OnGameReset),
                   QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
                   QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact),
                   QZ_ON(qzMessages::qzUpdateEffectVar, OnUpdateEffectVar))
public:
    // A copy of `mesh` (sharing its data) is shown; the shape keeps its unfitted size (radius 1,
    // half extents 1, or radius 1 and length 1) until the prop joins a scene.
    qzPhysicsMesh(const qzStaticMesh* mesh, qzPhysicsWorld* world);
    ~qzPhysicsMesh() override;

    // Makes the body in the world at the start placement, fits and adds the shape.
    void OnSceneAdd(uint8_t* payload) override;
    void OnSceneDel(uint8_t* flag) override;
    virtual void OnGameReset(int32_t*);
    virtual void OnUpdate(float* dt);
    virtual void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message) override;
    virtual void OnContact(qzContactInfo* contact);
    virtual void OnUpdateEffectVar(qzUpdateEffectVarMsg* variable);

    // Sizes the shape and the body's inertia from the mesh bounds (see the table above).
    void FitGeometry();

    qzBody body;
    std::unique_ptr<Geometry> geometry;  // goes before the body

private:
    // Starts one effect at the body, told the owner, in the prop's manager.
    void SpawnEffect(const qzSharedString& fileName);

    qzPhysicsWorld* world_ = nullptr;
};

using qzSpherePhysicsMesh = qzPhysicsMesh<qzSphereGeometry>;
using qzBoxPhysicsMesh = qzPhysicsMesh<qzBoxGeometry>;
using qzLSSPhysicsMesh = qzPhysicsMesh<qzLSSGeometry>;

// The emitter kind common to the three shapes; `MakeProp` decides the shape.
class qzPhysicsPropEmitter : public qzEmitterKind {
public:
    static constexpr float kDefaultPropLifetime = 2.0f;

    // The element that makes the kind ("BoxMeshEmitter", ...), whose attributes it reads.
    explicit qzPhysicsPropEmitter(const char* elementName) : elementName_(elementName) {}

    bool OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;
    void Emit(qzEntityManager& manager, const qzVector3& position, const qzQuaternion& rotation,
              const qzVector3& velocity, const qzVector3& angularVelocity) override;

    // The container found when the description was read, while `manager` still holds it.
    qzMeshContainer* Container(const qzEntityManager& manager) const;

    qzMeshContainer* meshContainer = nullptr;  // not owned
    float rollStart[2] = {0.0f, 0.0f};         // radians
    float rollSpeed[2] = {0.0f, 0.0f};         // radians a second
    float lifetime[2] = {kDefaultPropLifetime, kDefaultPropLifetime};
    qzVector3 rollAxisMin{1.0f, 1.0f, 1.0f};
    qzVector3 rollAxisMax{1.0f, 1.0f, 1.0f};
    uint32_t categoryBits = qzPropCategory::Detection;
    uint32_t collideBits = qzPropCategory::World;
    uint32_t destroyCategories = 0;
    float destroyDelay = 0.0f;
    std::vector<qzSharedString> hitEffects;
    std::vector<qzSharedString> contactEffects;
    float contactInterval = 0.0f;
    float sizeMultiplier = 1.0f;
    float mass = 10.0f;
    float friction0 = 0.0f;
    float friction1 = 0.0f;
    qzPhysicsWorld* world = nullptr;  // null: the running level's

protected:
    // A new prop of the kind's shape showing `mesh`, not yet in a manager.
    virtual qzAdvancedMesh* MakeProp(const qzStaticMesh* mesh, qzPhysicsWorld* world,
                                     qzPhysicsPropState*& state, qzGeometry*& geometry) = 0;

private:
    const char* elementName_;
    int32_t containerId_ = 0;
};

template <typename Geometry>
class qzPhysicsMeshEmitter final : public qzPhysicsPropEmitter {
public:
    using qzPhysicsPropEmitter::qzPhysicsPropEmitter;

protected:
    qzAdvancedMesh* MakeProp(const qzStaticMesh* mesh, qzPhysicsWorld* world,
                             qzPhysicsPropState*& state, qzGeometry*& geometry) override {
        auto* prop = new qzPhysicsMesh<Geometry>(mesh, world);
        state = prop;
        geometry = prop->geometry.get();
        return prop;
    }
};

// The air's drag on a body moving at `velocity`: -friction0·v - friction1·|v|·v (|v| by the
// fast square root, 0 for a squared speed not above 1e-5).
qzVector3 PropAirFriction(const qzVector3& velocity, float friction0, float friction1);

// Enters "SphereMeshEmitter", "BoxMeshEmitter" and "LSSMeshEmitter" in `EmitterKindRegistry`;
// once at start-up.
void RegisterPhysicsProps();

extern template class qzPhysicsMesh<qzSphereGeometry>;
extern template class qzPhysicsMesh<qzBoxGeometry>;
extern template class qzPhysicsMesh<qzLSSGeometry>;
