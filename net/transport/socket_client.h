// The client end of the game transport: one TCP connection to a server and, when asked for, a
// UDP side; or, in discovery mode, a UDP socket that collects LAN announcements.
//
//     qzSocketClient client;
//     qzNetClient node;                                // net/transport/net_nodes.h
//     node.AttachConnection(&client);
//     node.SetListener(&session);
//     client.Connect(u"127.0.0.1", 5600, true);        // waits for the connection
//     every frame: client.Update(dt, 1);               // read, deliver, count the timeouts
//     node.Send(0, messageId, &record, sizeof(record)); // written at once
//
//     client.OpenUdp(5601);                            // discovery: each announcement arrives
//                                                      // as qzServerMessage at target 1
//
// Both incoming streams are cut into packets (net/transport/wire_fields.h) and handed to the
// node (`qzNetClient::Deliver`). The client gives up its server after 30 s without a successful
// send (`qzDisconnectMessage` then `qzMPLogout` to its listener); a server that closes sets the
// send idle time to 25 s, so that happens about 5 s later.
//
// Decisions:
// - A server that closes its end sets the send idle time to 25 s once (and the stream is read
//   no more): set again at each read, it would hold the 30-s timeout off for ever.
// - A header whose total size is below 12 or above the 1,048,576-byte receive buffer ends the
//   stream it came on with one console line: the TCP stream is read no more and the timeout
//   reports the loss as for a closed server; the UDP side is closed.
// - `WriteStream` keeps the stream whole: a packet the socket takes only in part has its rest
//   kept and written first, before anything else, at the next write or update; a packet the
//   socket refuses whole is lost. A rest that cannot be written within the 65,536 bytes kept
//   gives the stream up (as a closed server) with a console line rather than send it broken.
// - An announcement shorter than 1,164 bytes is ignored with a console line.
// One thread (the owner's) uses a client.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzNetClient;

class qzSocketClient {
public:
    static constexpr int32_t kReceiveBytes = 1048576;
    static constexpr int32_t kPendingBytes = 65536;
    static constexpr float kSendTimeout = 30.0f;
    static constexpr float kClosedSendIdle = 25.0f;

    qzSocketClient();
    ~qzSocketClient();
    qzSocketClient(const qzSocketClient&) = delete;
    qzSocketClient& operator=(const qzSocketClient&) = delete;

    bool Connect(const qzSharedString& host, int32_t port, bool useUdp);
    void OpenUdpToServer(int32_t connectionId);
    // Discovery mode on the port (0: the host picks one; DiscoveryPort tells which).
    void OpenUdp(int32_t port);
    void Receive();
    void Update(float dt, int32_t pump);
    void Close();

    // Received bytes handed in as Receive hands them on: stream bytes (as many as there is room
    // for; the count is returned) and one datagram. Open to tests and the fuzz target.
    int32_t TakeStreamBytes(const uint8_t* data, int32_t count);
    void TakeDatagram(const uint8_t* data, int32_t count);
    // Writes a whole packet to the TCP socket (see the decisions above); true when it went.
    bool WriteStream(const uint8_t* bytes, int32_t count);

    bool IsConnected() const { return tcpSocket_ >= 0; }
    bool HasUdp() const { return udpSocket_ >= 0; }
    bool InDiscovery() const { return discovery_; }
    int32_t DiscoveryPort() const;
    int32_t ConnectionId() const { return connectionId_; }
    void SetConnectionId(int32_t id) { connectionId_ = id; }
    qzNetClient* Node() const { return node_; }
    void SetNode(qzNetClient* node) { node_ = node; }
    float SendIdleTime() const { return sendIdle_; }
    void ResetSendIdle() { sendIdle_ = 0.0f; }
    float ReceiveIdleTime() const { return receiveIdle_; }
    int32_t BytesThisSecond() const { return bytesThisSecond_; }
    uint32_t ServerAddress() const { return serverAddress_; }
    int32_t ServerPort() const { return serverPort_; }

private:
    // Reads the socket until it would block, cutting packets; false when the stream was bad.
    void DrainStream();
    void DrainDatagrams();
    // Cuts and delivers the complete packets at the buffer's front; false on a bad header.
    bool CutPackets(uint8_t* buffer, int32_t& fill, int32_t capacity);
    void ReceiveAnnouncement();
    bool FlushPending();
    // Stops reading and writing a stream that is gone, so the timeout reports it in about 5 s.
    void GiveUpStream();

    int tcpSocket_ = -1;
    int udpSocket_ = -1;
    std::unique_ptr<uint8_t[]> tcpBuffer_;
    int32_t tcpFill_ = 0;
    std::unique_ptr<uint8_t[]> udpBuffer_;
    int32_t udpFill_ = 0;
    uint32_t serverAddress_ = 0;
    int32_t serverPort_ = 0;
    float sendIdle_ = 0.0f;
    bool discovery_ = false;
    qzNetClient* node_ = nullptr;
    int32_t connectionId_ = 0;
    float receiveIdle_ = 0.0f;
    int32_t bytesThisSecond_ = 0;
    float secondTimer_ = 0.0f;
    std::vector<uint8_t> pending_;
    bool streamLost_ = false;
    // Counts Close calls, so a cut stops when a delivery closed the client.
    uint32_t closeCount_ = 0;
    // An aligned copy of the payload being delivered (grows to the largest seen).
    std::vector<uint64_t> scratch_;
};
