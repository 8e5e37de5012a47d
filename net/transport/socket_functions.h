// The socket functions the game transport and the online service connection share.
//
//     int listener = CreateSocket(u" ", 5600, qzSocketType::Tcp, false);  // any address
//     int peer = ConnectTcp(address, 5600);                                 // waits, then
//     non-blocking uint32_t address = ResolveHost(u"localhost");                        // -1 (all
//     ones) unknown
//
// Addresses are IPv4 in host byte order and ports in host byte order (the platform layer
// converts). A socket is an int, -1 when there is none. Every socket these make is non-blocking
// once made; connecting waits until the connection is made, and only then turns non-blocking.
// The address text of CreateSocket is dotted IPv4; a single blank (or an empty text) means any
// address.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>

enum class qzSocketType { Tcp, Udp };

inline constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

// Listening: a TCP socket bound to the address and listening (backlog 5, no delay); a UDP socket
// bound to any address at the port; a broadcast socket (`broadcast` set) unbound, allowed to
// broadcast. -1 on any failure.
int CreateSocket(const qzSharedString& address, int32_t port, qzSocketType type, bool broadcast);
// A socket connected to the address and port (a UDP socket then sends there by default).
int ConnectSocket(uint32_t address, int32_t port, qzSocketType type);
int ConnectTcp(uint32_t address, int32_t port);
// The dotted form first, then a host-name lookup; kNoAddress when neither gives an address.
uint32_t ResolveHost(const qzSharedString& host);
// "%d.%d.%d.%d" of an address in host byte order.
qzSharedString AddressText(uint32_t address);
