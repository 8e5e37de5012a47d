// Echo requests on the host's sockets: an unprivileged ICMP datagram socket over IPv4.
//
// Such a socket needs no privilege where the host allows it (on Linux, when the user's group
// lies in net.ipv4.ping_group_range); elsewhere Open fails and says why, and nothing is sent.
// The host treats the socket's messages as ICMP without the IP header: what is received is the
// ICMP message alone, and the host writes its own identifier (Identifier()) and checksum into
// each request it sends, delivering only replies that carry that identifier back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::platform {

uint32_t CurrentProcessId();

// Dotted IPv4 text to an address in host byte order; false for anything else.
bool ParseIpv4Address(const char* text, uint32_t& address);

class IcmpEchoSocket {
public:
    IcmpEchoSocket() = default;
    IcmpEchoSocket(const IcmpEchoSocket&) = delete;
    IcmpEchoSocket& operator=(const IcmpEchoSocket&) = delete;
    ~IcmpEchoSocket() { Close(); }

    // False with the host's reason in error when the host refuses the socket.
    bool Open(std::string& error);
    void Close();
    bool IsOpen() const { return handle_ >= 0; }

    // The identifier the host puts into this socket's requests and expects in replies, as its
    // two bytes read in the machine's order.
    uint16_t Identifier() const { return identifier_; }

    // Sends one ICMP message to the address (host byte order).
    bool SendTo(const uint8_t* data, size_t length, uint32_t address, std::string& error);

    // Waits until a message can be read or the time has passed; false on a socket error.
    bool WaitReadable(int32_t seconds, int32_t microseconds, bool& ready) const;

    // Reads one ICMP message into the buffer; its full length (which may exceed the capacity:
    // the rest is dropped), or -1 on an error.
    int32_t Receive(uint8_t* buffer, size_t capacity);

private:
    int handle_ = -1;
    uint16_t identifier_ = 0;
};

}  // namespace qz::platform
