// The network transports of a game, in process: a loopback server and its clients that hand
// messages to one another through queues, with no socket. They carry a game in one process (a
// host that also plays, the tests) as the sockets (net/transport/) carry it between machines:
// loading progress, pings, the player id the server assigns, players announced by the server and
// disconnects (race/session/game_root.h).
//
//     qzLoopbackServer server;
//     qzLoopbackClient client;
//     server.Accept(&client);            // the client gets its connection id (2, 3, ...)
//     client.Send(1, qzMessages::qzProgressMessage.Id(), &progress, 1);
//     server.Update(dt, 0);              // the server's listener receives it, sender = client id
//
// A message is addressed to a target id: 1 is the listener (the game root), any other id an
// entity of the receiving side's entity manager. Messages wait in the receiver's queue until its
// per-frame update, so a game on either side sees the other's traffic one update later, as it
// would over a wire. Closing a client tells the server (`qzDisconnectMessage` with the client's
// id as sender); closing the server tells every client (sender 0). Connection id 1 is the host's
// own client, when the host also plays.
//
// Both ends implement the game's transport interface (race/session/game_transport.h), as the
// socket transport does; in process the host's listener is target 1 like a client's, and the
// node either end makes is a plain game entity manager. Kicking a client forgets it at once; the
// server's listener hears `qzDisconnectMessage` in its next update.
//
// Payloads are copied into the queue; nothing is shared between the two sides. Main thread only.
#pragma once

#include "foundation/entity_manager.h"
#include "foundation/message_table.h"
#include "race/session/game_transport.h"

#include <cstdint>
#include <deque>
#include <vector>

class qzLoopbackClient;

namespace qzMessages {
// The player id the server confirms (the client opens its UDP side as on qzMPLogin).
inline constexpr qzMessageKind<int32_t> qzConfirmMessage{"qzConfirmMessage"};
inline constexpr qzMessageKind<uint8_t> qzProgressMessage{"qzProgressMessage"};
}  // namespace qzMessages

// The entity manager of a game: ids from 3.
class qzGameEntityManager final : public qzEntityManager {
public:
    qzGameEntityManager() { SetNextId(3); }
    int32_t NewId() override { return TakeNextId(); }
};

struct qzLoopbackMessage {
    int32_t target = 0;
    int32_t messageId = 0;
    int32_t sender = 0;
    std::vector<uint8_t> payload;
};

// Delivers one queued message on the receiving side.
void DeliverLoopbackMessage(qzLoopbackMessage& message, qzNetworkListener* listener,
                            qzEntityManager* manager);

class qzLoopbackServer : public qzGameServerTransport {
public:
    ~qzLoopbackServer() override;

    // Gives the client the next connection id and connects it.
    void Accept(qzLoopbackClient* client);
    // Queues the message for one connection, or every connection for 0.
    void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
              int32_t connectionId) override;
    // In process nothing is lost: the same as Send.
    void SendUnreliable(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
                        int32_t connectionId) override {
        Send(targetId, messageId, payload, size, connectionId);
    }
    void FlushUnreliable(int32_t) override {}
    bool HasConnection(int32_t connectionId) const override;
    int32_t ConnectionCount() const override { return static_cast<int32_t>(clients_.size()); }
    std::vector<int32_t> ConnectionIds() const override;
    bool Kick(int32_t connectionId) override;
    qzEntityManager* CreateNode(qzNetworkListener* listener) override;
    void AttachNode(qzEntityManager* node, qzNetworkListener* listener) override {
        SetListener(listener, node);
    }
    // Delivers what the clients sent.
    void Update(float frameTime, int32_t flag) override;
    // Closes every connection; each client hears of it.
    void Close() override;

    void SetListener(qzNetworkListener* listener, qzEntityManager* manager) {
        listener_ = listener;
        manager_ = manager;
    }
    const std::vector<qzLoopbackClient*>& Clients() const { return clients_; }

private:
    friend class qzLoopbackClient;
    void Queue(qzLoopbackMessage message) { inbox_.push_back(std::move(message)); }
    void Forget(qzLoopbackClient* client);

    std::vector<qzLoopbackClient*> clients_;
    std::deque<qzLoopbackMessage> inbox_;
    qzNetworkListener* listener_ = nullptr;
    qzEntityManager* manager_ = nullptr;
    int32_t nextConnection_ = 1;
};

class qzLoopbackClient : public qzGameClientTransport {
public:
    ~qzLoopbackClient() override;

    // Queues the message for the server.
    void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size) override;
    int32_t HostTarget() const override { return 1; }
    int32_t ConnectionId() const override { return id_; }
    void SetConnectionId(int32_t id) override { id_ = id; }
    // The UDP side of a socket client; in process there is nothing more to open.
    void OpenUdpToServer(int32_t) override { udpOpen_ = true; }
    qzEntityManager* CreateNode(qzNetworkListener* listener) override;
    void AttachNode(qzEntityManager* node, qzNetworkListener* listener) override {
        SetListener(listener, node);
    }
    // Delivers what the server sent.
    void Update(float frameTime, int32_t flag) override;
    // Leaves the server, which hears of it.
    void Close() override;
    void OpenUdp() { udpOpen_ = true; }

    void SetListener(qzNetworkListener* listener, qzEntityManager* manager) {
        listener_ = listener;
        manager_ = manager;
    }
    int32_t Id() const { return id_; }
    void SetId(int32_t id) { id_ = id; }
    bool IsConnected() const override { return server_ != nullptr; }
    bool UdpOpen() const { return udpOpen_; }

private:
    friend class qzLoopbackServer;
    void Queue(qzLoopbackMessage message) { inbox_.push_back(std::move(message)); }

    qzLoopbackServer* server_ = nullptr;
    int32_t connection_ = 0;  // the id the server knows this client by
    int32_t id_ = 0;          // the player id the server confirmed
    std::deque<qzLoopbackMessage> inbox_;
    qzNetworkListener* listener_ = nullptr;
    qzEntityManager* manager_ = nullptr;
    bool udpOpen_ = false;
};
