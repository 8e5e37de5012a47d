// `qzEnterEvent` and `qzLeaveEvent`: the events a volume trigger (volume_trigger.h) tells of
// each entity that comes into, or goes out of, one of its detectors. An enabled event fires its
// targets and remembers one entity of the report, which later actions ask for with
// `qzGetTriggerTarget`: the entity that came or went (refer to 0), or the anchor that carries
// the reporting detector (refer to 1, "Refer to Target"; nothing for a fixed volume); any other
// value remembers nothing. The remembered entity is not saved and not cleared by resets.
//
// Record: refer to, then the base fields. Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

// The remembered entity and the refer-to word, shared by the two events.
struct qzVolumeEventState {
    int32_t rememberedEntity = 0;
    int32_t referTo = 0;
};

class qzEnterEvent : public qzTrigger {
    QZ_CLASS(qzEnterEvent, qzTrigger, QZ_ON(qzMessages::qzVolumeEnter, OnVolumeEnter),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnVolumeEnter(qzVolumeReport* report);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);

    qzVolumeEventState state;
};

class qzLeaveEvent : public qzTrigger {
    QZ_CLASS(qzLeaveEvent, qzTrigger, QZ_ON(qzMessages::qzVolumeLeave, OnVolumeLeave),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnVolumeLeave(qzVolumeReport* report);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);

    qzVolumeEventState state;
};
