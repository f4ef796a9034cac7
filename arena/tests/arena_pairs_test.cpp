// Every pair of strategies compared over the paired worlds, against a table worked out
// independently of this code: the differences per block, their 95% intervals, the two-sided
// p-values, Holm's adjustment and the blocks that would separate the open pairs, from a small
// table of scores. Also the numerical tools below them: Student's t at any level, Holm's
// step-down adjustment and the search for the blocks that separate a pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Outcomes.h"
#include "Statistics.h"
#include "Tally.h"

namespace quarlow::arena {
namespace {

using testing::gameOf;
using testing::playOpenNeighbours;
using testing::robot;

// Thirty games, six blocks of five: each row is a game and the score of each strategy's one
// robot in it. A leads, B close behind, C and D level, E far below; the worlds differ (every
// score of a block moves together), which the paired comparison cancels.
const char* const Scores =
    "game,A,B,C,D,E\n"
    "0,168,157,152,151,71\n"
    "1,138,157,142,108,82\n"
    "2,158,124,103,128,88\n"
    "3,126,120,110,122,92\n"
    "4,159,142,128,115,74\n"
    "5,125,120,86,86,52\n"
    "6,90,117,98,96,50\n"
    "7,90,90,101,80,27\n"
    "8,97,83,70,77,41\n"
    "9,129,125,83,84,69\n"
    "10,91,112,68,62,38\n"
    "11,126,87,75,97,36\n"
    "12,84,73,102,100,40\n"
    "13,98,81,105,102,42\n"
    "14,119,119,89,70,61\n"
    "15,117,101,72,72,47\n"
    "16,127,81,106,70,71\n"
    "17,119,101,84,76,29\n"
    "18,120,77,95,74,49\n"
    "19,93,85,67,69,72\n"
    "20,139,113,142,121,104\n"
    "21,167,138,130,134,109\n"
    "22,169,159,104,143,71\n"
    "23,128,142,136,122,61\n"
    "24,125,149,148,107,66\n"
    "25,102,119,71,108,75\n"
    "26,105,120,68,116,27\n"
    "27,98,92,98,98,70\n"
    "28,86,88,67,108,73\n"
    "29,119,86,85,84,52\n";

// The expected table was computed from Scores by this script (python3, standard library
// only). It integrates Student's t density numerically (Simpson's rule) instead of the
// continued fraction the arena uses, finds quantiles by bisection, applies Holm's step-down
// adjustment over the ten pairs and searches the blocks for an 80% chance of separating a pair
// at level 0.05 / 10, unless its difference is less than half its interval's half-width:
//
//   import csv, io, math, sys
//   text = open('scores.csv').read()  # the rows of Scores below
//   rows = list(csv.DictReader(io.StringIO(text)))
//   names = ['A', 'B', 'C', 'D', 'E']
//   blocks = {}
//   for r in rows:
//       blocks.setdefault(int(r['game']) // 5, []).append(r)
//   mean = {k: sum(int(r[k]) for r in rows) / len(rows) for k in names}
//   ranked = sorted(names, key=lambda k: (-mean[k], k))
//   def density(t, df):
//       c = math.exp(math.lgamma((df + 1) / 2) - math.lgamma(df / 2)) / math.sqrt(df * math.pi)
//       return c * (1 + t * t / df) ** (-(df + 1) / 2)
//   def p_two(t, df, steps=4000):  # 2 * integral from |t| to infinity, by Simpson on u = 1/(1+x)
//       t = abs(t)
//       def f(u):  # x = t + (1-u)/u, dx = du/u^2
//           if u == 0: return 0.0
//           x = t + (1 - u) / u
//           return density(x, df) / (u * u)
//       h = 1.0 / steps
//       s = f(0) + f(1) + sum((4 if i % 2 else 2) * f(i * h) for i in range(1, steps))
//       return 2 * s * h / 3
//   def quantile(alpha, df):
//       lo, hi = 0.0, 1.0
//       while p_two(hi, df) > alpha: lo, hi = hi, hi * 2
//       for _ in range(60):
//           mid = (lo + hi) / 2
//           if p_two(mid, df) > alpha: lo = mid
//           else: hi = mid
//       return (lo + hi) / 2
//   pairs = []
//   for i in range(5):
//       for j in range(i + 1, 5):
//           a, b = ranked[i], ranked[j]
//           d = [sum(int(r[a]) - int(r[b]) for r in g) / 5 for g in blocks.values()]
//           n = len(d); m = sum(d) / n
//           sd = math.sqrt(sum((x - m) ** 2 for x in d) / (n - 1))
//           half = quantile(0.05, n - 1) * sd / math.sqrt(n)
//           pairs.append([a, b, m, m - half, m + half, sd, p_two(m / (sd / math.sqrt(n)), n - 1)])
//   order = sorted(range(len(pairs)), key=lambda k: pairs[k][6])
//   top = 0
//   for rank, k in enumerate(order):
//       top = max(top, min(1, (len(pairs) - rank) * pairs[k][6])); pairs[k].append(top)
//   for a, b, m, lo, hi, sd, p, adj in pairs:
//       est = ''
//       if adj >= 0.05 and abs(m) < 0.5 * (hi - lo) / 2:  # far inside: no difference seen
//           est = f'below {max(abs(lo), abs(hi)):.4f}'
//       elif adj >= 0.05 and m != 0:  # an 80% chance: the one-sided 0.8 quantile is the
//           ok = lambda n: (abs(m) * math.sqrt(n) / sd >=  # two-sided 0.4 one
//                           quantile(0.05 / len(pairs), n - 1) + quantile(0.4, n - 1))
//           few, enough = 1, 2
//           while not ok(enough): few, enough = enough, enough * 2
//           while enough - few > 1:
//               mid = (few + enough) // 2
//               if ok(mid): enough = mid
//               else: few = mid
//           est = enough
//       print(f'{a}-{b} {m:.4f} sd {sd:.4f} [{lo:.4f}, {hi:.4f}] p {p:.6f} holm {adj:.6f} '
//             f'{"separated" if adj < 0.05 else "open"} {est}')
//
// Its output, one line per pair in rank order (A-B, A-C, ..., D-E):
//   mean, sd, [95% interval], p, Holm-adjusted p, separated or open, blocks for open pairs
//   or, for a pair with no difference seen, the bound of the difference.
struct ExpectedPair {
    const char* pair;
    double mean, spread, low, high, p, adjusted;
    bool separated;
    std::optional<std::int64_t> blocks;
    std::optional<double> below = std::nullopt;
};
const ExpectedPair Expected[] = {
    {"A-B", 8.4667, 9.6728, -1.6843, 18.6176, 0.084880, 0.169761, false, 22},
    {"A-C", 20.9000, 6.1537, 14.4421, 27.3579, 0.000410, 0.002871, true, std::nullopt},
    {"A-D", 21.0667, 14.0654, 6.3060, 35.8274, 0.014462, 0.057269, false, 10},
    {"A-E", 59.1000, 8.7770, 49.8891, 68.3109, 0.000015, 0.000150, true, std::nullopt},
    {"B-C", 12.4333, 7.5434, 4.5170, 20.3496, 0.009949, 0.049743, true, std::nullopt},
    {"B-D", 12.6000, 8.3905, 3.7947, 21.4053, 0.014317, 0.057269, false, 10},
    {"B-E", 50.6333, 10.0490, 40.0875, 61.1791, 0.000062, 0.000557, true, std::nullopt},
    {"C-D", 0.1667, 12.9889, -13.4643, 13.7976, 0.976142, 0.976142, false, std::nullopt, 13.7976},
    {"C-E", 38.2000, 11.5876, 26.0396, 50.3604, 0.000472, 0.002871, true, std::nullopt},
    {"D-E", 38.0333, 9.8610, 27.6849, 48.3818, 0.000224, 0.001795, true, std::nullopt},
};

// The games of Scores, in order.
std::vector<GameOutcome> gamesOfScores() {
    std::vector<GameOutcome> games;
    std::istringstream in(Scores);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, ',');  // the game's number: games come in order
        std::vector<RobotOutcome> robots;
        for (const char* name : {"A", "B", "C", "D", "E"}) {
            std::getline(fields, field, ',');
            robots.push_back(robot(name, std::stoi(field)));
        }
        games.push_back(gameOf(robots));
    }
    return games;
}

TEST(ArenaPairs, EveryPairMatchesTheIndependentTable) {
    Tally tally(5);
    const std::vector<GameOutcome> games = gamesOfScores();
    for (std::size_t g = 0; g < games.size(); ++g) tally.add(static_cast<int>(g), games[g]);
    const std::vector<StrategyRow> rows = tally.ranking();
    const std::vector<PairComparison> pairs = tally.comparisons(rows);
    ASSERT_EQ(pairs.size(), std::size(Expected));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const PairComparison& pair = pairs[i];
        const ExpectedPair& want = Expected[i];
        const std::string name = rows[pair.upper].name + "-" + rows[pair.lower].name;
        SCOPED_TRACE(want.pair);
        EXPECT_EQ(name, want.pair);
        EXPECT_EQ(pair.difference.blocks, 6);
        EXPECT_NEAR(pair.difference.mean, want.mean, 1e-4);
        EXPECT_NEAR(pair.spread, want.spread, 1e-4);
        EXPECT_NEAR(pair.difference.interval.low, want.low, 1e-4);
        EXPECT_NEAR(pair.difference.interval.high, want.high, 1e-4);
        EXPECT_NEAR(pair.p, want.p, 2e-6);
        EXPECT_NEAR(pair.adjustedP, want.adjusted, 2e-6);
        EXPECT_EQ(pair.separated, want.separated);
        EXPECT_EQ(pair.blocksToSeparate, want.blocks);
        EXPECT_EQ(pair.differsByLessThan.has_value(), want.below.has_value());
        if (pair.differsByLessThan && want.below) {
            EXPECT_NEAR(*pair.differsByLessThan, *want.below, 1e-4);
        }
    }
}

// A-D and B-D have intervals of their own that exclude 0, yet Holm's correction leaves them
// open: an interval of a pair alone is no verdict on it.
TEST(ArenaPairs, TheCorrectionCanLeaveOpenAPairWhoseOwnIntervalExcludesZero) {
    Tally tally(5);
    const std::vector<GameOutcome> games = gamesOfScores();
    for (std::size_t g = 0; g < games.size(); ++g) tally.add(static_cast<int>(g), games[g]);
    const std::vector<PairComparison> pairs = tally.comparisons(tally.ranking());
    const PairComparison& bd = pairs.at(5);
    EXPECT_TRUE(bd.difference.interval.excludesZero());
    EXPECT_FALSE(bd.separated);
}

// One verdict per pair: the ranking's neighbours are separated only where the correction over
// every pair separates them. Three strategies, five blocks of three games; in block b every game
// scores C 100, B 100 + d2[b], A 100 + d2[b] + d1[b]. By hand (t(4) = 2.776445):
//   A-B: d1 = 3, 0, 2, 4, 1: mean 2, s = 1.581139, se = 0.707107, t = 2.828427, p = 0.047421
//        (by Simpson's rule on the density, as the script above),
//        interval [0.037, 3.963], which excludes 0
//   B-C: d2 = 1, 4, 0, 2, 3: the same figures
//   A-C: 4, 4, 2, 6, 4: mean 4, s = 1.414214, t = 6.324555, p = 0.0032 (between t(4)'s
//        0.995 quantile 4.604 and its 0.999 quantile 7.173)
// Holm: A-C 3 x 0.0032 < 0.05; then A-B and B-C 2 x 0.0474 = 0.0948: both left open.
TEST(ArenaPairs, NeighboursAreSeparatedOnlyWhereTheCorrectionSeparatesThem) {
    Tally tally(3);
    playOpenNeighbours([&](int game, const GameOutcome& outcome) { tally.add(game, outcome); });
    const std::vector<StrategyRow> rows = tally.ranking();
    const std::vector<PairComparison> pairs = tally.comparisons(rows);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t rank = 1; rank < rows.size(); ++rank) {
        SCOPED_TRACE(rows[rank - 1].name + "-" + rows[rank].name);
        const auto pair = std::find_if(pairs.begin(), pairs.end(), [rank](const PairComparison& p) {
            return p.upper == rank - 1 && p.lower == rank;
        });
        ASSERT_NE(pair, pairs.end());
        EXPECT_TRUE(rows[rank].versusAbove.interval.excludesZero());
        EXPECT_NEAR(pair->p, 0.047421, 1e-5);
        EXPECT_NEAR(pair->adjustedP, 2 * pair->p, 1e-12);
        EXPECT_FALSE(pair->separated);
        EXPECT_TRUE(rows[rank].notSeparated);
    }
}

// Fewer than two complete blocks: no pair is compared, none is separated, none has an
// estimate, and Holm's family is empty.
TEST(ArenaPairs, PairsOfFewerThanTwoBlocksAreNotCompared) {
    Tally tally(5);
    const std::vector<GameOutcome> games = gamesOfScores();
    for (int g = 0; g < 7; ++g) tally.add(g, games[static_cast<std::size_t>(g)]);
    const std::vector<PairComparison> pairs = tally.comparisons(tally.ranking());
    ASSERT_EQ(pairs.size(), 10u);
    for (const PairComparison& pair : pairs) {
        EXPECT_EQ(pair.difference.blocks, 1);
        EXPECT_EQ(pair.p, 1.0);
        EXPECT_FALSE(pair.separated);
        EXPECT_FALSE(pair.blocksToSeparate);
    }
}

// Two-sided p-values and quantiles against printed tables of Student's t and the normal.
TEST(ArenaPairs, StudentTAtAnyLevelMatchesTheTables) {
    const struct {
        double t;
        std::int64_t degrees;
        double p;
    } cases[] = {
        {12.706204736, 1, 0.05},         {63.656741162, 1, 0.01}, {2.228138852, 10, 0.05},
        {3.169272673, 10, 0.01},         {2.042272456, 30, 0.05}, {1.959963985, 2'000'000, 0.05},
        {3.290526731, 2'000'000, 0.001}, {0.0, 4, 1.0},           {1.0, 1, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t << ", " << c.degrees << " degrees");
        EXPECT_NEAR(studentTwoSidedP(c.t, c.degrees), c.p, 1e-8);
        EXPECT_NEAR(studentTwoSidedP(-c.t, c.degrees), c.p, 1e-8);
        if (c.p < 1.0) {
            EXPECT_NEAR(studentTQuantile(c.p, c.degrees), c.t, 1e-6 * c.t);
        }
    }
    // The 95% quantile agrees with the table the intervals use, far past it too.
    for (std::int64_t degrees : {1, 5, 29, 30, 31, 100, 5000}) {
        EXPECT_NEAR(studentTQuantile(0.05, degrees), studentT975(degrees), 3e-6) << degrees;
    }
}

TEST(ArenaPairs, HolmAdjustsInTheOrderGiven) {
    const struct {
        std::vector<double> p;
        std::vector<double> adjusted;
    } cases[] = {
        {{}, {}},
        {{0.03}, {0.03}},
        // sorted 0.01, 0.02, 0.04: 3 x 0.01, max(0.03, 2 x 0.02), max(0.04, 0.04)
        {{0.04, 0.01, 0.02}, {0.04, 0.03, 0.04}},
        // a later smaller product keeps the running maximum
        {{0.2, 0.011, 0.012, 0.3}, {0.4, 0.044, 0.044, 0.4}},
        // capped at 1
        {{0.7, 0.9}, {1.0, 1.0}},
        // ties give the same adjusted value whichever comes first
        {{0.02, 0.02, 0.5}, {0.06, 0.06, 0.5}},
    };
    for (const auto& c : cases) {
        const std::vector<double> adjusted = holmAdjusted(c.p);
        ASSERT_EQ(adjusted.size(), c.adjusted.size());
        for (std::size_t i = 0; i < adjusted.size(); ++i) {
            EXPECT_NEAR(adjusted[i], c.adjusted[i], 1e-12) << ::testing::PrintToString(c.p);
        }
    }
}

// The blocks that separate a difference: the first n at which |mean| sqrt(n) / spread
// reaches the quantile, by hand from the tables above.
TEST(ArenaPairs, BlocksToSeparateIsTheFirstCountThatReachesTheQuantile) {
    const struct {
        double mean, spread, alpha, chance;
        std::optional<std::int64_t> blocks;
    } cases[] = {
        // n = 12: 1 x sqrt(12) / 1.5 = 2.309 >= t(11) = 2.201; n = 11: 2.211 < t(10) = 2.228
        {1.0, 1.5, 0.05, 0.5, 12},
        {-1.0, 1.5, 0.05, 0.5, 12},  // the sign does not matter
        {0.0, 3.0, 0.05, 0.5, std::nullopt},
        {4.0, 0.0, 0.05, 0.5, 2},
        // n = 2: 100 x sqrt(2) = 141.4 >= t(1) at 0.05 = 12.7
        {100.0, 1.0, 0.05, 0.5, 2},
        // a difference too small to ever show within the bound
        {1e-9, 1e3, 0.05, 0.5, MaxBlocksEstimate},
        // An 80% chance adds the one-sided 0.8 quantile: n = 20: sqrt(20) / 1.5 = 2.981 >=
        // t(19) 2.093 + 0.861 = 2.954; n = 19: 2.906 < t(18) 2.101 + 0.862 = 2.963
        {1.0, 1.5, 0.05, 0.8, 20},
        {0.0, 3.0, 0.05, 0.8, std::nullopt},
        {4.0, 0.0, 0.05, 0.8, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blocksToSeparate(c.mean, c.spread, c.alpha, c.chance), c.blocks)
            << c.mean << " / " << c.spread << " at " << c.chance;
    }
}

}  // namespace
}  // namespace quarlow::arena
