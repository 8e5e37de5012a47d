// The effect component "ExplodingMesh" (`qzExplodingMesh`): a model that blows apart where the
// effect stands, its pieces flying off under their own gravity, spinning, while its "RUIN" parts
// stay where they stood.
//
// When the effect starts the component it picks one mesh of its container
// (effects/emitters/mesh_container.h) at random and makes every submesh whose name does not
// begin with "RUIN" (letter case ignored) a piece. A piece flies outwards along the direction of
// its submesh's bounds centre from the mesh's origin, that direction scaled component by
// component by a draw from "VelocityScale" (times the submesh's property "LVelScale", default 1),
// plus a draw from "VelocityAdd", plus the velocity of the placement the component last heard.
// It spins with that placement's angular velocity, plus "AVelScale" (default 0) radians a second
// about one fixed axis, and its velocity gains its own draw from "Gravity" every second:
//
//     <ExplodingMesh Container="Crate" TTL="1.5">
//       <Gravity x0="0" y0="-200" z0="0" x1="0" y1="-200" z1="0"/>
//       <VelocityScale x0="40" y0="60" z0="40" x1="70" y1="90" z1="70"/>
//       <VelocityAdd x0="-10" y0="0" z0="-10" x1="10" y1="20" z1="10"/>
//     </ExplodingMesh>
//
// Velocities, spin and gravity are in world space; the pieces move in the mesh's frame, so the
// world velocity is turned into that frame before it is applied and a piece falls along world
// -y however the mesh is turned. Each piece's submesh is moved and turned in the component's own
// copy of the mesh, which is drawn with the placement the component last heard.
//
// The container is looked up when the "ExplodingMesh" element is read ("MeshContainer %ls not
// found" when it is not in the scene then; the component then shows nothing). The component has
// no lifetime of its own: its effect removes it when its "TTL" runs out. A submesh property that
// is not a number reads as 0.
//
// Decisions:
// - The component keeps its container's entity id beside the pointer and explodes only while its
//   manager still holds that container under the id, so a container that left the scene is never
//   read through (as the mesh emitter does).
// - The mesh is drawn while its world bounds (the whole model's box, turned and moved with the
//   placement) touch the view's frustum; pieces that leave that box go with it.
// Main thread only.
#pragma once

#include "effects/emitters/mesh_container.h"
#include "effects/system/description.h"
#include "foundation/engine_class.h"
#include "foundation/math/random.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/mesh_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <vector>

class qzExplodingMesh : public qzAdvancedMesh, public qzDescriptionHandler {
    QZ_CLASS(qzExplodingMesh, qzAdvancedMesh, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnEffectVar), QZ_ON(qzMessages::qzUpdate, Update),
             QZ_ON(qzMessages::qzVisTest, OnVisTest), QZ_ON(qzMessages::qzRender, OnRender))
public:
    struct Piece {
        qzSubmesh* submesh = nullptr;  // of the component's own mesh
        qzVector3 velocity{};          // world space
        qzVector3 angularVelocity{};   // world space; radians a second about its direction
        qzVector3 gravity{};
    };

    // Its variables take the running level's scene variables as their parent.
    qzExplodingMesh();

    // Explodes: picks the mesh and makes the pieces, then hands the node entities over.
    void OnSceneAdd(uint8_t* payload) override;
    virtual void OnUpdateOrientation(qzUpdateOrientationMsg* payload);
    // Effect variables mean nothing to it.
    virtual void OnEffectVar(qzUpdateEffectVarMsg* payload);
    // Moves and turns the pieces by the time step.
    virtual void Update(float* dt);
    virtual void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message) override;

    // Pushes itself; applies "ExplodingMesh" ("Container"), "Gravity", "VelocityScale" and
    // "VelocityAdd"; other elements are ignored.
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    // The container found when the description was read, while the manager still holds it.
    qzMeshContainer* Container() const;

    qzMeshContainer* meshContainer = nullptr;  // not owned
    std::vector<Piece> pieces;
    qzMinMaxBox gravityRange{};
    qzMinMaxBox velocityScaleRange{};
    qzMinMaxBox velocityAddRange{};

private:
    int32_t containerId_ = 0;
};

// The fixed axis "AVelScale" spins a piece about (unit length).
qzVector3 ExplodingPieceSpinAxis();

// Enters "ExplodingMesh" (a component) in the effect system's element table; once at start-up.
void RegisterExplodingMeshes();
