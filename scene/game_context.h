// What the running game offers the subsystems below the game session: the game context (the
// session a level runs in) and its network objects, as the world, missions, cars and effects see
// them.
//
// The game session (race/) owns one game context while a game runs; the context owns the level
// runtime (scene/level.h) and decides whether this machine hosts a network game, joined one, or
// plays alone. The session and the network code live in folders built above the ones that ask,
// so this unit declares what they ask for and the session implements it:
//
// - `qzGameContext`: the entity manager it hands its level; its network role (a server host when
//   it hosts, a client entity manager when it joined); the network objects a physics tick calls;
//   the replay player and recorder whose clocks a tick advances; and the world cache of the
//   dedicated server (made on first use, kept as long as the session). The base answers as a
//   local game that plays no replay: neither a host nor a client;
// - `qzGameNetHost`: the server's network host as a sender, which queues a message for one
//   connection or for all of them (connection 0);
// - `qzNetworkTick`, `qzNetworkReceiver`, `qzReplayClock`: the server and client objects and the
//   replay clocks as far as a physics tick moves them; `qzReplayRecording`: the recorder as the
//   cars and triggers whose messages it keeps see it.
//
//     if (qzGameContext* context = level->gameContext) {
//         if (qzGameNetHost* host = context->GetServerManager()) {
//             host->Send(targetId, messageId, &payload, sizeof(payload), 0);
//         }
//     }
//
// A session that hosts answers its host; a client answers a client manager and no host; a local
// game answers neither. Everything here is used on the game loop's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class qzEntityManager;
class qzSharedString;
struct qzPlayerSlot;

class qzGameNetHost {
public:
    virtual ~qzGameNetHost() = default;
    // Queues the message reliably: to one connection, or to every connection for 0.
    virtual void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
                      int32_t connectionId) = 0;
    // May be lost (over sockets it travels by UDP when the peer has a UDP side); a host without
    // an unreliable path sends it reliably.
    virtual void SendUnreliable(int32_t targetId, int32_t messageId, const void* payload,
                                int32_t size, int32_t connectionId) {
        Send(targetId, messageId, payload, size, connectionId);
    }
    // The ids of the connected peers, in connection order.
    virtual std::vector<int32_t> ConnectionIds() const { return {}; }
};

// The network server object: called at the start and at the end of every physics tick.
class qzNetworkTick {
public:
    virtual ~qzNetworkTick() = default;
    virtual void BeginTick() = 0;
    virtual void EndTick() = 0;
};

// The network client: reads what its sockets received, once a tick, and sends to its host.
class qzNetworkReceiver {
public:
    virtual ~qzNetworkReceiver() = default;
    virtual void Receive() = 0;
    // Sends a message reliably to the host, addressed to an entity of the host's node; false
    // when it could not go (no connection).
    virtual bool SendToHost(int32_t targetId, int32_t messageId, const void* payload,
                            int32_t size) {
        (void)targetId;
        (void)messageId;
        (void)payload;
        (void)size;
        return false;
    }
};

// The replay player and the recorder, as far as a physics tick moves them.
class qzReplayClock {
public:
    virtual ~qzReplayClock() = default;
    virtual void Advance(float step) = 0;
};

// The recorder as the senders of recorded messages see it: a message recorded for a receiver
// at a time is sent to that receiver again at that time when the replay plays.
class qzReplayRecording : public qzReplayClock {
public:
    // The recording clock in seconds.
    virtual float Time() const = 0;
    virtual int32_t RecordEventAt(float time, int32_t receiverId, int32_t messageId,
                                  const void* payload, int32_t length, int32_t sender) = 0;
    int32_t RecordEvent(int32_t receiverId, int32_t messageId, const void* payload, int32_t length,
                        int32_t sender) {
        return RecordEventAt(Time(), receiverId, messageId, payload, length, sender);
    }
};

// Whatever the session keeps for the world across levels (the server's world cache).
class qzSessionCache {
public:
    virtual ~qzSessionCache() = default;
};

class qzGameContext {
public:
    virtual ~qzGameContext() = default;
    // The entity manager the session hands its level; null for a session that has none.
    virtual qzEntityManager* GetEntityManager() { return nullptr; }
    // The server's network host; null unless this machine hosts a network game.
    virtual qzGameNetHost* GetServerManager() { return nullptr; }
    // The client's network entity manager; null unless this machine joined a network game.
    virtual qzEntityManager* GetClientManager() { return nullptr; }
    // The server object a physics tick calls; null unless this machine hosts.
    virtual qzNetworkTick* NetworkServer() { return nullptr; }
    // The client a physics tick reads; null unless this machine joined.
    virtual qzNetworkReceiver* NetworkClient() { return nullptr; }
    // The replay being played, or null.
    virtual qzReplayClock* ReplayPlayer() { return nullptr; }
    // The recorder while recording, or null.
    virtual qzReplayRecording* ReplayRecorder() { return nullptr; }
    virtual bool IsReplayPlaying() { return ReplayPlayer() != nullptr; }
    // The smoothed round-trip time of a client's connection to its host, in seconds; 0 for a
    // game that is not a network client.
    virtual float RoundTripTime() { return 0.0f; }
    // Whether the game races against a ghost file (its ghost file name is not empty).
    virtual bool HasGhostFile() { return false; }
    // The session's players in slot order (vehicles/drivers/player_slot.h); null for a session
    // that keeps none.
    virtual std::vector<qzPlayerSlot>* PlayerSlots() { return nullptr; }
    // Whether this machine has a network client of its own (joined, or hosting and playing),
    // and that client's connection id.
    virtual bool HasNetworkClient() { return false; }
    virtual int32_t NetworkClientId() { return 0; }
    // Asks the session to switch to the script at its next update (replay stopped, the script
    // started as the game's level script); the last request before that update wins.
    virtual void RequestScriptSwitch(const qzSharedString&) {}
    // The slot number of the player slot of that name (the first slot when no name matches; 0
    // for a game without slots).
    virtual int32_t PlayerSlotNumber(const qzSharedString& playerName) {
        (void)playerName;
        return 0;
    }

    std::unique_ptr<qzSessionCache> worldCache;  // null until a server world makes it
    // Ambient traffic runs while this is not 0 (-1 until a game mode sets it).
    int32_t trafficSwitch = -1;
    // The scripted camera shot now running; compared for identity only, never followed.
    const void* scriptedCamera = nullptr;
    // Set: a menu shown over the level never holds the game still (a mission's silent end).
    uint8_t noPause = 0;
};
