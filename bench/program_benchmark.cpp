// What a call of a robot program costs the engine, beside the floor of a raw round trip over a
// pipe between two processes. Both speak to the quickest robot program (robots/c/instant.c),
// which answers each request the moment its line is in. The floor writes the very text of a
// decide request of a five-robot game and reads the reply line with plain read and write; a
// program robot's call also builds that request from the world, waits with a deadline, reads the
// program's CPU time for its budget and checks the reply. Each is measured with both processes
// on one core and on two (argument `cores`): the first two cores of the benchmark's affinity,
// so run it under `taskset -c A,B`; the benchmark pins itself to A and the robot program to A
// or B.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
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
const char* const PythonStarter = QUARLOW_PYTHON_STARTER;

// The first two cores this process may use, or nothing when it has only one.
std::vector<int> twoCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int core = 0; core < CPU_SETSIZE && cores.size() < 2; ++core) {
        if (CPU_ISSET(core, &set)) cores.push_back(core);
    }
    return cores.size() == 2 ? cores : std::vector<int>{};
}

bool pinTo(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Pins this thread for the length of a benchmark and puts back its affinity after: what it
// starts between makeChild() and ready() runs on the other core when `cores` is 2.
class Pinned {
public:
    explicit Pinned(benchmark::State& state) : cores_(twoCores()) {
        CPU_ZERO(&before_);
        sched_getaffinity(0, sizeof before_, &before_);
        if (cores_.empty()) {
            state.SkipWithError("needs two cores: run under taskset -c A,B");
            return;
        }
        const bool apart = state.range(0) == 2;
        ok_ = pinTo(apart ? cores_[1] : cores_[0]);
    }
    ~Pinned() { sched_setaffinity(0, sizeof before_, &before_); }
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;
    // What was started since is on its core; this thread goes to the first.
    bool ready() { return ok_ && pinTo(cores_[0]); }

private:
    std::vector<int> cores_;
    cpu_set_t before_;
    bool ok_ = false;
};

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
    explicit FiveRobots(bool sandboxed, std::vector<std::string> command = {Instant})
        : world(5, 5, 10, std::mt19937(7)) {
        ProgramSetup setup;
        setup.name = "Instant";
        setup.command = std::move(command);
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
    Pinned pinned(state);
    const FiveRobots game(false);
    Situation situation{1, 0, 0, 0, 100, 0, {}};
    for (int seat = 1; seat < 5; ++seat) {
        const Robot& other = *game.robots[static_cast<std::size_t>(seat)];
        situation.others.push_back({seat, other.getX(), other.getY(), other.getHp(), true});
    }
    const std::string request = requestMessage(RequestKind::Decide, situation, game.world) + "\n";
    RawChild child;
    if (!pinned.ready()) return;
    std::size_t bytes = 0;
    for (auto _ : state) {
        child.write(request);
        bytes += child.readLine();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["request_bytes"] = static_cast<double>(request.size());
}
BENCHMARK(BM_PipeRoundTripFloor)->ArgName("cores")->Arg(1)->Arg(2)->UseRealTime();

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

// The same request as a program robot builds it on each call, by the writer it keeps: every
// other request follows a change of one column (its surface cell taken, then put back).
void BM_DecideRequestWriter(benchmark::State& state) {
    FiveRobots game(false);
    const Situation situation{
        1,
        0,
        0,
        0,
        100,
        0,
        {{1, 4, 4, 100, true}, {2, 0, 4, 100, true}, {3, 4, 0, 100, true}, {4, 2, 2, 100, true}}};
    RequestWriter writer;
    const int top = game.world.getSurfaceLevel(2, 2);
    const int cell = game.world.getValue(2, 2, top);
    std::size_t bytes = 0;
    for (auto _ : state) {
        game.world.setValue(2, 2, top, state.iterations() % 2 == 0 ? cell : 0);
        bytes += writer.write(RequestKind::Decide, situation, game.world).size();
        if (state.iterations() % 2 != 0) game.world.setValue(2, 2, top, cell);
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_DecideRequestWriter);

// A program robot's decision: the engine's whole call, in a sandbox or not, on `cores` cores.
void decisions(benchmark::State& state, std::vector<std::string> command) {
    const bool sandboxed = state.range(1) != 0;
    if (sandboxed && !sandboxProblem().empty()) {
        state.SkipWithError(sandboxProblem().c_str());
        return;
    }
    Pinned pinned(state);
    const FiveRobots game(sandboxed, std::move(command));
    const Robot& robot = *game.robots[0];
    if (!pinned.ready()) return;
    int moves = robot.decideNextMove(game.world);  // starts the game: not a decision's cost
    for (auto _ : state) moves += robot.decideNextMove(game.world);
    benchmark::DoNotOptimize(moves);
}

void BM_ProgramRobotDecision(benchmark::State& state) { decisions(state, {Instant}); }
BENCHMARK(BM_ProgramRobotDecision)
    ->ArgNames({"cores", "sandboxed"})
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->UseRealTime();

// The same with the Python starter, whose own share of a call is most of it.
void BM_PythonStarterDecision(benchmark::State& state) {
    decisions(state, {"python3", PythonStarter});
}
BENCHMARK(BM_PythonStarterDecision)
    ->ArgNames({"cores", "sandboxed"})
    ->ArgsProduct({{1, 2}, {1}})
    ->UseRealTime();

}  // namespace
}  // namespace quarlow
