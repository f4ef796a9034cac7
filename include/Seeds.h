// Seeds: how one 64-bit game seed becomes every random engine of a seeded game. Each draw of
// such a game comes from an engine made for one purpose (a stream) and one index within it,
// so the engines are independent of each other and of the order in which they are made. Pure
// functions, but for expectGames, which guides only what is made ahead; safe from any thread.
#pragma once

#include <cstdint>
#include <span>

#include "Random.h"

namespace quarlow {

// What an engine of a seeded game is for.
enum class SeedStream : std::uint64_t {
    World = 1,      // the world's generation (index 0)
    Rearrange = 2,  // the k-th rearrangement of the game (index k, from 0)
    Combat = 3,     // the game's combat generator (index 0)
    Robot = 4,      // the generator of robot i, in creation order (index i)
};

// The part of a game seed that names its world: the seed with its low byte cleared. Games
// whose seeds differ only in the low byte play on the same world.
constexpr std::uint64_t worldKey(std::uint64_t seed) { return seed & ~std::uint64_t{0xFF}; }

// A well-mixed 64-bit value for (seed, stream, index); different inputs give different values
// with overwhelming likelihood.
std::uint64_t deriveSeed(std::uint64_t seed, SeedStream stream, std::uint64_t index = 0);
std::uint64_t deriveSeed(std::uint64_t seed, std::uint64_t stream, std::uint64_t index);

// A Mersenne Twister engine seeded with all 64 bits of `seed`: the one std::mt19937 makes from
// std::seed_seq{low 32 bits, high 32 bits}.
Mt19937 seededEngine(std::uint64_t seed);
// The engine of (seed, stream, index): seededEngine(deriveSeed(seed, stream, index)).
Mt19937 engineFor(std::uint64_t seed, SeedStream stream, std::uint64_t index = 0);

// A seeded game the process is about to play: its seed, and which of its robots (by creation
// index) take a seed of their own.
struct ExpectedGame {
    std::uint64_t seed;
    std::uint32_t seededRobots;  // bit i: robot i is seeded
};

// Tells the process the seeded games it plays next, in order, the one about to start first;
// it replaces what was told before. Engines are made side by side, and a batch for one game
// then holds the engines of the games after it too. Only what the engines cost depends on it:
// every engine is the one its seed names, whatever was told. Safe from any thread.
void expectGames(std::span<const ExpectedGame> games);

}  // namespace quarlow
