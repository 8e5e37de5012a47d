/*
 * Moves one owned mesh between two states, held in `mesh` or handed to the entity manager under
 * `meshId`, and draws it at one or many placements. Precache builds it, a pulse hands it over, and
 * a reset or Destroy fetches it back; the update and drawing code reaches it through Mesh() in
 * either state. Updating sets a single world placement, while the two drawing paths work out a
 * placement for each copy from the linked objects.
 */
#include "mission_actions/show_model.h"

#include "foundation/entity_manager.h"
#include "foundation/math/box.h"
#include "mission/objects/id_lists.h"
#include "model/mesh/advanced_mesh.h"
#include "video/camera.h"
#include "world/objects/damage_messages.h"

qzShowModel::~qzShowModel() {
    // `mesh` is null while the manager holds the entity, so Destroy has to run first for this to
    // free a mesh that was handed over.
    delete mesh;
}

void qzShowModel::Destroy() {
    TakeMeshBack();
    qzTrigger::Destroy();
}

void qzShowModel::Save(qzSerializeSave* writer) {
    writer->WriteString(model);
    writer->WriteByte(collision);
    SaveIdList(writer, targets);
    writer->WriteVec3(position);
    writer->WriteQuaternion(rotation);
    qzTrigger::Save(writer);
}

void qzShowModel::Load(qzSerializeLoad* reader) {
    model = reader->ReadString();
    collision = reader->ReadByte();
    if (reader->GetDataVersion() < kTargetListVersion) {
        int32_t linked = 0;
        reader->ReadReference(linked);
        targets.clear();
        // An older record's reference 7 becomes the list {7}; a reference of 0 becomes an empty
        // list, which selects the own placement.
        if (linked != 0) {
            targets.push_back(linked);
        }
    } else {
        targets = LoadIdList(reader);
    }
    position = reader->ReadVec3();
    rotation = reader->ReadQuaternion();
    qzTrigger::Load(reader);
}

qzAdvancedMesh* qzShowModel::Mesh() const {
    if (mesh != nullptr) {
        return mesh;
    }
    if (meshId != 0 && GetManager() != nullptr) {
        // The cast gives null when the entity under that id is not a mesh, so callers must test
        // the result.
        return dynamic_cast<qzAdvancedMesh*>(GetManager()->GetEntity(meshId));
    }
    return nullptr;
}

void qzShowModel::CreateMesh() {
    // Fetching the mesh back first lets the delete below free it too; otherwise rebuilding the
    // model would leave the old entity in the manager.
    TakeMeshBack();
    delete mesh;
    mesh = new qzAdvancedMesh(this, model, u"");
    meshId = 0;
    if (GetOwner() != nullptr && GetOwner()->sceneVariables != nullptr) {
        mesh->variables.SetParent(GetOwner()->sceneVariables);
    }
}

void qzShowModel::TakeMeshBack() {
    if (meshId == 0) {
        return;
    }
    qzEntityManager* manager = GetManager();
    qzEntity* taken = manager != nullptr ? manager->RemoveEntityById(meshId, 1) : nullptr;
    // Cleared whether or not the manager returned anything, so a stale id is not looked up or
    // removed again.
    meshId = 0;
    if (auto* held = dynamic_cast<qzAdvancedMesh*>(taken)) {
        delete mesh;
        mesh = held;
    }
}

void qzShowModel::OnPreCache(uint8_t*) {
    CreateMesh();
}

void qzShowModel::OnReset(uint8_t*) {
    visible = 0;
    TakeMeshBack();
}

void qzShowModel::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    const int32_t from = sender != nullptr ? *sender : 0;
    visible = 1;
    ReplicateToClients(GetEntityId(), from);
    // A second pulse finds `mesh` null and adds nothing, so the entity joins once until a reset
    // takes it back.
    if (mesh != nullptr && GetManager() != nullptr) {
        qzAdvancedMesh* joining = mesh;
        mesh = nullptr;
        meshId = GetManager()->AddEntity(joining);
    }
    FireTargetsAs(from, 0);
}

bool qzShowModel::PlacementOn(int32_t entity, qzMatrix* placement) {
    qzEntityManager* manager = GetManager();
    qzTargetMessageInfo target;
    if (DispatchToId(manager, entity, qzMessages::qzTargetMessage.Id(), &target, sizeof(target),
                     GetEntityId()) != 0) {
        // Both values matter: 0 of 100 is destroyed, while 0 of 0 counts as an entity without
        // health and is still placed.
        if (target.health == 0.0f && target.maxHealth != 0.0f) {
            return false;
        }
        *placement = MatrixMultiply(OwnPlacement(),
                                    MatrixFromQuaternionPosition(target.rotation, target.position));
        return true;
    }
    qzCarPlacement orientation;
    if (SendOrientation(manager, entity, &orientation, GetEntityId()) != 0) {
        *placement = MatrixMultiply(
            OwnPlacement(),
            MatrixFromQuaternionPosition(orientation.rotation, orientation.position));
        return true;
    }
    *placement = kIdentityMatrix;
    return true;
}

void qzShowModel::OnUpdate(float*) {
    qzAdvancedMesh* shown = Mesh();
    if (shown == nullptr) {
        return;
    }
    qzMatrix world = OwnPlacement();
    if (!targets.empty()) {
        // If no entity of the first linked object yields a placement, the mesh entity stays at the
        // identity, not at the own placement.
        world = kIdentityMatrix;
        for (int32_t entity : TriggerTargetsOf(GetManager(), targets.front())) {
            qzMatrix placement;
            if (PlacementOn(entity, &placement)) {
                world = placement;
                break;
            }
        }
    }
    shown->SetWorldMatrices(&world, 1, kZeroVector3, kZeroVector3);
}

void qzShowModel::OnRender(qzRender* request) {
    qzAdvancedMesh* shown = visible != 0 ? Mesh() : nullptr;
    if (shown == nullptr || (shown->GetPassMask(static_cast<uint32_t>(request->techniqueOverride)) &
                             request->passMask) == 0) {
        return;
    }
    if (targets.empty()) {
        shown->RenderSingle(OwnPlacement(), *request, nullptr);
        return;
    }
    // A copy: a linked object may change the list while it is asked.
    const std::vector<int32_t> linked = targets;
    for (int32_t object : linked) {
        for (int32_t entity : TriggerTargetsOf(GetManager(), object)) {
            qzMatrix placement;
            if (!PlacementOn(entity, &placement)) {
                continue;
            }
            // Without a camera no copy is culled. The bounds are taken at this copy's placement,
            // since one mesh serves all the copies.
            if (request->camera != nullptr &&
                !request->camera->frustum.IntersectsBox(shown->TransformBounds(placement))) {
                continue;
            }
            shown->RenderSingle(placement, *request, nullptr);
        }
    }
}

void qzShowModel::OnTriggerRender(qzTriggerRenderRequest* request) {
    // Building on demand lets the marker be drawn before any precache; CreateMesh leaves the mesh
    // held, so Mesh() below does not return null.
    if (Mesh() == nullptr) {
        CreateMesh();
    }
    qzAdvancedMesh* shown = Mesh();
    qzRender message;
    message.pass = request->pass;
    message.passMask = RenderPassMask(request->pass);
    if (targets.empty()) {
        shown->RenderSingle(OwnPlacement(), message, nullptr);
        return;
    }
    const std::vector<int32_t> linked = targets;
    for (int32_t object : linked) {
        qzTriggerOrientation placement;
        if (DispatchToId(GetManager(), object, qzMessages::qzTriggerOrientation.Id(), &placement,
                         sizeof(placement), GetEntityId()) != 0) {
            shown->RenderSingle(
                MatrixMultiply(OwnPlacement(), MatrixFromQuaternionPosition(placement.rotation,
                                                                            placement.position)),
                message, nullptr);
        }
    }
}

void qzShowModel::OnTriggerOrientation(qzTriggerOrientation* record) {
    record->position = position;
    record->rotation = rotation;
}

void qzShowModel::OnOrientationMessage(qzOrientation* record) {
    // The turn does not swing the position: 0, 40, 0 plus 0, 5, 0 gives 0, 45, 0 whatever the
    // rotation.
    position = position + record->position;
    rotation = QuaternionMultiply(rotation, record->rotation);
}
