// `qzVolumeTrigger`: a spherical trigger zone. It is a mission object of its own kind, not
// derived from `qzTrigger`: it has no enable switch, answers no reset and fires no pulse.
//
// When pulsed it creates entity detectors (entity_detector.h): one fixed at its position when it
// has no anchors, else one for each anchor object that stands for at least one entity (carried
// by the last of them). Each detector watches the entities its subject objects stand for (or,
// without subjects, those of the object that pulsed it) and reports each one that comes in or
// goes out; the volume passes every report, unchanged, to its enter or leave targets in list
// order (`qzVolumeEnter`, `qzVolumeLeave`: enter and leave events, volume_events.h). Every pulse
// adds detectors; earlier ones stay. `qzGetTriggerTarget` is answered, replacing the list, with
// the detectors that still exist.
//
// When mission objects are shown it draws its sphere as three wire circles (at each anchor's
// placement when anchored); the sphere model of the editor comes with the mission editor.
//
// Record: volume type, position, radius, auto-destroy byte, box rectangle, then the enter,
// leave, subject and anchor lists (count and references each). The detectors are not saved.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector3.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger_messages.h"
#include "mission/core/trigger_payloads.h"
#include "scene/level.h"

#include <cstdint>
#include <vector>

class qzVolumeTrigger : public qzEntity {
    QZ_CLASS(qzVolumeTrigger, qzEntity, QZ_ON(qzMessages::qzTriggerDestroy, OnTriggerDestroy),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzTriggerOrientation, OnTriggerOrientation),
             QZ_ON(qzMessages::qzTriggerRender, OnTriggerRender),
             QZ_ON(qzMessages::qzVolumeEnter, OnVolumeEnter),
             QZ_ON(qzMessages::qzVolumeLeave, OnVolumeLeave),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    virtual void OnTriggerDestroy();
    virtual void OnTriggerMessage(int32_t* sender);
    virtual void OnGetTriggerTarget(qzGetTriggerTarget* record);
    virtual void OnTriggerOrientation(qzTriggerOrientation* record);
    virtual void OnTriggerRender(qzTriggerRenderRequest* request);
    virtual void OnVolumeEnter(qzVolumeReport* report);
    virtual void OnVolumeLeave(qzVolumeReport* report);
    virtual void Save(qzSerializeSave* writer);
    virtual void Load(qzSerializeLoad* reader);

    qzLevelMLP* owner = nullptr;
    qzIntRect boxRect;
    std::vector<int32_t> detectors;
    int32_t volumeType = 0;
    qzVector3 position;
    float radius = 10.0f;
    uint8_t autoDestroy = 1;
    std::vector<int32_t> anchors;
    std::vector<int32_t> subjects;
    std::vector<int32_t> enterTargets;
    std::vector<int32_t> leaveTargets;

private:
    void CreateDetector(int32_t anchor, const std::vector<int32_t>& watched);
    void Relay(const std::vector<int32_t>& targets, int32_t messageId, qzVolumeReport* report);
};
