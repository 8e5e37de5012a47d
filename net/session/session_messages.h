// The messages of the multiplayer race session, as they travel between the host and its players
// (`qzMPLogin`, `qzPingMessage` and `qzDisconnectMessage` are the game's, race/session/
// game_transport.h).
//
//     session.SendToAll(qzMessages::qzMPStart.Id(), &raceMode, sizeof(raceMode));
//
// Payloads are the wire bytes: the player record (708 bytes) and the game record (5,948) are
// written and read field by field (net/session/session_records.h); `qzChatMessage` is UTF-16
// text without a terminator, its length given by the payload size; `qzMPPushLink` carries a
// menu name in a 128-byte text field; the rest carry one int32 or one byte.
#pragma once

#include "foundation/message_table.h"
#include "net/session/session_records.h"
#include "race/session/game_transport.h"

#include <cstdint>

struct qzMPPlayerBytes {
    uint8_t bytes[qzMPPlayerRecord::kSize] = {};
};
struct qzMPGameBytes {
    uint8_t bytes[qzMPGameRecord::kSize] = {};
};
struct qzMPMenuName {
    uint8_t bytes[128] = {};
};

namespace qzMessages {
inline constexpr qzMessageKind<qzMPPlayerBytes> qzMPPlayerMessage{"qzMPPlayerMessage"};
inline constexpr qzMessageKind<qzMPGameBytes> qzMPGameMessage{"qzMPGameMessage"};
inline constexpr qzMessageKind<char16_t> qzChatMessage{"qzChatMessage"};
inline constexpr qzMessageKind<int32_t> qzMPStart{"qzMPStart"};
inline constexpr qzMessageKind<qzMPMenuName> qzMPPushLink{"qzMPPushLink"};
inline constexpr qzMessageKind<uint8_t> qzMPPopLink{"qzMPPopLink"};
inline constexpr qzMessageKind<uint8_t> qzMPClearStack{"qzMPClearStack"};
inline constexpr qzMessageKind<uint8_t> qzMPReady{"qzMPReady"};
}  // namespace qzMessages

// Enters the session's messages into the process's message list (once).
void RegisterSessionMessages();
