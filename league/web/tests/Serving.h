// Serving: a LeagueServer that runs on a thread of its own for as long as the object lives,
// stopped and joined when it goes (after a failed assertion too). Tests only.
#pragma once

#include <thread>

#include "LeagueServer.h"

namespace quarlow::league::web::testing {

class Serving {
public:
    explicit Serving(LeagueServer& server) : server_(server), thread_([this] { server_.run(); }) {}
    ~Serving() {
        server_.stop();
        thread_.join();
    }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;

private:
    LeagueServer& server_;
    std::thread thread_;
};

}  // namespace quarlow::league::web::testing
