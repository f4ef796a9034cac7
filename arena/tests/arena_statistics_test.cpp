#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Outcomes.h"
#include "Statistics.h"
#include "Tally.h"

namespace quarlow::arena {
namespace {

using testing::gameOf;
using testing::robot;

constexpr double Tolerance = 1e-6;

IntegerStats statsOf(const std::vector<std::int64_t>& values) {
    IntegerStats stats;
    for (std::int64_t v : values) stats.add(v);
    return stats;
}

TEST(ArenaStatistics, IntegerStatsGiveMeanAndSampleVariance) {
    const IntegerStats stats = statsOf({2, 4, 4, 4, 5, 5, 7, 9});
    EXPECT_EQ(stats.count(), 8);
    EXPECT_NEAR(stats.mean(), 5.0, Tolerance);
    EXPECT_NEAR(stats.sampleVariance(), 32.0 / 7.0, Tolerance);

    EXPECT_EQ(statsOf({}).mean(), 0.0);
    EXPECT_EQ(statsOf({}).sampleVariance(), 0.0);
    EXPECT_EQ(statsOf({42}).mean(), 42.0);
    EXPECT_EQ(statsOf({42}).sampleVariance(), 0.0);

    const IntegerStats turned = statsOf({2, 4, 4, 4, 5, 5, 7, 9}).negated();
    EXPECT_NEAR(turned.mean(), -5.0, Tolerance);
    EXPECT_NEAR(turned.sampleVariance(), 32.0 / 7.0, Tolerance);
}

// Squares of values near 4e9 pass 2^63: sums held in 64 bits would wrap.
TEST(ArenaStatistics, IntegerStatsStayExactBeyondSixtyFourBits) {
    const IntegerStats stats = statsOf({4'000'000'000, 4'000'000'002, 4'000'000'004});
    EXPECT_EQ(stats.mean(), 4'000'000'002.0);
    EXPECT_EQ(stats.sampleVariance(), 4.0);
}

TEST(ArenaStatistics, StudentQuantilesMatchTheTables) {
    const struct {
        int degrees;
        double quantile;
    } cases[] = {{1, 12.706205}, {2, 4.302653},  {7, 2.364624},   {30, 2.042272},
                 {31, 2.039513}, {60, 2.000298}, {120, 1.979930}, {1000, 1.962339}};
    for (const auto& c : cases) {
        EXPECT_NEAR(studentT975(c.degrees), c.quantile, 5e-6) << c.degrees << " degrees";
    }
}

TEST(ArenaStatistics, MeanIntervalUsesStudentT) {
    // mean 5, s^2 = 32/7, n = 8: half width t(7) * sqrt(32/7/8) = 1.787488.
    const Interval interval = meanInterval(statsOf({2, 4, 4, 4, 5, 5, 7, 9}));
    EXPECT_NEAR(interval.low, 3.212512, Tolerance);
    EXPECT_NEAR(interval.high, 6.787488, Tolerance);

    const Interval same = meanInterval(statsOf({3, 3, 3}));
    EXPECT_EQ(same.low, 3.0);
    EXPECT_EQ(same.high, 3.0);
}

TEST(ArenaStatistics, MeanIntervalOfOneValueIsTheWholeLine) {
    const Interval interval = meanInterval(statsOf({10}));
    EXPECT_TRUE(std::isinf(interval.low) && interval.low < 0);
    EXPECT_TRUE(std::isinf(interval.high) && interval.high > 0);
}

TEST(ArenaStatistics, WilsonBoundsMatchHandComputedValues) {
    const struct {
        double successes;
        int trials;
        double low;
        double high;
    } cases[] = {
        {7, 10, 0.396778, 0.892209},   {0, 10, 0.0, 0.277533},       {10, 10, 0.722467, 1.0},
        {50, 100, 0.403832, 0.596168}, {2.5, 3, 0.309988, 0.982347},  // a split win counts half
        {0.5, 3, 0.017653, 0.690012},  {1, 2, 0.094531, 0.905469},
    };
    for (const auto& c : cases) {
        const Interval interval = wilsonInterval(c.successes, c.trials);
        EXPECT_NEAR(interval.low, c.low, Tolerance) << c.successes << "/" << c.trials;
        EXPECT_NEAR(interval.high, c.high, Tolerance) << c.successes << "/" << c.trials;
        EXPECT_GE(interval.low, 0.0);
        EXPECT_LE(interval.high, 1.0);
    }
}

TEST(ArenaStatistics, AnIntervalExcludesZeroOnlyWhenZeroLiesOutside) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        Interval interval;
        bool excludesZero;
        bool bounded;
    } cases[] = {
        {{1, 3}, true, true},  {{-3, -1}, true, true},      {{-1, 3}, false, true},
        {{0, 3}, false, true}, {{-3, 0}, false, true},  // touching 0 does not exclude it
        {{0, 0}, false, true}, {{-inf, inf}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.interval.excludesZero(), c.excludesZero)
            << c.interval.low << " to " << c.interval.high;
        EXPECT_EQ(c.interval.bounded(), c.bounded) << c.interval.low << " to " << c.interval.high;
    }
}

TEST(ArenaSeats, GameRotatesTheListLeftByItsIndex) {
    const LineUp list{"1", "2", "3", "4", "5"};
    const struct {
        int game;
        LineUp seats;
    } cases[] = {{0, {"1", "2", "3", "4", "5"}},
                 {1, {"2", "3", "4", "5", "1"}},
                 {4, {"5", "1", "2", "3", "4"}},
                 {5, {"1", "2", "3", "4", "5"}},
                 {7, {"3", "4", "5", "1", "2"}}};
    for (const auto& c : cases) EXPECT_EQ(seatOrder(list, c.game), c.seats) << "game " << c.game;
}

TEST(ArenaSeats, EveryEntrySitsOnEverySeatOnceInAFullRotation) {
    const LineUp list{"1", "1", "2", "3", "4", "5", "5", "2", "3", "4"};
    const int size = static_cast<int>(list.size());
    std::map<std::pair<int, std::string>, int> typeOnSeat;  // (seat, type) -> games
    for (int game = 100; game < 100 + size; ++game) {
        const LineUp seats = seatOrder(list, game);
        ASSERT_EQ(seats.size(), list.size());
        for (int seat = 0; seat < size; ++seat) ++typeOnSeat[{seat, seats[seat]}];
    }
    for (int seat = 0; seat < size; ++seat) {
        for (int type = 1; type <= 5; ++type) {
            EXPECT_EQ((typeOnSeat[{seat, std::to_string(type)}]), 2) << "seat " << seat << " type " << type;
        }
    }
}

TEST(ArenaWins, TopScorersSplitTheWinInExactUnits) {
    const struct {
        std::vector<int> scores;
        std::vector<int> units;  // of 2520
    } cases[] = {
        {{10, 30, 20, 5, 0}, {0, 2520, 0, 0, 0}},
        {{10, 30, 30, 5, 0}, {0, 1260, 1260, 0, 0}},
        {{7, 7, 7, 7, 7}, {504, 504, 504, 504, 504}},
        {{0, 0, 0, 9, 9, 9, 1, 2, 3, 4}, {0, 0, 0, 840, 840, 840, 0, 0, 0, 0}},
        {{6, 6, 6, 6, 6, 6, 6}, {360, 360, 360, 360, 360, 360, 360}},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {252, 252, 252, 252, 252, 252, 252, 252, 252, 252}},
    };
    for (const auto& c : cases) {
        std::vector<RobotOutcome> robots;
        for (int s : c.scores) robots.push_back(robot("R", s));
        EXPECT_EQ(winUnits(gameOf(robots)), c.units) << ::testing::PrintToString(c.scores);
    }
}

TEST(ArenaConservation, PointsMustAddUpBothWays) {
    GameOutcome good = gameOf({robot("A", 10), robot("B", 20, true)}, 5);
    EXPECT_TRUE(pointsConserved(good));

    GameOutcome flagged = good;  // the game's own check failed
    flagged.conserved = false;
    EXPECT_FALSE(pointsConserved(flagged));

    GameOutcome scoreLost = good;  // the game says conserved, but a robot's score disagrees
    scoreLost.robots[0].score = 9;
    EXPECT_FALSE(pointsConserved(scoreLost));

    GameOutcome remainderWrong = good;
    remainderWrong.remainingSum = 6;
    EXPECT_FALSE(pointsConserved(remainderWrong));
}

// Three games of strategies A, B and C with hand-computed figures:
//   A scores 100, 110, 120: mean 110
//   B scores  90, 110,  85: mean  95
//   C scores  10,  20,  30: mean  20
// A wins games 1 and 3 and ties B in game 2: A 2.5 wins, B 0.5, C none.
// The three games are one block: A - B differs by 15 in it, B - C by 75. One block is one
// value of each mean score, so no strategy has an interval of it yet.
class ArenaTallyTest : public ::testing::Test {
protected:
    void SetUp() override {
        tally.add(0, gameOf({robot("A", 100, true, 10), robot("B", 90, false, 4),
                             robot("C", 10, false, 2)},
                            50, true));
        tally.add(1, gameOf({robot("B", 110, true, 12), robot("C", 20, true, 12),
                             robot("A", 110, false, 8)}));
        tally.add(2, gameOf({robot("C", 30, false, 5), robot("A", 120, true, 9),
                             robot("B", 85, false, 2)}));
    }

    Tally tally{3};
};

TEST_F(ArenaTallyTest, RanksByMeanScoreWithHandComputedFigures) {
    const std::vector<StrategyRow> rows = tally.ranking();
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        const char* name;
        double wins, winLow, winHigh, survival, turns;
        int blocks;
        double difference;
    } expected[] = {
        {"A", 2.5, 0.309988, 0.982347, 2.0 / 3, 9.0, 0, 0.0},
        {"B", 0.5, 0.017653, 0.690012, 1.0 / 3, 6.0, 1, 15.0},
        {"C", 0.0, 0.0, 0.561497, 1.0 / 3, 19.0 / 3, 1, 75.0},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& e = expected[i];
        const StrategyRow& row = rows[i];
        SCOPED_TRACE("rank " + std::to_string(i + 1));
        EXPECT_EQ(row.name, e.name);
        EXPECT_EQ(row.games, 3);
        EXPECT_EQ(row.robots, 3);
        EXPECT_NEAR(row.wins, e.wins, Tolerance);
        EXPECT_NEAR(row.winRate, e.wins / 3, Tolerance);
        EXPECT_NEAR(row.winInterval.low, e.winLow, Tolerance);
        EXPECT_NEAR(row.winInterval.high, e.winHigh, Tolerance);
        EXPECT_FALSE(row.scoreInterval.bounded());
        EXPECT_NEAR(row.survivalRate, e.survival, Tolerance);
        EXPECT_NEAR(row.meanTurns, e.turns, Tolerance);
        EXPECT_EQ(row.versusAbove.blocks, e.blocks);
        EXPECT_NEAR(row.versusAbove.mean, e.difference, Tolerance);
        // One block gives no interval, so no rank below the first is separated.
        if (i > 0) {
            EXPECT_FALSE(row.versusAbove.interval.bounded());
        }
        EXPECT_EQ(row.notSeparated, i > 0);
    }
    EXPECT_NEAR(rows[0].meanScore, 110.0, Tolerance);
    EXPECT_NEAR(rows[1].meanScore, 95.0, Tolerance);
    EXPECT_NEAR(rows[2].meanScore, 20.0, Tolerance);
}

TEST_F(ArenaTallyTest, TotalsCountStallsConservationFailuresAndLostGames) {
    GameOutcome broken = gameOf({robot("A", 1), robot("B", 2), robot("C", 3)});
    broken.remainingSum += 1;
    tally.add(3, broken);
    tally.addLost(4);

    const Totals& totals = tally.totals();
    EXPECT_EQ(totals.played, 4);
    EXPECT_EQ(totals.stalled, 1);
    EXPECT_EQ(totals.conservationFailures, 1);
    EXPECT_EQ(totals.lost, 1);
    EXPECT_TRUE(totals.failed());
}

TEST(ArenaTally, RunFailsOnAnyConservationFailureOrLostGame) {
    const struct {
        Totals totals;
        bool failed;
    } cases[] = {{{10, 3, 0, 0}, false}, {{10, 3, 1, 0}, true}, {{10, 3, 0, 1}, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.totals.failed(), c.failed)
            << c.totals.conservationFailures << " failures, " << c.totals.lost << " lost";
    }
}

TEST(ArenaTally, AStrategySeatedTwiceCountsOneGameAndBothRobots) {
    Tally tally(3);
    tally.add(0, gameOf({robot("A", 40, true, 3), robot("A", 40, false, 5), robot("B", 10)}));
    tally.add(1, gameOf({robot("A", 0), robot("A", 20), robot("B", 30, true)}));
    const std::vector<StrategyRow> rows = tally.ranking();
    ASSERT_EQ(rows.size(), 2u);
    const StrategyRow& a = rows[0];
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.games, 2);
    EXPECT_EQ(a.robots, 4);
    EXPECT_EQ(a.seatsPerGame(), 2);
    EXPECT_NEAR(a.wins, 1.0, Tolerance);  // both halves of the tie in game 1
    EXPECT_NEAR(a.winRate, 0.5, Tolerance);
    EXPECT_NEAR(a.meanScore, 25.0, Tolerance);
    EXPECT_NEAR(a.survivalRate, 0.25, Tolerance);
    EXPECT_EQ(rows[1].games, 2);
    EXPECT_NEAR(rows[1].wins, 1.0, Tolerance);
}

TEST(ArenaTally, EqualMeansRankByNameAndOnlyPairedDifferencesSeparate) {
    Tally tally(3);
    int game = 0;
    for (int score : {100, 102, 100, 102, 100, 102}) {
        tally.add(game++,
                  gameOf({robot("Zed", score), robot("Amy", score), robot("Low", score - 100)}));
    }
    // Amy and Zed tie in every world: a paired interval of [0, 0], which does not exclude 0.
    // Low is 100 below Zed in every world: [100, 100]. Low's block means are 2/3 and 4/3:
    // mean 1, s = 0.471405, t(1) = 12.706205 -> 1 -+ 4.235402.
    const std::vector<StrategyRow> rows = tally.ranking();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Amy");
    EXPECT_EQ(rows[1].name, "Zed");
    EXPECT_EQ(rows[2].name, "Low");
    EXPECT_FALSE(rows[0].notSeparated);  // the first rank has nothing above it
    EXPECT_TRUE(rows[1].notSeparated);
    EXPECT_EQ(rows[1].versusAbove.blocks, 2);
    EXPECT_EQ(rows[1].versusAbove.interval.low, 0.0);
    EXPECT_EQ(rows[1].versusAbove.interval.high, 0.0);
    EXPECT_FALSE(rows[2].notSeparated);
    EXPECT_EQ(rows[2].versusAbove.mean, 100.0);
    EXPECT_NEAR(rows[2].scoreInterval.high, 5.235402, Tolerance);
}

// Two strategies, one seat each, blocks of two games (each seating once). The per-block
// differences of the mean scores are chosen, so the paired figures are known by hand:
//   6, 2, 4     -> mean 4, s = 2,       t(2) = 4.302653 -> 4 -+ 4.968275
//   6, 2, 4, 4  -> mean 4, s = 1.63299, t(3) = 3.182446 -> 4 -+ 2.598457
//   -3, -5      -> B above A by 4, s = 1.41421, t(1) = 12.706205 -> 4 -+ 12.706205
TEST(ArenaTally, PairedComparisonIsTheTIntervalOfPerBlockDifferences) {
    const struct {
        std::vector<int> differences;
        const char* upper;
        double mean, low, high;
        bool separated;
    } cases[] = {
        {{6, 2, 4}, "A", 4.0, -0.968275, 8.968275, false},
        {{6, 2, 4, 4}, "A", 4.0, 1.401543, 6.598457, true},
        {{-3, -5}, "B", 4.0, -8.706205, 16.706205, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.differences));
        Tally tally(2);
        int game = 0;
        for (int d : c.differences) {
            // A scores 50 + d and 50 + d in the two seatings, B 50 and 50: a difference of d.
            tally.add(game++, gameOf({robot("A", 50 + d), robot("B", 50)}));
            tally.add(game++, gameOf({robot("B", 50), robot("A", 50 + d)}));
        }
        const std::vector<StrategyRow> rows = tally.ranking();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].name, c.upper);
        const PairedDifference& paired = rows[1].versusAbove;
        EXPECT_EQ(paired.blocks, static_cast<std::int64_t>(c.differences.size()));
        EXPECT_NEAR(paired.mean, c.mean, Tolerance);
        EXPECT_NEAR(paired.interval.low, c.low, Tolerance);
        EXPECT_NEAR(paired.interval.high, c.high, Tolerance);
        EXPECT_EQ(paired.interval.excludesZero(), c.separated);
        EXPECT_EQ(rows[1].notSeparated, !c.separated);
    }
}

// A list naming A twice: a block of three games has six robots of A and three of B, and the
// difference is of the means per robot, not of the sums.
TEST(ArenaTally, PairedComparisonComparesMeansPerRobot) {
    Tally tally(3);
    const int blocks[][3][3] = {
        // per game, in seat order: A, A, B, then rotated as the seats are
        {{20, 20, 20}, {20, 20, 20}, {20, 20, 20}},  // A 120 / 6, B 60 / 3: a difference of 0
        {{30, 30, 4}, {30, 4, 30}, {4, 30, 30}},     // A 180 / 6, B 12 / 3: 26
    };
    const char* names[3][3] = {{"A", "A", "B"}, {"A", "B", "A"}, {"B", "A", "A"}};
    int game = 0;
    for (const auto& block : blocks) {
        for (int g = 0; g < 3; ++g) {
            std::vector<RobotOutcome> robots;
            for (int s = 0; s < 3; ++s) robots.push_back(robot(names[g][s], block[g][s]));
            tally.add(game++, gameOf(robots));
        }
    }
    const std::vector<StrategyRow> rows = tally.ranking();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "A");
    EXPECT_EQ(rows[1].versusAbove.blocks, 2);
    EXPECT_NEAR(rows[1].versusAbove.mean, 13.0, Tolerance);
    // differences 0 and 26: s = 18.384776, t(1) = 12.706205 -> 13 -+ 165.180662
    EXPECT_NEAR(rows[1].versusAbove.interval.high - 13.0, 165.180662, 1e-5);
}

// The mean score's interval is over blocks, one value per block: the mean of the strategy's
// robots in it. The list names A twice, so a block of three games has six robots of A and
// three of B. By hand (t(2) = 4.302653):
//   A: block means 210 / 6 = 35, 300 / 6 = 50, 120 / 6 = 20: mean 35, s = 15
//      -> 35 -+ 37.262066 = [-2.262066, 72.262066]
//   B: block means 10, 40, 20: mean 23.333333, s = 15.275252 -> [-14.612497, 61.279164]
// Over its 18 robot-games A would have had [26.954, 43.046], the fault: the robots of a block
// share a world and are not independent. A fourth block with a game lost adds no value.
TEST(ArenaTally, TheMeanScoreIntervalIsOverBlockMeans) {
    Tally tally(3);
    const char* names[3][3] = {{"A", "A", "B"}, {"A", "B", "A"}, {"B", "A", "A"}};
    // Per block and game, the scores in seat order.
    const int blocks[][3][3] = {
        {{10, 20, 10}, {30, 10, 40}, {10, 50, 60}},
        {{50, 50, 40}, {50, 40, 50}, {40, 50, 50}},
        {{20, 20, 10}, {20, 20, 20}, {30, 20, 20}},
        {{500, 500, 0}, {500, 0, 500}, {0, 0, 0}},  // the third game is lost
    };
    int game = 0;
    for (const auto& block : blocks) {
        for (int g = 0; g < 3; ++g, ++game) {
            if (game == 11) {
                tally.addLost(game);
                continue;
            }
            std::vector<RobotOutcome> robots;
            for (int s = 0; s < 3; ++s) robots.push_back(robot(names[g][s], block[g][s]));
            tally.add(game, gameOf(robots));
        }
    }
    const struct {
        const char* name;
        double low, high;
    } expected[] = {{"A", -2.262066, 72.262066}, {"B", -14.612497, 61.279164}};
    const std::vector<StrategyRow> rows = tally.ranking();
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_NEAR(rows[i].scoreInterval.low, expected[i].low, Tolerance);
        EXPECT_NEAR(rows[i].scoreInterval.high, expected[i].high, Tolerance);
    }
}

// A robot that forfeited left the game alive, but did not survive it: 11 forfeits of 12
// games, each alive at the end, leave one survivor in 12 (not 11 in 12).
TEST(ArenaTally, AForfeitedRobotIsNotASurvivor) {
    Tally tally(2);
    for (int game = 0; game < 12; ++game) {
        RobotOutcome quitter = robot("Quitter", 5, true);
        if (game != 0) quitter.forfeit = "timed out in mine";
        tally.add(game, gameOf({quitter, robot("Stayer", 10, true)}));
    }
    const struct {
        const char* name;
        double survival;
        std::int64_t forfeits;
    } expected[] = {{"Stayer", 1.0, 0}, {"Quitter", 1.0 / 12, 11}};
    const std::vector<StrategyRow> rows = tally.ranking();
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_NEAR(rows[i].survivalRate, expected[i].survival, Tolerance);
        EXPECT_EQ(rows[i].forfeits, expected[i].forfeits);
    }
}

// Blocks of two games: block 0 whole, block 1 with a game lost, block 2 with one game of two.
TEST(ArenaTally, OnlyCompleteBlocksEnterThePairedComparison) {
    Tally tally(2);
    const auto play = [&tally](int game, int a, int b) {
        tally.add(game, gameOf({robot("A", a), robot("B", b)}));
    };
    play(0, 30, 10);
    play(1, 30, 10);
    play(2, 0, 500);  // would turn the ranking round if its block counted
    tally.addLost(3);
    play(5, 0, 500);

    const BlockCounts blocks = tally.blocks();
    EXPECT_EQ(blocks.complete, 1);
    EXPECT_EQ(blocks.incomplete, 2);
    EXPECT_EQ(blocks.gamesLeftOut, 3);
    const std::vector<StrategyRow> rows = tally.ranking();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "B");  // by mean score over every game with a result
    EXPECT_EQ(rows[1].versusAbove.blocks, 1);
    EXPECT_EQ(rows[1].versusAbove.mean, -20.0);  // B - A in the one complete block
}

// The report of a run and of its shards merged must agree to the last digit, whatever order
// the games come in: every figure must come from sums that do not depend on it.
TEST(ArenaTally, TheOrderOfTheGamesChangesNoDigit) {
    std::mt19937 draw(5);
    std::uniform_int_distribution<int> score(0, 700);
    const char* names[] = {"A", "B", "C", "D", "E"};
    std::vector<std::pair<int, GameOutcome>> games;
    for (int g = 0; g < 500; ++g) {
        std::vector<RobotOutcome> robots;
        for (int s = 0; s < 5; ++s) {
            robots.push_back(robot(names[(s + g) % 5], score(draw), s % 2 == 0, score(draw)));
        }
        games.emplace_back(g, gameOf(robots, score(draw), g % 3 == 0));
    }
    const auto rank = [](const std::vector<std::pair<int, GameOutcome>>& order) {
        Tally tally(5);
        for (const auto& [game, outcome] : order) tally.add(game, outcome);
        return tally.ranking();
    };
    const std::vector<StrategyRow> inOrder = rank(games);
    std::shuffle(games.begin(), games.end(), draw);
    const std::vector<StrategyRow> shuffled = rank(games);
    ASSERT_EQ(inOrder.size(), shuffled.size());
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
        const StrategyRow& a = inOrder[i];
        const StrategyRow& b = shuffled[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.name, b.name);
        const double figuresA[] = {a.wins,
                                   a.winInterval.low,
                                   a.winInterval.high,
                                   a.meanScore,
                                   a.scoreInterval.low,
                                   a.scoreInterval.high,
                                   a.survivalRate,
                                   a.meanTurns,
                                   a.versusAbove.mean,
                                   a.versusAbove.interval.low,
                                   a.versusAbove.interval.high};
        const double figuresB[] = {b.wins,
                                   b.winInterval.low,
                                   b.winInterval.high,
                                   b.meanScore,
                                   b.scoreInterval.low,
                                   b.scoreInterval.high,
                                   b.survivalRate,
                                   b.meanTurns,
                                   b.versusAbove.mean,
                                   b.versusAbove.interval.low,
                                   b.versusAbove.interval.high};
        for (std::size_t f = 0; f < std::size(figuresA); ++f) {
            EXPECT_EQ(figuresA[f], figuresB[f]) << "figure " << f;
        }
    }
}

}  // namespace
}  // namespace quarlow::arena
