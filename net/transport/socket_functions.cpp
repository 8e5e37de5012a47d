/*
 * Makes the transport's sockets and turns host texts into IPv4 addresses and back. Creation runs
 * in steps, and a step that fails after the socket is open goes through Finish, so callers get
 * either a ready non-blocking socket or -1 with nothing left open.
 */
#include "net/transport/socket_functions.h"

#include "platform/net/icmp_socket.h"
#include "platform/net/socket.h"

#include <string>

namespace sock = qz::platform;

namespace {

// Stops at the first zero unit. Units outside ASCII become '?', so they cannot turn into
// characters of a valid dotted address.
std::string NarrowText(const qzSharedString& text) {
    std::string narrow;
    for (char16_t unit : text.View()) {
        if (unit == 0) {
            break;
        }
        narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return narrow;
}

bool IsAnyAddress(const std::string& text) {
    return text.empty() || text == " ";
}

// A finished socket or -1, closing what was made when a step fails.
int Finish(int socket, bool ok) {
    if (!ok) {
        sock::CloseSocket(socket);
        return -1;
    }
    return socket;
}

}  // namespace

int CreateSocket(const qzSharedString& address, int32_t port, qzSocketType type, bool broadcast) {
    // Text and port are checked before a socket exists, so these early returns have nothing to
    // close.
    const std::string text = NarrowText(address);
    uint32_t parsed = 0;
    if (!IsAnyAddress(text) && !sock::ParseIpv4Address(text.c_str(), parsed)) {
        return -1;
    }
    if (port < 0 || port > 65535) {
        return -1;
    }
    const int socket = sock::OpenSocket(type == qzSocketType::Tcp ? sock::SocketKind::Stream
                                                                  : sock::SocketKind::Datagram);
    if (socket < 0) {
        return -1;
    }
    if (!sock::SetNonBlocking(socket)) {
        return Finish(socket, false);
    }
    // The port is only range-checked for a broadcast socket; the sender names it again with each
    // datagram.
    if (broadcast) {
        return Finish(socket, sock::SetBroadcast(socket));
    }
    const auto bindPort = static_cast<uint16_t>(port);
    if (type == qzSocketType::Udp) {
        // A UDP socket ignores the parsed address and binds to any, though a malformed text has
        // already failed above.
        return Finish(socket, sock::BindSocket(socket, 0, bindPort));
    }
    return Finish(socket, sock::BindSocket(socket, parsed, bindPort) && sock::ListenOn(socket, 5) &&
                              sock::SetNoDelay(socket));
}

int ConnectSocket(uint32_t address, int32_t port, qzSocketType type) {
    if (port < 0 || port > 65535) {
        return -1;
    }
    const int socket = sock::OpenSocket(type == qzSocketType::Tcp ? sock::SocketKind::Stream
                                                                  : sock::SocketKind::Datagram);
    if (socket < 0) {
        return -1;
    }
    // Connecting comes first, while the socket still blocks, so a TCP connect is finished on
    // return. For UDP it only fixes the peer and proves nothing about a server being there.
    if (!sock::ConnectTo(socket, address, static_cast<uint16_t>(port)) ||
        !sock::SetNonBlocking(socket)) {
        return Finish(socket, false);
    }
    if (type == qzSocketType::Tcp) {
        return Finish(socket, sock::SetNoDelay(socket));
    }
    return socket;
}

int ConnectTcp(uint32_t address, int32_t port) {
    return ConnectSocket(address, port, qzSocketType::Tcp);
}

uint32_t ResolveHost(const qzSharedString& host) {
    const std::string text = NarrowText(host);
    uint32_t address = 0;
    if (sock::ParseIpv4Address(text.c_str(), address)) {
        return address;
    }
    if (!text.empty() && sock::LookUpHost(text.c_str(), address)) {
        return address;
    }
    // An all-ones address has this same value, so callers take it as unknown too.
    return kNoAddress;
}

qzSharedString AddressText(uint32_t address) {
    // Prints the top byte first: 0x0A in bits 24 to 31 becomes the leading 10.
    return FormatString("%d.%d.%d.%d", static_cast<int>((address >> 24) & 0xFF),
                        static_cast<int>((address >> 16) & 0xFF),
                        static_cast<int>((address >> 8) & 0xFF), static_cast<int>(address & 0xFF));
}
