/*
 * A mesh that rides on a carrier mesh at a fixed offset. Scene messages drive it: joining the
 * scene links its shader variables to the carrier's, orientation updates place it, and the
 * visibility test and rendering use that placement. Effect variables are reached by name through
 * effectVariables, which maps names and aliases to shader variable ids.
 */
#include "attachments/mesh_object.h"

#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "video/camera.h"
#include "video/shader_var.h"

qzMeshObjectMesh::qzMeshObjectMesh(qzAdvancedMesh* carrierMesh, const qzSharedString& fileName,
                                   const qzSharedString& textureAddition)
    : carrier(carrierMesh) {
    // The mesh is loaded for the carrier's owner, not for the carrier; without a carrier the owner
    // is null.
    LoadMesh(carrierMesh != nullptr ? carrierMesh->owner : nullptr, fileName, textureAddition);
}

void qzMeshObjectMesh::OnSceneAdd(uint8_t* payload) {
    if (carrier != nullptr) {
        // Linked before the base class handles the message, so its work already sees the carrier's
        // variables as parent.
        variables.SetParent(&carrier->variables);
    }
    qzAdvancedMesh::OnSceneAdd(payload);
}

void qzMeshObjectMesh::OnUpdateOrientation(qzUpdateOrientationMsg* payload) {
    if (payload == nullptr) {
        return;
    }
    const qzMatrix offset = MatrixFromQuaternionPosition(offsetRotation, offsetPosition);
    // The offset is the left operand and the received placement the right one. Matrix products
    // depend on order, so swapping them would put a turned or shifted mesh elsewhere; with an
    // identity offset the result is the placement itself.
    const qzMatrix placement = MatrixMultiply(offset, payload->placement);
    SetWorldMatrices(&placement, 1, payload->linearVelocity, payload->angularVelocity);
}

// Sets the mesh's own variable if the name is known and passes the update on in either case, so a
// name unknown here can still matter to a receiver. A missing value becomes 0 here and an empty
// text in the message passed on.
void qzMeshObjectMesh::OnUpdateEffectVar(qzUpdateEffectVarMsg* payload) {
    if (payload == nullptr || payload->name == nullptr) {
        return;
    }
    const int32_t id = FindEffectVariable(payload->name);
    if (id >= 0) {
        variables.SetValue(id, payload->value != nullptr ? ParseFloat(payload->value) : 0.0f);
    }
    SendEffectVar(payload->name, payload->value != nullptr ? payload->value : u"");
}

void qzMeshObjectMesh::OnVisTest(qzVisTest* test) {
    if (test == nullptr) {
        return;
    }
    const qzBox placed{GetWorldMatrix().TransformPoint(bounds.centre), bounds.halfExtents};
    // The conditional covers the whole && chain: no camera or no loaded mesh gives 0, and the
    // frustum is only reached through a camera that exists.
    test->visible =
        test->camera != nullptr && mesh && test->camera->frustum.IntersectsBox(placed) ? 1 : 0;
}

void qzMeshObjectMesh::OnRender(qzRender* message) {
    // The base entity leaves a mesh with an owner to that owner; this one draws itself.
    if (message != nullptr) {
        Render(*message, nullptr);
    }
}

// Declaring a name again, in any letter case, replaces the id in its entry instead of adding a
// second one, which the lookup would never reach.
int32_t qzMeshObjectMesh::DeclareEffectVariable(const qzSharedString& name) {
    const int32_t id = variables.Declare(name, kShaderVarFloat, false, true);
    for (auto& entry : effectVariables) {
        if (entry.first.EqualsNoCase(name)) {
            entry.second = id;
            return id;
        }
    }
    effectVariables.emplace_back(name, id);
    return id;
}

// Adds a second name for the same id: if "Glow" has id 3, the alias "Shine" also finds 3, and an
// update under either name sets one variable. Nothing happens when the declared name is unknown or
// the alias is already in use, so an existing name is never redirected.
void qzMeshObjectMesh::AliasEffectVariable(const qzSharedString& alias,
                                           const qzSharedString& declared) {
    const int32_t id = FindEffectVariable(declared.CStr());
    if (id < 0 || FindEffectVariable(alias.CStr()) >= 0) {
        return;
    }
    effectVariables.emplace_back(alias, id);
}

// Compares without regard to case and returns the first match. Callers test for a negative result,
// so -1 must stay outside the range of real ids.
int32_t qzMeshObjectMesh::FindEffectVariable(const char16_t* name) const {
    for (const auto& entry : effectVariables) {
        if (entry.first.EqualsNoCase(name)) {
            return entry.second;
        }
    }
    return -1;
}
