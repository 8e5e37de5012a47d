// The base of the mission objects: triggers, events, actions and spawners.
//
// A mission object lives in the level's entity manager, is reached only by its entity id and
// talks to other objects only by messages. `qzTrigger` gives each one an enable state, the
// editor's box rectangle (kept for the mission editor, unused at run time), its normal link (a
// list of target entity ids, in the order saved), the saving and loading of these fields through
// the mission script file (mission/core/serialize_save.h, serialize_load.h), and the firing of
// its targets:
//
//     class qzRelay : public qzTrigger {
//         QZ_CLASS(qzRelay, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnPulse))
//     public:
//         void OnPulse(int32_t* sender) {
//             if (IsEnabledFlag()) { ReplicateToClients(GetEntityId(), *sender); FireTargets(0); }
//         }
//     };
//
// A derived class's Save writes its own fields and then calls its base's Save; Load reads in
// the same order, so a record holds the most derived fields first and these base fields last.
//
// Firing goes through `SendTriggerMessage`, in two passes over the list: the first serves every
// target that does not take `qzTriggerDelay` (the probe is a real dispatch), the second serves
// those that do, so delay objects run after every other target. The list is read again after
// each step, so a handler that changes it is followed as it then stands; unknown ids are
// skipped. A network client fires nothing unless the firing is forced: by the caller, or, for
// FireTargets and FireTargetsAs, by the object's force-fire byte, which objects read into an
// already running level carry (`g_TriggerForceFire`). A server mirrors the pulses its objects
// receive to every client (`ReplicateToClients`).
//
// The manager is kept busy while a list is served, so a handler may destroy any object (the
// firing one included) and its deletion waits until delivery ends. Objects that fire one
// another in a circle would recurse without end: deliveries nested deeper than
// `kMaxFiringDepth` are dropped with one console line, and so is the rest of that cascade.
//
// Everything runs on the game loop's thread.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/rect.h"
#include "mission/core/trigger_messages.h"
#include "scene/game_context.h"
#include "scene/level.h"

#include <cstdint>
#include <vector>

// The process-wide force-fire switch: set while further scripts are read into a running level,
// and copied by every mission object at its construction.
extern uint8_t g_TriggerForceFire;

class qzTrigger : public qzEntity {
    QZ_CLASS(qzTrigger, qzEntity, QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerEnable, Enable),
             QZ_ON(qzMessages::qzTriggerDisable, Disable),
             QZ_ON(qzMessages::qzTriggerEnabled, IsEnabled),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    qzTrigger();
    ~qzTrigger() override = default;

    // Deletes the object through its entity manager (hides the entity's Destroy(flag)).
    virtual void Destroy();
    virtual void Enable();
    virtual void Disable();
    virtual void IsEnabled(uint8_t* enabled);
    virtual void Save(qzSerializeSave* writer);
    virtual void Load(qzSerializeLoad* reader);

    // Own targets; forced when `force` or the force-fire byte is set.
    void FireTargets(uint8_t force);
    void FireTargetsAs(int32_t sender, uint8_t force);
    // The given list; forced by the argument alone.
    void FireTargetList(const std::vector<int32_t>& list, uint8_t force);
    void FireTargetListAs(int32_t sender, const std::vector<int32_t>& list, uint8_t force);
    void FireAlternateList(const std::vector<int32_t>& list, uint8_t force);
    void FireAlternateListAs(int32_t sender, const std::vector<int32_t>& list, uint8_t force);

    // Mirrors one received pulse to the clients when this machine hosts and no replay plays.
    void ReplicateToClients(int32_t targetId, int32_t senderId);

    qzLevelMLP* GetOwner() const { return owner_; }
    void SetOwner(qzLevelMLP* owner) { owner_ = owner; }
    // The owner's session, or null.
    qzGameContext* GetGameContext() const;
    const qzIntRect& GetBoxRect() const { return boxRect_; }
    void SetBoxRect(const qzIntRect& rect) { boxRect_ = rect; }
    bool IsEnabledFlag() const { return enabled_ != 0; }
    uint8_t GetForceFire() const { return forceFire_; }
    void SetForceFire(uint8_t forceFire) { forceFire_ = forceFire; }
    std::vector<int32_t>& Targets() { return targets_; }
    const std::vector<int32_t>& Targets() const { return targets_; }

private:
    qzLevelMLP* owner_ = nullptr;
    qzIntRect boxRect_;
    uint8_t enabled_ = 1;
    uint8_t forceFire_ = 0;
    std::vector<int32_t> targets_;
};

// Deliveries nested deeper than this are dropped: objects firing one another in a circle.
inline constexpr int kMaxFiringDepth = 256;

// One nested step of firing, for objects that pass a pulse or a reset straight to their
// targets instead of through `SendTriggerMessage`: the step shares the delivery depth, and when
// `Entered()` is false the object must send nothing (the circle has been reported).
class qzFiringDepthScope {
public:
    qzFiringDepthScope();
    ~qzFiringDepthScope();
    qzFiringDepthScope(const qzFiringDepthScope&) = delete;
    qzFiringDepthScope& operator=(const qzFiringDepthScope&) = delete;
    bool Entered() const { return entered_; }

private:
    bool entered_;
};

// The two delivery passes of a firing message to the ids of `list`, in `manager`. Nothing is
// delivered without an owner or a manager, nor on a network client unless `force` is 1.
void SendTriggerMessage(qzLevelMLP* owner, qzEntityManager* manager, int32_t sender,
                        const std::vector<int32_t>& list, uint8_t force);
void SendTriggerAlternateMessage(qzLevelMLP* owner, qzEntityManager* manager, int32_t sender,
                                 const std::vector<int32_t>& list, uint8_t force);
