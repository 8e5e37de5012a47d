// What a mission object needs of the game it runs in.
//
// Mission objects belong to a level runtime, and through it to the running game session, which
// decides whether this machine hosts a network game, joined one, or plays alone. The level
// runtime, the session and the network host live in folders built above this one (race/ and
// net/), so this folder declares the little it asks of them and they implement it:
//
// - `qzMissionOwner` stands in for the level runtime that owns every mission object: the only
//   thing asked of it is the session it runs in (null when it runs in none);
// - `qzMissionGameContext` stands in for the session: its network role (a server entity
//   manager when it hosts, a client entity manager when it joined) and whether a replay plays;
// - `qzMissionNetHost` stands in for the server's network host, which queues a message for one
//   connection or for all of them (connection 0).
//
// A session that hosts answers its host; a client answers a client manager and no host; a local
// game answers neither. Everything here is used on the game loop's thread only.
#pragma once

#include <cstdint>

class qzEntityManager;

class qzMissionNetHost {
public:
    virtual ~qzMissionNetHost() = default;
    // Queues the message reliably: to one connection, or to every connection for 0.
    virtual void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
                      int32_t connectionId) = 0;
};

class qzMissionGameContext {
public:
    virtual ~qzMissionGameContext() = default;
    // The server's network host; null unless this machine hosts a network game.
    virtual qzMissionNetHost* GetServerManager() = 0;
    // The client's network entity manager; null unless this machine joined a network game.
    virtual qzEntityManager* GetClientManager() = 0;
    virtual bool IsReplayPlaying() = 0;
};

class qzMissionOwner {
public:
    virtual ~qzMissionOwner() = default;
    // The session the level runs in; null for a level that runs in none.
    virtual qzMissionGameContext* GetGameContext() = 0;
};
