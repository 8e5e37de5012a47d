// Rotators: a node of a model that spins at a constant rate (a propeller, a radar dish, a
// beacon on a cab roof).
//
// A model names one on the node that is to turn: "ENTITY Rotator" with the node keys "AxisX",
// "AxisY", "AxisZ" (the axis in the model's frame, default 0 each) and "Angle" (the rate in
// radians a second, default 0). The axis is normalised; an all-zero axis becomes (0, 0, -1) as
// every normalised zero vector of the engine does. Every `qzUpdate` turns the node's rotation
// by rate x time step about that axis, on top of the rotation it has, so the spin goes on from
// where it stood after a pause.
//
//     auto* rotator = new qzMeshObjectRotator(model, &model->mesh->submeshes[2],
//                                             {0, 1, 0}, 3.14159f);   // half a turn a second
//
// It is a node entity of the model's mesh entity: created with the model, in the scene with
// it, deleted with it.
//
// Decisions:
// - It stops turning, for good, once its carrier has let go of its node: a mesh entity that
//   replaces its mesh detaches the old mesh's node entities from their nodes, which went with
//   it, and the rotator would otherwise write into freed memory.
// - The node's rotation is renormalised after each turn, so that rounding over a long race
//   never scales the spinning part.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/vector3.h"
#include "foundation/property_list.h"
#include "scene/frame_messages.h"

class qzAdvancedMesh;
struct qzSubmesh;

class qzMeshObjectRotator : public qzEntity {
    QZ_CLASS(qzMeshObjectRotator, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    // The axis is normalised here.
    qzMeshObjectRotator(qzAdvancedMesh* carrier, qzSubmesh* submesh, const qzVector3& axis,
                        float rate);
    // From the node keys "AxisX", "AxisY", "AxisZ" and "Angle".
    qzMeshObjectRotator(qzAdvancedMesh* carrier, qzSubmesh* submesh,
                        const qzPropertyList& properties);

    virtual void OnUpdate(float* elapsed);

    qzSubmesh* submesh = nullptr;
    qzVector3 axis{0.0f, 0.0f, -1.0f};  // unit length
    float rate = 0.0f;                  // radians a second

private:
    // Whether the carrier still holds this rotator on its node.
    bool StillOnItsNode() const;

    qzAdvancedMesh* carrier_ = nullptr;  // outlives the rotator
};
