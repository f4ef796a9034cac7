#include "Seeds.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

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
// five-robot game) when nothing was told of the game; the rest of the batch is its first
// rearrangements.
constexpr std::uint64_t RobotsAhead = 5;
// For the games told ahead (expectGames): how many rearrangements of a coming game a batch
// holds, and how many more of the game in progress when its rearrangements outrun those made.
// A five-robot game of the arena rearranges about eight times and one in five more than ten:
// with fewer made ahead, the batches for the games that outrun them come so often that they
// run out of told games to fill their lanes (counted over 4000 games of seed 11: 7 ahead made
// 2369 batches, 10 ahead 1668, for about 13 engines a game either way).
constexpr std::uint64_t RearrangementsAhead = 10;
constexpr std::uint64_t MoreRearrangements = 4;
// The most games told ahead that are kept; a batch reaches three or four games ahead.
constexpr std::size_t GamesAhead = 12;

// Engines made ahead, for the whole process. A seeded game asks for its engines in a known
// order: its world's (shared by the games of a block), its combat engine, its robots', then
// one per rearrangement. Seeding one engine is a long chain of dependent steps, while sixteen
// or thirty-two side by side cost little more, so a miss makes the engines asked for next along
// with it: of the games told ahead, the rest of the game in progress and the first engines of
// the games after it; of a game nothing was told of, its own. Only the cost depends on this:
// every engine is the one its seed names. One per process rather than per thread, so that a
// game whose robots have threads of their own finds what another of its threads made. Guarded
// by the lock of LockedEngines.
class EnginesAhead {
public:
    static constexpr std::size_t Batch = 32;
    static constexpr std::size_t Slots = 3 * Batch;
    // Sixteen lanes cost two thirds of thirty-two: a game nothing was told of gets sixteen.
    static constexpr std::size_t UntoldBatch = 16;

    // The engine of `seed` if it was made ahead, else nullptr; it is handed out once, and
    // stays valid until the next make().
    const Mt19937* take(std::uint64_t seed) {
        for (std::size_t i = 0; i < Slots; ++i) {
            if (present_[i] && seeds_[i] == seed) {
                present_[i] = false;
                return &*engines_[i];
            }
        }
        return nullptr;
    }

    // The engine of (seed, stream, index), `derived` its seed, made now with those that will
    // be asked for next.
    Mt19937 make(std::uint64_t seed, SeedStream stream, std::uint64_t index,
                 std::uint64_t derived) {
        const std::size_t game = expectedGame(seed, stream);
        Needs needs;
        // The first engine takes a slot too, unless none is free (it is made alone then).
        needs.limit = std::max<std::size_t>(
            1, std::min(game == told_.size() ? UntoldBatch : Batch, dropBefore(game)));
        needs.add(derived, seed);
        if (game == told_.size()) {
            planUntold(needs, seed, stream, index);
        } else {
            planTold(needs, game, stream, index);
        }
        return makeAll(needs);
    }

    // The last world engine, kept: the games of a block ask for the same one in turn.
    Mt19937 world(std::uint64_t key, std::uint64_t derived) {
        if (!world_ || worldSeed_ != derived) {
            const Mt19937* made = take(derived);
            world_.emplace(made ? *made : make(key, SeedStream::World, 0, derived));
            worldSeed_ = derived;
        }
        return *world_;
    }

    // What was made for a game told before and told again stays known.
    void expect(std::span<const ExpectedGame> games) {
        std::vector<Told> told;
        for (const ExpectedGame& game : games.first(std::min(games.size(), GamesAhead))) {
            const auto before = std::find_if(told_.begin(), told_.end(), [&](const Told& t) {
                return t.game.seed == game.seed;
            });
            told.push_back(before == told_.end() ? Told{game, false, 0} : *before);
            told.back().game = game;
        }
        told_ = std::move(told);
    }

private:
    // A game told ahead, and what has been made for it: its start (world, combat and robots'
    // engines) and its first `rearranged` rearrangements.
    struct Told {
        ExpectedGame game;
        bool started;
        std::uint64_t rearranged;
    };

    // The seeds of a batch, each with the game seed (or world key) it belongs to.
    struct Needs {
        std::array<std::uint64_t, Batch> seeds;
        std::array<std::uint64_t, Batch> owners;
        std::size_t size = 0;
        std::size_t limit = Batch;

        bool full() const { return size >= limit; }
        void add(std::uint64_t seed, std::uint64_t owner) {
            if (full()) return;
            seeds[size] = seed;
            owners[size++] = owner;
        }
    };

    bool present(std::uint64_t seed) const {
        for (std::size_t i = 0; i < Slots; ++i) {
            if (present_[i] && seeds_[i] == seed) return true;
        }
        return false;
    }
    void addIfMissing(Needs& needs, std::uint64_t seed, SeedStream stream, std::uint64_t index) {
        const std::uint64_t derived = deriveSeed(seed, stream, index);
        if (!present(derived)) needs.add(derived, seed);
    }

    // The place among the games told of the game a request belongs to; told_.size() for
    // none. A world engine belongs to the first told game on its world.
    std::size_t expectedGame(std::uint64_t seed, SeedStream stream) const {
        for (std::size_t i = 0; i < told_.size(); ++i) {
            const std::uint64_t of = told_[i].game.seed;
            if (stream == SeedStream::World ? worldKey(of) == seed : of == seed) return i;
        }
        return told_.size();
    }

    // A game nothing was told of: its combat engine, its robots' and first rearrangements, or
    // its next rearrangements.
    void planUntold(Needs& needs, std::uint64_t seed, SeedStream stream, std::uint64_t index) {
        if (stream == SeedStream::Combat) {
            for (std::uint64_t i = 0; i < RobotsAhead; ++i) {
                addIfMissing(needs, seed, SeedStream::Robot, i);
            }
            for (std::uint64_t k = 0; !needs.full(); ++k) {
                addIfMissing(needs, seed, SeedStream::Rearrange, k);
            }
        } else if (stream == SeedStream::Rearrange) {
            for (std::uint64_t k = index + 1; !needs.full(); ++k) {
                addIfMissing(needs, seed, SeedStream::Rearrange, k);
            }
        }
    }

    // The engines of told game `game` after (stream, index), in the order the game asks for
    // them, then those of the games after it; what room is left, more rearrangements of `game`.
    // What each told game has had made is kept with it, so nothing is looked up.
    void planTold(Needs& needs, std::size_t game, SeedStream stream, std::uint64_t index) {
        Told& current = told_[game];
        if (stream == SeedStream::Rearrange) {
            current.rearranged = std::max(current.rearranged, index + 1);
            for (std::uint64_t k = 0; k < MoreRearrangements; ++k) addRearrangement(needs, current);
        } else {
            if (stream == SeedStream::World) {
                needs.add(derivedOf(current, SeedStream::Combat), current.game.seed);
            }
            addRobots(needs, current);
            current.started = true;
            while (current.rearranged < RearrangementsAhead && !needs.full()) {
                addRearrangement(needs, current);
            }
        }
        for (std::size_t g = game + 1; g < told_.size() && !needs.full(); ++g) {
            Told& coming = told_[g];
            if (!coming.started) {
                const std::uint64_t key = worldKey(coming.game.seed);
                const std::uint64_t world = deriveSeed(key, SeedStream::World, 0);
                const bool newWorld =
                    key != worldKey(told_[g - 1].game.seed) && !(world_ && worldSeed_ == world);
                const auto start =
                    static_cast<std::size_t>(newWorld) + 1 +
                    static_cast<std::size_t>(std::popcount(coming.game.seededRobots));
                if (needs.size + start > needs.limit) break;
                if (newWorld) needs.add(world, key);
                needs.add(derivedOf(coming, SeedStream::Combat), coming.game.seed);
                addRobots(needs, coming);
                coming.started = true;
            }
            while (coming.rearranged < RearrangementsAhead && !needs.full()) {
                addRearrangement(needs, coming);
            }
        }
        // Sixteen lanes or fewer take the smaller kernel; above that, the rest of the batch's
        // lanes cost little.
        const std::size_t lanes =
            std::min(needs.size <= UntoldBatch ? UntoldBatch : Batch, needs.limit);
        while (needs.size < lanes) addRearrangement(needs, current);
    }

    static std::uint64_t derivedOf(const Told& told, SeedStream stream, std::uint64_t index = 0) {
        return deriveSeed(told.game.seed, stream, index);
    }
    static void addRearrangement(Needs& needs, Told& told) {
        if (needs.full()) return;
        needs.add(derivedOf(told, SeedStream::Rearrange, told.rearranged++), told.game.seed);
    }
    static void addRobots(Needs& needs, const Told& told) {
        for (std::uint64_t i = 0; i < 32; ++i) {
            if ((told.game.seededRobots >> i) & 1u) {
                needs.add(derivedOf(told, SeedStream::Robot, i), told.game.seed);
            }
        }
    }

    // Drops what was made for games before told game `game` (all of it for a game nothing was
    // told of); returns the slots free.
    std::size_t dropBefore(std::size_t game) {
        std::size_t free = 0;
        for (std::size_t i = 0; i < Slots; ++i) {
            if (present_[i] && !ownedFrom(owners_[i], game)) present_[i] = false;
            free += present_[i] ? 0 : 1;
        }
        return free;
    }

    // Makes the engines of `needs`, no more than there are free slots (or one alone), and
    // returns the first.
    Mt19937 makeAll(const Needs& needs) {
        if (needs.size == 1) return Mt19937::fromSeedSequence(wordsOf(needs.seeds[0]));
        // The first goes to a free slot too, but is handed out at once.
        std::array<std::array<std::uint32_t, 2>, Batch> words;
        std::array<Mt19937*, Batch> into;
        std::size_t count = 0;
        for (std::size_t slot = 0; slot < Slots && count < needs.size; ++slot) {
            if (present_[slot]) continue;
            words[count] = wordsOf(needs.seeds[count]);
            if (!engines_[slot]) engines_[slot].emplace(Mt19937::Unseeded{});
            into[count] = &*engines_[slot];
            seeds_[slot] = needs.seeds[count];
            owners_[slot] = needs.owners[count];
            present_[slot] = count > 0;
            ++count;
        }
        Mt19937::fromWordPairs(std::span(words).first(count), std::span(into).first(count));
        return *into[0];
    }

    // Whether an engine of `owner` belongs to told game `game` or one after it.
    bool ownedFrom(std::uint64_t owner, std::size_t game) const {
        for (std::size_t g = game; g < told_.size(); ++g) {
            const std::uint64_t of = told_[g].game.seed;
            if (of == owner || worldKey(of) == owner) return true;
        }
        return false;
    }

    std::array<std::uint64_t, Slots> seeds_{};
    std::array<std::uint64_t, Slots> owners_{};
    std::array<bool, Slots> present_{};
    // Each made when a batch first needs its slot: a process that plays a few games touches
    // only the memory of the engines it makes.
    std::array<std::optional<Mt19937>, Slots> engines_{};
    std::vector<Told> told_;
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
    {
        LockedEngines ahead;
        if (const Mt19937* made = ahead->take(seed)) return *made;
    }
    return Mt19937::fromSeedSequence(wordsOf(seed));
}

Mt19937 engineFor(std::uint64_t seed, SeedStream stream, std::uint64_t index) {
    const std::uint64_t derived = deriveSeed(seed, stream, index);
    if (stream == SeedStream::Robot) return seededEngine(derived);
    LockedEngines ahead;
    if (stream == SeedStream::World) return ahead->world(seed, derived);
    if (const Mt19937* made = ahead->take(derived)) return *made;
    return ahead->make(seed, stream, index, derived);
}

void expectGames(std::span<const ExpectedGame> games) { LockedEngines()->expect(games); }

}  // namespace quarlow
