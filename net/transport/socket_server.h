// The server end of the game transport: `qzSocketServer` (the listening TCP socket, an optional
// UDP socket, an optional LAN broadcast socket and the accepted peers) and `qzNetConnection`
// (one accepted peer with its fixed buffers).
//
//     qzSocketServer server;
//     qzNetHost host;                                  // net/transport/net_nodes.h
//     host.AttachServer(&server);
//     host.SetListener(&session);                      // answers qzFilterConnection, ...
//     server.Listen(u" ", 5600, true);                 // port 0: the host picks one (ListenPort)
//     server.OpenBroadcastSocket(5601);                // announce once a second
//     every frame: server.Update(dt, 1);               // accept, hello, timers, read, write
//     host.Send(targetId, messageId, &record, sizeof(record), connectionId);   // 0: everybody
//
// Streams are cut into packets of the 12-byte header and the payload (net/transport/
// wire_fields.h); each goes to the node (`qzNetHost::Deliver`) with the connection id as
// sender. Packets are queued during a frame and written once per update (FlushAll). Memory is
// fixed per peer: 1,024 bytes to receive, 65,536 to send reliably, 4,096 unreliably.
//
// Decisions:
// - A header whose total size is below 12 or above the 1,024-byte receive buffer can never be
//   cut from the stream: the connection is closed with one log line ("Bad packet size %d from
//   %ls, closing"), and removed in the next update like any closed connection.
// - Payload sizes are passed on as received; the node hands them to Dispatch, whose handlers
//   are never called with fewer bytes than their record holds.
// - Connections are kept by pointer in accept order, so a listener that kicks or moves a peer
//   while a packet is delivered never leaves the receive step holding a moved record; one that
//   terminates a peer (or closes them all) meanwhile closes it, and the next update removes it.
// - The LAN announcement goes to 255.255.255.255 unless `SetBroadcastAddress` names another
//   address (tests announce to 127.0.0.1).
// - Lines go to the console and, when one is set, the network log (`SetLog`).
// One thread at a time uses a server and its connections; no locks.
#pragma once

#include "foundation/shared_string.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class qzEntity;
class qzLogFile;
class qzNetHost;
class qzSocketServer;

// Where a peer's packets for one target may go (kept, not enforced: see net_nodes.h).
struct qzNetFilter {
    qzEntity* object = nullptr;
    std::vector<int32_t> allowedMessages;
};

struct qzPeerAddress {
    uint32_t address = 0;  // IPv4, host byte order
    uint16_t port = 0;
};

class qzNetConnection {
public:
    static constexpr int32_t kReceiveBytes = 1024;
    static constexpr int32_t kTcpSendBytes = 65536;
    static constexpr int32_t kUdpSendBytes = 4096;
    static constexpr float kClosedIdleTime = 10000000.0f;
    static constexpr float kUdpFailureLimit = 5.0f;

    // Reads once (at most the free room), then cuts and delivers every complete packet.
    void Receive();
    // Adds received bytes (as many as the buffer has room for; the count is returned) and
    // cuts them as Receive does. Receive's second half, open to tests and the fuzz target.
    int32_t TakeBytes(const uint8_t* data, int32_t count);
    // Resets the idle time and hands the packet to the node with this connection as sender.
    void DeliverPacket(const uint8_t* packet, int32_t totalSize);
    // Appends a whole packet to the TCP (reliable) or UDP buffer; see the server's Send.
    void Queue(const uint8_t* packet, int32_t size, bool reliable);
    void FlushTcp();
    void FlushUdp();
    void Close();
    void CloseUdp();
    void SoftTerminate();
    // The filter entry of the target, made empty when missing.
    qzNetFilter& FindFilter(int32_t targetId);

    bool IsOpen() const { return tcpSocket >= 0; }
    bool HasUdp() const { return udpSocket >= 0; }

    qzSocketServer* owner = nullptr;
    int tcpSocket = -1;
    int udpSocket = -1;
    qzPeerAddress tcpPeer;
    qzPeerAddress udpPeer;
    float udpFailureTime = 0.0f;
    int32_t connectionId = 0;
    qzSharedString addressText;
    std::map<int32_t, qzNetFilter> filters;
    float idleTime = 0.0f;
    int32_t receiveFill = 0;
    std::array<uint8_t, kReceiveBytes> receiveBuffer{};
    int32_t tcpSendLength = 0;
    std::array<uint8_t, kTcpSendBytes> tcpSendBuffer{};
    int32_t udpSendLength = 0;
    std::array<uint8_t, kUdpSendBytes> udpSendBuffer{};
    int32_t peakTcpUse = 0;

private:
    void CutReceived();
    void Log(const char* format, ...);
};

class qzSocketServer {
public:
    static constexpr int32_t kMaxTcpPacket = qzNetConnection::kTcpSendBytes;
    static constexpr int32_t kMaxUdpPacket = qzNetConnection::kUdpSendBytes;
    static constexpr float kIdleTimeout = 300.0f;
    static constexpr float kBroadcastInterval = 1.0f;

    qzSocketServer();
    virtual ~qzSocketServer();
    qzSocketServer(const qzSocketServer&) = delete;
    qzSocketServer& operator=(const qzSocketServer&) = delete;

    // The address is dotted IPv4 or a blank for any; port 0 lets the host choose (ListenPort
    // then tells which). False when the TCP listener cannot be made; a UDP socket that cannot be
    // made leaves the server in TCP compatibility mode (still true).
    bool Listen(const qzSharedString& address, int32_t port, bool allowUdp);
    bool OpenBroadcastSocket(int32_t port);
    void CloseBroadcastSocket();
    bool IsBroadcasting() const { return broadcastSocket_ >= 0; }
    void SetBroadcastAddress(uint32_t address) { broadcastAddress_ = address; }

    // Announce, accept one peer, read one UDP hello, run the timers; with `pump` set then
    // ReceiveAll and FlushAll.
    void Update(float dt, int32_t pump);
    virtual void ReceiveAll();
    virtual void FlushAll();

    // Queues a packet for one connection, or every connection for id 0. Payloads above the
    // packet limits (65,536 bytes on TCP, 4,096 on UDP, header included) are refused with a
    // log line.
    void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
              int32_t connectionId);
    void SendUnreliable(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
                        int32_t connectionId);

    bool Kick(int32_t connectionId);
    void Terminate(size_t index);
    bool MoveConnection(int32_t connectionId, qzSocketServer* other);
    // The connection, or a static empty record (id 0, no sockets) when none has the id.
    qzNetConnection& FindConnection(int32_t connectionId);
    void CloseAll();

    int32_t ListenPort() const { return listenPort_; }
    int32_t ServerId() const { return serverId_; }
    bool HasUdp() const { return udpSocket_ >= 0; }
    bool IsListening() const { return tcpSocket_ >= 0; }
    const std::vector<std::unique_ptr<qzNetConnection>>& Connections() const {
        return connections_;
    }
    qzNetHost* Node() const { return node_; }
    void SetNode(qzNetHost* node) { node_ = node; }
    qzLogFile* Log() const { return log_; }
    void SetLog(qzLogFile* log) { log_ = log; }
    // Writes the line to the network log (when set); with `console` also to the console.
    void LogLine(bool console, const char* format, ...);

private:
    friend class qzNetConnection;
    void Announce(float dt);
    void AcceptOne();
    void ReceiveHello();
    void RunTimers(float dt);
    void QueueFor(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
                  int32_t connectionId, bool reliable);
    void DeliverEvent(int32_t messageId, void* payload, int32_t size, int32_t sender);

    int tcpSocket_ = -1;
    int udpSocket_ = -1;
    int32_t broadcastPort_ = 0;
    int32_t listenPort_ = 0;
    int broadcastSocket_ = -1;
    float broadcastTimer_ = 0.0f;
    int32_t serverId_ = 0;
    uint32_t broadcastAddress_ = 0xFFFFFFFFu;
    std::vector<std::unique_ptr<qzNetConnection>> connections_;
    qzNetHost* node_ = nullptr;
    qzLogFile* log_ = nullptr;
    // While ReceiveAll delivers, Terminate and CloseAll close records but keep them.
    int32_t delivering_ = 0;
};
