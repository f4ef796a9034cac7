// Game benchmarks: the locked part of one turn, and whole games played without the pause.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <thread>
#include <vector>

#include "Game.h"

namespace quarlow {

// Seats robots and plays single turns without threads, as robotLoop would under turnMutex_.
struct GameTestAccess {
    static void seat(Game& game, const std::vector<int>& types) {
        for (int type : types) game.addRobot(type);
        const std::size_t count = game.robots_.size();
        game.threadTimes_.assign(count, Timer::Duration{});
        game.turns_.assign(count, 0);
        game.quietSinceChange_.assign(count, false);
    }
    static bool takeTurn(Game& game, int idx) { return game.takeTurn(idx); }
};

namespace {

// A stream buffer that accepts and drops everything, so the log costs its formatting only.
class DiscardBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Types 1 to 5 in turn, `count` robots, as a player choosing every strategy would.
std::vector<int> mixedTypes(int count) {
    std::vector<int> types(count);
    for (int i = 0; i < count; ++i) types[i] = i % 5 + 1;
    return types;
}

// The robot after idx, in rotation, whose thread has not ended; idx itself if none has.
int nextActive(const std::vector<bool>& active, int idx) {
    const int count = static_cast<int>(active.size());
    for (int step = 1; step <= count; ++step) {
        const int next = (idx + step) % count;
        if (active[next]) return next;
    }
    return idx;
}

// Ten robots taking turns in rotation, as the threads would if the mutex granted them in
// order. A robot whose turn ends its thread drops out; once all have, a fresh game starts
// outside the timed region. Every timed call is the whole locked part of one turn.
void BM_LockedTurn(benchmark::State& state) {
    constexpr int Robots = 10;
    DiscardBuffer discard;
    std::ostream out(&discard);
    std::istream in(nullptr);
    std::unique_ptr<Game> game;
    std::vector<bool> active;
    int running = 0;
    int idx = 0;
    const auto freshGame = [&] {
        game = std::make_unique<Game>(in, out, Game::Pause{0});
        GameTestAccess::seat(*game, mixedTypes(Robots));
        active.assign(Robots, true);
        running = Robots;
    };
    freshGame();
    for (auto _ : state) {
        if (!GameTestAccess::takeTurn(*game, idx)) {
            active[idx] = false;
            --running;
        }
        if (running == 0) {
            state.PauseTiming();
            freshGame();
            state.ResumeTiming();
        }
        idx = nextActive(active, idx);
    }
}
BENCHMARK(BM_LockedTurn);

// A whole game with real threads and no pause: world generation, seating, every turn, the
// reports and the conservation check. Arg: the number of robots.
void BM_WholeGame(benchmark::State& state) {
    const std::vector<int> types = mixedTypes(static_cast<int>(state.range(0)));
    DiscardBuffer discard;
    std::ostream out(&discard);
    std::istream in(nullptr);
    for (auto _ : state) {
        Game game(in, out, Game::Pause{0});
        game.run(types);
        benchmark::DoNotOptimize(game.conserved());
    }
}
BENCHMARK(BM_WholeGame)->Arg(5)->Arg(10)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A whole seeded game in rotation on the calling thread, as the arena plays it: world
// generation, seating, every turn, the reports and the check, without any thread. Each round
// plays a new seed. Arg: the number of robots.
void BM_RotationGame(benchmark::State& state) {
    const std::vector<int> types = mixedTypes(static_cast<int>(state.range(0)));
    DiscardBuffer discard;
    std::ostream out(&discard);
    std::istream in(nullptr);
    std::uint64_t seed = 0;
    long long turns = 0;
    for (auto _ : state) {
        Game game(in, out, GameOptions{Game::Pause{0}, seed++, TurnOrder::Rotation, nullptr});
        game.run(types);
        for (const RobotOutcome& robot : game.outcome().robots) turns += robot.turns;
        benchmark::DoNotOptimize(game.conserved());
    }
    state.counters["turns/game"] =
        benchmark::Counter(static_cast<double>(turns) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RotationGame)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

// The part of a whole game that is not the game's: starting one thread per robot, each taking
// the lock once, and joining them in order. Arg: the number of threads.
void BM_ThreadsOnly(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::mutex turnMutex;
        std::vector<std::thread> threads;
        threads.reserve(count);
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&turnMutex] { std::lock_guard<std::mutex> lock(turnMutex); });
        }
        for (std::thread& t : threads) t.join();
    }
}
BENCHMARK(BM_ThreadsOnly)->Arg(5)->Arg(10)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarlow
