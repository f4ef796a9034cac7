// The league's block sequence, content hash and ending rule: pure functions whose faults would
// silently pair candidates on different games, name two snapshots alike, or end an evaluation
// whose blocks several workers stored out of order elsewhere than one machine's run ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "BlockPlan.h"
#include "ContentHash.h"
#include "Ending.h"

namespace quarlow::league {
namespace {

// Each case has one benchmark fewer than seats, as the candidate takes the remaining seat. The
// last case needs nine from a pool of five, so there repetition is unavoidable and must only be
// spread evenly.
TEST(LeagueBlockPlan, BenchmarksAreDrawnWithoutRepetitionWhileThePoolHasEnough) {
    struct Case {
        const char* name;
        int seats;
        std::vector<std::int64_t> pool;
    };
    for (const Case& c :
         {Case{"five of five", 6, {1, 2, 3, 4, 5}}, Case{"four of five", 5, {1, 2, 3, 4, 5}},
          Case{"four of seven", 5, {1, 2, 3, 4, 5, 6, 7}},
          Case{"nine of five, repeated", 10, {1, 2, 3, 4, 5}}}) {
        std::set<std::vector<std::int64_t>> lineUps;
        std::map<std::int64_t, int> drawn;
        for (std::int64_t block = 0; block < 200; ++block) {
            const std::vector<std::int64_t> benchmarks =
                blockBenchmarks(99, block, c.seats, c.pool);
            ASSERT_EQ(benchmarks.size(), static_cast<std::size_t>(c.seats - 1)) << c.name;
            // Workers compute a block on their own, so the same arguments must give the same
            // benchmarks in the same order.
            EXPECT_EQ(benchmarks, blockBenchmarks(99, block, c.seats, c.pool))
                << c.name << ": not a function of the block";
            std::map<std::int64_t, int> counts;
            for (std::int64_t id : benchmarks) ++counts[id], ++drawn[id];
            const int most = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                 return a.second < b.second;
                             })->second;
            // The quotient rounded up: nine benchmarks from five give 13 / 5 = 2 uses at most,
            // while four from seven give 10 / 7 = 1, that is, no repetition.
            const int allowed =
                static_cast<int>((benchmarks.size() + c.pool.size() - 1) / c.pool.size());
            EXPECT_LE(most, allowed) << c.name << " block " << block;
            lineUps.insert(benchmarks);
        }
        EXPECT_EQ(drawn.size(), c.pool.size()) << c.name << ": a benchmark of the pool never drawn";
        // With five of five the members are the same in each block, so only their order can
        // differ; the set therefore holds whole vectors, order included.
        EXPECT_GT(lineUps.size(), 1u) << c.name << ": every block drew the same seat order";
    }
}

TEST(LeagueBlockPlan, EveryEntrySitsOnEverySeatOncePerBlock) {
    const std::vector<std::int64_t> benchmarks{11, 12, 13, 14, 15, 16};
    const int size = 7;
    std::map<std::int64_t, std::set<int>> seatsOf;
    for (int game = 0; game < size; ++game) {
        const std::vector<std::int64_t> seats = gameSeats(benchmarks, 1, game);
        ASSERT_EQ(seats.size(), 7u);
        // Entry 1 is the candidate, and the game's number is also its seat.
        EXPECT_EQ(seats[static_cast<std::size_t>(game)], 1)
            << "game " << game << ": the candidate is not in seat " << game;
        for (int seat = 0; seat < size; ++seat)
            seatsOf[seats[static_cast<std::size_t>(seat)]].insert(seat);
    }
    // The sets drop repeats: an entry seated once in each of the seven games reaches 7 only if it
    // never returns to a seat.
    for (const auto& [entry, seats] : seatsOf) EXPECT_EQ(seats.size(), 7u) << "entry " << entry;
}

TEST(LeagueBlockPlan, GamesOfABlockShareTheirWorld) {
    for (std::int64_t block : {0, 1, 1000}) {
        const std::uint64_t world = blockWorldSeed(5, block);
        // The low byte is left clear for the game's number, which is ORed in below: game 3 has the
        // world's seed with 3 in that byte. Numbers up to 255 fit without touching the world's
        // bits.
        EXPECT_EQ(world & 0xFF, 0u) << "block " << block;
        for (int game = 0; game < 10; ++game)
            EXPECT_EQ(blockGameSeed(5, block, game), world | static_cast<std::uint64_t>(game))
                << "block " << block;
    }
    // Both arguments must reach the seed, or different blocks or different leagues would repeat
    // one world.
    EXPECT_NE(blockWorldSeed(5, 0), blockWorldSeed(5, 1));
    EXPECT_NE(blockWorldSeed(5, 0), blockWorldSeed(6, 0));
}

TEST(LeagueContentHash, KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    for (const Case& c :
         {Case{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
          Case{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
          Case{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
          Case{std::string(1000, 'a'),
               "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"}}) {
        ContentHash whole;
        whole.add(c.input);
        EXPECT_EQ(whole.hex(), c.digest) << "input of " << c.input.size() << " bytes";
        ContentHash pieces;  // the same bytes in pieces give the same hash
        // substr shortens the last piece: 1000 bytes make 142 pieces of 7 and one of 6. For the
        // empty input the loop adds nothing, so hex() must also work with no add() before it.
        for (std::size_t at = 0; at < c.input.size(); at += 7)
            pieces.add(std::string_view(c.input).substr(at, 7));
        EXPECT_EQ(pieces.hex(), c.digest) << "input of " << c.input.size() << " bytes, in pieces";
    }
}

// Blocks of a candidate (entry 1) against a pool of two (entries 2 and 3), five robots each,
// the candidate's mean `lead` points above the benchmarks', with noise from `seed`.
BlockMap madeBlocks(int count, int lead, unsigned seed) {
    // Blocks are drawn one after another from one engine, so equal arguments give equal blocks
    // within a build, and a smaller count gives the first blocks of a larger one.
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> noise(-60, 60);
    BlockMap blocks;
    for (int block = 0; block < count; ++block) {
        BlockScores& scores = blocks[block];
        // A total and the number of robots behind it. With a lead of 120 the candidate's mean lies
        // in 260 to 380 and a benchmark's in 140 to 260, so the candidate is never below one; with
        // a lead of 0 the ranges are the same.
        scores.byEntry[1] = {5 * (200 + lead + noise(engine)), 5};
        scores.byEntry[2] = {5 * (200 + noise(engine)), 5};
        scores.byEntry[3] = {5 * (200 + noise(engine)), 5};
    }
    return blocks;
}

// One fixture: the plan's cap and the lead shape the blocks that madeBlocks draws, and the state
// is what those blocks must lead to.
struct EndingCase {
    const char* name;
    PlanRow plan;
    int lead;
    EvaluationState state;  // how the blocks in order end it
};

// The length and the state at which the blocks, fed in order, end the evaluation.
std::pair<std::int64_t, EvaluationState> endingInOrder(const EndingCase& c, const BlockMap& all) {
    // The ids are those madeBlocks writes: candidate 1 against the pool of 2 and 3.
    PrefixEnding ending(c.plan, 1, {2, 3});
    BlockMap stored;
    for (const auto& [number, block] : all) {
        stored[number] = block;
        // extend() takes everything stored so far, not just the new block. Stopping at its first
        // answer makes length() the shortest prefix that ends the evaluation.
        if (ending.extend(stored)) break;
    }
    // Running stands for blocks that ran out with no ending, so the caller's check of the state
    // fails with a message instead of reading an empty optional.
    return {ending.length(), ending.ended().value_or(EvaluationState::Running)};
}

// The in-order run gives the reference length and state. Each shuffled run must then end at the
// moment its stored blocks first contain that whole prefix, neither sooner nor later.
TEST(LeagueEnding, BlocksStoredInAnyOrderEndWhereTheyEndInOrder) {
    for (const EndingCase& c :
         {EndingCase{"a candidate far ahead settles", {1, 5, 30, {}}, 120, EvaluationState::Settled},
          EndingCase{"a level candidate plays to its cap", {1, 5, 30, {}}, 0, EvaluationState::Cap},
          EndingCase{"a level candidate reaches a loose precision", {1, 5, 30, 1000.0}, 0,
                     EvaluationState::Precision}}) {
        const BlockMap all = madeBlocks(c.plan.maxBlocks, c.lead, 17);
        const auto [length, state] = endingInOrder(c, all);
        // The noise depends on the library's distribution, so the fixture is checked first;
        // otherwise a changed draw would look like a fault in the ordering.
        ASSERT_EQ(state, c.state) << c.name << ": the fixture no longer ends as it should";
        for (unsigned shuffle = 0; shuffle < 6; ++shuffle) {
            std::vector<std::int64_t> order(all.size());
            std::iota(order.begin(), order.end(), 0);
            // Seeded by the shuffle's number, so an order named in a failure can be made again.
            std::shuffle(order.begin(), order.end(), std::mt19937(shuffle));
            PrefixEnding ending(c.plan, 1, {2, 3});
            BlockMap stored;
            for (std::int64_t block : order) {
                stored[block] = all.at(block);
                ending.extend(stored);
                ASSERT_LE(ending.length(), length) << c.name << ", order " << shuffle;
                bool prefixThere = true;
                // If the reference length is 10, this holds once blocks 0 to 9 are all stored,
                // whatever higher blocks came before. The judgement must be there exactly then.
                for (std::int64_t below = 0; below < length; ++below)
                    prefixThere = prefixThere && stored.count(below);
                EXPECT_EQ(ending.ended().has_value(), prefixThere)
                    << c.name << ", order " << shuffle << ", after block " << block;
                if (ending.ended()) break;
            }
            EXPECT_EQ(ending.length(), length) << c.name << ", order " << shuffle;
            EXPECT_EQ(ending.ended(), state) << c.name << ", order " << shuffle;
        }
    }
}

// Blocks past a gap are not judged until the gap is filled, and then only up to the first
// length that ends the evaluation: the blocks beyond it are not counted.
TEST(LeagueEnding, AGapHoldsTheJudgementBack) {
    const PlanRow plan{1, 5, 30, {}};
    BlockMap all = madeBlocks(30, 120, 17);
    BlockMap stored = all;
    // Leaves blocks 0 to 8 and 10 to 29: the unbroken prefix is nine long, and the twenty blocks
    // past the gap must not add to it.
    stored.erase(9);
    PrefixEnding ending(plan, 1, {2, 3});
    EXPECT_FALSE(ending.extend(stored).has_value());
    EXPECT_EQ(ending.length(), 9);
    stored[9] = all.at(9);
    // Block 9 completes a prefix of thirty, yet the judgement must go length by length and stop at
    // ten, as a run storing the blocks in order would.
    EXPECT_EQ(ending.extend(stored), EvaluationState::Settled);
    EXPECT_EQ(ending.length(), 10) << "the blocks stored past the end were counted";
    // Once ended, further calls must repeat the state and leave the length alone, so late blocks
    // from other workers cannot change the result.
    EXPECT_EQ(ending.extend(all), EvaluationState::Settled);
    EXPECT_EQ(ending.length(), 10) << "an ended evaluation took more blocks";
}

}  // namespace
}  // namespace quarlow::league
