// What a call of a robot program costs the engine, beside the floor of a raw round trip over a
// pipe between two processes. Both speak to the quickest robot program (robots/c/instant.c),
// which answers each request the moment its line is in. The floor writes the very text of a
// decide request of a five-robot game and reads the reply line with plain read and write; a
// program robot's call also builds that request from the world, waits with a deadline, reads the
// program's CPU time for its budget and checks the reply.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProgramRobot.h"
#include "RobotProtocol.h"
#include "StrategyRegistry.h"
#include "World.h"

extern char** environ;

namespace quarlow {
namespace {

const char* const Instant = QUARLOW_INSTANT_ROBOT;

// The instant robot started directly, its standard input and output pipes of this process.
class RawChild {
public:
    RawChild() {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char* const argv[] = {const_cast<char*>(Instant), nullptr};
        if (posix_spawn(&pid_, Instant, &actions, nullptr, argv, environ) != 0) {
            throw std::runtime_error("spawn");
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
        readLine();  // its greeting
    }
    ~RawChild() {
        close(to_);
        close(from_);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    RawChild(const RawChild&) = delete;
    RawChild& operator=(const RawChild&) = delete;

    void write(const std::string& line) {
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(to_, line.data() + done, line.size() - done);
            if (n <= 0) throw std::runtime_error("write");
            done += static_cast<std::size_t>(n);
        }
    }
    // Reads up to and with the next newline; returns the bytes read.
    std::size_t readLine() {
        std::size_t total = 0;
        while (true) {
            const ssize_t n = read(from_, buffer_, sizeof buffer_);
            if (n <= 0) throw std::runtime_error("read");
            total += static_cast<std::size_t>(n);
            if (buffer_[n - 1] == '\n') return total;
        }
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    char buffer_[4096];
};

// A world of the game's size and the robots of a five-robot game, the program in seat 0.
struct FiveRobots {
    explicit FiveRobots(bool sandboxed) : world(5, 5, 10, std::mt19937(7)) {
        ProgramSetup setup;
        setup.name = "Instant";
        setup.command = {Instant};
        setup.sandboxed = sandboxed;
        setup.limits.cpuPerGame = std::chrono::hours(1);
        auto roster = std::make_shared<SeatRoster>();
        robots.push_back(programFactory(std::make_shared<ProgramSeat>(setup), roster)(0, 0));
        const int cells[4][2] = {{4, 4}, {0, 4}, {4, 0}, {2, 2}};
        for (int type = 1; type <= 4; ++type) {
            const Strategy* strategy = StrategyRegistry::instance().find(type);
            const auto& cell = cells[type - 1];
            robots.push_back(roster->seated(
                [strategy](int x, int y) { return strategy->create(x, y); })(cell[0], cell[1]));
        }
    }
    World world;
    std::vector<std::unique_ptr<Robot>> robots;
};

// The floor: the same request line out, a reply line in, nothing else.
void BM_PipeRoundTripFloor(benchmark::State& state) {
    const FiveRobots game(false);
    Situation situation{1, 0, 0, 0, 100, 0, {}};
    for (int seat = 1; seat < 5; ++seat) {
        const Robot& other = *game.robots[static_cast<std::size_t>(seat)];
        situation.others.push_back({seat, other.getX(), other.getY(), other.getHp(), true});
    }
    const std::string request = requestMessage(RequestKind::Decide, situation, game.world) + "\n";
    RawChild child;
    std::size_t bytes = 0;
    for (auto _ : state) {
        child.write(request);
        bytes += child.readLine();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["request_bytes"] = static_cast<double>(request.size());
}
BENCHMARK(BM_PipeRoundTripFloor)->UseRealTime();

// The engine's own share of a call that involves no other process: building the request.
void BM_DecideRequestMessage(benchmark::State& state) {
    const FiveRobots game(false);
    const Situation situation{
        1,
        0,
        0,
        0,
        100,
        0,
        {{1, 4, 4, 100, true}, {2, 0, 4, 100, true}, {3, 4, 0, 100, true}, {4, 2, 2, 100, true}}};
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes += requestMessage(RequestKind::Decide, situation, game.world).size();
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_DecideRequestMessage);

// A program robot's decision: the engine's whole call, in a sandbox or not.
void BM_ProgramRobotDecision(benchmark::State& state) {
    const bool sandboxed = state.range(0) != 0;
    if (sandboxed && !sandboxProblem().empty()) {
        state.SkipWithError(sandboxProblem().c_str());
        return;
    }
    const FiveRobots game(sandboxed);
    const Robot& robot = *game.robots[0];
    int moves = 0;
    for (auto _ : state) moves += robot.decideNextMove(game.world);
    benchmark::DoNotOptimize(moves);
}
BENCHMARK(BM_ProgramRobotDecision)->ArgName("sandboxed")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
}  // namespace quarlow
