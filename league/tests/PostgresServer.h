// PostgresServer: a real PostgreSQL server for the tests of one program, started once at its
// first use (initdb and pg_ctl in a scratch directory of its own, on a Unix socket there and no
// TCP, trust for the local socket, fsync off) and stopped at the program's exit, whatever the
// tests' outcome, its directory removed (by a watchdog process when the program dies). As root it runs the server as the `postgres` user.
// Where it cannot start, available() is false and why() says so: each test skips with it
// (QUARLOW_NEED_POSTGRES). Owned by the function-local static of instance(); tests use it
// from their one thread.
#pragma once

#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>

namespace quarlow::league::testing {

class PostgresServer {
public:
    static PostgresServer& instance();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool available() const { return running_; }
    const std::string& why() const { return why_; }
    // The URL of `database` on this server (postgresql:///NAME?host=DIR&user=U).
    std::string url(const std::string& database) const;
    // A new empty database, its own name per call, and its URL; `options` are CREATE
    // DATABASE's (a locale).
    std::string freshDatabase(const std::string& options = "");
    // Stops the server and starts it again on the same directory (connections are lost).
    void restart();

private:
    PostgresServer();
    bool start();
    void stop();
    // Runs `command` as the server's user; true when it exits with 0.
    bool runAsServerUser(const std::string& command) const;
    // Forks the process that stops the server and removes its directory once this program
    // is gone, however it ends (a crash, a kill): it waits for the end of a pipe that only
    // this program holds.
    void watch();

    std::string dir_;  // the scratch directory: the data, the socket and the log
    std::string bin_;  // where initdb and pg_ctl are
    bool asPostgres_ = false;
    bool running_ = false;
    std::string why_;
    int databases_ = 0;
    pid_t watchdog_ = -1;
    int watchdogPipe_ = -1;
};

// The stores a test of the store runs on (a parameter: the test's name ends /Sqlite or
// /Postgres).
enum class StoreKind { Sqlite, Postgres };
inline const char* storeName(StoreKind kind) {
    return kind == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}
template <typename Info>
std::string storeParamName(const Info& info) {
    return storeName(info.param);
}
// How GoogleTest (and so CTest's list) shows the parameter.
inline void PrintTo(StoreKind kind, std::ostream* out) { *out << storeName(kind); }

}  // namespace quarlow::league::testing

// Skips the test, saying why, when no server could be started.
#define QUARLOW_NEED_POSTGRES()                                                           \
    do {                                                                                  \
        if (!::quarlow::league::testing::PostgresServer::instance().available())          \
            GTEST_SKIP() << ::quarlow::league::testing::PostgresServer::instance().why(); \
    } while (false)
