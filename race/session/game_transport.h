// The network transports of a game as the game root drives them: a server end (the host) and a
// client end (a joined player). The game session lives below the network folder, so it declares
// what it needs here and both the in-process loopback pair (race/session/loopback_transport.h)
// and the socket transport (net/transport/game_socket_transport.h) implement it.
//
//     qzGameRoot root(server, client);                      // either may be null
//     root.NetworkUpdate(dt, 1);                            // pumps both ends
//     client->Send(client->HostTarget(), qzMessages::qzPingMessage.Id(), &byte, 1);
//     server->Send(1, qzMessages::qzPingMessage.Id(), &byte, 1, connectionId);
//
// Addressing: target 1 on a client is its listener (the root); the host's listener is the target
// `HostTarget()` names (0 over sockets, 1 in process); any other target is an entity of the
// receiving side's entity manager. On the host the sender of a message is the connection id of
// the peer that sent it; on a client it is 0.
//
// Each end makes the entity manager that delivers its traffic (`CreateNode`): the root makes its
// manager in use that way, so a transport and its node always belong together. The root owns the
// node (it goes with the level); the transport forgets a node that is deleted. `AttachNode`
// binds a node made earlier back to the transport, for the multiplayer session that pumps the
// same objects between games.
//
// Main thread only.
#pragma once

#include "foundation/message_table.h"
#include "scene/game_context.h"

#include <cstdint>
#include <vector>

class qzEntityManager;

namespace qzMessages {
// A connection went away (host: sender = its connection id) or a client lost its server (0).
inline constexpr qzMessageKind<uint8_t> qzDisconnectMessage{"qzDisconnectMessage"};
// The host tells a joined client its connection id (int32); the client opens its UDP side.
inline constexpr qzMessageKind<int32_t> qzMPLogin{"qzMPLogin"};
inline constexpr qzMessageKind<uint8_t> qzPingMessage{"qzPingMessage"};
}  // namespace qzMessages

// Whoever receives the messages addressed to the listener's target.
class qzNetworkListener {
public:
    virtual ~qzNetworkListener() = default;
    virtual int32_t ReceiveNetworkMessage(int32_t messageId, void* payload, int32_t size,
                                          int32_t sender) = 0;
};

class qzGameServerTransport : public qzGameNetHost {
public:
    // Accepts, reads and delivers; with `pump` set also writes what was queued.
    virtual void Update(float frameTime, int32_t pump) = 0;
    // The two halves of a pump, which a running level's physics tick runs around each step:
    // read and deliver what every peer sent, then write what was queued (nothing in process).
    virtual void ReceiveAll() {}
    virtual void FlushAll() {}
    // Reliable: to one connection, or to every connection for 0 (qzGameNetHost::Send).
    // May be lost; over sockets it travels by UDP when the peer has a UDP side.
    virtual void SendUnreliable(int32_t targetId, int32_t messageId, const void* payload,
                                int32_t size, int32_t connectionId) = 0;
    // Writes the connection's unreliable buffer now (nothing in process).
    virtual void FlushUnreliable(int32_t connectionId) = 0;
    virtual bool HasConnection(int32_t connectionId) const = 0;
    virtual int32_t ConnectionCount() const = 0;
    std::vector<int32_t> ConnectionIds() const override = 0;
    // Closes the connection; the listener hears `qzDisconnectMessage` in a later update.
    virtual bool Kick(int32_t connectionId) = 0;
    // A new entity manager delivering this end's traffic to `listener` and the manager's
    // entities; the caller owns it (Release).
    virtual qzEntityManager* CreateNode(qzNetworkListener* listener) = 0;
    // Binds `node` (made by CreateNode) and the listener back to this end; null forgets them.
    virtual void AttachNode(qzEntityManager* node, qzNetworkListener* listener) = 0;
    // Forgets node and listener; closes the connections when this end owns its transport.
    virtual void Close() = 0;
};

class qzGameClientTransport {
public:
    virtual ~qzGameClientTransport() = default;
    // Reads and delivers what the server sent; `pump` as on the server end.
    virtual void Update(float frameTime, int32_t pump) = 0;
    // Reads and delivers what arrived, without writing (a physics tick's read).
    virtual void Receive() {}
    virtual void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size) = 0;
    // The target of the host's listener as this transport addresses it.
    virtual int32_t HostTarget() const = 0;
    // The connection id the host gave this client (0 before it is known).
    virtual int32_t ConnectionId() const = 0;
    virtual void SetConnectionId(int32_t id) = 0;
    // Opens the UDP side and says hello with the id.
    virtual void OpenUdpToServer(int32_t connectionId) = 0;
    virtual bool IsConnected() const = 0;
    virtual qzEntityManager* CreateNode(qzNetworkListener* listener) = 0;
    virtual void AttachNode(qzEntityManager* node, qzNetworkListener* listener) = 0;
    // Leaves the server when this end owns its transport, else only forgets node and listener.
    virtual void Close() = 0;
};
