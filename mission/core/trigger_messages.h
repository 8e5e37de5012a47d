// The messages every mission object understands or sends.
//
// The firing messages carry the entity id of the object on whose behalf targets are fired; a
// received `qzTriggerMessage` is a pulse. `qzTriggerDelay` is the probe of the two delivery
// passes (see mission/core/trigger.h): a target that handles it is served after every other
// target of the list. The switches and the enabled query have no payload or one byte; the
// serialisation messages carry the writer or the reader of the mission script file.
#pragma once

#include "foundation/message_table.h"

#include <cstdint>

class qzSerializeLoad;
class qzSerializeSave;

namespace qzMessages {
inline constexpr qzMessageKind<int32_t> qzTriggerMessage{"qzTriggerMessage"};
// The alternate (else) link.
inline constexpr qzMessageKind<int32_t> qzTriggerAlternateMessage{"qzTriggerAlternateMessage"};
// The force flag of the firing.
inline constexpr qzMessageKind<uint8_t> qzTriggerDelay{"qzTriggerDelay"};

inline constexpr qzMessageKind<void> qzTriggerDestroy{"qzTriggerDestroy"};
// Sent once a script has been read into a level: objects load what they need now.
inline constexpr qzMessageKind<uint8_t> qzTriggerPreCache{"qzTriggerPreCache"};
inline constexpr qzMessageKind<void> qzTriggerEnable{"qzTriggerEnable"};
inline constexpr qzMessageKind<void> qzTriggerDisable{"qzTriggerDisable"};
// The receiver writes its enabled byte.
inline constexpr qzMessageKind<uint8_t> qzTriggerEnabled{"qzTriggerEnabled"};

inline constexpr qzMessageKind<::qzSerializeLoad> qzSerializeLoad{"qzSerializeLoad"};
inline constexpr qzMessageKind<::qzSerializeSave> qzSerializeSave{"qzSerializeSave"};
}  // namespace qzMessages
