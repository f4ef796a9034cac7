// Benchmarks of the arena: the wall time and parent memory of a whole run, the cost of each
// part of a game's trip from child to tally beside the game itself, and how evenly the
// threaded turn loop rotates the robots at the arena's pause and at the program's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Game.h"
#include "GamePool.h"
#include "OutcomeCodec.h"
#include "Report.h"
#include "SeatedGame.h"
#include "Tally.h"

namespace {

using quarlow::Game;
using quarlow::GameOutcome;
using quarlow::arena::GameResult;
using quarlow::arena::Plan;
using quarlow::arena::playSeatedGame;
using quarlow::arena::PoolSettings;
using quarlow::arena::runGames;

const quarlow::arena::LineUp FiveStrategies{"1", "2", "3", "4", "5"};
const std::vector<int> FiveTypes{1, 2, 3, 4, 5};

double parentPeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kB on Linux
}

// The run the benchmarks play: the five strategies on a fixed seed, in rotation (the arena's
// default) or racing at its default pause of 200 us.
Plan planOf(bool race) {
    return Plan{FiveStrategies, 1, race ? quarlow::TurnOrder::Race : quarlow::TurnOrder::Rotation,
                race ? 200 : 0};
}

// A whole arena run in this process, its games in children, each outcome tallied as the
// arena's parent does (without a CSV). Args: games, jobs, race (0: rotation), the most games
// per child. Must run before any benchmark that starts threads in this process, since it
// forks.
void BM_ArenaRun(benchmark::State& state) {
    const int games = static_cast<int>(state.range(0));
    const int jobs = static_cast<int>(state.range(1));
    const Plan plan = planOf(state.range(2) != 0);
    const int maxBatch = static_cast<int>(state.range(3));
    int lost = 0;
    for (auto _ : state) {
        quarlow::arena::Tally tally(plan.size());
        runGames(
            PoolSettings{games, jobs, std::chrono::minutes(10), {}, maxBatch},
            [&plan](int game) { return playSeatedGame(plan, game); },
            [&](const GameResult& r) {
                if (r.outcome) tally.add(r.game, *r.outcome);
                if (!r.outcome) tally.addLost(r.game);
                lost += r.outcome ? 0 : 1;
            },
            [](int) {});
    }
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(games),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lost"] = lost;
    state.counters["parent_rss_MB"] = parentPeakRssMb();
}
BENCHMARK(BM_ArenaRun)
    ->ArgNames({"games", "jobs", "race", "batch"})
    ->Args({1000, 2, 0, 1})
    ->Args({1000, 2, 0, quarlow::arena::DefaultMaxBatch})
    ->Args({20000, 2, 0, 256})
    ->Args({20000, 2, 0, quarlow::arena::DefaultMaxBatch})
    ->Args({1000, 2, 1, 1})
    ->Args({1000, 2, 1, quarlow::arena::DefaultMaxBatch})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// What the pool adds to each game: forks, exits and reaps shared by a batch, the framing and
// encoding of the outcome, the pipe and the decoding in the parent, with a game that costs
// nothing (a finished outcome copied), two jobs. Arg: the most games per child.
void BM_PoolPerGame(benchmark::State& state) {
    const int maxBatch = static_cast<int>(state.range(0));
    const GameOutcome canned = playSeatedGame(planOf(false), 3);
    constexpr int Games = 4000;
    for (auto _ : state) {
        runGames(
            PoolSettings{Games, 2, std::chrono::minutes(10), {}, maxBatch},
            [&canned](int) { return canned; },
            [](const GameResult& r) { benchmark::DoNotOptimize(r.outcome); }, [](int) {});
    }
    state.SetItemsProcessed(state.iterations() * Games);  // games per second
}
BENCHMARK(BM_PoolPerGame)
    ->Arg(1)
    ->Arg(quarlow::arena::DefaultMaxBatch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One fork of this process, the child's _exit and the parent's reap: what a child per game
// costs each game.
void BM_ForkExitReap(benchmark::State& state) {
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) _exit(0);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_ForkExitReap)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A five-robot game in rotation, played in this process as a child plays it.
void BM_SeatedRotationGame(benchmark::State& state) {
    const Plan plan = planOf(false);
    int game = 0;
    for (auto _ : state) benchmark::DoNotOptimize(playSeatedGame(plan, game++));
}
BENCHMARK(BM_SeatedRotationGame)->Unit(benchmark::kMicrosecond);

// The outcome's body, written in the child and read in the parent.
void BM_EncodeOutcome(benchmark::State& state) {
    const GameOutcome outcome = playSeatedGame(planOf(false), 3);
    for (auto _ : state) benchmark::DoNotOptimize(quarlow::arena::encodeOutcome(outcome));
    state.counters["bytes"] = static_cast<double>(quarlow::arena::encodeOutcome(outcome).size());
}
BENCHMARK(BM_EncodeOutcome);

// The same into a buffer kept from game to game, as a game process writes it.
void BM_EncodeOutcomeKeptBuffer(benchmark::State& state) {
    const GameOutcome outcome = playSeatedGame(planOf(false), 3);
    std::string kept;
    for (auto _ : state) {
        kept.clear();
        quarlow::arena::encodeOutcomeTo(outcome, kept);
        benchmark::DoNotOptimize(kept.data());
    }
}
BENCHMARK(BM_EncodeOutcomeKeptBuffer);

void BM_DecodeOutcome(benchmark::State& state) {
    const std::string text = quarlow::arena::encodeOutcome(playSeatedGame(planOf(false), 3));
    for (auto _ : state) benchmark::DoNotOptimize(quarlow::arena::decodeOutcome(text));
}
BENCHMARK(BM_DecodeOutcome);

// The parent's part of each result: the tally, and the CSV rows when --csv is given.
void BM_TallyAdd(benchmark::State& state) {
    const GameOutcome outcome = playSeatedGame(planOf(false), 3);
    quarlow::arena::Tally tally(5);
    int game = 0;
    for (auto _ : state) tally.add(game++, outcome);
}
BENCHMARK(BM_TallyAdd);

void BM_CsvRows(benchmark::State& state) {
    const Plan plan = planOf(false);
    const GameOutcome outcome = playSeatedGame(plan, 3);
    std::ostringstream out;
    int game = 0;
    for (auto _ : state) {
        quarlow::arena::writeCsvRows(out, plan, game++, &outcome);
        if (out.tellp() > (1 << 20)) out.str("");
    }
}
BENCHMARK(BM_CsvRows);

// Turn order of one game, read from its log up to the first death (while every robot still
// plays): the spread of turn counts between robots, and how often one robot played twice in a
// row. A perfect rotation has a spread of at most 1 and no repeats.
struct TurnOrder {
    int spread = 0;
    int turns = 0;
    int repeats = 0;
};

TurnOrder turnOrderOf(const std::string& log) {
    TurnOrder order;
    std::map<std::string, int> turns;
    std::string previous;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find("[DEAD]") != std::string::npos) break;
        const bool turn = line.find(" mined ") != std::string::npos ||
                          line.find(" is blocked and can't mine") != std::string::npos;
        if (!turn) continue;
        const std::string name = line.substr(0, line.find(' '));
        ++turns[name];
        ++order.turns;
        if (name == previous) ++order.repeats;
        previous = name;
    }
    if (turns.size() < FiveStrategies.size()) turns[""] = 0;  // a robot that never played
    const auto [low, high] =
        std::minmax_element(turns.begin(), turns.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; });
    order.spread = high->second - low->second;
    return order;
}

void BM_TurnOrder(benchmark::State& state) {
    const Game::Pause pause{state.range(0)};
    const int games = static_cast<int>(state.range(1));
    double spreadSum = 0;
    int spreadMax = 0;
    int turns = 0;
    int repeats = 0;
    for (auto _ : state) {
        for (int g = 0; g < games; ++g) {
            std::istringstream noInput;
            std::ostringstream log;
            Game game(noInput, log, pause);
            game.run(FiveTypes);
            const TurnOrder order = turnOrderOf(log.str());
            spreadSum += order.spread;
            spreadMax = std::max(spreadMax, order.spread);
            turns += order.turns;
            repeats += order.repeats;
        }
    }
    const double played = static_cast<double>(games) * static_cast<double>(state.iterations());
    state.counters["spread_mean"] = spreadSum / played;
    state.counters["spread_max"] = spreadMax;
    state.counters["repeat_share"] = turns == 0 ? 0.0 : static_cast<double>(repeats) / turns;
    state.counters["turns_before_death"] = turns / played;
}
BENCHMARK(BM_TurnOrder)
    ->ArgNames({"pause_us", "games"})
    ->Args({0, 200})
    ->Args({200, 200})
    ->Args({10'000, 50})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
