// The messages the game transport itself sends to the listener of its network node, and the
// records they carry.
//
//     // in the listener's class
//     QZ_ON(qzMessages::qzFilterConnection, OnFilterConnection)
//     void OnFilterConnection(qzFilterConnectionRecord* record) { record->admit = 1; }
//
// Every one passes through the node's delivery with target 0 on the host and 1 on a client.
// `qzServerMessage`: on the host before each LAN announcement (the listener fills the record);
// on a client in discovery mode for each announcement received. `qzFilterConnection`: a TCP
// peer was accepted; the listener sets `admit` to keep it. `qzConnectMessage` (sender: the new
// connection id), `qzDisconnectMessage` (race/session/game_transport.h; sender: the connection
// id on the host, 0 on a client), `qzMPLogout` (a client right after its disconnect on a
// timeout), `qzBogusMessage` (the host's first UDP packet to a client whose hello matched).
// `qzUDPConnect` is the message id of the client's UDP hello.
//
// The server information record stays in the process (its texts are shared strings); only the
// LAN announcement (1,164 bytes) is its wire form.
#pragma once

#include "foundation/message_table.h"
#include "foundation/shared_string.h"
#include "race/session/game_transport.h"

#include <cstdint>

inline constexpr int32_t kServerInfoBlockBytes = 1024;
inline constexpr int32_t kAnnouncementBytes = 1164;
inline constexpr int32_t kAnnouncementNameOffset = 12;
inline constexpr int32_t kAnnouncementNameBytes = 128;
inline constexpr int32_t kAnnouncementBlockOffset = 140;
inline constexpr int32_t kUdpHelloBytes = 16;
inline constexpr int32_t kUdpHelloMarker = 0x458F37F;

struct qzServerInfo {
    int32_t gameId = 0;
    int32_t serverId = 0;
    qzSharedString address;  // the announcement's sender, on the client side
    int32_t port = 0;
    qzSharedString name;
    uint8_t info[kServerInfoBlockBytes] = {};
};

struct qzFilterConnectionRecord {
    qzSharedString address;  // "%d.%d.%d.%d"
    uint8_t admit = 0;
};

struct qzBogusRecord {
    uint8_t bytes[32] = {};
};

namespace qzMessages {
inline constexpr qzMessageKind<qzServerInfo> qzServerMessage{"qzServerMessage"};
inline constexpr qzMessageKind<qzFilterConnectionRecord> qzFilterConnection{"qzFilterConnection"};
inline constexpr qzMessageKind<uint8_t> qzConnectMessage{"qzConnectMessage"};
inline constexpr qzMessageKind<uint8_t> qzMPLogout{"qzMPLogout"};
inline constexpr qzMessageKind<qzBogusRecord> qzBogusMessage{"qzBogusMessage"};
inline constexpr qzMessageKind<int32_t> qzUDPConnect{"qzUDPConnect"};
}  // namespace qzMessages

// Enters the transport's messages into the process's message list (once).
void RegisterTransportMessages();
