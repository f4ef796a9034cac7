// World model benchmarks: generation, the positive sum every turn checks, and rearrangement.
#include <benchmark/benchmark.h>

#include <vector>

#include "World.h"

namespace quarlow {
namespace {

// Args: x, y, z. The game's world is 5 x 5 x 10; the larger ones show how the cost grows.
void worldSizes(benchmark::internal::Benchmark* b) {
    b->Args({5, 5, 10})->Args({10, 10, 10})->Args({20, 20, 20});
}

void BM_WorldConstruction(benchmark::State& state) {
    const int x = static_cast<int>(state.range(0));
    const int y = static_cast<int>(state.range(1));
    const int z = static_cast<int>(state.range(2));
    for (auto _ : state) {
        World world(x, y, z);
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_WorldConstruction)->Apply(worldSizes);

void BM_RemainingPositiveSum(benchmark::State& state) {
    const World world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                      static_cast<int>(state.range(2)));
    for (auto _ : state) benchmark::DoNotOptimize(world.remainingPositiveSum());
}
BENCHMARK(BM_RemainingPositiveSum)->Apply(worldSizes);

// Rearranging only permutes each column's point blocks, so one world serves every iteration.
void BM_Rearrange(benchmark::State& state) {
    World world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                static_cast<int>(state.range(2)));
    for (auto _ : state) {
        world.rearrange();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Rearrange)->Apply(worldSizes);

}  // namespace
}  // namespace quarlow
