// Strategy benchmarks: each robot type's move decision and mining on freshly generated
// 5 x 5 x 10 worlds, with the robot standing on every cell in turn.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "DigDeepBot.h"
#include "LookaheadBot.h"
#include "RandomBot.h"
#include "SmartBot.h"
#include "SortBot.h"
#include "World.h"

namespace quarlow {
namespace {

constexpr int Side = 5;
constexpr int Depth = 10;
// Fresh worlds made before timing; ten per cell, so every start cell is measured alike.
constexpr std::size_t PoolSize = 10 * Side * Side;

std::vector<World> freshWorlds() {
    std::vector<World> worlds;
    worlds.reserve(PoolSize);
    for (std::size_t i = 0; i < PoolSize; ++i) worlds.emplace_back(Side, Side, Depth);
    return worlds;
}

// The cell the robot stands on for the i-th world of the pool.
int cellX(std::size_t i) { return static_cast<int>(i % Side); }
int cellY(std::size_t i) { return static_cast<int>(i / Side % Side); }

template <typename Bot>
void BM_DecideNextMove(benchmark::State& state) {
    const std::vector<World> worlds = freshWorlds();
    Bot robot(0, 0);
    std::size_t i = 0;
    for (auto _ : state) {
        robot.setPosition(cellX(i), cellY(i));
        benchmark::DoNotOptimize(robot.decideNextMove(worlds[i]));
        i = (i + 1) % PoolSize;
    }
}
BENCHMARK_TEMPLATE(BM_DecideNextMove, SortBot);
BENCHMARK_TEMPLATE(BM_DecideNextMove, DigDeepBot);
BENCHMARK_TEMPLATE(BM_DecideNextMove, RandomBot);
BENCHMARK_TEMPLATE(BM_DecideNextMove, SmartBot);
BENCHMARK_TEMPLATE(BM_DecideNextMove, LookaheadBot);

// Mining changes only the robot's own column, so every call gets an untouched world: once the
// pool is used up, the mined columns are restored from their pristine copies, outside the
// timed region.
template <typename Bot>
void BM_Mine(benchmark::State& state) {
    std::vector<World> worlds = freshWorlds();
    std::vector<World::Column> pristine;
    for (std::size_t i = 0; i < PoolSize; ++i) {
        pristine.push_back(worlds[i].getColumn(cellX(i), cellY(i)));
    }
    Bot robot(0, 0);
    std::size_t i = 0;
    for (auto _ : state) {
        robot.setPosition(cellX(i), cellY(i));
        benchmark::DoNotOptimize(robot.mine(worlds[i]));
        if (++i == PoolSize) {
            state.PauseTiming();
            for (i = 0; i < PoolSize; ++i) worlds[i].setColumn(cellX(i), cellY(i), pristine[i]);
            i = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK_TEMPLATE(BM_Mine, SortBot);
BENCHMARK_TEMPLATE(BM_Mine, DigDeepBot);
BENCHMARK_TEMPLATE(BM_Mine, RandomBot);
BENCHMARK_TEMPLATE(BM_Mine, SmartBot);
BENCHMARK_TEMPLATE(BM_Mine, LookaheadBot);

}  // namespace
}  // namespace quarlow
