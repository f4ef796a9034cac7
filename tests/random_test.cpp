// The game's own engine, seed sequence and distributions against the standard library's: a
// seed must name the same game whichever of them draws it, so every number must be the same.
// A standard library that computes its draws differently fails here first.
#include "Random.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Seeds.h"

namespace quarlow {
namespace {

// Enough draws to cross two full renewals of the state.
constexpr int Draws = 1500;

template <typename A, typename B>
std::string firstDifference(A& a, B& b, int draws) {
    for (int i = 0; i < draws; ++i) {
        const std::uint64_t x = a();
        const std::uint64_t y = b();
        if (x != y) {
            return "draw " + std::to_string(i) + ": " + std::to_string(x) + " against " +
                   std::to_string(y);
        }
    }
    return "";
}

// Seeds chosen to reach every part of the sequence's rule: no word, one, two (the game's
// case), more words than a small output, and more words than the engine's state.
std::vector<std::vector<std::uint32_t>> seedLists() {
    std::vector<std::vector<std::uint32_t>> lists = {
        {}, {0}, {1}, {0xffffffffu}, {0, 0}, {0xffffffffu, 0xffffffffu}, {5, 7, 11, 13, 17}};
    std::mt19937 rng(99);
    for (int i = 0; i < 200; ++i)
        lists.push_back({static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng())});
    for (std::size_t length : {3u, 30u, 623u, 624u, 700u}) {
        std::vector<std::uint32_t> words(length);
        for (auto& word : words) word = static_cast<std::uint32_t>(rng());
        lists.push_back(words);
    }
    return lists;
}

TEST(Random, SeedSequenceFillsAsTheStandardOneForEveryLength) {
    // Lengths on both sides of each change of the sequence's step rule.
    const std::size_t lengths[] = {0,  1,  2,  3,  4,  6,   7,   8,   38,
                                   39, 40, 67, 68, 69, 622, 623, 624, 1000};
    for (const auto& seeds : seedLists()) {
        if (seeds.size() > 30 && seeds.size() != 700) continue;
        for (std::size_t n : lengths) {
            std::seed_seq standard(seeds.begin(), seeds.end());
            std::vector<std::uint32_t> expected(n);
            standard.generate(expected.begin(), expected.end());
            std::vector<std::uint32_t> actual(n, 1);
            seedSequenceGenerate(seeds, actual);
            ASSERT_EQ(actual, expected) << seeds.size() << " seed words, " << n << " outputs";
        }
    }
}

TEST(Random, EngineFromASeedSequenceDrawsAsTheStandardOne) {
    for (const auto& seeds : seedLists()) {
        std::seed_seq sequence(seeds.begin(), seeds.end());
        std::mt19937 standard(sequence);
        Mt19937 engine = Mt19937::fromSeedSequence(seeds);
        ASSERT_EQ(firstDifference(engine, standard, Draws), "") << seeds.size() << " seed words";
    }
}

TEST(Random, EngineFromOneValueDrawsAsTheStandardOne) {
    for (std::uint32_t value : {0u, 1u, 5489u, 0x80000000u, 0xffffffffu, 123456789u}) {
        std::mt19937 standard(value);
        Mt19937 engine(value);
        ASSERT_EQ(firstDifference(engine, standard, Draws), "") << "value " << value;
    }
    std::mt19937 standard;
    Mt19937 engine;
    EXPECT_EQ(firstDifference(engine, standard, Draws), "") << "default seed";
}

// Engines made side by side are those made one by one, for any count: none, fewer than one
// batch, exactly one, and a batch and a few; up to sixteen lanes, up to thirty-two, and their
// edges.
void expectEnginesSideBySideStandard() {
    std::mt19937 rng(4);
    for (std::size_t count : {0u, 1u, 7u, 15u, 16u, 17u, 31u, 32u, 33u, 40u, 64u}) {
        std::vector<std::array<std::uint32_t, 2>> seeds(count);
        for (auto& words : seeds)
            words = {static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng())};
        if (count > 1) seeds[1] = {0, 0};
        std::vector<Mt19937> engines(count, Mt19937(3));
        if (count > 0) engines[0]();  // an engine that has drawn is remade all the same
        Mt19937::fromWordPairs(seeds, engines);
        for (std::size_t i = 0; i < count; ++i) {
            std::seed_seq sequence(seeds[i].begin(), seeds[i].end());
            std::mt19937 standard(sequence);
            ASSERT_EQ(firstDifference(engines[i], standard, Draws), "")
                << "engine " << i << " of " << count;
        }
    }
}

TEST(Random, EnginesMadeSideBySideAreTheStandardOnes) {
    using Kernel = Mt19937::Kernel;
    const std::pair<Kernel, const char*> kernels[] = {
        {Kernel::Plain, "plain"}, {Kernel::Avx2, "AVX2"}, {Kernel::Avx512, "AVX-512"}};
    // Whichever kernel the processor runs, the widest last: it is the one games use.
    for (const auto& [kernel, name] : kernels) {
        if (!Mt19937::useKernel(kernel)) continue;
        SCOPED_TRACE(name);
        expectEnginesSideBySideStandard();
    }
}

// The game's seeds go through two words of a sequence: every stream and index of a few
// thousand game seeds gives the standard engine.
TEST(Random, SeededEnginesOfGamesAreTheStandardOnes) {
    for (std::uint64_t seed = 0; seed < 3000; seed += 7) {
        for (std::uint64_t stream = 1; stream <= 4; ++stream) {
            const std::uint64_t derived = deriveSeed(seed, stream, seed % 9);
            std::seed_seq sequence{static_cast<std::uint32_t>(derived),
                                   static_cast<std::uint32_t>(derived >> 32)};
            std::mt19937 standard(sequence);
            Mt19937 engine = seededEngine(derived);
            ASSERT_EQ(firstDifference(engine, standard, 700), "") << "seed " << seed;
        }
    }
}

// Engines are made ahead in batches, by guesses about what a game asks for next: whatever
// the order of the requests, repeated ones included and from several threads, each engine is
// the one its seed, stream and index name.
TEST(Random, EnginesForAnySeedStreamAndIndexInAnyOrderAreTheStandardOnes) {
    struct Request {
        SeedStream stream;
        std::uint64_t index;
    };
    const Request requests[] = {
        {SeedStream::Rearrange, 3}, {SeedStream::World, 0},      {SeedStream::Combat, 0},
        {SeedStream::Robot, 2},     {SeedStream::Rearrange, 0},  {SeedStream::Rearrange, 3},
        {SeedStream::Combat, 0},    {SeedStream::Rearrange, 15}, {SeedStream::Rearrange, 16},
        {SeedStream::Robot, 7},     {SeedStream::World, 0},      {SeedStream::Rearrange, 1},
    };
    const auto standardFor = [](std::uint64_t derived) {
        std::seed_seq sequence{static_cast<std::uint32_t>(derived),
                               static_cast<std::uint32_t>(derived >> 32)};
        return std::mt19937(sequence);
    };
    const auto play = [&](std::uint64_t seed, std::string& fault) {
        for (const Request& request : requests) {
            const std::uint64_t derived = deriveSeed(seed, request.stream, request.index);
            std::mt19937 standard = standardFor(derived);
            Mt19937 engine = request.stream == SeedStream::Robot
                                 ? seededEngine(derived)
                                 : engineFor(seed, request.stream, request.index);
            const std::string difference = firstDifference(engine, standard, 700);
            if (!difference.empty() && fault.empty()) {
                fault = "seed " + std::to_string(seed) + ", stream " +
                        std::to_string(static_cast<int>(request.stream)) + ", index " +
                        std::to_string(request.index) + ": " + difference;
            }
        }
    };
    std::string fault;
    for (std::uint64_t seed : {0ull, 1ull, 256ull, 0xffffffffffffffffull}) play(seed, fault);
    EXPECT_EQ(fault, "");
    std::vector<std::string> faults(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < faults.size(); ++t) {
        threads.emplace_back([&, t] {
            for (std::uint64_t seed = 40; seed < 50; ++seed) play(seed + t % 2, faults[t]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& threadFault : faults) EXPECT_EQ(threadFault, "");
}

// Told which games come next, the process makes the engines of several games side by side.
// Whatever it was told (the games played, other games, robots that take no seed or all of
// them) and in whatever order the games then ask, each engine is the one its seed, stream and
// index name: the rearrangements of a game run past those made ahead, and a world is shared
// by the games of its key.
TEST(Random, EnginesOfGamesToldAheadAreTheStandardOnesWhateverWasTold) {
    // Games 0 to 4 share a world key, 5 to 9 another; they ask for up to 25 rearrangements.
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t g = 0; g < 10; ++g) seeds.push_back((0x5eed00ull << (g / 5)) | (g % 5));
    const std::uint32_t rearrangements[] = {0, 3, 12, 25, 8, 10, 11, 1, 9, 14};
    const auto told = [&](std::uint32_t robots, std::uint64_t shift) {
        std::vector<ExpectedGame> games;
        for (std::uint64_t seed : seeds) games.push_back({seed + shift, robots});
        return games;
    };
    struct Case {
        const char* name;
        std::vector<ExpectedGame> told;  // told once before the games, all of them
        bool toldBeforeEach;             // told again before each game, from that game on
        std::vector<std::size_t> order;  // the games played, by place in `seeds`
    };
    const std::vector<std::size_t> inOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {"told as played, before each game", told(1u << 2, 0), true, inOrder},
        {"told once, played in order", told(1u << 2, 0), false, inOrder},
        {"told other games", told(1u << 2, 7777), true, inOrder},
        {"told no robot takes a seed", told(0, 0), true, inOrder},
        {"told every robot takes one", told(0xffffffffu, 0), true, inOrder},
        {"played out of order", told(1u << 2, 0), false, {9, 3, 0, 4, 8, 1, 2, 7, 6, 5, 3}},
    };
    for (const Case& c : cases) {
        expectGames(c.told);
        std::string fault;
        const auto check = [&](Mt19937 engine, std::uint64_t derived, const std::string& what) {
            std::seed_seq sequence{static_cast<std::uint32_t>(derived),
                                   static_cast<std::uint32_t>(derived >> 32)};
            std::mt19937 standard(sequence);
            const std::string difference = firstDifference(engine, standard, 700);
            if (!difference.empty() && fault.empty()) fault = what + ": " + difference;
        };
        for (std::size_t place = 0; place < c.order.size(); ++place) {
            const std::size_t g = c.order[place];
            const std::uint64_t seed = seeds[g];
            if (c.toldBeforeEach) {
                expectGames(std::span(c.told).subspan(std::min(g, c.told.size())));
            }
            const std::string game = "game " + std::to_string(g);
            const std::uint64_t key = worldKey(seed);
            check(engineFor(key, SeedStream::World), deriveSeed(key, SeedStream::World),
                  game + " world");
            check(engineFor(seed, SeedStream::Combat), deriveSeed(seed, SeedStream::Combat),
                  game + " combat");
            const std::uint64_t robot = deriveSeed(seed, SeedStream::Robot, 2);
            check(seededEngine(robot), robot, game + " robot 2");
            for (std::uint32_t k = 0; k < rearrangements[g]; ++k) {
                check(engineFor(seed, SeedStream::Rearrange, k),
                      deriveSeed(seed, SeedStream::Rearrange, k),
                      game + " rearrangement " + std::to_string(k));
            }
        }
        EXPECT_EQ(fault, "") << c.name;
    }
    expectGames({});
}

struct Range {
    int a;
    int b;
};

// Small ranges (the game's own among them), ranges whose rejection zone is large, the whole
// of int, and ranges of negative numbers.
const Range Ranges[] = {{0, 0},
                        {1, 9},
                        {0, 9},
                        {1, 3},
                        {0, 2},
                        {5, 25},
                        {-3, 9},
                        {0, 1},
                        {-7, -7},
                        {-100, -50},
                        {0, 1 << 30},
                        {0, (1 << 30) + 1},
                        {INT_MIN, 0},
                        {0, INT_MAX},
                        {INT_MIN, INT_MAX},
                        {INT_MIN, INT_MIN + 2},
                        {-(1 << 30), (1 << 30) + 12345}};

TEST(Random, UniformIntDrawsAsTheStandardDistribution) {
    for (const Range& range : Ranges) {
        for (std::uint32_t seed : {1u, 2u, 77u, 4000000000u}) {
            std::mt19937 standardEngine(seed);
            std::mt19937 engine(seed);
            std::uniform_int_distribution<int> standard(range.a, range.b);
            const UniformInt<int> own(range.a, range.b);
            for (int i = 0; i < 3000; ++i) {
                ASSERT_EQ(own(engine), standard(standardEngine))
                    << "[" << range.a << ", " << range.b << "], seed " << seed << ", draw " << i;
            }
        }
    }
}

TEST(Random, UnsignedUniformIntDrawsAsTheStandardDistribution) {
    const std::pair<unsigned, unsigned> ranges[] = {
        {0u, 0u}, {3u, 4u}, {0u, 0x80000000u}, {7u, 0xfffffffeu}, {0u, 0xffffffffu}};
    for (const auto& [a, b] : ranges) {
        std::mt19937 standardEngine(31);
        std::mt19937 engine(31);
        std::uniform_int_distribution<unsigned> standard(a, b);
        const UniformInt<unsigned> own(a, b);
        for (int i = 0; i < 3000; ++i) {
            ASSERT_EQ(own(engine), standard(standardEngine)) << "[" << a << ", " << b << "]";
        }
    }
}

// The standard distribution drawing from the game's engine and the game's distribution
// drawing from the standard engine agree: both halves can be swapped on their own.
TEST(Random, StandardDistributionOnTheGamesEngineDrawsTheSame) {
    for (const Range& range : Ranges) {
        Mt19937 engine(8);
        std::mt19937 standardEngine(8);
        std::uniform_int_distribution<int> standard(range.a, range.b);
        const UniformInt<int> own(range.a, range.b);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(standard(engine), own(standardEngine))
                << "[" << range.a << ", " << range.b << "], draw " << i;
        }
    }
}

// Every length up to twenty (odd and even take different first steps), longer ones, and one
// past the length where the standard shuffle changes its way of drawing.
TEST(Random, ShufflePermutesAsTheStandardShuffle) {
    std::vector<std::size_t> lengths(21);
    std::iota(lengths.begin(), lengths.end(), 0);
    for (std::size_t n : {64u, 101u, 1000u, 65535u, 65536u, 70001u}) lengths.push_back(n);
    for (std::size_t n : lengths) {
        const int rounds = n > 1000 ? 2 : 40;
        std::mt19937 standardEngine(static_cast<std::uint32_t>(n));
        Mt19937 engine(static_cast<std::uint32_t>(n));
        for (int round = 0; round < rounds; ++round) {
            std::vector<int> expected(n);
            std::iota(expected.begin(), expected.end(), 0);
            std::vector<int> actual = expected;
            std::shuffle(expected.begin(), expected.end(), standardEngine);
            shuffle(actual.begin(), actual.end(), engine);
            ASSERT_EQ(actual, expected) << n << " elements, round " << round;
        }
        // Both engines drew the same count of numbers.
        EXPECT_EQ(engine(), standardEngine()) << n << " elements";
    }
}

// Seeds of games and rearrangements drawn without a seed: a true 32-bit draw repeats the one
// before with probability 2^-32, so 20000 draws show no repeat but by a chance of about one in
// 200000. A processor whose random instruction repeats itself (seen on virtual machines) is
// not to be the source.
TEST(Random, DeviceSeedsDoNotRepeatTheOneBefore) {
    std::uint32_t previous = deviceSeed();
    int repeats = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t seed = deviceSeed();
        repeats += seed == previous;
        previous = seed;
    }
    EXPECT_EQ(repeats, 0);
}

}  // namespace
}  // namespace quarlow
