// BlockPlan: the league's one deterministic, unbounded sequence of blocks, a function of its
// seed key, its seats per game and a benchmark pool alone. Block b is one world (its seed), a
// line-up of benchmarks drawn from the pool for it, and the candidate in each seat in turn:
// game k of the block seats the candidate at seat k (the list rotated), on the world's seed
// with k in its low byte, as the arena's paired worlds do. Every candidate evaluated against
// one pool plays the same blocks, so any two are compared on identical games. Pure functions.
#pragma once

#include <cstdint>
#include <vector>

namespace quarlow::league {

// The stream of the league's draws (deriveSeed's second argument), apart from the arena's.
inline constexpr std::uint64_t LeagueSeedStream = 200;

// The world seed of block `block`: its low byte clear.
std::uint64_t blockWorldSeed(std::uint64_t key, std::int64_t block);

// The seed of game `game` (0 .. seats - 1) of block `block`.
std::uint64_t blockGameSeed(std::uint64_t key, std::int64_t block, int game);

// The seats - 1 benchmarks of block `block`, drawn from `pool` (entry ids, in pool order)
// without repetition while the pool has enough, each again in the same order after that.
std::vector<std::int64_t> blockBenchmarks(std::uint64_t key, std::int64_t block, int seats,
                                          const std::vector<std::int64_t>& pool);

// The entries of game `game` of a block in seat order: the list (candidate, benchmarks...)
// rotated so that the candidate sits at seat `game`, every entry on every seat once per block.
std::vector<std::int64_t> gameSeats(const std::vector<std::int64_t>& benchmarks,
                                    std::int64_t candidate, int game);

}  // namespace quarlow::league
