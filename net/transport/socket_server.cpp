/*
 * Runs the host end of the transport: Update announces the server, accepts a peer, binds UDP
 * sides, ages the connections, then reads and flushes them. Received bytes are cut into packets by
 * each qzNetConnection and delivered to the node of its owner, while sends are first copied into
 * per-connection buffers and leave at a flush. Closing and removing are separate: Close ends the
 * socket and raises the idle time, and the timers later remove the record and tell the listener.
 * That keeps a record alive while one of its own packets is being delivered.
 */
#include "net/transport/socket_server.h"

#include "foundation/console.h"
#include "foundation/log_file.h"
#include "net/transport/net_nodes.h"
#include "net/transport/socket_functions.h"
#include "net/transport/transport_messages.h"
#include "net/transport/wire_fields.h"
#include "platform/net/socket.h"
#include "platform/text/random.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace sock = qz::platform;

namespace {

// FormatV takes a wide format, so the narrow one is converted first. The argument list is used up
// here; the caller still has to end it.
qzSharedString FormatLine(const char* format, va_list args) {
    qzSharedString line;
    const qzSharedString wide = qzSharedString::FromNarrow(format);
    line.FormatV(wide.CStr(), args);
    return line;
}

}  // namespace

// ---------------------------------------------------------------- the server

qzSocketServer::qzSocketServer() = default;

qzSocketServer::~qzSocketServer() {
    // Closing comes before the node is released, while the peers' last bytes can still be flushed
    // and logged.
    CloseAll();
    CloseBroadcastSocket();
    // Neither outlives the other's pointer to it.
    if (node_ != nullptr && node_->Server() == this) {
        node_->AttachServer(nullptr);
    }
}

void qzSocketServer::LogLine(bool console, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qzSharedString line = FormatLine(format, args);
    va_end(args);
    if (log_ != nullptr) {
        log_->WriteLine(line);
    }
    if (console) {
        // The finished line goes in as an argument, so percent signs inside it are not read as a
        // format.
        ConsolePrintf(&g_Console, "%ls", line.CStr());
    }
}

// Succeeds once the TCP listener stands; a UDP socket that cannot be made is logged and leaves a
// server that works over TCP alone.
bool qzSocketServer::Listen(const qzSharedString& address, int32_t port, bool allowUdp) {
    RegisterTransportMessages();
    // The remainder stays below 32,768; Announce sends this id with each announcement.
    serverId_ = qz::platform::Rand() % 32768;
    listenPort_ = port;
    LogLine(false, "Creating TCP listener");
    tcpSocket_ = CreateSocket(address, port, qzSocketType::Tcp, false);
    if (tcpSocket_ < 0) {
        LogLine(true, "Failed creating TCP socket");
        return false;
    }
    // Port 0 lets the host choose; the UDP socket takes the same number.
    listenPort_ = sock::BoundPort(tcpSocket_);
    LogLine(false, "Creatied TCP listener");
    if (allowUdp) {
        udpSocket_ = CreateSocket(u" ", listenPort_, qzSocketType::Udp, false);
        if (udpSocket_ < 0) {
            LogLine(true, "Failed creating UDP socket. Server running in TCP compatibility mode");
        } else {
            LogLine(false, "Creatied UDP listener");
        }
    }
    return true;
}

bool qzSocketServer::OpenBroadcastSocket(int32_t port) {
    CloseBroadcastSocket();
    // This socket is not bound to the port, which is kept as the destination for Announce.
    broadcastSocket_ = CreateSocket(u" ", port, qzSocketType::Udp, true);
    broadcastPort_ = port;
    // With the timer at 0, the next update announces at once instead of after a full interval.
    broadcastTimer_ = 0.0f;
    return broadcastSocket_ >= 0;
}

void qzSocketServer::CloseBroadcastSocket() {
    sock::CloseSocket(broadcastSocket_);
    broadcastSocket_ = -1;
}

// Target 0 is the host's listener. The result of Deliver is dropped, so a listener answers by
// writing into the payload record.
void qzSocketServer::DeliverEvent(int32_t messageId, void* payload, int32_t size, int32_t sender) {
    if (node_ != nullptr) {
        node_->Deliver(0, messageId, payload, size, sender);
    }
}

// Timers run before reading, so a connection closed during a delivery keeps its record until a
// later update. With pump 0, peers are still accepted and aged, but nothing is read, and only a
// delivered packet sets the idle time back.
void qzSocketServer::Update(float dt, int32_t pump) {
    Announce(dt);
    AcceptOne();
    ReceiveHello();
    RunTimers(dt);
    if (pump != 0) {
        ReceiveAll();
        FlushAll();
    }
}

void qzSocketServer::Announce(float dt) {
    if (broadcastSocket_ < 0) {
        return;
    }
    broadcastTimer_ -= dt;
    if (broadcastTimer_ > 0.0f) {
        return;
    }
    // Set anew rather than added to, so a late update does not cause a burst of announcements.
    broadcastTimer_ = kBroadcastInterval;
    qzServerInfo info;
    // The listener fills in the game id, the name and the info block. Without one the record goes
    // out with its default values; the server id and port come from this object in either case.
    DeliverEvent(qzMessages::qzServerMessage.Id(), &info, sizeof(info), 0);
    uint8_t datagram[kAnnouncementBytes] = {};
    WriteWireInt(datagram, info.gameId);
    WriteWireInt(datagram + 4, serverId_);
    WriteWireInt(datagram + 8, listenPort_);
    CopyNameField(datagram + kAnnouncementNameOffset, kAnnouncementNameBytes, info.name);
    std::memcpy(datagram + kAnnouncementBlockOffset, info.info, sizeof(info.info));
    const sock::SocketAddress to{broadcastAddress_, static_cast<uint16_t>(broadcastPort_)};
    if (sock::SendDatagram(broadcastSocket_, datagram, sizeof(datagram), to) > 0) {
        ConsolePrintf(&g_Console, "Sending broadcast");
    }
}

// Takes at most one waiting peer per update; others wait in the listener's backlog.
void qzSocketServer::AcceptOne() {
    if (tcpSocket_ < 0) {
        return;
    }
    sock::SocketAddress peer;
    const int socket = sock::AcceptPeer(tcpSocket_, peer);
    if (socket < 0) {
        return;
    }
    qzFilterConnectionRecord filter;
    filter.address = AddressText(peer.address);
    // Refusal is the default: with no node, no listener or no answer the peer is closed again.
    filter.admit = 0;
    DeliverEvent(qzMessages::qzFilterConnection.Id(), &filter, sizeof(filter), 0);
    if (filter.admit == 0) {
        LogLine(false, "Blocking incoming connection from %ls at TCP port %d",
                filter.address.CStr(), static_cast<int>(peer.port));
        sock::CloseSocket(socket);
        return;
    }
    auto connection = std::make_unique<qzNetConnection>();
    connection->owner = this;
    connection->tcpSocket = socket;
    connection->tcpPeer = {peer.address, peer.port};
    // The id comes from the node's counter, shared with its entities, so a connection and an
    // entity of the node do not get the same number.
    connection->connectionId = node_ != nullptr ? node_->NextEntityId() : 0;
    connection->addressText = filter.address;
    connection->idleTime = 0.0f;
    sock::SetNonBlocking(socket);
    sock::SetNoDelay(socket);
    // Kept in a local because the pointer is moved into the list on the next line.
    const int32_t id = connection->connectionId;
    connections_.push_back(std::move(connection));
    LogLine(false, "%ls connected at TCP port %d", filter.address.CStr(),
            static_cast<int>(peer.port));
    uint8_t flag = 0;
    // Sent after the record is in the list, so the listener can already look up or send to the new
    // id.
    DeliverEvent(qzMessages::qzConnectMessage.Id(), &flag, 1, id);
}

// Handles one datagram per update. It binds a UDP side only when the id names a connection that
// has none yet and the datagram came from that peer's TCP address. The source port is not
// compared, since UDP uses its own; it is stored as the place to send to.
void qzSocketServer::ReceiveHello() {
    if (udpSocket_ < 0) {
        return;
    }
    uint8_t datagram[qzNetConnection::kReceiveBytes];
    sock::SocketAddress from;
    const int64_t received = sock::ReceiveDatagram(udpSocket_, datagram, sizeof(datagram), from);
    if (received < 0) {
        return;
    }
    const qzSharedString source = AddressText(from.address);
    // A datagram too short to hold a connection id names none.
    const int32_t id = received >= kUdpHelloBytes ? ReadWireInt(datagram + 12) : 0;
    for (auto& connection : connections_) {
        if (id != 0 && connection->connectionId == id && !connection->HasUdp() &&
            connection->addressText.CompareNoCase(source) == 0) {
            LogLine(false, "%ls connected at UDP port %d", source.CStr(),
                    static_cast<int>(from.port));
            // The peer borrows the server's one UDP socket and does not own it.
            connection->udpSocket = udpSocket_;
            connection->udpPeer = {from.address, from.port};
            qzBogusRecord bogus;
            // Queued after the UDP side is set, so the flush sends this first message as a
            // datagram rather than through TCP.
            SendUnreliable(1, qzMessages::qzBogusMessage.Id(), &bogus, sizeof(bogus), id);
            return;
        }
    }
    LogLine(false, "Blocking incoming connection from %ls at UDP port %d", source.CStr(),
            static_cast<int>(from.port));
}

void qzSocketServer::RunTimers(float dt) {
    size_t index = 0;
    while (index < connections_.size()) {
        qzNetConnection& connection = *connections_[index];
        connection.idleTime += dt;
        if (connection.idleTime > kIdleTimeout) {
            LogLine(false, "Disconnecting %ls at TCP port %d, UDP port %d. Reason: Timeout reached",
                    connection.addressText.CStr(), static_cast<int>(connection.tcpPeer.port),
                    static_cast<int>(connection.udpPeer.port));
            // Terminate removes the record, and the next one slides into this index, so the index
            // is not advanced.
            Terminate(index);
            continue;
        }
        if (connection.HasUdp()) {
            connection.udpFailureTime += dt;
        }
        connection.peakTcpUse =
            static_cast<int32_t>(static_cast<float>(connection.peakTcpUse) * 0.9f);
        ++index;
    }
}

void qzSocketServer::ReceiveAll() {
    // By id, not by reference: a delivery may kick, move or (through the listener) end peers.
    std::vector<int32_t> ids;
    ids.reserve(connections_.size());
    for (const auto& connection : connections_) {
        ids.push_back(connection->connectionId);
    }
    // While this is above 0, Terminate and CloseAll close records but leave them in the list.
    ++delivering_;
    for (int32_t id : ids) {
        for (auto& connection : connections_) {
            if (connection->connectionId == id) {
                // The delivery may have changed the list, so the loop is left right after this
                // call without touching its iterator again. The record itself does not move in
                // memory, as the list holds only pointers.
                connection->Receive();
                break;
            }
        }
    }
    --delivering_;
}

// TCP goes first; a peer without a UDP side then has its unreliable packets added behind those
// bytes by FlushUdp.
void qzSocketServer::FlushAll() {
    for (auto& connection : connections_) {
        connection->FlushTcp();
        connection->FlushUdp();
    }
}

// Builds the packet once and copies it to one connection, or to all when the id is 0. Nothing is
// sent here unless a full buffer forces a flush. An id that matches no connection drops the packet
// silently.
void qzSocketServer::QueueFor(int32_t targetId, int32_t messageId, const void* payload,
                              int32_t size, int32_t connectionId, bool reliable) {
    const int32_t limit = reliable ? kMaxTcpPacket : kMaxUdpPacket;
    if (size < 0 || size > limit - kPacketHeaderSize) {
        LogLine(true, "Not sending a %d bytes packet: at most %d fit", size + kPacketHeaderSize,
                limit);
        return;
    }
    const int32_t total = size + kPacketHeaderSize;
    // One packet on the stack (at most the TCP buffer's size), copied into each buffer.
    static thread_local uint8_t packet[kMaxTcpPacket];
    WritePacketHeader(packet, {targetId, messageId, total});
    if (size > 0) {
        if (payload != nullptr) {
            std::memcpy(packet + kPacketHeaderSize, payload, static_cast<size_t>(size));
        } else {
            // A null payload with a size sends that many zero bytes, never what the shared buffer
            // held from an earlier packet.
            std::memset(packet + kPacketHeaderSize, 0, static_cast<size_t>(size));
        }
    }
    for (auto& connection : connections_) {
        if (connectionId == 0 || connection->connectionId == connectionId) {
            connection->Queue(packet, total, reliable);
            if (connectionId != 0) {
                return;
            }
        }
    }
}

void qzSocketServer::Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
                          int32_t connectionId) {
    QueueFor(targetId, messageId, payload, size, connectionId, true);
}

void qzSocketServer::SendUnreliable(int32_t targetId, int32_t messageId, const void* payload,
                                    int32_t size, int32_t connectionId) {
    QueueFor(targetId, messageId, payload, size, connectionId, false);
}

// Closes the peer but keeps its record; the timers remove it and send the disconnect message. This
// makes it usable from within a delivery.
bool qzSocketServer::Kick(int32_t connectionId) {
    for (auto& connection : connections_) {
        if (connection->connectionId == connectionId) {
            LogLine(false, "Terminating connection (Kick) on frontend-request");
            connection->Close();
            return true;
        }
    }
    return false;
}

void qzSocketServer::Terminate(size_t index) {
    if (index >= connections_.size()) {
        return;
    }
    if (delivering_ > 0) {
        // A packet of some connection is being delivered: the record must outlive it. Closed
        // now, it is removed by the next update's timers.
        connections_[index]->Close();
        return;
    }
    LogLine(false, "Terminating connection (Terminate) on frontend-request");
    // Held while the listener hears of it, so that it may still look the connection up.
    const int32_t id = connections_[index]->connectionId;
    uint8_t flag = 0;
    DeliverEvent(qzMessages::qzDisconnectMessage.Id(), &flag, 1, id);
    // Searched again by id, since the listener may have changed the list during the message and
    // the old index could name another peer.
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if ((*it)->connectionId == id) {
            (*it)->Close();
            connections_.erase(it);
            break;
        }
    }
}

// Hands the record over with its id, buffers and open sockets; no listener on either side is told.
bool qzSocketServer::MoveConnection(int32_t connectionId, qzSocketServer* other) {
    if (other == nullptr || other == this) {
        return false;
    }
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if ((*it)->connectionId == connectionId) {
            (*it)->owner = other;
            // The pointer moved from is null, so the erase that follows removes an empty slot and
            // does not destroy the connection.
            other->connections_.push_back(std::move(*it));
            connections_.erase(it);
            return true;
        }
    }
    return false;
}

// Never fails: an unknown id gives a shared blank record, which the next unknown id overwrites. Do
// not keep the reference, since a real record goes away when its connection is removed.
qzNetConnection& qzSocketServer::FindConnection(int32_t connectionId) {
    for (auto& connection : connections_) {
        if (connection->connectionId == connectionId) {
            return *connection;
        }
    }
    // Callers may write into the record they get; the empty one is made anew each time.
    static qzNetConnection empty;
    empty = qzNetConnection();
    return empty;
}

void qzSocketServer::CloseAll() {
    // Peers are closed before the UDP socket below, because their last flush may still send
    // through it. No disconnect message is sent from here.
    for (auto& connection : connections_) {
        connection->Close();
    }
    // During a delivery the records stay, as the one being read is still in use further up the
    // call chain.
    if (delivering_ == 0) {
        connections_.clear();
    }
    sock::CloseSocket(tcpSocket_);
    tcpSocket_ = -1;
    sock::CloseSocket(udpSocket_);
    udpSocket_ = -1;
}

// ---------------------------------------------------------------- one peer

void qzNetConnection::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qzSharedString line = FormatLine(format, args);
    va_end(args);
    if (owner != nullptr && owner->Log() != nullptr) {
        owner->Log()->WriteLine(line);
    }
    ConsolePrintf(&g_Console, "%ls", line.CStr());
}

// Reads once per pass, unlike the client, which reads until nothing is left; a busy peer therefore
// cannot hold up the others.
void qzNetConnection::Receive() {
    if (tcpSocket < 0) {
        return;
    }
    const int64_t received = sock::ReceiveBytes(tcpSocket, receiveBuffer.data() + receiveFill,
                                                static_cast<size_t>(kReceiveBytes - receiveFill));
    if (received < 0) {
        return;
    }
    // Zero really means closed, because the read always has room: CutReceived leaves less than one
    // packet, and a packet fits the buffer.
    if (received == 0) {
        Log("%ls at TCP port %d closed remotely", addressText.CStr(),
            static_cast<int>(tcpPeer.port));
        Close();
        return;
    }
    receiveFill += static_cast<int32_t>(received);
    CutReceived();
}

int32_t qzNetConnection::TakeBytes(const uint8_t* data, int32_t count) {
    const int32_t taken = std::clamp(count, 0, kReceiveBytes - receiveFill);
    if (taken > 0) {
        std::memcpy(receiveBuffer.data() + receiveFill, data, static_cast<size_t>(taken));
        receiveFill += taken;
    }
    CutReceived();
    return taken;
}

void qzNetConnection::CutReceived() {
    // A delivery may close this connection; what it still holds is then not delivered.
    const bool wasOpen = IsOpen();
    while (receiveFill >= kPacketHeaderSize && IsOpen() == wasOpen) {
        // The total size is the third integer of the header. With 40 bytes buffered and a total of
        // 28, one packet is delivered and 12 bytes stay; if those announce 20, the loop stops and
        // waits for 8 more.
        const int32_t total = ReadWireInt(receiveBuffer.data() + 8);
        if (total < kPacketHeaderSize || total > kReceiveBytes) {
            // Such a packet can never be cut: the stream is lost.
            Log("Bad packet size %d from %ls, closing", total, addressText.CStr());
            receiveFill = 0;
            Close();
            return;
        }
        if (receiveFill < total) {
            break;
        }
        // The delivery may close or move this connection; copy the packet out first.
        uint8_t packet[kReceiveBytes];
        std::memcpy(packet, receiveBuffer.data(), static_cast<size_t>(total));
        std::memmove(receiveBuffer.data(), receiveBuffer.data() + total,
                     static_cast<size_t>(receiveFill - total));
        receiveFill -= total;
        DeliverPacket(packet, total);
    }
}

void qzNetConnection::DeliverPacket(const uint8_t* packet, int32_t totalSize) {
    // Set before the delivery: a handler that closes this connection raises the idle time, and
    // resetting it afterwards would keep the closed record from being removed.
    idleTime = 0.0f;
    if (owner == nullptr || owner->Node() == nullptr || totalSize < kPacketHeaderSize) {
        return;
    }
    const qzPacketHeader header = ReadPacketHeader(packet);
    const int32_t size = totalSize - kPacketHeaderSize;
    // The payload goes out aligned and writable (handlers answer through it).
    alignas(8) uint8_t payload[kReceiveBytes];
    std::memcpy(payload, packet + kPacketHeaderSize, static_cast<size_t>(size));
    owner->Node()->Deliver(header.target, header.messageId, size > 0 ? payload : nullptr, size,
                           connectionId);
}

// A full buffer is flushed once to make room. If that is not enough, an unreliable packet is
// dropped without a word, while a reliable one ends the connection, since leaving it out would
// break the promise of the stream.
void qzNetConnection::Queue(const uint8_t* packet, int32_t size, bool reliable) {
    if (reliable) {
        if (kTcpSendBytes - tcpSendLength < size) {
            FlushTcp();
        }
        if (kTcpSendBytes - tcpSendLength < size) {
            Log("Not enough room for %d bytes packet in TCP buffer for connection %d", size,
                connectionId);
            SoftTerminate();
            return;
        }
        std::memcpy(tcpSendBuffer.data() + tcpSendLength, packet, static_cast<size_t>(size));
        tcpSendLength += size;
        return;
    }
    if (kUdpSendBytes - udpSendLength < size) {
        FlushUdp();
    }
    if (kUdpSendBytes - udpSendLength < size) {
        return;
    }
    // Packets are packed one behind another, so one datagram may carry several; the client cuts
    // them apart again.
    std::memcpy(udpSendBuffer.data() + udpSendLength, packet, static_cast<size_t>(size));
    udpSendLength += size;
}

void qzNetConnection::FlushTcp() {
    if (tcpSendLength > 0 && tcpSocket >= 0) {
        const int64_t sent =
            sock::SendBytes(tcpSocket, tcpSendBuffer.data(), static_cast<size_t>(tcpSendLength));
        if (sent < 0) {
            Log("Cannot flush TCP buffer for connection %d", connectionId);
        } else {
            // The socket may take only a part. The rest moves to the front and goes first next
            // time, which keeps packets whole and in order. After an error the bytes stay as they
            // are.
            std::memmove(tcpSendBuffer.data(), tcpSendBuffer.data() + sent,
                         static_cast<size_t>(tcpSendLength - sent));
            tcpSendLength -= static_cast<int32_t>(sent);
        }
    }
    peakTcpUse = std::max(peakTcpUse, tcpSendLength);
}

void qzNetConnection::FlushUdp() {
    if (udpSendLength == 0) {
        return;
    }
    if (!HasUdp()) {
        // No UDP side: the packets join the reliable stream, behind what it holds.
        if (kTcpSendBytes - tcpSendLength < udpSendLength) {
            FlushTcp();
        }
        // If the TCP buffer still has no room, the packets stay in the UDP buffer for the next
        // flush.
        if (kTcpSendBytes - tcpSendLength >= udpSendLength) {
            std::memcpy(tcpSendBuffer.data() + tcpSendLength, udpSendBuffer.data(),
                        static_cast<size_t>(udpSendLength));
            tcpSendLength += udpSendLength;
            udpSendLength = 0;
            udpFailureTime = 0.0f;
            FlushTcp();
        }
        return;
    }
    const sock::SocketAddress to{udpPeer.address, udpPeer.port};
    const int64_t sent =
        sock::SendDatagram(udpSocket, udpSendBuffer.data(), static_cast<size_t>(udpSendLength), to);
    if (sent >= 0) {
        // A datagram goes whole or not at all.
        udpSendLength = 0;
        udpFailureTime = 0.0f;
        return;
    }
    // A failed datagram stays buffered and is tried again at later flushes. Past the limit the UDP
    // side is given up, and the same bytes then take the TCP way above.
    if (udpFailureTime > kUdpFailureLimit) {
        Log("Cannot flush UDP buffer for connection %d for over 5 seconds", connectionId);
        CloseUdp();
    }
}

void qzNetConnection::CloseUdp() {
    if (!HasUdp()) {
        return;
    }
    Log("%ls at UDP port %d disconnected", addressText.CStr(), static_cast<int>(udpPeer.port));
    // Only forgotten, not closed: the socket belongs to the server and serves the other peers too.
    udpSocket = -1;
}

// A second call returns at once, so callers need not check. Both flushes come before the socket is
// closed, as unreliable packets of a peer without UDP also leave through it.
void qzNetConnection::Close() {
    if (tcpSocket < 0) {
        return;
    }
    FlushTcp();
    FlushUdp();
    Log("%ls at TCP port %d disconnected", addressText.CStr(), static_cast<int>(tcpPeer.port));
    sock::CloseSocket(tcpSocket);
    tcpSocket = -1;
    CloseUdp();
    filters.clear();
    // Lets RunTimers find this record and remove it, which is also when the listener gets its
    // disconnect message.
    idleTime = kClosedIdleTime;
}

// Raises the idle time only and leaves the socket open, so it can be called while QueueFor walks
// the connection list.
void qzNetConnection::SoftTerminate() {
    idleTime = kClosedIdleTime;
    Log("Soft terminating connection %ls at TCP %d, UDP %d", addressText.CStr(),
        static_cast<int>(tcpPeer.port), static_cast<int>(udpPeer.port));
}

qzNetFilter& qzNetConnection::FindFilter(int32_t targetId) {
    // Indexing adds an entry for an id that has none, so even a lookup can grow the map. Close
    // empties it, which ends references taken here.
    return filters[targetId];
}
