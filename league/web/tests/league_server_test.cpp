// The league's server on the loopback under hostile clients: an over-long request line, paths
// with .., a parameter of a million characters, 200 connections held open without a byte,
// methods that would write; each is answered with an error or dropped, nothing outside the
// built-in pages is read, and the server keeps answering everyone else. One server for the
// program, on a port the system chose, and one of its own for the idle connections.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeLeague.h"
#include "LeagueServer.h"
#include "RawClient.h"
#include "Serving.h"

namespace {

using namespace quarlow::league::web;
using namespace quarlow::league::web::testing;
using namespace std::chrono_literals;

class Server : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        league_ = new FakeLeague({"SortBot", "<img src=x onerror=alert(1)>", "a\"b\\c"}, 2, 10);
        // Short waits: an answer to a refused request closes only when its wait ends.
        ServerLimits limits;
        limits.idle = 1s;
        limits.reading = 1s;
        server_ = new LeagueServer(*league_, limits);
        port_ = server_->bind({"127.0.0.1", 0});
        thread_ = new std::thread([] { server_->run(); });
    }
    static void TearDownTestSuite() {
        server_->stop();
        thread_->join();
        delete thread_;
        delete server_;
        delete league_;
    }

    // The server still answers a plain request, and with the right page.
    static void expectStillAnswering(const std::string& after, int port = port_) {
        const RawAnswer answer = request(port, "/api/leaderboard", "GET", 20s);
        EXPECT_EQ(answer.status, 200) << "after " << after << ": " << answer.head;
        EXPECT_NE(answer.body.find("\"blocks\":2"), std::string::npos) << after;
    }

    static FakeLeague* league_;
    static LeagueServer* server_;
    static std::thread* thread_;
    static int port_;
};

FakeLeague* Server::league_ = nullptr;
LeagueServer* Server::server_ = nullptr;
std::thread* Server::thread_ = nullptr;
int Server::port_ = 0;

TEST_F(Server, AnswersThePagesAndTheirDataReadOnly) {
    const RawAnswer page = request(port_, "/");
    EXPECT_EQ(page.status, 200) << page.head;
    EXPECT_NE(page.head.find("Content-Type: text/html"), std::string::npos) << page.head;
    EXPECT_NE(page.body.find("<table id=\"board\">"), std::string::npos);

    const RawAnswer data = request(port_, "/api/games?forfeits=yes&min=0&max=59");
    EXPECT_EQ(data.status, 200) << data.head;
    EXPECT_NE(data.head.find("X-Content-Type-Options: nosniff"), std::string::npos) << data.head;

    const RawAnswer head = request(port_, "/", "HEAD");
    EXPECT_EQ(head.status, 200) << head.head;
    EXPECT_EQ(head.body, "");
    for (const char* method : {"POST", "PUT", "DELETE", "PATCH"}) {
        const RawAnswer answer =
            request(port_, "/api/leaderboard", method, 30s, "Content-Length: 3\r\n\r\nx=1");
        EXPECT_EQ(answer.status, 405) << method << ": " << answer.head;
    }
    // A body past the bound is refused before it is read.
    EXPECT_EQ(request(port_, "/", "POST", 30s, "Content-Length: 1000000000\r\n\r\n").status, 413);
    EXPECT_EQ(request(port_, "/", "BREW").status, 400);
}

TEST_F(Server, ReadsNothingOutsideItsPages) {
    const std::vector<std::string> targets = {
        "/../../../../etc/passwd", "/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
        "/league.js/../../../../etc/passwd", "/..%2f..%2f..%2fetc%2fpasswd",
        "//etc/passwd", "/pages/../../../../../etc/passwd", "/etc/passwd%00.js",
        "/api/entry?id=1/../../etc/passwd"};
    for (const std::string& target : targets) {
        const RawAnswer answer = request(port_, target);
        EXPECT_GE(answer.status, 400) << target;
        EXPECT_EQ(answer.body.find("root:"), std::string::npos) << target;
    }
    expectStillAnswering("paths with ..");
}

TEST_F(Server, RefusesOverLongLinesAndParameters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"an over-long request line", "/" + std::string(100'000, 'a')},
        {"a parameter of 10^6 characters", "/api/entry?id=" + std::string(1'000'000, '7')},
        {"a name of 10^6 characters", "/api/games?" + std::string(1'000'000, 'x') + "=1"},
    };
    for (const auto& [what, target] : cases) {
        const RawAnswer answer = request(port_, target);
        // An error, or the connection dropped: never a page.
        EXPECT_TRUE(answer.status == 0 || answer.status >= 400) << what << ": " << answer.head;
    }
    {
        Connection connection(port_);
        std::string headers = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (int i = 0; i < 2000; ++i) headers += "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'z') + "\r\n";
        connection.send(headers + "\r\n");
        const RawAnswer answer = connection.receive(20s);
        EXPECT_EQ(answer.status, 431) << "2000 header lines: " << answer.head;
    }
    expectStillAnswering("over-long requests");
}

TEST_F(Server, KeepsAnsweringWhileTwoHundredConnectionsSendNothing) {
    // A server of its own, whose wait for a request is long beside a client's patience: a
    // request queued behind the idle connections would wait as long as they hold their
    // threads, past its client's bound, while one answered as it comes has seconds to spare on
    // a busy machine, where the threads for 200 connections take most of a second to make.
    ServerLimits limits;
    limits.idle = 6s;
    LeagueServer server(*league_, limits);
    const int port = server.bind({"127.0.0.1", 0});
    const Serving serving(server);

    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<Connection>(port));
    // A few plain clients meanwhile.
    for (int i = 0; i < 5; ++i) {
        const RawAnswer answer = request(port, "/api/leaderboard", "GET", 4s);
        EXPECT_EQ(answer.status, 200) << "request " << i << " while 200 connections are idle";
    }
    // The idle ones are closed by the server once their wait is over.
    for (auto& connection : idle) {
        const RawAnswer nothing = connection->receive(30s);
        EXPECT_EQ(nothing.status, 0);
    }
    expectStillAnswering("200 idle connections", port);
}

// The parsing of --listen alone: these words are read, never bound (every server of these
// tests listens on a port the system chose).
TEST(ListenAddress, TakesOnlyAHostAndAPort) {
    const ListenAddress lan = parseListenAddress("192.168.1.5:9000");
    EXPECT_EQ(lan.host, "192.168.1.5");
    EXPECT_EQ(lan.port, 9000);
    EXPECT_EQ(parseListenAddress("[::1]:80").host, "[::1]");
    for (const char* bad : {"", "8080", ":8080", "127.0.0.1:", "127.0.0.1:http", "127.0.0.1:65536",
                            "127.0.0.1:-1", "127.0.0.1:123456"})
        EXPECT_THROW(parseListenAddress(bad), std::invalid_argument) << bad;
}

}  // namespace

namespace {

// A stop that comes before the server's loop has begun still ends it: the test's own fixture
// stops its server this early when its tests are quick.
TEST(ServerStop, EndsTheServerEvenBeforeItsLoopHasBegun) {
    FakeLeague league({"SortBot"}, 1, 1);
    for (int round = 0; round < 50; ++round) {
        LeagueServer server(league);
        server.bind({"127.0.0.1", 0});
        std::packaged_task<bool()> run([&server] { return server.run(); });
        std::future<bool> ran = run.get_future();
        std::thread serving(std::move(run));
        if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(round * 20));
        server.stop();
        if (ran.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "round " << round << ": the server did not stop";
            std::abort();  // its thread cannot be joined
        }
        serving.join();
    }
}

}  // namespace
