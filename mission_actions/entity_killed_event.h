// `qzEntityKilledEvent`: the mission event that fires when entities it watches are killed.
//
// A pulse arms it, enabled or not: it registers as a kill listener (`qzAddEntityListener`) with
// the object that pulsed it when that object takes listeners (a car, an aircraft), and else with
// every entity that object stands for (a spawner's cars), adding each to its watched list. A
// kill (`qzEntityKilled` {killer, killed}) takes the killed entity off the list once and sets the
// entity the event then stands for: the killed one (refer to killer 0) or the killer (1). With
// check all 0 the event fires its targets on every kill; with check all 1 only once the watched
// list has become empty. A disabled event ignores kills. It fires nothing when armed.
//
//     auto* wrecked = new qzEntityKilledEvent;
//     wrecked->Targets() = {wreckedMessage};
//     carSpawner->Targets().push_back(wrecked->GetEntityId());   // armed with each new car
//
// Each pulse registers again: a watched id may be listed twice, and one kill then removes one
// copy. The watched list and the reported entity are not saved; a loaded event starts unarmed.
//
// Record (own fields first, then the base fields): refer to killer (int32), check all (int32).
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "world/objects/damage_messages.h"

#include <cstdint>
#include <vector>

class qzEntityKilledEvent : public qzTrigger {
    QZ_CLASS(qzEntityKilledEvent, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzEntityKilled, OnEntityKilled),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);
    // Appends the reported entity, when there is one.
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnEntityKilled(qzEntityKilledInfo* kill);

    int32_t reportedId = 0;
    std::vector<int32_t> watched;
    int32_t referToKiller = 0;  // 1: report the killer; 0: the killed; else unchanged
    int32_t checkAll = 0;       // 0: every kill; 1: the last watched one; else never
};
