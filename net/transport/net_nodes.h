// The network nodes: entity managers whose entities messages reach across the game transport.
// `qzNetHost` stands over a `qzSocketServer`, `qzNetClient` over a `qzSocketClient`.
//
//     qzNetHost* host = new qzNetHost;
//     host->AttachServer(&server);
//     host->SetListener(&session);                  // target 0 on the host
//     host->AddEntity(car);                          // a car any peer may address by id
//     host->Send(car->GetEntityId(), messageId, &record, sizeof(record), 0);   // every peer
//
// A packet names a target: 0 is the host's listener, 1 a client's listener, any other id an
// entity of the receiving node; an unknown id is dropped without a trace (on a client, 0 too).
// The host passes the peer's connection id as the sender, a client passes 0. Connection ids come
// from the host node's own id counter (`NextEntityId`, from 3), so no connection id equals an
// entity id the node gave out.
//
// Decisions:
// - The per-connection filter maps (`qzNetConnection::FindFilter`) are kept for their owner to
//   fill, but delivery does not consult them: the dedicated server that fills them is not built.
// - A transport object has one node at a time: attaching it to another node detaches it from
//   the first (which then sends nothing), so the session binds its own node back after a game.
//   Deleting a node deletes neither its transport nor its listener; each forgets the other.
// - A listener is any message target (`qzEntity`); `qzNetworkListenerTarget` lets an object
//   that answers `qzNetworkListener` (the game root) stand as one.
// Main thread (or the one thread that runs the transport).
#pragma once

#include "foundation/entity.h"
#include "foundation/entity_manager.h"
#include "race/session/game_transport.h"

#include <cstdint>

class qzSocketClient;
class qzSocketServer;

class qzNetHost : public qzEntityManager {
public:
    qzNetHost();
    ~qzNetHost() override;

    // Binds the server to this node (both ways); returns it.
    qzSocketServer* AttachServer(qzSocketServer* server);
    qzSocketServer* Server() const { return server_; }
    void SetListener(qzEntity* listener) { listener_ = listener; }
    qzEntity* Listener() const { return listener_; }

    // The counter, which then moves on by one.
    int32_t NextEntityId() { return TakeNextId(); }
    int32_t NewId() override { return NextEntityId(); }

    void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
              int32_t connectionId);
    void SendUnreliable(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
                        int32_t connectionId);
    // Hands a message to the listener (target 0) or an entity; 0 when nobody took it.
    int32_t Deliver(int32_t targetId, int32_t messageId, void* payload, int32_t size,
                    int32_t sender);

private:
    qzSocketServer* server_ = nullptr;
    qzEntity* listener_ = nullptr;
};

class qzNetClient : public qzEntityManager {
public:
    qzNetClient();
    ~qzNetClient() override;

    qzSocketClient* AttachConnection(qzSocketClient* client);
    qzSocketClient* Connection() const { return client_; }
    void SetListener(qzEntity* listener) { listener_ = listener; }
    qzEntity* Listener() const { return listener_; }

    int32_t NextEntityId() { return TakeNextId(); }
    int32_t NewId() override { return NextEntityId(); }

    // Writes the packet at once to the client's TCP socket; nothing while it is closed. True
    // when it went (the send idle time starts again).
    bool Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size);
    // Target 1: the listener; another id: an entity; sender 0.
    int32_t Deliver(int32_t targetId, int32_t messageId, void* payload, int32_t size);

private:
    qzSocketClient* client_ = nullptr;
    qzEntity* listener_ = nullptr;
};

// A message target that hands everything to a `qzNetworkListener`.
class qzNetworkListenerTarget final : public qzEntity {
public:
    explicit qzNetworkListenerTarget(qzNetworkListener* listener = nullptr) : listener_(listener) {}
    void SetListener(qzNetworkListener* listener) { listener_ = listener; }
    qzNetworkListener* Listener() const { return listener_; }

    const qzSharedString* GetTypeName() const override;
    int32_t GetTypeId() const override;
    bool IsKindOf(int32_t typeId) const override;
    bool HandlesMessage(int32_t messageId) const override;
    int32_t Dispatch(int32_t messageId, void* payload, int32_t size, int32_t sender) override;

private:
    qzNetworkListener* listener_;
};
