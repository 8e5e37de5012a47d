/*
 * Wraps the host's IPv4 socket calls in free functions that keep no state: a socket is a bare
 * descriptor that the caller owns and hands back to CloseSocket. A listener goes through
 * OpenSocket, BindSocket, ListenOn and AcceptPeer; a client through OpenSocket and ConnectTo, and
 * becomes non-blocking only afterwards. Failures come back as false, -1, kNoSocket or port 0, and
 * only ReceiveBytesWithError passes on the reason.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qz::platform {

namespace {

// Swaps both values to network order, so port 80 is stored as the bytes 0x00 0x50.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address);
    result.sin_port = htons(port);
    return result;
}

void ReadAddress(const sockaddr_in& from, SocketAddress& out) {
    out.address = ntohl(from.sin_addr.s_addr);
    out.port = ntohs(from.sin_port);
}

bool SetFlag(SocketHandle socket, int level, int name) {
    const int on = 1;
    return setsockopt(socket, level, name, &on, sizeof(on)) == 0;
}

}  // namespace

SocketHandle OpenSocket(SocketKind kind) {
    const int type = kind == SocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM;
    const int handle = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return handle >= 0 ? handle : kNoSocket;
}

void CloseSocket(SocketHandle socket) {
    // A negative handle is ignored, so the result of a failed OpenSocket may be passed. The
    // caller's copy keeps its number, which the host can give to a new descriptor, so it must not
    // be used again.
    if (socket >= 0) {
        close(socket);
    }
}

bool SetNonBlocking(SocketHandle socket) {
    // The current flags are read first so that adding O_NONBLOCK keeps the others.
    const int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetNoDelay(SocketHandle socket) {
    return SetFlag(socket, IPPROTO_TCP, TCP_NODELAY);
}

bool SetBroadcast(SocketHandle socket) {
    return SetFlag(socket, SOL_SOCKET, SO_BROADCAST);
}

bool BindSocket(SocketHandle socket, uint32_t address, uint16_t port) {
    // A TCP listener restarted at once must not wait for the old port's time-out (UDP sockets
    // keep the plain rule: one socket per port).
    int type = 0;
    socklen_t typeLength = sizeof(type);
    if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM) {
        // Has to precede bind to have an effect on it. Its result is ignored, as bind decides
        // whether the port can be had.
        SetFlag(socket, SOL_SOCKET, SO_REUSEADDR);
    }
    const sockaddr_in where = MakeAddress(address, port);
    return bind(socket, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) == 0;
}

bool ListenOn(SocketHandle socket, int backlog) {
    return listen(socket, backlog) == 0;
}

bool ConnectTo(SocketHandle socket, uint32_t address, uint16_t port) {
    const sockaddr_in where = MakeAddress(address, port);
    int result = 0;
    do {
        // On a non-blocking socket a TCP connection still under way makes this fail with
        // EINPROGRESS, which the caller sees as a plain false.
        result = connect(socket, reinterpret_cast<const sockaddr*>(&where), sizeof(where));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

SocketHandle AcceptPeer(SocketHandle listener, SocketAddress& peer) {
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    // The new socket does not take over the listener's O_NONBLOCK, so the caller sets it on each
    // peer that needs it. On failure the peer address stays untouched.
    const int handle = accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
    if (handle < 0) {
        return kNoSocket;
    }
    ReadAddress(from, peer);
    return handle;
}

uint16_t BoundPort(SocketHandle socket) {
    sockaddr_in where{};
    socklen_t length = sizeof(where);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        return 0;
    }
    return ntohs(where.sin_port);
}

int64_t SendBytes(SocketHandle socket, const void* data, size_t count) {
    // A stream may take only part: if 600 of 1000 bytes went, the caller must send the other 400
    // itself.
    const ssize_t sent = send(socket, data, count, MSG_NOSIGNAL);
    return sent >= 0 ? static_cast<int64_t>(sent) : -1;
}

int64_t ReceiveBytes(SocketHandle socket, void* data, size_t count) {
    const ssize_t received = recv(socket, data, count, 0);
    return received >= 0 ? static_cast<int64_t>(received) : -1;
}

int64_t ReceiveBytesWithError(SocketHandle socket, void* data, size_t count, int& error) {
    const ssize_t received = recv(socket, data, count, 0);
    if (received >= 0) {
        error = 0;
        return static_cast<int64_t>(received);
    }
    // An interrupted call is reported like an empty queue, so the caller simply tries again later;
    // other codes pass through as the host gave them.
    error = (errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR) ? kWouldBlock : errno;
    return -1;
}

int64_t SendDatagram(SocketHandle socket, const void* data, size_t count, const SocketAddress& to) {
    const sockaddr_in where = MakeAddress(to.address, to.port);
    const ssize_t sent = sendto(socket, data, count, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&where), sizeof(where));
    return sent >= 0 ? static_cast<int64_t>(sent) : -1;
}

int64_t ReceiveDatagram(SocketHandle socket, void* data, size_t count, SocketAddress& from) {
    sockaddr_in source{};
    socklen_t length = sizeof(source);
    const ssize_t received =
        recvfrom(socket, data, count, 0, reinterpret_cast<sockaddr*>(&source), &length);
    if (received < 0) {
        return -1;
    }
    ReadAddress(source, from);
    return static_cast<int64_t>(received);
}

bool LookUpHost(const char* name, uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // The lookup can block while the host asks its name servers.
    if (name == nullptr || getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    bool ok = false;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
            ok = true;
            // Leaves the loop instead of returning, so that the list is still freed below.
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}

}  // namespace qz::platform
