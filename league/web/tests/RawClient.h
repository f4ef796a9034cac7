// RawClient: HTTP/1.1 requests written byte for byte to a server on the loopback and its answer
// read to the end, for tests that send what no well-behaved client would. Each call opens a
// connection of its own and closes it; a read waits at most the timeout given. Tests only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace quarlow::league::web::testing {

struct RawAnswer {
    int status = 0;     // 0 when the server closed without answering
    std::string head;   // the status line and headers
    std::string body;
};

// A connection to 127.0.0.1:`port`, closed with the object. Throws std::runtime_error when it
// cannot connect.
class Connection {
public:
    explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (fd_ < 0) throw std::runtime_error("no socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            throw std::runtime_error("cannot connect");
        }
    }
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Writes all of `bytes`; false when the server closed first.
    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Everything the server writes until it closes, or until `timeout` passes between reads.
    RawAnswer receive(std::chrono::seconds timeout) {
        timeval limit{static_cast<time_t>(timeout.count()), 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string all;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            all.append(buffer, static_cast<std::size_t>(n));
        }
        RawAnswer answer;
        const std::size_t end = all.find("\r\n\r\n");
        answer.head = all.substr(0, end);
        if (end != std::string::npos) answer.body = all.substr(end + 4);
        if (all.rfind("HTTP/1.1 ", 0) == 0 && all.size() >= 12) answer.status = std::stoi(all.substr(9, 3));
        return answer;
    }

private:
    int fd_;
};

// One request, `target` as it stands in the request line, the connection closed after it.
// `extra` holds further header lines, each ending in CR LF, and the body after them, if any.
inline RawAnswer request(int port, const std::string& target, const std::string& method = "GET",
                         std::chrono::seconds timeout = std::chrono::seconds(30),
                         const std::string& extra = "\r\n") {
    Connection connection(port);
    connection.send(method + " " + target +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra);
    return connection.receive(timeout);
}

}  // namespace quarlow::league::web::testing
