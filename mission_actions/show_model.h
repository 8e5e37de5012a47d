// `qzShowModel`: the mission action that shows a marker model in the world while it is active,
// by default the arrow "Models\Arrow.QZM", to point the player at something. Without linked
// objects the model stands at the action's own position and rotation; with linked objects (a
// spawner, a trigger...) a copy is drawn on every entity each of them stands for, placed by the
// action's position and rotation in that entity's frame (so a position of 0, 40, 0 floats it
// above the entity); entities that report themselves destroyed (health 0 out of a maximum other
// than 0) are left out.
//
//     auto* marker = new qzShowModel;
//     marker->model = u"Models\\Marker.QZM";
//     marker->position = {0.0f, 60.0f, 0.0f};
//     marker->targets = {rivalSpawner};        // over the rival's car
//     raceStart->Targets().push_back(marker->GetEntityId());
//
// The model is a mesh entity (`qzAdvancedMesh`) that the action owns. It is built before the
// mission starts (`qzTriggerPreCache`) with the level's scene variables as its parent set, joins
// the entity manager when the action is pulsed (while enabled; the pulse is mirrored to network
// clients and the targets fire as the sender) and is taken back by a reset, which hides the model
// until the next pulse. Every update places the mesh entity at the first live entity of the first
// linked object (or at the own placement); drawing (`qzRender`, while shown) places each copy
// itself and skips copies outside the camera's frustum. `qzTriggerOrientation` answers the own
// placement; `qzOrientationMessage` moves it (position added, rotation composed).
//
// Record (own fields first, then the base's): model (string), collision (byte; kept and saved,
// nothing reads it), the linked objects (an id list; files before data version 16 hold one
// reference, kept when not null), position (three floats), rotation (four floats). Save always
// writes the id list.
//
// Decisions:
// - Destroy takes the mesh back out of the manager before the action goes, so the mesh never
//   outlives the action that owns it.
// - A model that cannot be read leaves a mesh entity without a mesh, which draws nothing.
// - The mission editor's marker (`qzTriggerRender`) draws the model at the own placement or at
//   each linked object's placement, without a frustum test.
// Main thread only.
#pragma once

#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "world/objects/world_messages.h"

#include <cstdint>
#include <vector>

class qzAdvancedMesh;

class qzShowModel : public qzTrigger {
    QZ_CLASS(qzShowModel, qzTrigger, QZ_ON(qzMessages::qzTriggerPreCache, OnPreCache),
             QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTrigger), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzTriggerOrientation, OnTriggerOrientation),
             QZ_ON(qzMessages::qzTriggerRender, OnTriggerRender),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save),
             QZ_ON(qzMessages::qzOrientationMessage, OnOrientationMessage))
public:
    // The first data version whose files hold a list of linked objects.
    static constexpr int32_t kTargetListVersion = 16;

    ~qzShowModel() override;

    void Destroy() override;
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    virtual void OnPreCache(uint8_t* unused);
    virtual void OnReset(uint8_t* unused);
    virtual void OnTrigger(int32_t* sender);
    virtual void OnUpdate(float* elapsed);
    virtual void OnTriggerRender(qzTriggerRenderRequest* request);
    virtual void OnRender(qzRender* request);
    virtual void OnTriggerOrientation(qzTriggerOrientation* record);
    virtual void OnOrientationMessage(qzOrientation* record);

    // The mesh entity: the one held, or the one in the manager; null when there is none.
    qzAdvancedMesh* Mesh() const;
    qzMatrix OwnPlacement() const { return MatrixFromQuaternionPosition(rotation, position); }
    // Where the model stands on an entity: the own placement in the entity's frame. False (and
    // no placement) for an entity that reports itself destroyed; the identity for one that
    // tells nothing of its placement.
    bool PlacementOn(int32_t entity, qzMatrix* placement);

    uint8_t visible = 0;
    qzAdvancedMesh* mesh = nullptr;  // owned while it is not in the manager
    int32_t meshId = 0;              // while the manager holds it
    std::vector<int32_t> targets;
    qzVector3 position;
    qzQuaternion rotation;
    qzSharedString model = u"Models\\Arrow.QZM";
    uint8_t collision = 0;

private:
    void CreateMesh();
    // Takes the mesh back out of the manager (held again, not destroyed).
    void TakeMeshBack();
};
