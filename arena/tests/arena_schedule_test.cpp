// Which game is which: the seed of every game of a run, derived from the run's seed and the
// game's number alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "Schedule.h"
#include "Seeds.h"

namespace quarlow::arena {
namespace {

TEST(ArenaSeeds, GamesOfABlockShareTheWorldKeyAndNoSeed) {
    const std::uint64_t run = 0x5eed;
    for (int size : {5, 7, 10}) {
        SCOPED_TRACE("list of " + std::to_string(size));
        std::set<std::uint64_t> seeds;
        std::set<std::uint64_t> worlds;
        for (int game = 0; game < 20 * size; ++game) {
            const std::uint64_t seed = gameSeed(run, game, size);
            seeds.insert(seed);
            worlds.insert(worldKey(seed));
            EXPECT_NE(seed, gameSeed(run, game + 1, size)) << "game " << game;
            const bool sameBlock = (game + 1) % size != 0;
            EXPECT_EQ(worldKey(seed) == worldKey(gameSeed(run, game + 1, size)), sameBlock)
                << "games " << game << " and " << game + 1;
        }
        EXPECT_EQ(seeds.size(), 20u * size);  // every game a seed of its own
        EXPECT_EQ(worlds.size(), 20u);        // every block a world of its own
    }
}

TEST(ArenaSeeds, AGamesSeedDependsOnlyOnTheRunSeedAndTheGame) {
    EXPECT_EQ(gameSeed(1, 7, 5), gameSeed(1, 7, 5));
    EXPECT_NE(worldKey(gameSeed(1, 7, 5)), worldKey(gameSeed(2, 7, 5)));
    // The derivation is a contract: CSV files name games by these seeds, so a changed
    // derivation would replay other games than the ones a file lists.
    EXPECT_EQ(gameSeed(1, 7, 5), 2035091913844880130u);
    EXPECT_EQ(gameSeed(1, 7, 5), worldKey(deriveSeed(1, ArenaSeedStream, 1)) | 2u);
    EXPECT_EQ(gameSeed(~std::uint64_t{0}, 2147483647, 10), 54799906794302471u);
}

TEST(ArenaSeeds, BlocksAreRunsOfListSizeGames) {
    const struct {
        int game, size;
        std::int64_t block;
    } cases[] = {{0, 5, 0}, {4, 5, 0}, {5, 5, 1}, {23, 5, 4}, {9, 10, 0}, {10, 10, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(blockOf(c.game, c.size), c.block) << c.game << " of " << c.size;
    }
}

TEST(ArenaPlan, GameOptionsPauseOnlyInRace) {
    const Plan rotation{{"1", "2", "3", "4", "5"}, 9, TurnOrder::Rotation, 0};
    const Plan race{{"1", "2", "3", "4", "5"}, 9, TurnOrder::Race, 200};
    const GameOptions r = rotation.gameOptions(6);
    EXPECT_EQ(r.order, TurnOrder::Rotation);
    EXPECT_EQ(r.pause.count(), 0);
    EXPECT_EQ(r.seed, gameSeed(9, 6, 5));
    const GameOptions p = race.gameOptions(6);
    EXPECT_EQ(p.order, TurnOrder::Race);
    EXPECT_EQ(p.pause.count(), 200);
    EXPECT_EQ(p.seed, gameSeed(9, 6, 5));
    EXPECT_EQ(rotation.seats(6), (LineUp{"2", "3", "4", "5", "1"}));
}

// The program's own strategies sit unchecked; a robot of bots/ is checked, in whichever seat
// the game's rotation puts it.
TEST(ArenaPlan, OnlyTheProgramsOwnStrategiesAreTrusted) {
    const Plan plan{{"1", "Miser", "5", "CautiousBot"}, 9, TurnOrder::Rotation, 0};
    EXPECT_EQ(plan.trustedSeats(0), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(plan.trustedSeats(1), (std::vector<bool>{false, true, false, true}));
}

}  // namespace
}  // namespace quarlow::arena
