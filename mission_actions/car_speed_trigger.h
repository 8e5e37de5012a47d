// `qzPlayerCarTrigger`: the mission event that waits until a car some mission object stands for
// drives faster than a set speed, then fires its targets.
//
//     auto* tooFast = new qzPlayerCarTrigger;
//     tooFast->speed = 150.0f;                     // as typed: 150 reads as 150 on the speedo
//     playerSpawner->Targets() = {tooFast->GetEntityId()};   // the spawner starts the watch
//
// Every pulse it receives while enabled adds its sender to the watch list (duplicates kept, so
// a sender pulsed twice is watched twice). Each update it asks every watched sender what it
// stands for (`qzGetTriggerTarget`); the first car of an answer whose speed (the length of its
// linear velocity) is above speed x 2.7777777 fires the targets once and ends that watch. Only
// entities of exactly the car class count. A sender that has gone stays watched and answers
// nothing. Disabling the event stops new watches, not those already running. The volume
// messages are accepted and change nothing; nothing is mirrored to clients.
//
// Record: the box rectangle, then the speed (read from data version 50), then the base's part,
// which holds the rectangle a second time; the watch list is not saved.
//
// Decisions: before a file or the editor sets it the speed is 0 (any moving car fires).
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "mission_actions/near_event.h"
#include "scene/frame_messages.h"

#include <cstdint>
#include <vector>

class qzPlayerCarTrigger : public qzTrigger {
    QZ_CLASS(qzPlayerCarTrigger, qzTrigger, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzVolumeEnter, OnVolumeEnter),
             QZ_ON(qzMessages::qzVolumeNear, OnVolumeNear),
             QZ_ON(qzMessages::qzVolumeLeave, OnVolumeLeave),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    // From the speed as typed to the velocity's units.
    static constexpr float kSpeedScale = 2.7777777f;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnUpdate(float* elapsed);
    void OnTrigger(int32_t* sender);
    void OnVolumeEnter(qzVolumeReport*) {}
    void OnVolumeNear(qzVolumeNearInfo*) {}
    void OnVolumeLeave(qzVolumeReport*) {}

    std::vector<int32_t> watched;  // not saved
    float speed = 0.0f;
};
