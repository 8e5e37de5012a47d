// The script sync: `qzScriptSync`, a timer that runs alike on every machine of a network game.
// Pulsed on the server it is mirrored to the clients; every copy then counts its time down and
// fires its targets when the time has run out (a time of 0 fires at the next update, never at
// once). A pulse during a countdown starts it again; a reset stops it without firing:
//
//     auto* sync = new qzScriptSync;
//     sync->time = 2.0f;               // pulse -> 2 s later its targets fire, on every machine
//
// Each client's copy answers a pulse with `qzSyncMessage` to the server's copy, which keeps the
// connections it still waits for in `pending` (nothing reads the list: the countdown alone
// decides). It answers `qzTriggerText` with no text of its own.
//
// Record (own fields first, then the base's): the time (float).
//
// Decisions:
// - The transports of this program (race/session/loopback_transport.h) have no per-connection
//   message filters, mission objects cannot list a server's connections or send from a client
//   yet, and message handlers are not told the sending connection: the server keeps no pending
//   list and a client sends no reply (each says so once). The countdown and the firing, which
//   every machine runs on its own copy, are whole.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"

#include <cstdint>
#include <vector>

namespace qzMessages {
// One byte, not read; the sender is the client's connection id.
inline constexpr qzMessageKind<uint8_t> qzSyncMessage{"qzSyncMessage"};
}  // namespace qzMessages

class qzScriptSync : public qzTrigger {
    QZ_CLASS(qzScriptSync, qzTrigger, QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzTriggerText, OnTriggerText),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save),
             QZ_ON(qzMessages::qzSyncMessage, OnSyncMessage))
public:
    // The shortest countdown: a time of 0 still waits for the next update.
    static constexpr float kShortest = 1e-9f;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnReset(uint8_t*) { remaining = 0.0f; }
    void OnUpdate(float* dt);
    void OnTriggerMessage(int32_t* sender);
    void OnTriggerText(qzTriggerTextRequest*) {}
    // A client's reply; the server keeps no pending list yet (see above).
    void OnSyncMessage(uint8_t*) {}

    std::vector<int32_t> pending;
    float remaining = 0.0f;
    float time = 0.0f;
};
