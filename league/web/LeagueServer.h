// LeagueServer: the league's pages over HTTP, read-only, on one address. It answers GET and
// HEAD through LeagueSite and refuses every other method; it bounds what a client can hold:
// the request line and headers (8 KiB each), the body (none is read), the wait for a request
// and the time to read and write one, and the threads (a connection that sends nothing keeps
// one only until its wait ends; past the bound, connections queue). Owned by its caller, who
// owns the league it reads; run() blocks in the calling thread, stop() may come from any
// other. The connection threads are the server's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "LeagueData.h"

namespace quarlow::league::web {

struct ServerLimits {
    std::chrono::seconds idle{2};     // waiting for a request on an open connection
    std::chrono::seconds reading{2};  // reading one request once it has begun
    std::chrono::seconds writing{5};
    std::size_t threads = 256;  // connections served at once
};

// Where to listen: "127.0.0.1:8080" by default; a LAN address shows the pages to the LAN.
struct ListenAddress {
    std::string host = "127.0.0.1";
    int port = 8080;
};

// Reads "HOST:PORT" (PORT 0 to 65535; 0 lets the system choose). Throws std::invalid_argument
// saying what is wrong.
ListenAddress parseListenAddress(const std::string& text);

class LeagueServer {
public:
    LeagueServer(LeagueData& league, ServerLimits limits = {});
    ~LeagueServer();
    LeagueServer(const LeagueServer&) = delete;
    LeagueServer& operator=(const LeagueServer&) = delete;

    // Binds the address; returns the port bound (the system's choice for port 0). Throws
    // std::runtime_error when it cannot.
    int bind(const ListenAddress& address);
    // Serves until stop(); returns false when the server failed. Once only.
    bool run();
    // Ends run(), whether it has begun its loop yet or not; may come before run() is called.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarlow::league::web
