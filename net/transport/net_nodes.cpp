/*
 * Routes messages between the packet transport and a node's listener and entities, once for the
 * host and once for the client. Sends go out through the attached socket object; received packets
 * come back through Deliver, which picks the listener by its reserved target id or looks up an
 * entity. Node and socket object point at each other without ownership, so attaching, detaching
 * and both destructors must keep the two pointers in step.
 */
#include "net/transport/net_nodes.h"

#include "foundation/console.h"
#include "net/transport/socket_client.h"
#include "net/transport/socket_server.h"
#include "net/transport/wire_fields.h"

qzNetHost::qzNetHost() {
    // Entities and connections draw from this one counter, and starting at 3 keeps the ids it
    // gives out clear of 0 and 1, the targets Deliver reserves for listeners.
    SetNextId(3);
}

qzNetHost::~qzNetHost() {
    // Only a server that still points here is told; one bound to another node keeps that binding.
    if (server_ != nullptr && server_->Node() == this) {
        server_->SetNode(nullptr);
    }
}

// Releases the former server before binding the new one, so two servers never both point here
// through this call. Null only detaches, and attaching the same server again just sets the same
// pointers.
qzSocketServer* qzNetHost::AttachServer(qzSocketServer* server) {
    if (server_ != nullptr && server_ != server && server_->Node() == this) {
        server_->SetNode(nullptr);
    }
    server_ = server;
    if (server != nullptr) {
        // One node per server at a time: the node it leaves forgets it.
        if (server->Node() != nullptr && server->Node() != this) {
            server->Node()->server_ = nullptr;
        }
        server->SetNode(this);
    }
    return server;
}

void qzNetHost::Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
                     int32_t connectionId) {
    if (server_ != nullptr) {
        server_->Send(targetId, messageId, payload, size, connectionId);
    }
}

void qzNetHost::SendUnreliable(int32_t targetId, int32_t messageId, const void* payload,
                               int32_t size, int32_t connectionId) {
    if (server_ != nullptr) {
        server_->SendUnreliable(targetId, messageId, payload, size, connectionId);
    }
}

// Returns the result of the target's Dispatch. A missing listener or entity also gives 0, so the
// result alone does not tell a dropped message from one answered with 0.
int32_t qzNetHost::Deliver(int32_t targetId, int32_t messageId, void* payload, int32_t size,
                           int32_t sender) {
    if (targetId == 0) {
        return listener_ != nullptr ? listener_->Dispatch(messageId, payload, size, sender) : 0;
    }
    qzEntity* entity = GetEntity(targetId);
    if (entity == nullptr) {
        return 0;
    }
    // Entity dispatch is bracketed by the busy calls, listener dispatch is not. The result waits
    // in a local so that LeaveBusy runs before the return.
    EnterBusy();
    const int32_t result = entity->Dispatch(messageId, payload, size, sender);
    LeaveBusy();
    return result;
}

qzNetClient::qzNetClient() {
    SetNextId(3);
}

qzNetClient::~qzNetClient() {
    if (client_ != nullptr && client_->Node() == this) {
        client_->SetNode(nullptr);
    }
}

qzSocketClient* qzNetClient::AttachConnection(qzSocketClient* client) {
    if (client_ != nullptr && client_ != client && client_->Node() == this) {
        client_->SetNode(nullptr);
    }
    client_ = client;
    if (client != nullptr) {
        if (client->Node() != nullptr && client->Node() != this) {
            client->Node()->client_ = nullptr;
        }
        client->SetNode(this);
    }
    return client;
}

// Builds header and payload in one stack buffer, so the stream gets the packet in a single write.
// With the 12-byte header a payload of 1,012 bytes still goes, one of 1,013 is refused. True may
// also mean that WriteStream kept bytes to send later.
bool qzNetClient::Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size) {
    if (client_ == nullptr || !client_->IsConnected() || size < 0) {
        return false;
    }
    const int32_t total = size + kPacketHeaderSize;
    // A server reads packets of at most 1,024 bytes and closes a stream that holds a larger one.
    uint8_t packet[qzNetConnection::kReceiveBytes];
    if (total > static_cast<int32_t>(sizeof(packet))) {
        ConsolePrintf(&g_Console, "Not sending a %d bytes packet: a server takes at most %d", total,
                      static_cast<int>(sizeof(packet)));
        return false;
    }
    WritePacket(packet, targetId, messageId, payload, size);
    return client_->WriteStream(packet, total);
}

int32_t qzNetClient::Deliver(int32_t targetId, int32_t messageId, void* payload, int32_t size) {
    if (targetId == 1) {
        return listener_ != nullptr ? listener_->Dispatch(messageId, payload, size, 0) : 0;
    }
    qzEntity* entity = GetEntity(targetId);
    if (entity == nullptr) {
        return 0;
    }
    EnterBusy();
    const int32_t result = entity->Dispatch(messageId, payload, size, 0);
    LeaveBusy();
    return result;
}

const qzSharedString* qzNetworkListenerTarget::GetTypeName() const {
    static const qzSharedString name(u"qzNetworkListenerTarget");
    return &name;
}

int32_t qzNetworkListenerTarget::GetTypeId() const {
    return 0;
}

// Together with type id 0 this makes the adapter match no type test.
bool qzNetworkListenerTarget::IsKindOf(int32_t) const {
    return false;
}

// Accepts any message id once a listener is set, leaving the choice to the listener.
bool qzNetworkListenerTarget::HandlesMessage(int32_t) const {
    return listener_ != nullptr;
}

int32_t qzNetworkListenerTarget::Dispatch(int32_t messageId, void* payload, int32_t size,
                                          int32_t sender) {
    return listener_ != nullptr ? listener_->ReceiveNetworkMessage(messageId, payload, size, sender)
                                : 0;
}
