// `qzTimeTrigger`: a mission timer. A pulse starts a countdown of `duration` seconds (again from
// the full duration when one is running; a zero duration still runs for one update); when the
// countdown runs out on an update the trigger fires its targets once and stops. The enable state
// gates only the start; a reset stops the countdown without firing.
//
// The HUD asks it for the elapsed time (kind 0), the remaining time (1) or both (2): one decimal
// ("%.1f") for timers of at most a minute, minutes and seconds ("1:05") for longer ones.
//
// Record: the duration, then the base fields. Loading does not start the timer. Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"

// "m:ss" of a number of seconds; negative and not-a-number read as 0.
qzSharedString FormatMinutesSeconds(float seconds);

class qzTimeTrigger : public qzTrigger {
    QZ_CLASS(qzTimeTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzTriggerText, OnTriggerText),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnReset(uint8_t* unused);
    void OnUpdate(float* elapsed);
    void OnTriggerMessage(int32_t* sender);
    void OnTriggerText(qzTriggerTextRequest* request);

    float remaining = 0.0f;
    float duration = 0.0f;
};
