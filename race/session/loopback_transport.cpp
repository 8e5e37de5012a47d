/*
 * Passes messages between a server and its clients through an inbox on each object. Send puts a
 * copy in the receiver's inbox, and the receiver's Update later hands it to a listener or an
 * entity. Server and clients hold plain pointers to each other without owning them, so Accept
 * makes the link in both directions and Kick, Close or a destructor must break both.
 */
#include "race/session/loopback_transport.h"

#include "foundation/entity_manager.h"

#include <algorithm>
#include <cstring>

namespace {

qzLoopbackMessage MakeMessage(int32_t target, int32_t messageId, int32_t sender,
                              const void* payload, int32_t size) {
    qzLoopbackMessage message;
    message.target = target;
    message.messageId = messageId;
    message.sender = sender;
    // A null payload or a size of zero or less gives an empty message, which is delivered as a
    // null pointer with size 0.
    if (payload != nullptr && size > 0) {
        message.payload.resize(static_cast<size_t>(size));
        std::memcpy(message.payload.data(), payload, static_cast<size_t>(size));
    }
    return message;
}

}  // namespace

// The payload pointer refers to the message's own buffer, so a receiver that needs the data after
// the call must copy it. A message for an entity that no longer exists is dropped silently.
void DeliverLoopbackMessage(qzLoopbackMessage& message, qzNetworkListener* listener,
                            qzEntityManager* manager) {
    void* payload = message.payload.empty() ? nullptr : message.payload.data();
    const auto size = static_cast<int32_t>(message.payload.size());
    if (message.target == 1) {
        if (listener != nullptr) {
            listener->ReceiveNetworkMessage(message.messageId, payload, size, message.sender);
        }
        return;
    }
    if (manager != nullptr) {
        if (qzEntity* entity = manager->GetEntity(message.target)) {
            entity->Dispatch(message.messageId, payload, size, message.sender);
        }
    }
}

qzLoopbackServer::~qzLoopbackServer() {
    Close();
}

void qzLoopbackServer::Accept(qzLoopbackClient* client) {
    // A client that already has a server is ignored, so it can never stand in two lists.
    if (client == nullptr || client->server_ != nullptr) {
        return;
    }
    client->server_ = this;
    // Ids count up from 1 and are not reused after a client leaves; 0 stays free to mean every
    // connection in Send.
    client->connection_ = nextConnection_++;
    clients_.push_back(client);
}

void qzLoopbackServer::Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
                            int32_t connectionId) {
    for (qzLoopbackClient* client : clients_) {
        if (connectionId == 0 || client->connection_ == connectionId) {
            client->Queue(MakeMessage(targetId, messageId, 0, payload, size));
        }
    }
}

bool qzLoopbackServer::HasConnection(int32_t connectionId) const {
    return std::any_of(clients_.begin(), clients_.end(), [connectionId](const qzLoopbackClient* c) {
        return c->connection_ == connectionId;
    });
}

std::vector<int32_t> qzLoopbackServer::ConnectionIds() const {
    std::vector<int32_t> ids;
    for (const qzLoopbackClient* client : clients_) {
        ids.push_back(client->connection_);
    }
    return ids;
}

bool qzLoopbackServer::Kick(int32_t connectionId) {
    for (qzLoopbackClient* client : clients_) {
        if (client->connection_ == connectionId) {
            uint8_t flag = 0;
            client->Queue(MakeMessage(1, qzMessages::qzDisconnectMessage.Id(), 0, &flag, 1));
            // The link is cleared so that a later Close of the client does not call Forget again.
            // Forget erases from the list being walked, so the function must return right after
            // it.
            client->server_ = nullptr;
            Forget(client);
            return true;
        }
    }
    return false;
}

qzEntityManager* qzLoopbackServer::CreateNode(qzNetworkListener* listener) {
    // The transport keeps only a pointer to the node for delivery and does not delete it in Close.
    auto* node = new qzGameEntityManager;
    SetListener(listener, node);
    return node;
}

qzEntityManager* qzLoopbackClient::CreateNode(qzNetworkListener* listener) {
    auto* node = new qzGameEntityManager;
    SetListener(listener, node);
    return node;
}

void qzLoopbackServer::Update(float, int32_t) {
    // Only what was queued before this update: replies go out and come back next time.
    size_t count = inbox_.size();
    // The empty check is needed because a handler may call Close, which clears the inbox while
    // count is still above zero.
    while (count-- > 0 && !inbox_.empty()) {
        // Taken out of the queue before delivery, so the handler can add to or clear the inbox
        // without touching this message.
        qzLoopbackMessage message = std::move(inbox_.front());
        inbox_.pop_front();
        DeliverLoopbackMessage(message, listener_, manager_);
    }
}

void qzLoopbackServer::Close() {
    const std::vector<qzLoopbackClient*> clients = clients_;
    clients_.clear();
    for (qzLoopbackClient* client : clients) {
        uint8_t flag = 0;
        client->Queue(MakeMessage(1, qzMessages::qzDisconnectMessage.Id(), 0, &flag, 1));
        client->server_ = nullptr;
    }
    // Client messages not yet delivered are dropped, while the disconnect notices wait in the
    // clients' own inboxes.
    inbox_.clear();
}

// Clearing the client's server_ is left to the caller.
void qzLoopbackServer::Forget(qzLoopbackClient* client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
    uint8_t flag = 0;
    inbox_.push_back(
        MakeMessage(1, qzMessages::qzDisconnectMessage.Id(), client->connection_, &flag, 1));
}

qzLoopbackClient::~qzLoopbackClient() {
    // The server lists this client by plain pointer, so it must be removed before the object goes
    // away.
    Close();
}

void qzLoopbackClient::Send(int32_t targetId, int32_t messageId, const void* payload,
                            int32_t size) {
    if (server_ != nullptr) {
        // The sender is the connection id given by Accept, not the player id in id_. Without a
        // server the message is dropped.
        server_->Queue(MakeMessage(targetId, messageId, connection_, payload, size));
    }
}

// Does not ask for a connection, so a kicked client still receives its queued disconnect notice.
void qzLoopbackClient::Update(float, int32_t) {
    size_t count = inbox_.size();
    while (count-- > 0 && !inbox_.empty()) {
        qzLoopbackMessage message = std::move(inbox_.front());
        inbox_.pop_front();
        DeliverLoopbackMessage(message, listener_, manager_);
    }
}

void qzLoopbackClient::Close() {
    if (server_ != nullptr) {
        server_->Forget(this);
        server_ = nullptr;
    }
    inbox_.clear();
}
