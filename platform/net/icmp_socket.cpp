/*
 * Exchanges ICMP messages through one non-blocking datagram socket, and also offers the process id
 * and an IPv4 text parser. Open must come first: it creates and binds the socket and keeps the
 * handle only when both steps worked; sending, waiting and receiving fail while the handle is
 * negative. Because the socket itself never blocks, a caller waits in WaitReadable and then calls
 * Receive. Addresses are in host byte order at the interface and are swapped here.
 */
#include "platform/net/icmp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace qz::platform {

uint32_t CurrentProcessId() {
    return static_cast<uint32_t>(getpid());
}

bool ParseIpv4Address(const char* text, uint32_t& address) {
    in_addr parsed{};
    if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

bool IcmpEchoSocket::Open(std::string& error) {
    Close();
    int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (handle < 0) {
        // Saved at once, since building the text below could change errno.
        int code = errno;
        error = "the host refuses ICMP datagram sockets (" + std::string(std::strerror(code)) +
                (code == EACCES || code == EPERM
                     ? "; the user's group is outside net.ipv4.ping_group_range)"
                     : ")");
        return false;
    }
    // Binding gives the socket its identifier now rather than at the first send.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t size = sizeof(local);
    if (bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        getsockname(handle, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        error =
            "the ICMP datagram socket cannot be bound (" + std::string(std::strerror(errno)) + ")";
        // Closed only after the message is built, because close may overwrite errno.
        close(handle);
        return false;
    }
    handle_ = handle;
    // The host writes the identifier in network order, as it keeps the port.
    identifier_ = local.sin_port;
    return true;
}

void IcmpEchoSocket::Close() {
    if (handle_ >= 0) {
        close(handle_);
        handle_ = -1;
    }
}

bool IcmpEchoSocket::SendTo(const uint8_t* data, size_t length, uint32_t address,
                            std::string& error) {
    if (handle_ < 0) {
        error = "the socket is not open";
        return false;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(address);
    ssize_t sent;
    do {
        sent = sendto(handle_, data, length, 0, reinterpret_cast<const sockaddr*>(&target),
                      sizeof(target));
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 || static_cast<size_t>(sent) != length) {
        error = sent < 0
                    ? "the echo request was not sent (" + std::string(std::strerror(errno)) + ")"
                    : "the echo request was sent in part";
        return false;
    }
    return true;
}

// A time-out is a success: the result is true with ready false. On refused arguments or a failed
// poll, ready keeps its old value.
bool IcmpEchoSocket::WaitReadable(int32_t seconds, int32_t microseconds, bool& ready) const {
    if (handle_ < 0 || seconds < 0 || microseconds < 0) {
        return false;
    }
    pollfd entry{handle_, POLLIN, 0};
    // The microseconds must stay below 1000000, for ppoll rejects a nanosecond part of a full
    // second or more.
    timespec timeout{static_cast<time_t>(seconds), static_cast<long>(microseconds) * 1000L};
    // A signal cuts the wait short: wait again for what is left, measured on the clock.
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int result = ppoll(&entry, 1, &timeout, nullptr);
        if (result >= 0) {
            ready = result > 0 && (entry.revents & POLLIN) != 0;
            return result == 0 || ready;
        }
        if (errno != EINTR) {
            return false;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t total = int64_t(seconds) * 1'000'000'000 + int64_t(microseconds) * 1000;
        int64_t spent =
            (now.tv_sec - start.tv_sec) * 1'000'000'000LL + (now.tv_nsec - start.tv_nsec);
        // With 2 s and 500000 us asked and 700000000 ns spent, 1800000000 ns are left, split into
        // 1 s and 800000000 ns. Once the time is used up, zero gives one last poll without
        // waiting.
        int64_t left = total > spent ? total - spent : 0;
        timeout = {static_cast<time_t>(left / 1'000'000'000),
                   static_cast<long>(left % 1'000'000'000)};
    }
}

int32_t IcmpEchoSocket::Receive(uint8_t* buffer, size_t capacity) {
    if (handle_ < 0) {
        return -1;
    }
    ssize_t received;
    do {
        // MSG_TRUNC makes recv return the full length: a 100-byte message read into 64 bytes gives
        // 100, so compare the result with the capacity before using the data.
        received = recv(handle_, buffer, capacity, MSG_TRUNC);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        return -1;
    }
    return received > INT32_MAX ? INT32_MAX : static_cast<int32_t>(received);
}

}  // namespace qz::platform
