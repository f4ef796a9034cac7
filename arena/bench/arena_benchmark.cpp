// Benchmarks of the arena: the wall time and parent memory of a whole run, and how evenly the
// threaded turn loop rotates the robots at the arena's pause and at the program's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Game.h"
#include "GamePool.h"

namespace {

using quarlow::Game;
using quarlow::arena::GameResult;
using quarlow::arena::Plan;
using quarlow::arena::playSeatedGame;
using quarlow::arena::runGames;

const std::vector<int> FiveStrategies{1, 2, 3, 4, 5};

double parentPeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kB on Linux
}

// A whole arena run in this process: games in rotation (the default) or racing at the
// default 200 us pause, each in a child. Must run before any benchmark that starts threads in
// this process, since it forks.
void BM_ArenaRun(benchmark::State& state) {
    const int games = static_cast<int>(state.range(0));
    const int jobs = static_cast<int>(state.range(1));
    const bool race = state.range(2) != 0;
    const Plan plan{FiveStrategies, 1,
                    race ? quarlow::TurnOrder::Race : quarlow::TurnOrder::Rotation, race ? 200 : 0};
    int lost = 0;
    for (auto _ : state) {
        runGames(
            {games, jobs, std::chrono::minutes(10), {}},
            [&plan](int game) { return playSeatedGame(plan, game); },
            [&lost](const GameResult& r) { lost += r.outcome ? 0 : 1; }, [](int) {});
    }
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(games),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lost"] = lost;
    state.counters["parent_rss_MB"] = parentPeakRssMb();
}
BENCHMARK(BM_ArenaRun)
    ->ArgNames({"games", "jobs", "race"})
    ->Args({1000, 2, 0})
    ->Args({1000, 2, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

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
            game.run(FiveStrategies);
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
