// `qzResetTrigger`: when fired (and enabled) it sends each of its targets that still exists
// `qzTriggerReset` instead of a pulse, returning counters, timers and the race finish object to
// their starting state. A race script fires it once the cars exist, so that the race finish
// object builds its racer table.
//
//     reset->Targets() = {finishId};
//     SendMessageTo(reset, qzMessages::qzTriggerMessage, &sender);   // the finish starts a race
//
// Record: the base fields only. Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"

class qzResetTrigger : public qzTrigger {
    QZ_CLASS(qzResetTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage))
public:
    void OnTriggerMessage(int32_t* sender);
};
