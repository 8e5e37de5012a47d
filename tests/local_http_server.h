// A tiny HTTP server on 127.0.0.1 for the web-service tests: it answers GET requests with
// canned bodies by path (the query is ignored for the choice, and recorded), 404 otherwise.
// One connection at a time, on a thread of its own, stopped by the destructor.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The port is fixed before the thread starts and does not change afterwards, so it is read without
// a lock. The bodies and the recorded targets are shared between the test and the server thread
// and are touched under mutex_.
class LocalHttpServer {
public:
    LocalHttpServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one, so servers in parallel test runs do not collide;
        // getsockname then tells which it was.
        address.sin_port = 0;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener_, 16);
        socklen_t length = sizeof(address);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the socket is listening and the members declared after thread_ are
        // constructed too.
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer() {
        // The order matters: the loop sees the flag within about 20 ms when idle, and the socket
        // is closed after the join because the thread still polls it until then.
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The path is given without a query. A second call for the same path replaces the body, also
    // while the server is running.
    void Answer(const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> hold(mutex_);
        bodies_[path] = body;
    }
    // Every request target received (path and query), in arrival order.
    std::vector<std::string> Targets() {
        std::lock_guard<std::mutex> hold(mutex_);
        return targets_;
    }
    // Waits until `count` requests arrived, at most two seconds.
    bool WaitForTargets(size_t count) {
        // A target is recorded before its response is sent, so true means that the request
        // arrived, not that the client has its answer.
        for (int i = 0; i < 400; ++i) {
            if (Targets().size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            // The short timeout brings the loop back to the stop flag; a blocking accept would
            // hang the destructor.
            if (poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                continue;
            }
            std::string request;
            char buffer[2048];
            // An empty line ends the headers, and a GET has no body to read after it. The whole
            // text is searched each time, so an end mark split over two reads is still found. A
            // client that is silent for a second or closes early ends the loop, and what came is
            // answered as it is.
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd readable{connection, POLLIN, 0};
                if (poll(&readable, 1, 1000) <= 0) {
                    break;
                }
                const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(got));
            }
            Respond(connection, request);
            close(connection);
        }
    }

    void Respond(int connection, const std::string& request) {
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // from 4: "/a?b=1". With a space missing the target stays empty and is still recorded.
        const size_t first = request.find(' ');
        const size_t second = request.find(' ', first + 1);
        std::string target;
        if (first != std::string::npos && second != std::string::npos) {
            target = request.substr(first + 1, second - first - 1);
        }
        // Without a '?' find gives npos, and substr then takes the whole target.
        const std::string path = target.substr(0, target.find('?'));
        std::string response;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            targets_.push_back(target);
            auto found = bodies_.find(path);
            if (found == bodies_.end()) {
                response =
                    "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: "
                    "close\r\n\r\nNot found";
            } else {
                response = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                           std::to_string(found->second.size()) + "\r\nConnection: close\r\n\r\n" +
                           found->second;
            }
        }
        size_t sent = 0;
        // send may take just part of the data, so the rest is offered again. MSG_NOSIGNAL turns a
        // client that has gone away into an error return where SIGPIPE would end the test program.
        // The lock is already released here.
        while (sent < response.size()) {
            const ssize_t n =
                send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, std::string> bodies_;
    std::vector<std::string> targets_;
};
