// The socket transport as the game root drives it: `qzGameSocketServer` and `qzGameSocketClient`
// implement the game session's transport ends (race/session/game_transport.h) over a
// `qzSocketServer` and a `qzSocketClient`, so a game hosts or joins over the network exactly as
// it does over the in-process loopback pair.
//
//     qzSocketServer* server = ...;                        // listening, owned by the session
//     root->SetConnections(new qzGameSocketServer(server, false), nullptr);
//     // the root makes a qzNetHost over the server with itself as listener
//
//     qzSocketClient* client = ...;                        // connected
//     root->SetConnections(nullptr, new qzGameSocketClient(client, false));
//
// The root owns the adapters it is given (SetConnections); an adapter owns its socket object
// only when made with `ownsSocket`. The nodes an adapter makes (`CreateNode`) are `qzNetHost`
// and `qzNetClient`; their listener is the adapter's `qzNetworkListenerTarget`, which hands
// every message to the root. A client addresses the host's listener as target 0.
// Main thread only.
#pragma once

#include "net/transport/net_nodes.h"
#include "race/session/game_transport.h"

#include <cstdint>

class qzSocketClient;
class qzSocketServer;

class qzGameSocketServer final : public qzGameServerTransport {
public:
    qzGameSocketServer(qzSocketServer* server, bool ownsSocket);
    ~qzGameSocketServer() override;
    qzGameSocketServer(const qzGameSocketServer&) = delete;
    qzGameSocketServer& operator=(const qzGameSocketServer&) = delete;

    void Update(float frameTime, int32_t pump) override;
    void ReceiveAll() override;
    void FlushAll() override;
    void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
              int32_t connectionId) override;
    void SendUnreliable(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
                        int32_t connectionId) override;
    void FlushUnreliable(int32_t connectionId) override;
    bool HasConnection(int32_t connectionId) const override;
    int32_t ConnectionCount() const override;
    std::vector<int32_t> ConnectionIds() const override;
    bool Kick(int32_t connectionId) override;
    qzEntityManager* CreateNode(qzNetworkListener* listener) override;
    void AttachNode(qzEntityManager* node, qzNetworkListener* listener) override;
    void Close() override;

    qzSocketServer* Socket() const { return server_; }

private:
    qzSocketServer* server_;
    bool ownsSocket_;
    qzNetworkListenerTarget listener_;
};

class qzGameSocketClient final : public qzGameClientTransport {
public:
    qzGameSocketClient(qzSocketClient* client, bool ownsSocket);
    ~qzGameSocketClient() override;
    qzGameSocketClient(const qzGameSocketClient&) = delete;
    qzGameSocketClient& operator=(const qzGameSocketClient&) = delete;

    void Update(float frameTime, int32_t pump) override;
    void Receive() override;
    void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size) override;
    int32_t HostTarget() const override { return 0; }
    int32_t ConnectionId() const override;
    void SetConnectionId(int32_t id) override;
    void OpenUdpToServer(int32_t connectionId) override;
    bool IsConnected() const override;
    qzEntityManager* CreateNode(qzNetworkListener* listener) override;
    void AttachNode(qzEntityManager* node, qzNetworkListener* listener) override;
    void Close() override;

    qzSocketClient* Socket() const { return client_; }

private:
    qzSocketClient* client_;
    bool ownsSocket_;
    qzNetworkListenerTarget listener_;
    // The client node of a host that also plays (its managers are the host's node).
    qzNetClient* ownNode_ = nullptr;
};
