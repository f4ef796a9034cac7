#include "Seeds.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

namespace quarlow {

namespace {

// SplitMix64's finaliser: a bijection of 64-bit values that spreads every input bit.
std::uint64_t mix(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::array<std::uint32_t, 2> wordsOf(std::uint64_t seed) {
    return {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
}

// How many robots' engines a batch made for a game's combat engine holds (the seats of a
// five-robot game); the rest of the batch is its first rearrangements.
constexpr std::uint64_t RobotsAhead = 5;

// Engines made ahead, for the whole process. A seeded game asks for its engines in a known
// order: its world's (shared by the games of a block), its combat engine, its robots', then
// one per rearrangement. Seeding one engine is a long chain of dependent steps, while sixteen
// side by side cost little more, so a miss on a combat or rearrangement engine makes the
// engines the game will ask for next along with it. Only the cost depends on this: every
// engine is the one its seed names. One per process rather than per thread, so that a game
// whose robots have threads of their own finds what another of its threads made. Guarded by
// the lock of lockedEnginesAhead().
class EnginesAhead {
public:
    // The engine of `seed` if it was made ahead; it is handed out once.
    std::optional<Mt19937> take(std::uint64_t seed) {
        for (std::size_t i = 0; i < Batch; ++i) {
            if (present_[i] && seeds_[i] == seed) {
                present_[i] = false;
                return engines_[i];
            }
        }
        return std::nullopt;
    }

    // Makes the engines of `seeds` (at most Batch), keeps them all but the first, and returns
    // the first.
    Mt19937 make(std::span<const std::uint64_t> seeds) {
        std::array<std::array<std::uint32_t, 2>, Batch> words;
        std::transform(seeds.begin(), seeds.end(), words.begin(), wordsOf);
        Mt19937::fromWordPairs(std::span(words).first(seeds.size()),
                               std::span(engines_).first(seeds.size()));
        present_.fill(false);
        std::copy(seeds.begin(), seeds.end(), seeds_.begin());
        std::fill_n(present_.begin() + 1, seeds.size() - 1, true);
        return engines_[0];
    }

    // The last world engine, kept: the games of a block ask for the same one in turn.
    Mt19937 world(std::uint64_t seed) {
        if (!world_ || worldSeed_ != seed) {
            world_.emplace(Mt19937::fromSeedSequence(wordsOf(seed)));
            worldSeed_ = seed;
        }
        return *world_;
    }

    static constexpr std::size_t Batch = 16;

private:
    std::array<std::uint64_t, Batch> seeds_{};
    std::array<bool, Batch> present_{};
    std::array<Mt19937, Batch> engines_;
    std::uint64_t worldSeed_ = 0;
    std::optional<Mt19937> world_;
};

// The process's engines made ahead, with its lock held for as long as the result lives.
class LockedEngines {
public:
    LockedEngines() : lock_(mutex()) {}
    EnginesAhead* operator->() { return &engines(); }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static EnginesAhead& engines() {
        static EnginesAhead ahead;
        return ahead;
    }
    std::lock_guard<std::mutex> lock_;
};

}  // namespace

std::uint64_t deriveSeed(std::uint64_t seed, std::uint64_t stream, std::uint64_t index) {
    return mix(mix(mix(seed) ^ stream) ^ index);
}

std::uint64_t deriveSeed(std::uint64_t seed, SeedStream stream, std::uint64_t index) {
    return deriveSeed(seed, static_cast<std::uint64_t>(stream), index);
}

Mt19937 seededEngine(std::uint64_t seed) {
    if (std::optional<Mt19937> made = LockedEngines()->take(seed)) return *made;
    return Mt19937::fromSeedSequence(wordsOf(seed));
}

Mt19937 engineFor(std::uint64_t seed, SeedStream stream, std::uint64_t index) {
    const std::uint64_t derived = deriveSeed(seed, stream, index);
    LockedEngines ahead;
    if (stream == SeedStream::World) return ahead->world(derived);
    if (std::optional<Mt19937> made = ahead->take(derived)) return *made;
    std::array<std::uint64_t, EnginesAhead::Batch> next;
    if (stream == SeedStream::Combat) {
        next[0] = derived;
        for (std::uint64_t i = 0; i < RobotsAhead; ++i) {
            next[1 + i] = deriveSeed(seed, SeedStream::Robot, i);
        }
        for (std::uint64_t k = 0; k + 1 + RobotsAhead < next.size(); ++k) {
            next[1 + RobotsAhead + k] = deriveSeed(seed, SeedStream::Rearrange, k);
        }
        return ahead->make(next);
    }
    if (stream == SeedStream::Rearrange) {
        for (std::uint64_t k = 0; k < next.size(); ++k) {
            next[k] = deriveSeed(seed, SeedStream::Rearrange, index + k);
        }
        return ahead->make(next);
    }
    return Mt19937::fromSeedSequence(wordsOf(derived));
}

}  // namespace quarlow
