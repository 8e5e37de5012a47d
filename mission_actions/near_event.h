// `qzNearEvent`: the mission event that fires on a nearness notice (`qzVolumeNear`, two entity
// ids). It then stands for one of the two (refer to target 1: the first; 0: the second) and fires
// its targets; a disabled event ignores notices.
//
// The event belongs to the mission editor: the game's mission reader has no creator for it, and
// nothing in the game sends the notice yet, so it only acts where a notice is sent to it
// directly. What the two ids mean beyond their order is the sender's to say.
//
// Record (own fields first, then the base fields): refer to target (int32). Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <cstdint>

// The two entity ids of a nearness notice.
struct qzVolumeNearInfo {
    int32_t first = 0;
    int32_t second = 0;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzVolumeNearInfo> qzVolumeNear{"qzVolumeNear"};
}  // namespace qzMessages

class qzNearEvent : public qzTrigger {
    QZ_CLASS(qzNearEvent, qzTrigger, QZ_ON(qzMessages::qzVolumeNear, OnVolumeNear),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnVolumeNear(qzVolumeNearInfo* notice);
    // Appends the reported entity, when there is one.
    void OnGetTriggerTarget(qzGetTriggerTarget* record);

    int32_t reportedId = 0;
    int32_t referToTarget = 0;  // 1: the first id; 0: the second; else unchanged
};
