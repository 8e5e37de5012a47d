// The level runtime and the game context as the world sees them: the main-loop process of a
// loaded level and the session it runs in, holding what the world's load steps, its physics
// ticks and the road networks reach through them.
//
// The race session will own and drive levels and sessions; until it does, these classes carry
// only the members the world needs, and a test or a tool fills them in:
// - the level: the world file's path and the level's name, the entity manager in use (not
//   owned), the road-network pair (slot 0 the traffic network, read second from the world file;
//   slot 1 the network cars attach to, read first; both owned by whoever owns the networks, the
//   entity manager once they are added to it or the world cache), the seven message groups of
//   the frame phases, the physics world the world publishes, and the session;
// - the session (`qzGameContext`): the entity manager it hands its level, the network objects
//   that a physics tick calls, the replay player and recorder whose clocks a tick advances, and
//   the world cache of the dedicated server (made on first use, kept as long as the session).
#pragma once

#include "foundation/message_group.h"
#include "foundation/mlp.h"
#include "foundation/shared_string.h"

#include <memory>

class qzCarNet;
class qzEntityManager;
class qzPhysicsWorld;

// The network server object: called at the start and at the end of every physics tick.
class qzNetworkTick {
public:
    virtual ~qzNetworkTick() = default;
    virtual void BeginTick() = 0;
    virtual void EndTick() = 0;
};

// The network client: reads what its sockets received, once a tick.
class qzNetworkReceiver {
public:
    virtual ~qzNetworkReceiver() = default;
    virtual void Receive() = 0;
};

// The replay player and the recorder, as far as a physics tick moves them.
class qzReplayClock {
public:
    virtual ~qzReplayClock() = default;
    virtual void Advance(float step) = 0;
};

// Whatever the session keeps for the world across levels (the server's world cache).
class qzSessionCache {
public:
    virtual ~qzSessionCache() = default;
};

class qzGameContext {
public:
    virtual ~qzGameContext() = default;
    virtual qzEntityManager* GetEntityManager() = 0;
    virtual qzNetworkTick* NetworkServer() { return nullptr; }
    virtual qzNetworkReceiver* NetworkClient() { return nullptr; }
    // The replay being played, or null.
    virtual qzReplayClock* ReplayPlayer() { return nullptr; }
    // The recorder while recording, or null.
    virtual qzReplayClock* ReplayRecorder() { return nullptr; }

    std::unique_ptr<qzSessionCache> worldCache;  // null until a server world makes it
};

class qzLevelMLP : public qzMLP {
public:
    // The frame phases' groups, in the order they are attached to the entity manager.
    enum Group {
        kUserInputGroup,  // qzUserInput and qzPreUpdate
        kUpdateGroup,
        kFinalUpdateGroup,
        kPreRenderGroup,
        kGameResetGroup,
        kTriggerDestroyGroup,
        kTriggerPreCacheGroup,
        kGroupCount
    };

    qzLevelMLP();

    qzSharedString worldPath;
    qzSharedString levelName;
    qzGameContext* gameContext = nullptr;  // not owned
    qzEntityManager* entityManager = nullptr;
    qzCarNet* roadNetworks[2] = {nullptr, nullptr};
    qzMessageGroup groups[kGroupCount];
    qzPhysicsWorld* physicsWorld = nullptr;  // the world's, published by it
    uint8_t bare = 0;                        // given to the world's SetUpEntities
};
