/*
 * Spins one submesh of a carrier's mesh by rate times elapsed time on each update. Before it
 * writes, it looks itself up in the carrier's node entity list to learn whether the submesh is
 * still its own. The property list constructor reads four floats and delegates to the other one,
 * which normalises the axis.
 */
#include "attachments/mesh_object_rotator.h"

#include "foundation/math/quaternion.h"
#include "model/mesh/advanced_mesh.h"

qzMeshObjectRotator::qzMeshObjectRotator(qzAdvancedMesh* carrier, qzSubmesh* node,
                                         const qzVector3& turnAxis, float turnRate)
    : submesh(node), axis(Vector3Normalized(turnAxis)), rate(turnRate), carrier_(carrier) {}

qzMeshObjectRotator::qzMeshObjectRotator(qzAdvancedMesh* carrier, qzSubmesh* node,
                                         const qzPropertyList& properties)
    : qzMeshObjectRotator(
          carrier, node,
          {properties.Get(u"AxisX").GetFloat(0.0f), properties.Get(u"AxisY").GetFloat(0.0f),
           properties.Get(u"AxisZ").GetFloat(0.0f)},
          properties.Get(u"Angle").GetFloat(0.0f)) {}

void qzMeshObjectRotator::OnUpdate(float* elapsed) {
    if (submesh == nullptr || elapsed == nullptr) {
        return;
    }
    if (!StillOnItsNode()) {
        submesh = nullptr;  // the carrier's mesh was replaced, and the node went with it
        return;
    }
    // At a rate of 3 and a step of 0.02 s the node turns by 0.06 radians.
    QuaternionRotateWorldAxis(submesh->rotation, axis, rate * *elapsed);
    QuaternionNormalize(submesh->rotation);
}

bool qzMeshObjectRotator::StillOnItsNode() const {
    if (carrier_ == nullptr) {
        return true;
    }
    const int32_t id = GetEntityId();
    for (const qzAdvancedMesh::NodeEntity& entry : carrier_->nodeEntities) {
        // An id of 0 is not compared, so another entry that also holds 0 cannot be taken for this
        // entity.
        if (entry.entity == this || (id != 0 && entry.id == id)) {
            return entry.submesh == submesh;
        }
    }
    return true;  // not one of the carrier's node entities (yet): nothing to let go of
}
