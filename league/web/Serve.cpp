/*
 * Runs the web server in the calling thread until SIGINT or SIGTERM arrives. The signals are
 * blocked first, then the address is bound, and a second thread waits for a signal and stops the
 * server.
 */
#include "Serve.h"

#include <pthread.h>
#include <signal.h>

#include <stdexcept>
#include <thread>

#include "ExitStatus.h"
#include "LeagueServer.h"

namespace quarlow::league::web {

namespace {

// The signals that end serving, blocked in every thread so that one waits for them.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

int serve(LeagueData& league, const std::vector<std::string>& arguments, std::ostream& out,
          std::ostream& err) {
    ListenAddress address;
    try {
        if (arguments.size() == 2 && arguments[0] == "--listen") {
            address = parseListenAddress(arguments[1]);
        } else if (!arguments.empty()) {
            throw std::invalid_argument("serve takes only --listen HOST:PORT");
        }
    } catch (const std::invalid_argument& bad) {
        err << "quarlow-league serve: " << bad.what() << "\n";
        return UsageStatus;
    }
    // Blocked before the server's threads start, so that they inherit it.
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    LeagueServer server(league);
    int port = 0;
    try {
        port = server.bind(address);
    } catch (const std::runtime_error& failed) {
        err << "quarlow-league serve: " << failed.what() << "\n";
        return ErrorStatus;
    }
    out << "serving http://" << address.host << ":" << port << "/" << std::endl;
    int received = 0;
    std::thread waiter([&server, &received, signals] {
        // sigwait() takes the signal in an ordinary thread, not in a handler, so stop() is free to
        // sleep and wait.
        sigwait(&signals, &received);
        server.stop();
    });
    const bool ok = server.run();
    // A failed run() leaves the waiter still in sigwait(); this signal, sent to that thread alone,
    // wakes it so that join() returns.
    if (!ok) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    // `received` is read only after the join, when the waiter has finished writing it.
    return ok ? signalStatus(received) : ErrorStatus;
}

}  // namespace quarlow::league::web
