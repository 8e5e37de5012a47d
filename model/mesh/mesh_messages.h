// Messages between a mesh entity (model/mesh/advanced_mesh.h) and the entities its nodes bring
// to life, and the render-pass record the mesh entity draws by.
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

// What a render request carries of its pass: the pass's bit number (0..31), the bits of the
// passes being drawn, and the pass id handed to the effects (0 = each effect's default). The
// render pipeline owns this record; it stands here until that pipeline exists.
struct qzRenderPass {
    int32_t passIndex = 0;
    uint32_t passMask = 1;
    uint32_t passId = 0;
};
