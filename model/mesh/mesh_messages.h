// Messages between a mesh entity (model/mesh/advanced_mesh.h) and the entities its nodes bring
// to life. The mesh entity draws on the scene's render message (scene/render_messages.h).
#pragma once

#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "foundation/message_table.h"

#include <cstdint>

class qzAdvancedMesh;

// Sent once to every node entity after they were all made.
struct qzInitMeshEntityMsg {
    qzAdvancedMesh* mesh = nullptr;
};

// The node entity's placement and the motion of the mesh entity, whenever the world matrices
// change.
struct qzUpdateOrientationMsg {
    qzMatrix placement = kIdentityMatrix;
    qzVector3 linearVelocity{};
    qzVector3 angularVelocity{};
};

// A named value for the node entities' own effects ("TireSmoke", "1").
struct qzUpdateEffectVarMsg {
    const char16_t* name = nullptr;
    const char16_t* value = nullptr;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzInitMeshEntityMsg> qzInitMeshEntity{"qzInitMeshEntity"};
inline constexpr qzMessageKind<qzUpdateOrientationMsg> qzUpdateOrientation{"qzUpdateOrientation"};
inline constexpr qzMessageKind<qzUpdateEffectVarMsg> qzUpdateEffectVar{"qzUpdateEffectVar"};
}  // namespace qzMessages
