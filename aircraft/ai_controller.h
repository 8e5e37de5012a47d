// The AI controller: `qzAI`, the small engine object that tells one AI-driven vehicle (an
// airplane, a ship, a helicopter or a character) which target to take. It does not steer or
// fire: the vehicle does that with what it is told.
//
// The mission action `qzCreateAI` (mission_actions/create_ai.h) makes one for each vehicle its
// spawners created and adds it to the level's entity manager:
//
//     auto* ai = new qzAI(level);
//     ai->controlled = planeId;          // receives qzAITarget every update
//     ai->candidates = {playerSpawner};  // mission objects or entities to choose among
//     ai->shoot = 1;                     // passed on as it is: 1 may shoot, 0 only move
//     manager->AddEntity(ai);
//
// Every `qzUpdate` it chooses afresh, keeping nothing from the last frame:
// - the controlled entity's position P is its answer to "qzOrientation" (the origin when it is
//   gone or does not answer);
// - each candidate is asked what it stands for (`qzGetTriggerTarget`): a spawner expands to the
//   vehicles it made; a candidate that is gone or does not answer stands for itself;
// - each expanded entity is asked `qzTargetMessage` with a fresh record. Entities that are gone,
//   do not answer or answer priority 0 are passed over; a higher priority wins, equal priorities
//   go to the nearer (squared distance from P), and equal distances to the first in list order.
//   The best priority starts at 0, so only positive priorities are ever chosen (a wreck answers
//   -1 and is never taken);
// - an entity that would win and names a line-of-sight object is looked at with the level's
//   shared view ray (effects/world/view_ray.h) from P + (0, 20, 0) towards its position, 1.1
//   times the distance long: when the static world is met before the object, it is passed over;
// - then `qzAITarget` {chosen id (0: none), shoot flag} goes to the controlled entity, every
//   update, also when nothing was chosen.
// `qzRender` draws nothing; `qzGameReset` deletes the controller through its manager.
//
// Decisions:
// - The level is handed over at construction (the view ray needs its static world); without a
//   level, or a level that has no static world, nothing hides a target.
// - A target standing exactly at the eye is in sight: there is no direction to cast along and
//   nothing can lie between.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <vector>

class qzGeometry;
class qzLevelMLP;

// The eye of the line-of-sight test sits this far above the controlled entity's position.
inline constexpr float kAIEyeHeight = 20.0f;
// The cast reaches this much further than the target, so that it meets the target's object.
inline constexpr float kAISightReach = 1.1f;

class qzAI : public qzEntity {
    QZ_CLASS(qzAI, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzGameReset, OnGameReset))
public:
    // `level` gives the static world that can hide a target; null: nothing hides one.
    explicit qzAI(qzLevelMLP* level = nullptr);

    virtual void OnUpdate(float* elapsed);
    virtual void OnRender(qzRender*) {}
    virtual void OnGameReset(int32_t* payload);

    // The id the controller would choose for a vehicle at `position` (0: none).
    int32_t ChooseTarget(const qzVector3& position);

    int32_t controlled = 0;
    std::vector<int32_t> candidates;
    int32_t shoot = 0;

private:
    // Whether the line from the eye over `position` to `target` meets `sight` first.
    bool InSight(const qzVector3& position, const qzVector3& target, qzGeometry* sight);

    qzLevelMLP* level_ = nullptr;
};
