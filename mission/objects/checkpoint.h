// `qzCheckpoint`: the race and mission checkpoint, a marker model placed in the world with a
// position and a rotation.
//
// A pulse activates it for one or more entities (the sender itself when it answers
// "qzOrientation", else each entity the sender stands for); each active entity must then pass
// it: reach the checkpoint's sphere and, unless the variable "SphereCheckpoints" is set, stand
// in front of its plane (the plane through the position whose normal is the rotation's negated
// z axis). On passing, the checkpoint takes the entity off its list, tells the car
// (`qzDelCheckpoint`, which counts the passed checkpoint), shows the player the race message
// "Checkpoint" and plays "Checkpoint.WAV" for players' cars, gives the car a pickup chosen from
// its speed (ammunition, health or boost, amounts from the "Checkpoint..." variables), and
// fires its alternate targets, then its targets as the entity. An alternate pulse deactivates
// the entities the sender stands for silently.
//
//     qzCheckpoint* checkpoint = new qzCheckpoint;      // read from a mission script
//     checkpoint->position = {0, 0, 500};
//     manager->AddEntity(checkpoint);
//     SendMessageTo(checkpoint, qzMessages::qzTriggerMessage, &carId);   // the car must pass
//
// Radius: the size when it is not -1, else 3 x the horizontal length of the model's box
// maximum corner. The AI road nodes are those of the cars' road network within the radius and
// in front of the plane, the nearest first among equals; a checkpoint that finds none says
// "Checkpoint has no closest node! AI will fail here" and takes the network's nearest node (or
// none, in a network without nodes) — the race does not depend on them. The race drivers plan
// their routes to them (`qzRouteGoals`).
//
// Decisions:
// - Without a video device the model is still read (its bounds give the radius) but never
//   drawn nor added to the entity manager. The road nodes are found with or without a device:
//   a dedicated server's computer cars route by them as a player's game's do.
// - The race finish object lives in the race session, above this folder: the per-player
//   message goes to it as `qzRaceMessage`, addressed to the entity of class "qzFinish".
// - The HUD map is not built yet: without an entity of class "qzHUDMap" the map list is kept
//   here only, and the first activation says once that the map is not available.
// - The game log is not built yet, so the crossing line goes nowhere.
//
// Record: position, rotation, size, mesh, sound and HUD image names, visual image name,
// always-visible and rotate flags, sphere and plane flags, the alternate targets, then the base
// fields; fields of older data versions as the reader finds them. Main thread only.
#pragma once

#include "foundation/entity_manager.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "vehicles/drivers/race_driver.h"

#include <cstdint>
#include <vector>

class qzAdvancedMesh;
class qzCar;
class qzRoadNode;
class qzTexture;

// An entity passed: its id and the pickup value drawn from its speed (8 bytes, also on the wire).
struct qzCheckpointPass {
    int32_t entityId = 0;
    int32_t value = 0;
};
static_assert(sizeof(qzCheckpointPass) == 8);

// A per-player race message for the race finish object: shown `timer` long (1 = fully).
struct qzRaceMessageRecord {
    int32_t playerIndex = 0;
    float timer = 1.0f;
    qzSharedString text;
    qzTexture* image = nullptr;
};

namespace qzMessages {
inline constexpr qzMessageKind<int32_t> qzTriggerAddCheckpoint{"qzTriggerAddCheckpoint"};
inline constexpr qzMessageKind<qzCheckpointPass> qzTriggerDelCheckpoint{"qzTriggerDelCheckpoint"};
inline constexpr qzMessageKind<qzRaceMessageRecord> qzRaceMessage{"qzRaceMessage"};
}  // namespace qzMessages

// The class name of the race finish object, which takes `qzRaceMessage`.
inline constexpr qzRegisteredName kRaceFinishClassName{"qzFinish"};
// The class name of the HUD map, which keeps a list of checkpoint ids (`hudMapList`).
inline constexpr qzRegisteredName kHUDMapClassName{"qzHUDMap"};

// Enters the messages of the checkpoint and the race end in the message list, once.
void RegisterRaceObjectMessageNames();

// The pickup value of a passing entity from its squared speed.
int32_t CheckpointPickupValue(float speedSquared);
// Gives the car the pickup of the value (k = value mod 6: 0..2 ammunition, 3 health, 4 boost).
void GiveCheckpointPickup(qzCar* car, int32_t value);

class qzCheckpoint : public qzTrigger, public qzRouteGoals {
    QZ_CLASS(qzCheckpoint, qzTrigger, QZ_ON(qzMessages::qzTriggerPreCache, OnTriggerPreCache),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzTriggerOrientation, OnTriggerOrientation),
             QZ_ON(qzMessages::qzTriggerAlternateMessage, OnTriggerAlternateMessage),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGameReset, OnGameReset), QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzVisTest, OnVisTest), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzTriggerRender, OnTriggerRender),
             QZ_ON(qzMessages::qzTriggerAddCheckpoint, OnTriggerAddCheckpoint),
             QZ_ON(qzMessages::qzTriggerDelCheckpoint, OnTriggerDelCheckpoint),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save),
             QZ_ON(qzMessages::qzGetHUDData, OnGetHUDData))
public:
    qzCheckpoint() = default;
    ~qzCheckpoint() override;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;

    void OnTriggerPreCache(uint8_t* unused);
    void OnGetTriggerTarget(qzGetTriggerTarget* query);
    void OnOrientation(qzCarPlacement* placement);
    void OnTriggerOrientation(qzTriggerOrientation* placement);
    void OnTriggerAddCheckpoint(int32_t* entityId);
    void OnTriggerDelCheckpoint(qzCheckpointPass* pass);
    void OnTriggerMessage(int32_t* sender);
    void OnTriggerAlternateMessage(int32_t* sender);
    void OnGameReset(int32_t* unused);
    void OnSceneAdd(uint8_t* unused);
    void OnSceneDel(uint8_t* unused);
    void OnUpdate(float* elapsed);
    void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message);
    void OnTriggerRender(qzTriggerRenderRequest* request);
    void OnGetHUDData(qzHUDDataInfo* record);

    // The crossing radius for a model (null: no model, the box counts as empty).
    float GetRadius(const qzAdvancedMesh* model) const;
    float Radius() const { return GetRadius(Model()); }
    // Always visible, or some pending entity is a player's.
    bool IsVisible() const;
    // The model, through the pointer or the manager's entity.
    qzAdvancedMesh* Model() const;
    // Whether the point passes: inside the sphere and (unless sphere checkpoints) in front.
    bool Passes(const qzVector3& point) const;

    std::vector<int32_t> pending;
    qzVector3 position;
    qzQuaternion rotation;
    float size = -1.0f;
    qzSharedString meshName{u"Checkpoint.QZM"};
    qzSharedString soundName{u"Checkpoint.WAV"};
    qzSharedString hudImageName{u"Checkpoint.QZT"};
    qzSharedString visualImageName;
    std::vector<int32_t> alternateTargets;
    uint8_t alwaysVisible = 0;
    uint8_t rotate = 1;
    float spinTime = 0.0f;
    std::vector<qzRoadNode*> aiNodes;
    const std::vector<qzRoadNode*>& GetRouteGoals() const override { return aiNodes; }
    qzRoadNode* closestAINode = nullptr;
    uint8_t sphereFlag = 0;
    uint8_t planeFlag = 0;
    // Owned: loaded at pre-cache, released with the checkpoint.
    qzTexture* hudImage = nullptr;
    qzTexture* visualImage = nullptr;

private:
    void CreateModel();
    void DestroyModel();
    void FindRoadNodes();
    void Activate(int32_t entityId);
    // The HUD map's list, or null without a map.
    std::vector<int32_t>* HUDMapList() const;

    qzAdvancedMesh* model_ = nullptr;  // owned while it is not an entity of the manager
    int32_t modelId_ = 0;
};

// The HUD map's checkpoint list (the map itself comes with the HUD): the entity of class
// "qzHUDMap" answers this message with its list.
namespace qzMessages {
inline constexpr qzMessageKind<std::vector<int32_t>*> qzGetHUDMapList{"qzGetHUDMapList"};
}
