// The action trigger: the component that makes a weapon or a move do something to what it
// touches. A collision sphere follows the effect; every object whose geometry overlaps it is
// sent one `qzActionMessage` per configured action (the car spins, drags, has its steering
// blocked or wobbled, or takes a hit), a player's car that was hit may get an effect of its own,
// and the trigger's owner (the effect variable "OwnerID") is told whom it hit
// (`qzActionHitMessage`). The owner itself is never hit.
//
//     <ActionTrigger TTL="0.8" Radius="28" Type="360 Spin" TriggerDelay="1" AutoDestroy="0.3">
//       <PosOffset x="32" y="0" z="0"/>                 <!-- in the effect's own axes -->
//       <Action Type="SpawnEffect" Filename="FX\Dizzy.xml"/>
//     </ActionTrigger>
//
// Action types, from the text of "Type" (letter case ignored): "360 Spin" 0, "Delay" 1,
// "ForceSteer" 2, "Hit" 3, "RandomSteer" 4 (each sent to the touched object as it is),
// "SpawnEffect" -2 (an effect started at the sphere on a hit player's car, told "OwnerID" and
// "HitID"), anything else -1 (nothing). Every "Type" of "ActionTrigger" appends one action
// without a file; every "Action" element appends one with its own "Type" and "Filename".
//
// "TTL" is the trigger's lifetime; the first hit cuts what is left of it to "AutoDestroy"
// (unlimited until given). "TriggerDelay" (seconds, 0 by default) holds back a body that was
// just triggered: with 0 every overlap the physics pass reports triggers, frame after frame;
// a geometry without a body is never held back. The sphere never makes a contact: it vetoes
// every collision it hears. With the variable "ShowActionTrigger" set, the sphere is drawn in
// solid blue in render pass 26.
//
// Decisions:
// - The sphere enters the physics world of the level the trigger runs in (the level given with
//   `SetLevel`, else the running level runtime) when the trigger enters the scene, and leaves
//   the world it is in when the trigger leaves the scene: as with the cars' sensor spheres,
//   the game object that would take it by message belongs to the race session. Without a level
//   or a physics world the trigger lives out its time and touches nothing.
// - A "SpawnEffect" for a trigger that is in no entity manager is not started (nobody would own
//   it).
// Main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/mesh/mesh_messages.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <vector>

class qzBody;
class qzLevelMLP;

class qzActionTrigger : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzActionTrigger, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, Update),
             QZ_ON(qzMessages::qzRender, Render),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnEffectVar),
             QZ_ON(qzMessages::qzCollision, OnCollision))
public:
    static constexpr int32_t kSpin = 0;
    static constexpr int32_t kDelay = 1;
    static constexpr int32_t kForceSteer = 2;
    static constexpr int32_t kHit = 3;
    static constexpr int32_t kRandomSteer = 4;
    static constexpr int32_t kNothing = -1;
    static constexpr int32_t kSpawnEffect = -2;
    // The sphere's collision set-up.
    static constexpr uint32_t kCategoryBits = 16;
    static constexpr uint32_t kCollideBits = 0x204;
    static constexpr int32_t kRenderPass = 26;

    struct Action {
        int32_t type = kNothing;
        qzSharedString fileName;  // the effect of "SpawnEffect"; empty unless given
    };
    struct RecentHit {
        const qzBody* body = nullptr;  // compared, never followed
        float secondsLeft = 0.0f;
    };

    qzActionTrigger();

    // The action type a "Type" text names.
    static int32_t ActionType(const char* text);

    // Puts the sphere into the level's physics world.
    virtual void OnSceneAdd(uint8_t* payload);
    // Takes the sphere out of the physics world it is in.
    virtual void OnSceneDel(uint8_t* quiet);
    // Counts the lifetime and the held-back bodies down; ends the trigger when its time is up.
    virtual void Update(float* elapsed);
    virtual void Render(qzRender* request);
    // The sphere: the placement moved by the position offset along its own axes.
    virtual void OnUpdateOrientation(qzUpdateOrientationMsg* payload);
    // "OwnerID": the entity that is never hit and is told of the hits.
    virtual void OnEffectVar(qzUpdateEffectVarMsg* payload);
    virtual void OnCollision(qzCollisionInfo* payload);

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    // The level whose physics world and player list the trigger uses (null: the running one).
    void SetLevel(qzLevelMLP* level) { level_ = level; }

    float lifetime = 1e9f;          // seconds
    float autoDestroyTime = 1e7f;   // seconds left after the first hit
    float triggerDelay = 0.0f;      // seconds a triggered body is held back
    qzSphereGeometry sphere{1.0f};  // owned; its owner is this trigger
    std::vector<Action> actions;
    qzSharedString ownerIdText;
    int32_t ownerId = 0;
    qzVector3 positionOffset{};
    std::vector<RecentHit> recentHits;

private:
    qzLevelMLP* Level() const;
    bool IsPlayerEntityId(int32_t id) const;
    void SpawnEffect(const Action& action, int32_t hitId);

    qzLevelMLP* level_ = nullptr;
};

// Enters "ActionTrigger" in the effect system's element table.
void RegisterActionTrigger();
