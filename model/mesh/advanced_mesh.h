// The mesh entity: one mesh in a scene, with the entities its nodes bring to life.
//
// `qzAdvancedMesh` owns a `qzStaticMesh` (model/mesh/mesh.h) and a variable set that is the
// mesh's parent (subclasses keep their per-object shader variables there), and the list of
// world matrices the mesh is drawn with: the first is the entity's placement, the others place
// submeshes whose matrix index names them. It is the base of the game's mesh objects (physics
// props, mesh attachments, emitter and exploding meshes, projectiles, bosses).
//
// When its mesh is set it creates node entities through named attachment factories: a node's
// properties text names them ("ENTITY", then "ENTITY1", "ENTITY2", ... without gaps), and the
// mesh's light, marker and helper records find theirs by record name. The node entities hear
// `qzInitMeshEntity` once, `qzUpdateOrientation` whenever the world matrices change and
// `qzUpdateEffectVar` on request. They join the mesh entity's manager when it joins a scene,
// leave it with it, and are destroyed with it. Replacing the mesh detaches the node entities
// of the old one from its submeshes (they follow the entity's placement from then on), so none
// keeps pointing into a mesh that is gone.
//
//     qzAdvancedMesh* prop = new qzAdvancedMesh(nullptr, u"Models\\Barrel.QZM", u"");
//     manager->AddEntity(prop);                       // its node entities join too
//     prop->SetWorldMatrices(&placement, 1, velocity, spin);
//     SendMessageTo(prop, qzMessages::qzRender, &message);  // draws it in that pass
//
// Registries of attachment factories are process-wide, keyed by name (letter case ignored),
// and own their factories. The factories themselves belong to the subsystems that make those
// entities: "Sound", "EffectSystem" and "Light" are the effects' (effects/sound, effects/system,
// effects/lights); "Rotator", "Mesh" and "SpeedTrail", the light-record creator and the lamp
// helpers "HeadLight", "RearLight", "BrakeLight" and "RealBrakeLight" are the attachments'
// (attachments/registration.h); "qzTurret" is the weapons' (weapons/turret.h). The marker
// registry stays empty.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh.h"
#include "model/mesh/mesh_messages.h"
#include "scene/render_messages.h"
#include "video/shader_var_set.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzAdvancedMesh;

// Makes the entity a node names. Clearing *attach makes one that follows the mesh entity's
// placement instead of its node's.
class qzAttachmentFactory {
public:
    virtual ~qzAttachmentFactory() = default;
    virtual qzEntity* CreateNodeEntity(qzAdvancedMesh* mesh, qzSubmesh* submesh,
                                       const qzPropertyList& properties, bool* attach) = 0;
};

// Makes the entity for a light, marker or helper record; each defaults to none.
class qzRecordAttachmentFactory {
public:
    virtual ~qzRecordAttachmentFactory() = default;
    virtual qzEntity* CreateLightEntity(qzAdvancedMesh* mesh, const qzMeshLight& light) {
        return nullptr;
    }
    virtual qzEntity* CreateMarkerEntity(qzAdvancedMesh* mesh, const qzMeshMarker& marker) {
        return nullptr;
    }
    virtual qzEntity* CreateHelperEntity(qzAdvancedMesh* mesh, const qzMeshHelper& helper) {
        return nullptr;
    }
};

template <typename Factory>
class qzAttachmentRegistry {
public:
    // Replaces a factory of the same name.
    void Register(const qzSharedString& name, std::unique_ptr<Factory> factory);
    Factory* Find(const qzSharedString& name) const;
    void Clear() { entries_.clear(); }

private:
    std::vector<std::pair<qzSharedString, std::unique_ptr<Factory>>> entries_;
};

qzAttachmentRegistry<qzAttachmentFactory>& NodeAttachmentFactories();
qzAttachmentRegistry<qzRecordAttachmentFactory>& LightAttachmentFactories();
qzAttachmentRegistry<qzRecordAttachmentFactory>& MarkerAttachmentFactories();
qzAttachmentRegistry<qzRecordAttachmentFactory>& HelperAttachmentFactories();
// The light records' factory when the light registry has none for the name; may be null.
std::unique_ptr<qzRecordAttachmentFactory>& DefaultLightAttachmentFactory();
// Empties every registry and the default light factory (at shut-down, and between tests).
void ClearMeshAttachmentFactories();

class qzAdvancedMesh : public qzEntity {
    QZ_CLASS(qzAdvancedMesh, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzRender, OnRender))
public:
    struct NodeEntity {
        qzSubmesh* submesh = nullptr;  // the submesh it is attached to, or null
        qzEntity* entity = nullptr;    // while held here
        int32_t id = 0;                // while a manager holds it
    };

    qzAdvancedMesh();
    qzAdvancedMesh(qzEntity* owner, const qzSharedString& name, const qzSharedString& suffix);
    qzAdvancedMesh(qzEntity* owner, const qzStaticMesh* mesh);
    ~qzAdvancedMesh() override;

    virtual void OnSceneAdd(uint8_t* payload);
    virtual void OnSceneDel(uint8_t* flag);
    // Draws the mesh in the message's pass with its own effects (a mesh object that draws
    // otherwise binds its own handler); nothing for a mesh with an owner, which draws it.
    virtual void OnRender(qzRender* message);

    // Replaces the mesh (the old one is destroyed once) and makes the node entities.
    qzStaticMesh* LoadMesh(qzEntity* owner, const qzSharedString& name,
                           const qzSharedString& suffix);
    // A clone of `source` sharing its data; null leaves the entity without a mesh.
    qzStaticMesh* SetClonedMesh(qzEntity* owner, const qzStaticMesh* source);
    // Requires a mesh.
    const qzPropertyList& GetMeshProperties() const { return mesh->data->properties; }

    void SetWorldMatrices(const qzMatrix* matrices, int32_t count, const qzVector3& linear,
                          const qzVector3& angular);
    const qzMatrix& GetWorldMatrix() const;
    qzVector3 GetWorldPosition() const;
    qzQuaternion GetWorldRotation() const;
    qzBox TransformBounds(const qzMatrix& matrix) const;
    qzBox GetWorldBounds() const { return TransformBounds(GetWorldMatrix()); }

    uint32_t GetPassMask(uint32_t passId);
    // Draw in the message's pass with its technique override (0: each effect's own); Render
    // only when the mesh has a batch in one of the message's passes.
    void Render(const qzRender& message, qzShaderInstanceBase* overrideEffect);
    void RenderSingle(const qzMatrix& matrix, const qzRender& message,
                      qzShaderInstanceBase* overrideEffect);
    void RenderMatrices(const qzMatrix* matrices, int32_t count, const qzRender& message,
                        qzShaderInstanceBase* overrideEffect);

    void CreateNodeEntities(qzEntity* owner);
    void UpdateNodeEntities();
    void SendEffectVar(const char16_t* name, const char16_t* value);

    qzShaderVarSet variables;
    std::vector<NodeEntity> nodeEntities;
    std::vector<int32_t> listedEntities;
    std::unique_ptr<qzStaticMesh> mesh;
    qzEntity* owner = nullptr;
    std::vector<qzMatrix> worldMatrices;
    qzVector3 linearVelocity{};
    qzVector3 angularVelocity{};
    qzBox bounds{};

private:
    // The node entity of an entry: the held pointer, or the manager's entity for its id.
    qzEntity* EntityOf(const NodeEntity& entry) const;
    void DestroyNodeEntities();
    void AddNodeEntity(qzSubmesh* submesh, qzEntity* entity);
};
