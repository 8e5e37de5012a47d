/*
 * Ties a mesh to the entities its data asks for and keeps them placed with it. Loading or cloning
 * a mesh runs CreateNodeEntities, which looks up factories by name for submesh properties, lights,
 * markers and helpers, so factories must be registered before that. Entities are held by pointer
 * outside a scene and by manager id inside one, and EntityOf resolves both forms. SetWorldMatrices
 * stores the instance matrices and velocities and forwards placements to the entities; Render
 * later draws from the same matrices.
 */
#include "model/mesh/advanced_mesh.h"

#include "foundation/math/quaternion.h"

#include <algorithm>

template <typename Factory>
void qzAttachmentRegistry<Factory>::Register(const qzSharedString& name,
                                             std::unique_ptr<Factory> factory) {
    for (auto& entry : entries_) {
        // Names that differ only in case share one entry. Registering again destroys the earlier
        // factory, so a pointer obtained from Find must not be kept across a Register of the same
        // name.
        if (entry.first.EqualsNoCase(name)) {
            entry.second = std::move(factory);
            return;
        }
    }
    entries_.emplace_back(name, std::move(factory));
}

// The registry keeps ownership of the factory it returns; null means no entry matches or the
// matching entry holds no factory.
template <typename Factory>
Factory* qzAttachmentRegistry<Factory>::Find(const qzSharedString& name) const {
    for (const auto& entry : entries_) {
        if (entry.first.EqualsNoCase(name)) {
            return entry.second.get();
        }
    }
    return nullptr;
}

// The template bodies live in this source file, so other files can link only against the
// instantiations made here; a further factory type needs its own line.
template class qzAttachmentRegistry<qzAttachmentFactory>;
template class qzAttachmentRegistry<qzRecordAttachmentFactory>;

qzAttachmentRegistry<qzAttachmentFactory>& NodeAttachmentFactories() {
    // Built on the first call, so a registration made during another file's static initialisation
    // finds a constructed registry.
    static qzAttachmentRegistry<qzAttachmentFactory> registry;
    return registry;
}

qzAttachmentRegistry<qzRecordAttachmentFactory>& LightAttachmentFactories() {
    static qzAttachmentRegistry<qzRecordAttachmentFactory> registry;
    return registry;
}

qzAttachmentRegistry<qzRecordAttachmentFactory>& MarkerAttachmentFactories() {
    static qzAttachmentRegistry<qzRecordAttachmentFactory> registry;
    return registry;
}

qzAttachmentRegistry<qzRecordAttachmentFactory>& HelperAttachmentFactories() {
    static qzAttachmentRegistry<qzRecordAttachmentFactory> registry;
    return registry;
}

// Handed out by reference so that callers can install or replace the factory. It may be empty, and
// then a light without a factory of its own name creates no entity.
std::unique_ptr<qzRecordAttachmentFactory>& DefaultLightAttachmentFactory() {
    static std::unique_ptr<qzRecordAttachmentFactory> factory;
    return factory;
}

// Entities already created are not touched, but meshes loaded afterwards get none until factories
// are registered again.
void ClearMeshAttachmentFactories() {
    NodeAttachmentFactories().Clear();
    LightAttachmentFactories().Clear();
    MarkerAttachmentFactories().Clear();
    HelperAttachmentFactories().Clear();
    DefaultLightAttachmentFactory().reset();
}

qzAdvancedMesh::qzAdvancedMesh() = default;

qzAdvancedMesh::qzAdvancedMesh(qzEntity* ownerEntity, const qzSharedString& name,
                               const qzSharedString& suffix) {
    LoadMesh(ownerEntity, name, suffix);
}

qzAdvancedMesh::qzAdvancedMesh(qzEntity* ownerEntity, const qzStaticMesh* source) {
    // Set here as well because SetClonedMesh returns before it records the owner when the source
    // is null.
    owner = ownerEntity;
    SetClonedMesh(ownerEntity, source);
}

qzAdvancedMesh::~qzAdvancedMesh() {
    // Runs while the mesh still exists, because the factories were given pointers into its
    // submeshes that their entities may hold.
    DestroyNodeEntities();
    worldMatrices.clear();
    mesh.reset();
}

// A pointer wins over an id, and id 0 means the entity is in no scene. The result is null when
// there is no manager or it no longer knows the id, so callers check it.
qzEntity* qzAdvancedMesh::EntityOf(const NodeEntity& entry) const {
    if (entry.entity) {
        return entry.entity;
    }
    return entry.id != 0 && GetManager() ? GetManager()->GetEntity(entry.id) : nullptr;
}

void qzAdvancedMesh::DestroyNodeEntities() {
    for (NodeEntity& entry : nodeEntities) {
        if (qzEntity* entity = EntityOf(entry)) {
            entity->Destroy(1);
        }
    }
    nodeEntities.clear();
}

void qzAdvancedMesh::OnSceneAdd(uint8_t*) {
    qzEntityManager* manager = GetManager();
    if (!manager) {
        return;
    }
    for (NodeEntity& entry : nodeEntities) {
        // The entry changes from pointer to id, for example from {entity, 0} to {null, 17}.
        // Clearing the pointer keeps a second call from adding the same entity twice.
        if (entry.entity) {
            entry.id = manager->AddEntity(entry.entity);
            entry.entity = nullptr;
        }
    }
}

void qzAdvancedMesh::OnSceneDel(uint8_t* flag) {
    qzEntityManager* manager = GetManager();
    if (!manager) {
        return;
    }
    for (NodeEntity& entry : nodeEntities) {
        // The reverse exchange: the manager gives the entity back and the entry holds it by
        // pointer again. The flag is read for each removal, so it must not be null when an entry
        // has an id.
        if (entry.id != 0) {
            entry.entity = manager->RemoveEntityById(entry.id, *flag);
            entry.id = 0;
        }
    }
}

qzStaticMesh* qzAdvancedMesh::LoadMesh(qzEntity* ownerEntity, const qzSharedString& name,
                                       const qzSharedString& suffix) {
    mesh.reset();
    // Entities of the old mesh's nodes stay, following the entity's placement from now on:
    // their submeshes went with the old mesh.
    for (NodeEntity& entry : nodeEntities) {
        entry.submesh = nullptr;
    }
    mesh = std::make_unique<qzStaticMesh>(name, suffix);
    mesh->SetParent(&variables);
    // New entries go behind those that survived the old mesh, and the init message reaches both: 3
    // old and 2 new entities mean 5 messages.
    CreateNodeEntities(ownerEntity);
    return mesh.get();
}

// The source must not be this object's own mesh, which is released before the clone is made. A
// null source leaves the object without a mesh, with its owner and bounds unchanged.
qzStaticMesh* qzAdvancedMesh::SetClonedMesh(qzEntity* ownerEntity, const qzStaticMesh* source) {
    mesh.reset();
    for (NodeEntity& entry : nodeEntities) {
        entry.submesh = nullptr;
    }
    if (!source) {
        return nullptr;
    }
    mesh.reset(source->Clone());
    mesh->SetParent(&variables);
    CreateNodeEntities(ownerEntity);
    return mesh.get();
}

void qzAdvancedMesh::AddNodeEntity(qzSubmesh* submesh, qzEntity* entity) {
    if (entity) {
        // Id 0 marks the entity as not yet in a scene; it is held by pointer until the next
        // OnSceneAdd, even if the mesh is in a scene already.
        nodeEntities.push_back({submesh, entity, 0});
    }
}

// Needs a loaded mesh, which it dereferences unchecked.
void qzAdvancedMesh::CreateNodeEntities(qzEntity* ownerEntity) {
    owner = ownerEntity;
    auto& nodes = NodeAttachmentFactories();
    for (qzSubmesh& submesh : mesh->submeshes) {
        const qzPropertyList properties(submesh.properties, qzSharedString(u""));
        // The result says whether a factory was found, not whether it made an entity, so a factory
        // that returns null does not end the numbered keys. A factory that clears `attach` gets
        // its entity placed by the first world matrix instead of by the submesh.
        auto create = [&](const qzSharedString& key) {
            qzAttachmentFactory* factory = nodes.Find(key);
            if (!factory) {
                return false;
            }
            bool attach = true;
            qzEntity* entity = factory->CreateNodeEntity(this, &submesh, properties, &attach);
            AddNodeEntity(attach ? &submesh : nullptr, entity);
            return true;
        };
        // The result is ignored here, so the numbered keys are tried even when the plain key is
        // missing or unknown.
        const qzVariable& plain = properties.Get(u"ENTITY");
        create(plain.IsDefined() ? plain.Text() : qzSharedString(u""));
        // The numbered keys run from 1 without gaps: the first undefined or unknown one ends them.
        for (int32_t n = 1;; ++n) {
            // With ENTITY1, ENTITY2 and ENTITY4 set, ENTITY4 is never read.
            const qzVariable& numbered = properties.Get(FormatString(u"ENTITY%d", n));
            if (!numbered.IsDefined() || !create(numbered.Text())) {
                break;
            }
        }
    }
    const qzMeshData& data = *mesh->data;
    for (const qzMeshLight& light : data.lights) {
        // Only lights fall back to a default factory; markers and helpers without a match are
        // passed over.
        qzRecordAttachmentFactory* factory = LightAttachmentFactories().Find(light.name);
        if (!factory) {
            factory = DefaultLightAttachmentFactory().get();
        }
        if (factory) {
            AddNodeEntity(nullptr, factory->CreateLightEntity(this, light));
        }
    }
    for (const qzMeshMarker& marker : data.markers) {
        if (qzRecordAttachmentFactory* factory = MarkerAttachmentFactories().Find(marker.name)) {
            AddNodeEntity(nullptr, factory->CreateMarkerEntity(this, marker));
        }
    }
    for (const qzMeshHelper& helper : mesh->helpers) {
        if (qzRecordAttachmentFactory* factory = HelperAttachmentFactories().Find(helper.name)) {
            AddNodeEntity(nullptr, factory->CreateHelperEntity(this, helper));
        }
    }
    RegisterMessageName(qzMessages::qzInitMeshEntity);
    qzInitMeshEntityMsg init{this};
    // Sent after all entities exist, so a handler sees the complete list. The index and the
    // re-read size keep the walk valid if a handler appends entries.
    for (size_t i = 0; i < nodeEntities.size(); ++i) {
        if (qzEntity* entity = EntityOf(nodeEntities[i])) {
            SendMessageTo(entity, qzMessages::qzInitMeshEntity, &init);
        }
    }
    // Copied last, so the init handlers still see the earlier bounds.
    bounds = mesh->bounds;
}

void qzAdvancedMesh::SetWorldMatrices(const qzMatrix* matrices, int32_t count,
                                      const qzVector3& linear, const qzVector3& angular) {
    // The matrices are copied, so the caller's array may go afterwards, but it must not be part of
    // worldMatrices itself. A count of zero or less empties the list: Render then draws nothing
    // and the world matrix reads as identity.
    worldMatrices.assign(matrices, matrices + std::max(count, 0));
    linearVelocity = linear;
    angularVelocity = angular;
    UpdateNodeEntities();
}

void qzAdvancedMesh::UpdateNodeEntities() {
    RegisterMessageName(qzMessages::qzUpdateOrientation);
    qzUpdateOrientationMsg message;
    message.linearVelocity = linearVelocity;
    message.angularVelocity = angularVelocity;
    for (size_t i = 0; i < nodeEntities.size(); ++i) {
        // A copy, so the entry stays usable even if a handler makes the list reallocate.
        const NodeEntity entry = nodeEntities[i];
        if (const qzSubmesh* submesh = entry.submesh) {
            const qzMatrix local =
                MatrixFromQuaternionPosition(submesh->rotation, submesh->position);
            if (submesh->placementMode == 0) {
                // Mode 0 takes the submesh's own rotation and position as the whole placement,
                // without any world matrix.
                message.placement = local;
            } else {
                // A submesh placed by a matrix the owner does not give has no placement.
                if (submesh->matrixIndex < 0 ||
                    static_cast<size_t>(submesh->matrixIndex) >= worldMatrices.size()) {
                    // No message is sent, so the entity is not moved. With 3 matrices, index 2 is
                    // used while 3 and -1 end here.
                    continue;
                }
                message.placement =
                    MatrixMultiply(local, worldMatrices[static_cast<size_t>(submesh->matrixIndex)]);
            }
        } else {
            message.placement = GetWorldMatrix();
        }
        if (qzEntity* entity = EntityOf(entry)) {
            SendMessageTo(entity, qzMessages::qzUpdateOrientation, &message);
        }
    }
    message.placement = GetWorldMatrix();
    for (size_t i = 0; i < listedEntities.size();) {
        qzEntity* entity = GetManager() ? GetManager()->GetEntity(listedEntities[i]) : nullptr;
        // A listed entity stays only while it exists and answers the message with something other
        // than 0; without a manager the whole list empties. After an erase the index stands still
        // because the next id slides into its place: if 8 in 7, 8, 9 answers 0, index 1 then holds
        // 9.
        if (!entity || SendMessageTo(entity, qzMessages::qzUpdateOrientation, &message) == 0) {
            listedEntities.erase(listedEntities.begin() + static_cast<ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void qzAdvancedMesh::SendEffectVar(const char16_t* name, const char16_t* value) {
    RegisterMessageName(qzMessages::qzUpdateEffectVar);
    // The message carries the caller's pointers, so a handler that needs the strings later must
    // copy them.
    qzUpdateEffectVarMsg message{name, value};
    for (size_t i = 0; i < nodeEntities.size(); ++i) {
        if (qzEntity* entity = EntityOf(nodeEntities[i])) {
            SendMessageTo(entity, qzMessages::qzUpdateEffectVar, &message);
        }
    }
    for (size_t i = 0; i < listedEntities.size(); ++i) {
        if (qzEntity* entity =
                GetManager() ? GetManager()->GetEntity(listedEntities[i]) : nullptr) {
            SendMessageTo(entity, qzMessages::qzUpdateEffectVar, &message);
        }
    }
}

// The reference may point into worldMatrices and is not to be kept across SetWorldMatrices.
const qzMatrix& qzAdvancedMesh::GetWorldMatrix() const {
    return worldMatrices.empty() ? kIdentityMatrix : worldMatrices.front();
}

qzVector3 qzAdvancedMesh::GetWorldPosition() const {
    return worldMatrices.empty() ? qzVector3{} : MatrixTranslation(worldMatrices.front());
}

qzQuaternion qzAdvancedMesh::GetWorldRotation() const {
    return worldMatrices.empty() ? qzQuaternion() : QuaternionFromMatrix3(worldMatrices.front());
}

qzBox qzAdvancedMesh::TransformBounds(const qzMatrix& matrix) const {
    return TransformBox(bounds, matrix);
}

uint32_t qzAdvancedMesh::GetPassMask(uint32_t passId) {
    return mesh ? mesh->GetPassMask(passId) : 0;
}

namespace {

// The technique the effects draw with: the override's id, or 0 for each effect's own.
uint32_t TechniqueOf(const qzRender& message) {
    return static_cast<uint32_t>(message.techniqueOverride);
}

}  // namespace

void qzAdvancedMesh::OnRender(qzRender* message) {
    // A mesh with an owner (a car's damage stage) is drawn by that owner through Render when
    // the owner is seen; the scene, which lists every entity answering qzRender, would draw it
    // a second time, and whether or not its owner was seen.
    if (owner != nullptr) {
        return;
    }
    Render(*message, nullptr);
}

void qzAdvancedMesh::Render(const qzRender& message, qzShaderInstanceBase* overrideEffect) {
    // Draws only if the mesh and the message share a pass bit: a mesh mask of 6 draws for a
    // message mask of 2 but not for 1.
    if (!mesh || worldMatrices.empty() ||
        (mesh->GetPassMask(TechniqueOf(message)) & message.passMask) == 0) {
        return;
    }
    mesh->RenderInstances(worldMatrices.data(), static_cast<int32_t>(worldMatrices.size()),
                          message.pass, TechniqueOf(message), overrideEffect);
}

// Ignores the stored matrices and, unlike Render, does not test the pass mask, so the caller
// decides whether the mesh belongs in this pass.
void qzAdvancedMesh::RenderSingle(const qzMatrix& matrix, const qzRender& message,
                                  qzShaderInstanceBase* overrideEffect) {
    if (mesh) {
        mesh->RenderInstances(&matrix, 1, message.pass, TechniqueOf(message), overrideEffect);
    }
}

void qzAdvancedMesh::RenderMatrices(const qzMatrix* matrices, int32_t count,
                                    const qzRender& message, qzShaderInstanceBase* overrideEffect) {
    // The array is not read when the count is zero or negative. As in RenderSingle, the pass mask
    // is left to the caller.
    if (count > 0 && mesh) {
        mesh->RenderInstances(matrices, count, message.pass, TechniqueOf(message), overrideEffect);
    }
}
