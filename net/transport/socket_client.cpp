/*
 * Runs the client's sockets from Update: it flushes kept bytes, reads TCP and UDP, cuts the bytes
 * into packets and delivers them to the node, then counts the timeouts. In discovery mode Update
 * reads announcements instead and touches nothing else. A delivery can call back into this object,
 * even to close it, so the cutting loop watches closeCount_. Losing the TCP stream is not reported
 * where it is noticed; GiveUpStream only moves the send idle time forward, and Update later closes
 * and tells the listener.
 */
#include "net/transport/socket_client.h"

#include "foundation/console.h"
#include "net/transport/net_nodes.h"
#include "net/transport/socket_functions.h"
#include "net/transport/transport_messages.h"
#include "net/transport/wire_fields.h"
#include "platform/net/socket.h"

#include <algorithm>
#include <cstring>

namespace sock = qz::platform;

qzSocketClient::qzSocketClient()
    : tcpBuffer_(new uint8_t[kReceiveBytes]), udpBuffer_(new uint8_t[kReceiveBytes]) {
    // The message ids used below are registered before a connection can need them.
    RegisterTransportMessages();
}

qzSocketClient::~qzSocketClient() {
    Close();
    if (node_ != nullptr && node_->Connection() == this) {
        node_->AttachConnection(nullptr);
    }
}

// Leaves discovery first, then resolves the name, and only then closes the present connection: an
// unknown host returns false with that connection still open. A failed connect, by contrast,
// leaves the client closed.
bool qzSocketClient::Connect(const qzSharedString& host, int32_t port, bool useUdp) {
    if (discovery_) {
        sock::CloseSocket(udpSocket_);
        udpSocket_ = -1;
        discovery_ = false;
    }
    const uint32_t address = ResolveHost(host);
    if (address == kNoAddress) {
        return false;
    }
    Close();
    serverAddress_ = address;
    serverPort_ = port;
    bytesThisSecond_ = 0;
    secondTimer_ = 0.0f;
    tcpSocket_ = ConnectSocket(address, port, qzSocketType::Tcp);
    if (tcpSocket_ < 0) {
        return false;
    }
    tcpFill_ = 0;
    udpFill_ = 0;
    sendIdle_ = 0.0f;
    receiveIdle_ = 0.0f;
    pending_.clear();
    // A failed UDP side does not fail Connect. The hello carries id 0 here, which qzSocketServer
    // matches to no connection; calling OpenUdpToServer again with the id the server gave out is
    // what binds the UDP side.
    if (useUdp) {
        OpenUdpToServer(0);
    }
    return true;
}

// Needs the address and port stored by Connect. Replaces the UDP socket but leaves the TCP stream
// alone.
void qzSocketClient::OpenUdpToServer(int32_t connectionId) {
    sock::CloseSocket(udpSocket_);
    udpSocket_ = ConnectSocket(serverAddress_, serverPort_, qzSocketType::Udp);
    udpFill_ = 0;
    if (udpSocket_ < 0) {
        ConsolePrintf(&g_Console, "Failed opening UDP connection");
        return;
    }
    uint8_t hello[kUdpHelloBytes];
    WritePacketHeader(hello, {kUdpHelloMarker, qzMessages::qzUDPConnect.Id(), kUdpHelloBytes});
    // The connection id follows the 12-byte header, where the server's ReceiveHello reads it.
    WriteWireInt(hello + 12, connectionId);
    if (sock::SendBytes(udpSocket_, hello, sizeof(hello)) == kUdpHelloBytes) {
        ConsolePrintf(&g_Console, "Opening UDP connection");
    } else {
        ConsolePrintf(&g_Console, "Failed opening UDP connection");
    }
}

void qzSocketClient::OpenUdp(int32_t port) {
    // Close clears discovery_, so the flag is set after it. It is set even when no socket could be
    // made; Update then does nothing until Connect, Close or another OpenUdp.
    Close();
    udpSocket_ = CreateSocket(u" ", port, qzSocketType::Udp, false);
    discovery_ = true;
}

int32_t qzSocketClient::DiscoveryPort() const {
    return discovery_ && udpSocket_ >= 0 ? sock::BoundPort(udpSocket_) : 0;
}

// Sends the listener no message; Update does that itself after a timeout. The node, the connection
// id and the server address are kept.
void qzSocketClient::Close() {
    sock::CloseSocket(tcpSocket_);
    tcpSocket_ = -1;
    sock::CloseSocket(udpSocket_);
    udpSocket_ = -1;
    tcpFill_ = 0;
    udpFill_ = 0;
    pending_.clear();
    discovery_ = false;
    streamLost_ = false;
    ++closeCount_;
}

// Delivers from the front and moves the unfinished tail down once at the end. With 50 bytes
// holding packets of 20 and 24, start reaches 44 and the last 6 bytes move to the front to wait
// for more.
bool qzSocketClient::CutPackets(uint8_t* buffer, int32_t& fill, int32_t capacity) {
    int32_t start = 0;
    // A count rather than a socket test: a handler may close and connect again at once, and the
    // socket would then look open although the buffer belongs to a new stream.
    const uint32_t closes = closeCount_;
    while (fill - start >= kPacketHeaderSize) {
        const qzPacketHeader header = ReadPacketHeader(buffer + start);
        // Checked before waiting for the rest, since a packet larger than the buffer could never
        // become complete.
        if (header.totalSize < kPacketHeaderSize || header.totalSize > capacity) {
            ConsolePrintf(&g_Console, "Bad packet size %d from the server, closing",
                          header.totalSize);
            fill = 0;
            return false;
        }
        if (fill - start < header.totalSize) {
            break;
        }
        const int32_t size = header.totalSize - kPacketHeaderSize;
        bytesThisSecond_ += header.totalSize;
        uint8_t* payload = buffer + start + kPacketHeaderSize;
        start += header.totalSize;
        if (node_ != nullptr) {
            // Handlers read their records in place: hand them an aligned, writable copy.
            if (scratch_.size() < static_cast<size_t>(size + 7) / 8) {
                scratch_.resize(static_cast<size_t>(size + 7) / 8);
            }
            void* aligned = size > 0 ? scratch_.data() : nullptr;
            if (size > 0) {
                std::memcpy(aligned, payload, static_cast<size_t>(size));
            }
            node_->Deliver(header.target, header.messageId, aligned, size);
        }
        if (closeCount_ != closes) {
            return true;  // the listener closed this client: its buffers start empty
        }
    }
    if (start > 0) {
        std::memmove(buffer, buffer + start, static_cast<size_t>(fill - start));
        fill -= start;
    }
    return true;
}

// The socket stays open, so IsConnected remains true until the timeout closes it. The idle time is
// only ever raised: 10 s becomes 25 s, while 28 s stays.
void qzSocketClient::GiveUpStream() {
    // Only once: read again and again, the 25 s would hold the timeout off for ever.
    if (!streamLost_) {
        streamLost_ = true;
        sendIdle_ = std::max(sendIdle_, kClosedSendIdle);
    }
    tcpFill_ = 0;
    pending_.clear();
}

void qzSocketClient::DrainStream() {
    while (tcpSocket_ >= 0 && !streamLost_) {
        // There is always room here: what CutPackets leaves behind is shorter than one packet that
        // fits the buffer. A read into no room could return 0 and pass for a closed server.
        const int64_t received = sock::ReceiveBytes(tcpSocket_, tcpBuffer_.get() + tcpFill_,
                                                    static_cast<size_t>(kReceiveBytes - tcpFill_));
        if (received < 0) {
            return;
        }
        if (received == 0) {
            // The server closed: give up in about 5 s, as after 30 s of failed sends.
            GiveUpStream();
            return;
        }
        receiveIdle_ = 0.0f;
        tcpFill_ += static_cast<int32_t>(received);
        if (!CutPackets(tcpBuffer_.get(), tcpFill_, kReceiveBytes)) {
            // A stream that cannot be cut is lost; the timeout reports it.
            GiveUpStream();
            return;
        }
    }
}

// Follows the path of DrainStream without a socket. A negative count takes nothing, and bytes
// beyond the free room are left to the caller, who learns the number taken.
int32_t qzSocketClient::TakeStreamBytes(const uint8_t* data, int32_t count) {
    if (streamLost_) {
        return 0;
    }
    const int32_t taken = std::clamp(count, 0, kReceiveBytes - tcpFill_);
    if (taken > 0) {
        std::memcpy(tcpBuffer_.get() + tcpFill_, data, static_cast<size_t>(taken));
        tcpFill_ += taken;
        receiveIdle_ = 0.0f;
    }
    if (!CutPackets(tcpBuffer_.get(), tcpFill_, kReceiveBytes)) {
        GiveUpStream();
    }
    return taken;
}

void qzSocketClient::TakeDatagram(const uint8_t* data, int32_t count) {
    if (count <= 0) {
        return;
    }
    const int32_t taken = std::min(count, kReceiveBytes);
    std::memcpy(udpBuffer_.get(), data, static_cast<size_t>(taken));
    receiveIdle_ = 0.0f;
    // Each datagram holds whole packets; a packet cut short at its end is dropped.
    udpFill_ = taken;
    // A bad header costs only the UDP side; the TCP stream goes on.
    if (!CutPackets(udpBuffer_.get(), udpFill_, kReceiveBytes)) {
        sock::CloseSocket(udpSocket_);
        udpSocket_ = -1;
    }
    udpFill_ = 0;
}

void qzSocketClient::DrainDatagrams() {
    while (udpSocket_ >= 0) {
        const int64_t received =
            sock::ReceiveBytes(udpSocket_, udpBuffer_.get(), static_cast<size_t>(kReceiveBytes));
        if (received < 0) {
            return;
        }
        if (received == 0) {
            continue;  // an empty datagram
        }
        // In place: TakeDatagram's copy onto itself is skipped.
        receiveIdle_ = 0.0f;
        udpFill_ = static_cast<int32_t>(received);
        if (!CutPackets(udpBuffer_.get(), udpFill_, kReceiveBytes)) {
            sock::CloseSocket(udpSocket_);
            udpSocket_ = -1;
        }
        udpFill_ = 0;
    }
}

void qzSocketClient::Receive() {
    // Older kept bytes get their chance before reading, since handlers may send while packets are
    // delivered.
    FlushPending();
    DrainStream();
    DrainDatagrams();
}

// Takes one datagram per update. The server's address comes from the datagram's sender, its port
// from the announcement itself. The record lives on the stack, so the listener may use its pointer
// only during the call.
void qzSocketClient::ReceiveAnnouncement() {
    sock::SocketAddress from;
    const int64_t received = sock::ReceiveDatagram(udpSocket_, udpBuffer_.get(),
                                                   static_cast<size_t>(kReceiveBytes), from);
    if (received < 0) {
        return;
    }
    ConsolePrintf(&g_Console, "Receiving broadcast message");
    if (received < kAnnouncementBytes) {
        ConsolePrintf(&g_Console, "Ignoring a broadcast message of %d bytes",
                      static_cast<int>(received));
        return;
    }
    const uint8_t* bytes = udpBuffer_.get();
    qzServerInfo info;
    info.gameId = ReadWireInt(bytes);
    info.serverId = ReadWireInt(bytes + 4);
    info.address = AddressText(from.address);
    info.port = ReadWireInt(bytes + 8);
    info.name = ReadNameField(bytes + kAnnouncementNameOffset, kAnnouncementNameBytes);
    std::memcpy(info.info, bytes + kAnnouncementBlockOffset, sizeof(info.info));
    if (node_ != nullptr) {
        node_->Deliver(1, qzMessages::qzServerMessage.Id(), &info, sizeof(info));
    }
}

void qzSocketClient::Update(float dt, int32_t pump) {
    if (discovery_) {
        if (udpSocket_ >= 0) {
            ReceiveAnnouncement();
        }
        return;
    }
    // Added before reading, so that bytes received in this update leave the idle time at 0.
    receiveIdle_ += dt;
    if (pump != 0) {
        Receive();
    }
    secondTimer_ += dt;
    if (secondTimer_ > 1.0f) {
        bytesThisSecond_ = 0;
        secondTimer_ = 0.0f;
    }
    if (tcpSocket_ < 0) {
        return;
    }
    sendIdle_ += dt;
    if (sendIdle_ >= kSendTimeout) {
        // Closed before the listener hears of it, so a handler finds the client free to connect
        // again. The node is tested for each message because the first handler may detach it.
        Close();
        uint8_t flag = 0;
        if (node_ != nullptr) {
            node_->Deliver(1, qzMessages::qzDisconnectMessage.Id(), &flag, 1);
        }
        if (node_ != nullptr) {
            node_->Deliver(1, qzMessages::qzMPLogout.Id(), &flag, 1);
        }
    }
}

// True means that nothing waits and new bytes may go straight to the socket. Only bytes really
// sent reset the idle time, so a server that takes nothing still runs into the timeout.
bool qzSocketClient::FlushPending() {
    if (pending_.empty()) {
        return true;
    }
    if (tcpSocket_ < 0 || streamLost_) {
        pending_.clear();
        return false;
    }
    const int64_t sent = sock::SendBytes(tcpSocket_, pending_.data(), pending_.size());
    if (sent > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + sent);
        sendIdle_ = 0.0f;
    }
    return pending_.empty();
}

// If the socket takes 60 bytes of a 100-byte packet, the other 40 are kept and true is returned;
// the next write sends those 40 first, or queues its own packet behind them.
bool qzSocketClient::WriteStream(const uint8_t* bytes, int32_t count) {
    if (tcpSocket_ < 0 || streamLost_ || count <= 0) {
        return false;
    }
    if (!FlushPending()) {
        // Behind an unfinished packet: kept in order, or the stream is lost.
        if (pending_.size() + static_cast<size_t>(count) > kPendingBytes) {
            ConsolePrintf(&g_Console, "The server takes no data: giving the connection up");
            GiveUpStream();
            return false;
        }
        pending_.insert(pending_.end(), bytes, bytes + count);
        return true;
    }
    const int64_t sent = sock::SendBytes(tcpSocket_, bytes, static_cast<size_t>(count));
    if (sent <= 0) {
        return false;  // refused whole: the packet is lost, the stream stays whole
    }
    sendIdle_ = 0.0f;
    if (sent < count) {
        pending_.insert(pending_.end(), bytes + sent, bytes + count);
    }
    return true;
}
