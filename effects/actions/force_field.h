// Force fields: timed components of an effect that shove the physics bodies they touch away
// from, or along, a point. `qzForceField` is a sphere, `qzForceField_Box` a box; both are
// sensor geometries of the level's physics world that make no contact joint of their own.
//
//     <ForceField_Box TTL="0.5" MinRadius="0" MaxRadius="120" WorldCollision="1">
//       <Size x="16" y="10" z="28"/>          <!-- half extents: the box is 32 x 20 x 56 -->
//       <PosOffset x="37" y="15" z="0"/>      <!-- in the effect's own axes -->
//       <AbsForce x="0" y="0" z="0"/>         <!-- world axes, the same for every body -->
//       <RelForce x="900000" y="0" z="900000"/>  <!-- along centre -> contact, per axis -->
//     </ForceField_Box>
//     <ForceField TTL="1" MaxRadius="6" Impulse="1" WorldSpaceBlend="0.5"> ... </ForceField>
//
// The physics pass reports every geometry that touches the field (`qzContact`), one point per
// geometry. A geometry on a body puts {body, point} on the contact list; on the next update
// the field adds to each body, at a point between the body's position (WorldSpaceBlend 0) and
// the field's centre (1, which also turns the body), the force
//     (AbsForce + n * RelForce) * (1 - t),  n the unit direction from the centre to the point,
//     t = (distance - MinRadius) / (MaxRadius - MinRadius) clamped to [0, 1],
// and then empties the list. It is a force, not scaled by the frame time: the physics step
// after the update applies it. With "Impulse" each body is pushed once and then passes through
// the field. A touching geometry without a body (a crate or a tree of the world's mesh, with
// "WorldCollision" on) is sent `qzDamageMessage` of 1e7, kind 1, instead, once per report.
// Geometries whose owner is the entity named by the effect variable "OwnerID" are never
// touched. The field ends itself when its "TTL" runs out. With the variable "ShowForceField"
// set, pass 26 draws the sphere or the box's edges in red.
//
// Distances and directions use the engine's fast inverse square root (foundation/math/scalar.h).
// `RegisterForceFields` enters "ForceField" and "ForceField_Box" in the effect system's element
// table at start-up.
//
// Decisions:
// - The geometry joins the physics world of the level the field runs in (`SetLevel`, else the
//   running level runtime's), the world the level's game object would hand it to; a level
//   without a physics world leaves the field untouched by anything.
// - A body that left its physics world between the pass that reported it and the update (a
//   car removed from the race, debris whose time ran out) is passed over, not written through.
//   The contact list is also emptied when the field leaves the scene.
// - A pushed body is woken, as the physics layer's own AddForce does: a body at rest would
//   otherwise pile the forces up unseen and take them all at once when something wakes it.
// - MaxRadius equal to MinRadius has no falloff range: a contact at that distance or nearer
//   gets the whole force, one farther away none (rather than a division by zero).
// - The fields of both shapes have the same attributes; each shape accepts either element
//   name for its own attributes.
// Main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/vector3.h"
#include "model/mesh/mesh_messages.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <vector>

class qzBody;
class qzLevelMLP;
class qzVideo;

// What both shapes share. Not a class of its own to the type layer: each shape answers only
// its own type.
class qzForceFieldBase : public qzEntity, public qzDescriptionHandler {
public:
    static constexpr uint32_t kCategoryBits = 0x40;
    static constexpr uint32_t kCollideBits = 0x204;
    static constexpr uint32_t kWorldCollideBits = 0x205;
    static constexpr int32_t kDebugPass = 26;
    static constexpr float kDamageAmount = 1e7f;
    static constexpr int32_t kDamageKind = 1;

    struct Contact {
        qzBody* body = nullptr;
        qzVector3 point;
    };

    void OnSceneAdd(uint8_t* unused);
    void OnSceneDel(uint8_t* quiet);
    void OnGameReset(int32_t* unused);
    void OnUpdate(float* elapsed);
    void OnRender(qzRender* message);
    void OnUpdateOrientation(qzUpdateOrientationMsg* orientation);
    void OnUpdateEffectVar(qzUpdateEffectVarMsg* variable);
    void OnCollision(qzCollisionInfo* pair);
    void OnContact(qzContactInfo* contact);

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    // The level whose physics world the field joins (not owned); the running level's when null.
    void SetLevel(qzLevelMLP* level) { level_ = level; }
    virtual qzGeometry& Geometry() = 0;

    qzVector3 absoluteForce{};
    qzVector3 relativeForce{};
    float minRadius = 0.0f;
    float maxRadius = 0.0f;
    float ttl = 1e9f;  // seconds
    float worldSpaceBlend = 0.0f;
    uint8_t worldCollision = 0;
    std::vector<Contact> contacts;  // from the last physics pass, until the next update
    qzVector3 positionOffset{};
    int32_t ownerId = 0;
    uint8_t impulse = 0;
    std::vector<qzBody*> pushedBodies;  // with impulse: each is pushed once

protected:
    qzForceFieldBase() = default;
    // Owner, bits and the flag that also meets bodies at rest; from the shapes' constructors.
    void SetUpGeometry();
    // The sphere takes its radius from MaxRadius as it enters the scene.
    virtual void PrepareGeometry() {}
    // Elements of one shape only ("Size" of the box).
    virtual void ReadShapeElement(const char* name, const char** attributes) {}
    virtual void DrawShape(qzVideo& video) = 0;

private:
    qzPhysicsWorld* LevelPhysicsWorld() const;
    void ApplyForces();

    qzLevelMLP* level_ = nullptr;
};

class qzForceField : public qzForceFieldBase {
    QZ_CLASS(qzForceField, qzForceFieldBase, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnUpdateEffectVar),
             QZ_ON(qzMessages::qzCollision, OnCollision), QZ_ON(qzMessages::qzContact, OnContact))
public:
    qzForceField();
    qzGeometry& Geometry() override { return sphere; }

    qzSphereGeometry sphere{1.0f};  // radius MaxRadius once in the scene

protected:
    void PrepareGeometry() override;
    void DrawShape(qzVideo& video) override;
};

class qzForceField_Box : public qzForceFieldBase {
    QZ_CLASS(qzForceField_Box, qzForceFieldBase, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnUpdateEffectVar),
             QZ_ON(qzMessages::qzCollision, OnCollision), QZ_ON(qzMessages::qzContact, OnContact))
public:
    qzForceField_Box();
    qzGeometry& Geometry() override { return box; }

    qzBoxGeometry box{{1.0f, 1.0f, 1.0f}};  // half extents, from "Size"

protected:
    void ReadShapeElement(const char* name, const char** attributes) override;
    void DrawShape(qzVideo& video) override;
};

// Enters "ForceField" and "ForceField_Box" in the effect system's element table.
void RegisterForceFields();
