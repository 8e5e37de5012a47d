// The host's IPv4 TCP and UDP sockets, as thin calls over the BSD socket interface: what the
// game transport (net/transport/) needs and nothing more.
//
//     SocketHandle s = OpenSocket(SocketKind::Stream);
//     if (s != kNoSocket && ConnectTo(s, address, port) && SetNonBlocking(s)) { ... }
//     int64_t n = ReceiveBytes(s, buffer, sizeof buffer);   // > 0 bytes, 0 closed, -1 nothing
//     CloseSocket(s);
//
// Addresses and ports are in host byte order everywhere; only this unit converts them. A
// transfer that would block counts as an error (-1): the callers treat every error as "nothing
// went". Writes never raise a signal when the peer has gone (the error comes back instead).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::platform {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

enum class SocketKind { Stream, Datagram };

struct SocketAddress {
    uint32_t address = 0;  // host byte order
    uint16_t port = 0;     // host byte order
};

SocketHandle OpenSocket(SocketKind kind);
void CloseSocket(SocketHandle socket);
bool SetNonBlocking(SocketHandle socket);
bool SetNoDelay(SocketHandle socket);
bool SetBroadcast(SocketHandle socket);
bool BindSocket(SocketHandle socket, uint32_t address, uint16_t port);
bool ListenOn(SocketHandle socket, int backlog);
// Waits until the connection is made (the socket must still be blocking).
bool ConnectTo(SocketHandle socket, uint32_t address, uint16_t port);
// A pending peer, or kNoSocket when none waits.
SocketHandle AcceptPeer(SocketHandle listener, SocketAddress& peer);
// The port the socket is bound to (after binding port 0, the one the host chose); 0 on error.
uint16_t BoundPort(SocketHandle socket);

// > 0: bytes moved; 0 (receive only): the peer closed; -1: an error or nothing to move now.
int64_t SendBytes(SocketHandle socket, const void* data, size_t count);
int64_t ReceiveBytes(SocketHandle socket, void* data, size_t count);
// The same, telling why nothing came: `error` is kWouldBlock when no byte is waiting yet,
// another host error code when the socket failed, 0 otherwise.
inline constexpr int kWouldBlock = 10035;
int64_t ReceiveBytesWithError(SocketHandle socket, void* data, size_t count, int& error);
int64_t SendDatagram(SocketHandle socket, const void* data, size_t count, const SocketAddress& to);
int64_t ReceiveDatagram(SocketHandle socket, void* data, size_t count, SocketAddress& from);

// The first IPv4 address of a host name; false when the lookup fails.
bool LookUpHost(const char* name, uint32_t& address);

}  // namespace qz::platform
