// What the running game offers the subsystems below the game session: the game context and its
// network host, as the world, missions, cars and effects see them.
//
// The game session (race/) owns one game context while a game runs; the context owns the level
// runtime (scene/level.h) and decides whether this machine hosts a network game, joined one, or
// plays alone. The session and the network code live in folders built above the ones that ask,
// so this unit declares what they ask for and the session implements it:
//
// - `qzGameContext`: its network role (a server host when it hosts, a client entity manager
//   when it joined) and whether a replay plays. The base answers as a local game that plays no
//   replay: neither a host nor a client manager;
// - `qzGameNetHost`: the server's network host as a sender, which queues a message for one
//   connection or for all of them (connection 0).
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

class qzEntityManager;

class qzGameNetHost {
public:
    virtual ~qzGameNetHost() = default;
    // Queues the message reliably: to one connection, or to every connection for 0.
    virtual void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
                      int32_t connectionId) = 0;
};

class qzGameContext {
public:
    virtual ~qzGameContext() = default;
    // The server's network host; null unless this machine hosts a network game.
    virtual qzGameNetHost* GetServerManager() { return nullptr; }
    // The client's network entity manager; null unless this machine joined a network game.
    virtual qzEntityManager* GetClientManager() { return nullptr; }
    virtual bool IsReplayPlaying() { return false; }
};
