// Game benchmarks: the locked part of one turn, whole games played without the pause, and a
// seeded rotation game taken apart into its phases.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <streambuf>
#include <thread>
#include <vector>

#include "Game.h"
#include "RobotChecks.h"
#include "RobotTimings.h"
#include "Seeds.h"
#include "StrategyRegistry.h"

namespace quarlow {

// Seats robots and plays single turns without threads, as robotLoop would under turnMutex_.
struct GameTestAccess {
    static void seat(Game& game, const std::vector<int>& types) {
        for (int type : types) game.addRobot(type);
        game.prepareTurns();
    }
    static void seat(Game& game, const std::vector<RobotFactory>& seats) {
        for (const RobotFactory& make : seats) game.addRobot(make);
        game.prepareTurns();
    }
    static bool takeTurn(Game& game, int idx) { return game.takeTurn(idx); }

    // The phases of Game::play, one by one, for a game whose robots are seated.
    static int start(Game& game) {
        const int initialSum = game.computeWorldSum();
        game.out_ << "Initial world sum: " << initialSum << "\n";
        game.world_.display(game.robots_, game.out_);
        return initialSum;
    }
    static void turns(Game& game) { game.runRotation(); }
    static void end(Game& game, int initialSum) { game.finish(initialSum); }
    static int rearrangements(const Game& game) { return game.rearrangements_; }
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

// How the robots of a benchmark's games are watched: as the program plays them, or as the arena
// does, each robot checked (with the checks as the game's observer) or timed or both.
struct Watch {
    bool checked = false;
    bool timed = false;
};

// Ten robots taking turns in rotation, as the threads would if the mutex granted them in
// order. A robot whose turn ends its thread drops out; once all have, a fresh game starts
// outside the timed region. Every timed call is the whole locked part of one turn.
void lockedTurns(benchmark::State& state, Watch watch) {
    constexpr int Robots = 10;
    DiscardBuffer discard;
    std::ostream out(&discard);
    std::istream in(nullptr);
    std::unique_ptr<Game> game;
    std::unique_ptr<RobotChecks> checks;
    std::unique_ptr<RobotTimings> timings;
    std::vector<bool> active;
    int running = 0;
    int idx = 0;
    const auto freshGame = [&] {
        game.reset();
        checks = std::make_unique<RobotChecks>(std::nullopt);
        timings = std::make_unique<RobotTimings>();
        std::vector<RobotFactory> seats;
        for (int type : mixedTypes(Robots)) {
            const Strategy* strategy = StrategyRegistry::instance().find(type);
            seats.push_back([strategy](int x, int y) { return strategy->create(x, y); });
        }
        if (watch.timed) seats = timings->seat(seats);
        if (watch.checked) seats = checks->seat(seats);
        GameOptions options;
        options.pause = Game::Pause{0};
        if (watch.checked) options.observer = checks.get();
        game = std::make_unique<Game>(in, out, options);
        GameTestAccess::seat(*game, seats);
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

// As the program plays: robots neither checked nor timed.
void BM_LockedTurn(benchmark::State& state) { lockedTurns(state, {false, false}); }
BENCHMARK(BM_LockedTurn);

// As the arena plays: every robot call checked, and one turn in TimingSample timed; and each
// of the two alone.
void BM_LockedTurnChecked(benchmark::State& state) { lockedTurns(state, {true, false}); }
BENCHMARK(BM_LockedTurnChecked);
void BM_LockedTurnTimed(benchmark::State& state) { lockedTurns(state, {false, true}); }
BENCHMARK(BM_LockedTurnTimed);
void BM_LockedTurnCheckedTimed(benchmark::State& state) { lockedTurns(state, {true, true}); }
BENCHMARK(BM_LockedTurnCheckedTimed);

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

// A whole seeded game in rotation on the calling thread: world generation, seating, every
// turn, the reports and the check, without any thread. Each round plays a new seed. Arg: the
// number of robots. BM_RotationGame reads the log (into a buffer that drops it);
// BM_RotationGameUnread, as the arena plays, sends it nowhere (a stream without a buffer, for
// which no line is made).
void rotationGames(benchmark::State& state, std::ostream& out) {
    const std::vector<int> types = mixedTypes(static_cast<int>(state.range(0)));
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

void BM_RotationGame(benchmark::State& state) {
    DiscardBuffer discard;
    std::ostream out(&discard);
    rotationGames(state, out);
}
BENCHMARK(BM_RotationGame)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_RotationGameUnread(benchmark::State& state) {
    std::ostream nowhere(nullptr);
    rotationGames(state, nowhere);
}
BENCHMARK(BM_RotationGameUnread)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

// BM_RotationGame/5 taken apart: each round plays one whole seeded game of types 1 to 5 in
// the order of Game::run(types) and play(), and times each phase on its own. The counters are
// microseconds per game: `construct` (the Game: its world generated from its seed and its
// combat engine seeded), `seat` (the five robots made, the RandomBot's engine seeded),
// `start` (initial sum and start view), `turns` (every turn of the rotation) and `end` (scores,
// timing, conservation check); `engines` is the seeded engines made per game, and
// `rearrangements` how many of them the world's rearrangements made.
void BM_RotationGamePhases(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::vector<int> types = mixedTypes(5);
    DiscardBuffer discard;
    std::ostream out(&discard);
    std::istream in(nullptr);
    std::uint64_t seed = 0;
    double construct = 0, seat = 0, start = 0, turns = 0, end = 0;
    long long rearrangements = 0;
    long long turnCount = 0;
    const auto us = [](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count();
    };
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        Game game(in, out, GameOptions{Game::Pause{0}, seed++, TurnOrder::Rotation, nullptr});
        const Clock::time_point t1 = Clock::now();
        GameTestAccess::seat(game, types);
        const Clock::time_point t2 = Clock::now();
        const int initialSum = GameTestAccess::start(game);
        const Clock::time_point t3 = Clock::now();
        GameTestAccess::turns(game);
        const Clock::time_point t4 = Clock::now();
        GameTestAccess::end(game, initialSum);
        const Clock::time_point t5 = Clock::now();
        construct += us(t1 - t0);
        seat += us(t2 - t1);
        start += us(t3 - t2);
        turns += us(t4 - t3);
        end += us(t5 - t4);
        rearrangements += GameTestAccess::rearrangements(game);
        for (const RobotOutcome& robot : game.outcome().robots) turnCount += robot.turns;
        benchmark::DoNotOptimize(game.conserved());
    }
    const double games = static_cast<double>(state.iterations());
    state.counters["construct_us"] = construct / games;
    state.counters["seat_us"] = seat / games;
    state.counters["start_us"] = start / games;
    state.counters["turns_us"] = turns / games;
    state.counters["end_us"] = end / games;
    state.counters["turns/game"] = static_cast<double>(turnCount) / games;
    // World, combat and the RandomBot's, then one per rearrangement.
    state.counters["engines/game"] = 3.0 + static_cast<double>(rearrangements) / games;
    state.counters["rearrangements/game"] = static_cast<double>(rearrangements) / games;
}
BENCHMARK(BM_RotationGamePhases)->Unit(benchmark::kMicrosecond);

// One seeded engine made on its own: derived from a game's seed, seeded through a seed
// sequence of two words, and its first number drawn. (A game makes most of its engines side
// by side, below.)
void BM_SeededEngine(benchmark::State& state) {
    std::uint64_t seed = 0;
    for (auto _ : state) {
        Mt19937 engine = seededEngine(deriveSeed(seed++, SeedStream::Rearrange, 0));
        benchmark::DoNotOptimize(engine());
    }
}
BENCHMARK(BM_SeededEngine);

// Sixteen engines seeded side by side, each with its first draw; the time is per engine.
void BM_SeededEnginesSideBySide(benchmark::State& state) {
    std::uint32_t seed = 0;
    std::vector<std::array<std::uint32_t, 2>> seeds(16);
    std::vector<Mt19937> engines(16);
    for (auto _ : state) {
        for (auto& words : seeds) words = {seed++, 0};
        Mt19937::fromWordPairs(seeds, engines);
        for (Mt19937& engine : engines) benchmark::DoNotOptimize(engine());
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_SeededEnginesSideBySide);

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
