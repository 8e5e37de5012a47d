// Pedestrians: figures of a pedestrian type (pedestrians/ped_type.h) standing in a level. A
// pedestrian is a skinned body driven by a skeleton, with a physics box that keeps it out of
// cars and lands it on the ground; mission scripts place it, give it a target to look at,
// animate and kill it.
//
// `qzSmartPed` is the base: body, box, animation state, falling and landing, turning towards
// its target, visibility and drawing; damage takes its health and kills it. `qzScriptPed` is
// the one the pedestrian spawner builds (pedestrians/ped_spawner.h): it takes script commands
// (`qzPedScript`), tests its line of sight to its target every quarter second, answers what a
// target is asked, and takes no damage. A scripted pedestrian never walks: it stands in Idle
// until a command kills it.
//
//     auto* ped = new qzScriptPed(level, FindPedType(u"Walker"));
//     ped->Place(position, rotation);                 // enters the level's entity manager
//     qzPedScriptInfo script;  script.targetId = carId;
//     SendMessageTo(ped, qzMessages::qzPedScript, &script);
//
// Placement: the box's edges are the type's bounds size x 1.61 and its centre lies
// (bounds centre y + 10) x 1.61 above the pedestrian's position; the model is drawn at scale
// 1.61 from the box centre less bounds centre y x 1.61, so a body whose feet are 10 units below
// its origin stands with its feet on the position. While it falls the box is pushed out of the
// world and the cars along their contact normals: the physics solver never moves a pedestrian.
//
// Animation states: 0 Idle, 7 Dead (8 only between Init and the first SetMode(0)). A script
// command with mode 3 ("Dead") kills; any other mode stands in Idle (a dead pedestrian plays
// Idle again but keeps its health until a command sets it).
//
// Decisions taken here:
//   - The box's "filter flag" of the other side is its category bits: 0x10 (sensors and rays)
//     is ignored, world (1), 2 and car bodies (0x200) push the pedestrian.
//   - Die sounds share one timer, counted down once per engine frame (the engine's frame
//     counter tells the first pedestrian of a frame); one starts only while it is below 0.
//   - The pedestrian does not ask the video device for occlusion queries: both of their
//     notifications would do nothing.
//   - Without a video device (or a body) the figure animates and collides but draws nothing.
//
// Main thread only; a pedestrian belongs to its entity manager and goes with a game reset.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/animation/skeleton.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/types/camera_messages.h"
#include "world/objects/damage_messages.h"
#include "world/objects/world_messages.h"
#include "world/roads/path_node.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzLevelMLP;
class qzPedType;

// In-process only (it carries an animation pointer): a script command to a pedestrian.
struct qzPedScriptInfo {
    uint8_t setMode = 0;
    int32_t mode = 0;  // 0 "Idle" ... 3 "Dead" ... 10 "AI Terrorist 1"
    uint8_t animationFlag = 0;
    qzAnimation* animation = nullptr;
    uint8_t setHealth = 0;
    float health = 0.0f;
    uint8_t setMaxHealth = 0;
    float maxHealth = 0.0f;
    int32_t targetId = 0;  // 0 keeps the current target
};

namespace qzMessages {
inline constexpr qzMessageKind<qzPedScriptInfo> qzPedScript{"qzPedScript"};
}

class qzSmartPed : public qzEntity {
    QZ_CLASS(qzSmartPed, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzDamageMessage, OnDamage),
             QZ_ON(qzMessages::qzExtDamageMessage, OnExtDamage))
public:
    static constexpr float kScale = 1.61f;
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kDead = 7;
    static constexpr int32_t kUnset = 8;
    static constexpr uint32_t kCategory = 0x1004;
    static constexpr uint32_t kCollide = 0x1202;
    static constexpr uint32_t kCollideFalling = 0x1203;

    struct ContactPlane {
        qzVector3 normal;
        float distance = 0.0f;
        float depth = 0.0f;
    };

    // Builds the figure of the type (Init). A null type makes a figure without body or bones.
    qzSmartPed(qzLevelMLP* level, qzPedType* type);
    ~qzSmartPed() override;

    void Init(qzPedType* type);
    void SetMode(int32_t state);
    void Kill(uint8_t alreadyDead);
    void GetAim(qzVector3& movePoint, qzVector3& lookPoint);
    float GetSpeed() const;

    // The pedestrian's position is the box centre less the lift.
    void SetPosition(const qzVector3& position);
    qzVector3 GetPosition();
    void SetRotation(const qzQuaternion& rotation);
    qzQuaternion GetRotation();
    // Sets the placement and adds the pedestrian to the level's entity manager.
    int32_t Place(const qzVector3& position, const qzQuaternion& rotation);

    void OnGameReset(int32_t*) { Destroy(1); }
    void OnSceneAdd(uint8_t*);
    void OnSceneDel(uint8_t*);
    void OnUpdate(float* dt);
    void OnVisTest(qzVisTest* test) { VisTest(test, 2000.0f); }
    void OnRender(qzRender* request);
    void OnContact(qzContactInfo* contact);
    void OnDamage(qzDamageMessageInfo* damage);
    // The payload is a qzExtDamageMessageInfo (the message is declared without a type).
    void OnExtDamage(void* payload);

    // The shared Die-sound timer (seconds; a sound may start while it is below 0).
    static float& SoundTimer();

    qzLevelMLP* level = nullptr;
    qzPedType* type = nullptr;
    std::unique_ptr<qzSkeleton> skeleton;
    qzBoxGeometry box{{0.5f, 0.5f, 0.5f}};
    float health = 25.0f;
    float maxHealth = 25.0f;
    int32_t animationState = kUnset;
    uint8_t falling = 0;
    float fallSpeed = 0.0f;
    std::vector<ContactPlane> contactPlanes;
    qzPathNode* currentNode = nullptr;
    qzPathNode* nextNode = nullptr;
    float positionOffset = 0.0f;
    int32_t targetId = 0;
    uint8_t seesTarget = 0;

protected:
    void VisTest(qzVisTest* test, float farLimit);
    // Runs OnSceneAdd's shared part: the box into the world, enabled.
    void EnterWorld();
    // The pedestrian's own damage step (none for a scripted one).
    virtual void TakeDamage(qzDamageMessageInfo* damage);
    void StopFalling();
    void StartFalling();
    float Lift() const;
    qzVector3 ModelOrigin();

    bool inWorld_ = false;
};

class qzScriptPed : public qzSmartPed {
    QZ_CLASS(qzScriptPed, qzSmartPed, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzPedScript, OnPedScript),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzGetGeometry, OnGetGeometry),
             QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage),
             QZ_ON(qzMessages::qzDamageMessage, OnDamage),
             QZ_ON(qzMessages::qzCamModeOverride, OnCamModeOverride),
             QZ_ON(qzMessages::qzCamMode, OnCamMode),
             QZ_ON(qzMessages::qzAddEntityListener, OnAddEntityListener),
             QZ_ON(qzMessages::qzDelEntityListener, OnDelEntityListener),
             QZ_ON(qzMessages::qzCollision, OnCollision))
public:
    static constexpr float kSightInterval = 0.25f;

    qzScriptPed(qzLevelMLP* level, qzPedType* type);
    ~qzScriptPed() override;

    void OnSceneAdd(uint8_t*);
    void OnSceneDel(uint8_t* flag) { qzSmartPed::OnSceneDel(flag); }
    void OnPedScript(qzPedScriptInfo* script);
    void OnUpdate(float* dt);
    void OnVisTest(qzVisTest* test) { VisTest(test, 4000.0f); }
    void OnRender(qzRender* request) { qzSmartPed::OnRender(request); }
    void OnOrientation(qzCarPlacement* placement);
    void OnGetGeometry(qzGeometry** geometry) { *geometry = &box; }
    void OnTargetMessage(qzTargetMessageInfo* target);
    void OnDamage(qzDamageMessageInfo*) {}
    void OnCamModeOverride(qzCamModeOverrideRequest*) {}
    void OnCamMode(qzCamMode*) {}
    void OnAddEntityListener(int32_t* id);
    void OnDelEntityListener(int32_t* id);
    void OnCollision(qzCollisionInfo* collision) { collision->keep = 0; }

    int32_t scriptMode = 0;
    uint8_t scriptAnimationFlag = 0;
    qzAnimation* scriptAnimation = nullptr;
    float sightTimer = 0.0f;
    qzPathNode spareA;
    qzPathNode spareB;
    std::vector<int32_t> listeners;
    float priority = 0.1f;
    // The script animations the skeleton binds (the spawner's, a modifying action's), kept alive
    // as long as the pedestrian, whichever of them goes first.
    std::vector<std::shared_ptr<qzAnimation>> heldAnimations;

    // Binds a script animation to the skeleton and holds it; one already held is not bound
    // again, so that commands repeated on the same pedestrian do not pile up bindings.
    void HoldAnimation(const std::shared_ptr<qzAnimation>& animation);

protected:
    void TakeDamage(qzDamageMessageInfo*) override {}
};

// Enters the pedestrians' message names in the message-name map, once.
void RegisterPedestrianNames();
