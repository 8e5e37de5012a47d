/*
 * Adapts the socket server and client to the transport ends the game drives, passing most calls
 * straight to the socket object. Incoming messages go from the node to the adapter's own listener
 * target, and from there to the listener the game supplied. Creating or attaching a node sets up
 * that chain, and closing takes it apart before an owned socket is deleted. After closing, the
 * socket pointer is null, so traffic calls do nothing and queries return zero, false or an empty
 * list.
 */
#include "net/transport/game_socket_transport.h"

#include "net/transport/socket_client.h"
#include "net/transport/socket_server.h"

// ---------------------------------------------------------------- host

qzGameSocketServer::qzGameSocketServer(qzSocketServer* server, bool ownsSocket)
    : server_(server), ownsSocket_(ownsSocket) {}

qzGameSocketServer::~qzGameSocketServer() {
    // Harmless after an explicit Close: the socket pointer is null by then, so nothing is deleted
    // twice.
    Close();
}

void qzGameSocketServer::Update(float frameTime, int32_t pump) {
    if (server_ != nullptr) {
        server_->Update(frameTime, pump);
    }
}

void qzGameSocketServer::ReceiveAll() {
    if (server_ != nullptr) {
        server_->ReceiveAll();
    }
}

void qzGameSocketServer::FlushAll() {
    if (server_ != nullptr) {
        server_->FlushAll();
    }
}

void qzGameSocketServer::Send(int32_t targetId, int32_t messageId, const void* payload,
                              int32_t size, int32_t connectionId) {
    if (server_ != nullptr) {
        server_->Send(targetId, messageId, payload, size, connectionId);
    }
}

void qzGameSocketServer::SendUnreliable(int32_t targetId, int32_t messageId, const void* payload,
                                        int32_t size, int32_t connectionId) {
    if (server_ != nullptr) {
        server_->SendUnreliable(targetId, messageId, payload, size, connectionId);
    }
}

void qzGameSocketServer::FlushUnreliable(int32_t connectionId) {
    // FindConnection gives a reference, not a pointer that could be tested, so the id is looked up
    // first.
    if (server_ != nullptr && HasConnection(connectionId)) {
        server_->FindConnection(connectionId).FlushUdp();
    }
}

bool qzGameSocketServer::HasConnection(int32_t connectionId) const {
    // Id 0 counts as no connection, matching what a client adapter without a socket reports.
    if (server_ == nullptr || connectionId == 0) {
        return false;
    }
    for (const auto& connection : server_->Connections()) {
        if (connection->connectionId == connectionId) {
            return true;
        }
    }
    return false;
}

int32_t qzGameSocketServer::ConnectionCount() const {
    // Includes connections that are not open, which ConnectionIds skips: with three held and one
    // closed, this gives 3 and the list has 2 ids.
    return server_ != nullptr ? static_cast<int32_t>(server_->Connections().size()) : 0;
}

std::vector<int32_t> qzGameSocketServer::ConnectionIds() const {
    std::vector<int32_t> ids;
    if (server_ != nullptr) {
        for (const auto& connection : server_->Connections()) {
            if (connection->IsOpen()) {
                ids.push_back(connection->connectionId);
            }
        }
    }
    return ids;
}

bool qzGameSocketServer::Kick(int32_t connectionId) {
    return server_ != nullptr && server_->Kick(connectionId);
}

qzEntityManager* qzGameSocketServer::CreateNode(qzNetworkListener* listener) {
    auto* node = new qzNetHost;
    // The node gets the adapter's target, not the listener itself, so the listener can be changed
    // or cleared later without touching the node. The adapter keeps no pointer to the new node.
    listener_.SetListener(listener);
    node->SetListener(&listener_);
    node->AttachServer(server_);
    return node;
}

void qzGameSocketServer::AttachNode(qzEntityManager* node, qzNetworkListener* listener) {
    listener_.SetListener(listener);
    // The cast gives null for a null node as well as for another kind of manager, so both take the
    // detaching path.
    auto* host = dynamic_cast<qzNetHost*>(node);
    if (host == nullptr) {
        // Forgetting (or a manager that is no host node): the transport delivers to nobody.
        if (server_ != nullptr && server_->Node() != nullptr &&
            server_->Node()->Listener() == &listener_) {
            server_->Node()->AttachServer(nullptr);
        }
        return;
    }
    host->SetListener(&listener_);
    host->AttachServer(server_);
}

void qzGameSocketServer::Close() {
    listener_.SetListener(nullptr);
    if (server_ != nullptr && server_->Node() != nullptr &&
        server_->Node()->Listener() == &listener_) {
        // The target is a member of this adapter, so a node that outlives it must not keep the
        // pointer. This comes before the delete because the node is reached through the server.
        server_->Node()->SetListener(nullptr);
    }
    if (ownsSocket_) {
        delete server_;
    }
    server_ = nullptr;
}

// ---------------------------------------------------------------- client

qzGameSocketClient::qzGameSocketClient(qzSocketClient* client, bool ownsSocket)
    : client_(client), ownsSocket_(ownsSocket) {}

qzGameSocketClient::~qzGameSocketClient() {
    Close();
}

void qzGameSocketClient::Update(float frameTime, int32_t pump) {
    if (client_ != nullptr) {
        client_->Update(frameTime, pump);
    }
}

void qzGameSocketClient::Receive() {
    if (client_ != nullptr) {
        client_->Receive();
    }
}

void qzGameSocketClient::Send(int32_t targetId, int32_t messageId, const void* payload,
                              int32_t size) {
    // Goes through the node, unlike the server's Send, so nothing is sent until a node is
    // attached.
    if (client_ != nullptr && client_->Node() != nullptr) {
        client_->Node()->Send(targetId, messageId, payload, size);
    }
}

int32_t qzGameSocketClient::ConnectionId() const {
    return client_ != nullptr ? client_->ConnectionId() : 0;
}

void qzGameSocketClient::SetConnectionId(int32_t id) {
    if (client_ != nullptr) {
        client_->SetConnectionId(id);
    }
}

void qzGameSocketClient::OpenUdpToServer(int32_t connectionId) {
    if (client_ != nullptr) {
        client_->OpenUdpToServer(connectionId);
    }
}

bool qzGameSocketClient::IsConnected() const {
    return client_ != nullptr && client_->IsConnected();
}

qzEntityManager* qzGameSocketClient::CreateNode(qzNetworkListener* listener) {
    auto* node = new qzNetClient;
    listener_.SetListener(listener);
    node->SetListener(&listener_);
    node->AttachConnection(client_);
    return node;
}

void qzGameSocketClient::AttachNode(qzEntityManager* node, qzNetworkListener* listener) {
    listener_.SetListener(listener);
    auto* clientNode = dynamic_cast<qzNetClient*>(node);
    // Tests the node, not the cast result: a host node also casts to null, but it must go on to
    // get a client node instead of being detached.
    if (node == nullptr) {
        if (client_ != nullptr && client_->Node() != nullptr &&
            client_->Node()->Listener() == &listener_) {
            client_->Node()->AttachConnection(nullptr);
        }
        return;
    }
    if (clientNode == nullptr) {
        // A host that also plays shares its host node; the client's own traffic (addressed to
        // its listener) still needs a client node, which this end keeps.
        if (ownNode_ == nullptr) {
            ownNode_ = new qzNetClient;
        }
        clientNode = ownNode_;
    }
    clientNode->SetListener(&listener_);
    clientNode->AttachConnection(client_);
}

void qzGameSocketClient::Close() {
    listener_.SetListener(nullptr);
    if (client_ != nullptr && client_->Node() != nullptr &&
        client_->Node()->Listener() == &listener_) {
        client_->Node()->SetListener(nullptr);
    }
    if (ownNode_ != nullptr) {
        // Released while the socket client still exists, and after the step above has cleared its
        // listener if it was the attached node.
        ownNode_->Release();
        ownNode_ = nullptr;
    }
    if (ownsSocket_) {
        delete client_;
    }
    client_ = nullptr;
}
