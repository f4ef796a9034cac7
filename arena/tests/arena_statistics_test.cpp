#include <gtest/gtest.h>

#include <cmath>
#include <map>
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

RunningStats statsOf(const std::vector<double>& values) {
    RunningStats stats;
    for (double v : values) stats.add(v);
    return stats;
}

TEST(ArenaStatistics, RunningStatsGiveMeanAndSampleVariance) {
    const RunningStats stats = statsOf({2, 4, 4, 4, 5, 5, 7, 9});
    EXPECT_EQ(stats.count(), 8);
    EXPECT_NEAR(stats.mean(), 5.0, Tolerance);
    EXPECT_NEAR(stats.sampleVariance(), 32.0 / 7.0, Tolerance);

    EXPECT_EQ(statsOf({}).mean(), 0.0);
    EXPECT_EQ(statsOf({}).sampleVariance(), 0.0);
    EXPECT_EQ(statsOf({42}).mean(), 42.0);
    EXPECT_EQ(statsOf({42}).sampleVariance(), 0.0);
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

TEST(ArenaStatistics, IntervalsOverlapWhenTheyShareAPoint) {
    const struct {
        Interval a;
        Interval b;
        bool overlap;
    } cases[] = {
        {{1, 3}, {2, 4}, true},  {{1, 3}, {3, 5}, true},  // touching counts
        {{1, 3}, {4, 5}, false}, {{4, 5}, {1, 3}, false}, {{1, 9}, {2, 3}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.overlaps(c.b), c.overlap)
            << "[" << c.a.low << "," << c.a.high << "] vs [" << c.b.low << "," << c.b.high << "]";
    }
}

TEST(ArenaSeats, GameRotatesTheListLeftByItsIndex) {
    const std::vector<int> list{1, 2, 3, 4, 5};
    const struct {
        int game;
        std::vector<int> seats;
    } cases[] = {{0, {1, 2, 3, 4, 5}},
                 {1, {2, 3, 4, 5, 1}},
                 {4, {5, 1, 2, 3, 4}},
                 {5, {1, 2, 3, 4, 5}},
                 {7, {3, 4, 5, 1, 2}}};
    for (const auto& c : cases) EXPECT_EQ(seatOrder(list, c.game), c.seats) << "game " << c.game;
}

TEST(ArenaSeats, EveryEntrySitsOnEverySeatOnceInAFullRotation) {
    const std::vector<int> list{1, 1, 2, 3, 4, 5, 5, 2, 3, 4};
    const int size = static_cast<int>(list.size());
    std::map<std::pair<int, int>, int> typeOnSeat;  // (seat, type) -> games
    for (int game = 100; game < 100 + size; ++game) {
        const std::vector<int> seats = seatOrder(list, game);
        ASSERT_EQ(seats.size(), list.size());
        for (int seat = 0; seat < size; ++seat) ++typeOnSeat[{seat, seats[seat]}];
    }
    for (int seat = 0; seat < size; ++seat) {
        for (int type = 1; type <= 5; ++type) {
            EXPECT_EQ((typeOnSeat[{seat, type}]), 2) << "seat " << seat << " type " << type;
        }
    }
}

TEST(ArenaWins, TopScorersSplitTheWin) {
    const struct {
        std::vector<int> scores;
        std::vector<double> shares;
    } cases[] = {
        {{10, 30, 20, 5, 0}, {0, 1, 0, 0, 0}},
        {{10, 30, 30, 5, 0}, {0, 0.5, 0.5, 0, 0}},
        {{7, 7, 7, 7, 7}, {0.2, 0.2, 0.2, 0.2, 0.2}},
        {{0, 0, 0, 9, 9, 9, 1, 2, 3, 4}, {0, 0, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<RobotOutcome> robots;
        for (int s : c.scores) robots.push_back(robot("R", s));
        const std::vector<double> shares = winShares(gameOf(robots));
        ASSERT_EQ(shares.size(), c.shares.size());
        for (std::size_t i = 0; i < shares.size(); ++i) {
            EXPECT_NEAR(shares[i], c.shares[i], Tolerance)
                << ::testing::PrintToString(c.scores) << " robot " << i;
        }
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
//   A scores 100, 110, 120: mean 110, s = 10, t(2) = 4.302653 -> [85.1586, 134.8414]
//   B scores  90, 110,  85: mean  95, s^2 = 175            -> [62.1379, 127.8621]
//   C scores  10,  20,  30: mean  20, s = 10               -> [-4.8414, 44.8414]
// A wins games 1 and 3 and ties B in game 2: A 2.5 wins, B 0.5, C none.
class ArenaTallyTest : public ::testing::Test {
protected:
    void SetUp() override {
        tally.add(
            gameOf({robot("A", 100, true, 10), robot("B", 90, false, 4), robot("C", 10, false, 2)},
                   50, true));
        tally.add(gameOf(
            {robot("B", 110, true, 12), robot("C", 20, true, 12), robot("A", 110, false, 8)}));
        tally.add(
            gameOf({robot("C", 30, false, 5), robot("A", 120, true, 9), robot("B", 85, false, 2)}));
    }

    Tally tally;
};

TEST_F(ArenaTallyTest, RanksByMeanScoreWithHandComputedFigures) {
    const std::vector<StrategyRow> rows = tally.ranking();
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        const char* name;
        double wins, low, high, winLow, winHigh, survival, turns;
        bool notSeparated;
    } expected[] = {
        {"A", 2.5, 85.158623, 134.841377, 0.309988, 0.982347, 2.0 / 3, 9.0, false},
        {"B", 0.5, 62.137947, 127.862053, 0.017653, 0.690012, 1.0 / 3, 6.0, true},
        {"C", 0.0, -4.841377, 44.841377, 0.0, 0.561497, 1.0 / 3, 19.0 / 3, false},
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
        EXPECT_NEAR(row.scoreInterval.low, e.low, Tolerance);
        EXPECT_NEAR(row.scoreInterval.high, e.high, Tolerance);
        EXPECT_NEAR(row.survivalRate, e.survival, Tolerance);
        EXPECT_NEAR(row.meanTurns, e.turns, Tolerance);
        EXPECT_EQ(row.notSeparated, e.notSeparated);
    }
    EXPECT_NEAR(rows[0].meanScore, 110.0, Tolerance);
    EXPECT_NEAR(rows[1].meanScore, 95.0, Tolerance);
    EXPECT_NEAR(rows[2].meanScore, 20.0, Tolerance);
}

TEST_F(ArenaTallyTest, TotalsCountStallsConservationFailuresAndLostGames) {
    GameOutcome broken = gameOf({robot("A", 1), robot("B", 2), robot("C", 3)});
    broken.remainingSum += 1;
    tally.add(broken);
    tally.addLost();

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
    Tally tally;
    tally.add(gameOf({robot("A", 40, true, 3), robot("A", 40, false, 5), robot("B", 10)}));
    tally.add(gameOf({robot("A", 0), robot("A", 20), robot("B", 30, true)}));
    const std::vector<StrategyRow> rows = tally.ranking();
    ASSERT_EQ(rows.size(), 2u);
    const StrategyRow& a = rows[0];
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.games, 2);
    EXPECT_EQ(a.robots, 4);
    EXPECT_NEAR(a.wins, 1.0, Tolerance);  // both halves of the tie in game 1
    EXPECT_NEAR(a.winRate, 0.5, Tolerance);
    EXPECT_NEAR(a.meanScore, 25.0, Tolerance);
    EXPECT_NEAR(a.survivalRate, 0.25, Tolerance);
    EXPECT_EQ(rows[1].games, 2);
    EXPECT_NEAR(rows[1].wins, 1.0, Tolerance);
}

TEST(ArenaTally, EqualMeansRankByNameAndOnlyOverlapsAreMarked) {
    Tally tally;
    for (int score : {100, 102, 100, 102}) {
        tally.add(gameOf({robot("Zed", score), robot("Amy", score), robot("Low", score - 100)}));
    }
    // Amy and Zed: mean 101, s = 1.1547, t(3) = 3.1824 -> [99.16, 102.84]; Low: [-0.84, 2.84].
    const std::vector<StrategyRow> rows = tally.ranking();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Amy");
    EXPECT_EQ(rows[1].name, "Zed");
    EXPECT_EQ(rows[2].name, "Low");
    EXPECT_FALSE(rows[0].notSeparated);  // the first rank has nothing above it
    EXPECT_TRUE(rows[1].notSeparated);
    EXPECT_FALSE(rows[2].notSeparated);
    EXPECT_NEAR(rows[2].scoreInterval.high, 2.837386, Tolerance);
}

}  // namespace
}  // namespace quarlow::arena
