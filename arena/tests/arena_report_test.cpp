#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "GamePool.h"
#include "OutcomeCodec.h"
#include "Outcomes.h"
#include "Progress.h"
#include "Report.h"
#include "Schedule.h"
#include "StrategyRegistry.h"
#include "XmlCheck.h"

namespace quarlow::arena {
namespace {

using testing::gameOf;
using testing::playOpenNeighbours;
using testing::robot;

// Blank lines stay in the result as empty strings, so fixed indexes such as `lines[5]` count them
// too. A final newline adds no extra element, which is why `lines.back()` is the last printed line
// and not an empty one.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Three strategies over one block of games: A and B not separated, C clearly below.
std::vector<StrategyRow> sampleRows() {
    Tally tally(3);
    // One row per game, in the order A, B, C. Game 1 is a tie at 110, which splits the win: A has
    // 1 + 0.5 + 1 = 2.5 of 3, or 83.3%, and B has 0.5 of 3, or 16.7%. The mean scores are 110, 95
    // and 20.
    const int scores[][3] = {{100, 90, 10}, {110, 110, 20}, {120, 85, 30}};
    int game = 0;
    for (const auto& s : scores) {
        // Only A is given as alive with 9 turns; B and C keep the defaults of `robot`, which the
        // expected table shows as 0.0% survival and 0.0 turns.
        tally.add(game++, gameOf({robot("A", s[0], true, 9), robot("B", s[1]), robot("C", s[2])}));
    }
    return tally.ranking();
}

// After the plan come the number of games, the first and last game, the games missing from that
// range, and the closing words of the header. The range is 0 to games - 1 with none missing, so
// the header prints no range. Tests that need a shard or a gap build their own `RunInfo`.
RunInfo infoOf(int games, Plan plan = Plan{{"1", "2", "3", "4", "5"}, 42, TurnOrder::Rotation, 0}) {
    return RunInfo{std::move(plan), games, 0, games - 1, 0, "2 jobs, 1.2 s"};
}

// Totals and blocks come from the same tally as the rows, so the figures agree with each other. No
// pairwise comparisons are passed, so tests of the focus or of every pair go through `fullReport`
// instead.
std::string reportOf(const RunInfo& info, const Tally& tally) {
    std::ostringstream out;
    printReport(out, info, tally.ranking(), tally.totals(), tally.blocks());
    return out.str();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ArenaReport, TableRanksStrategiesAndSaysWhatItRanksBy) {
    std::ostringstream out;
    printReport(out, infoOf(3), sampleRows(), {3, 1, 0, 0}, {1, 0, 0});
    const std::vector<std::string> lines = linesOf(out.str());
    ASSERT_GE(lines.size(), 10u) << out.str();
    EXPECT_EQ(lines[0],
              "Quarlow arena: 3 games of robots 1,2,3,4,5 (seats rotate each game), rotation, "
              "seed 42, 2 jobs, 1.2 s");
    EXPECT_EQ(lines[2],
              "Ranked by mean final score per robot. The win rate can order them differently: it");
    EXPECT_EQ(lines[5],
              "rank  strategy  games  win rate [95% CI]     mean score [95% CI]  survival  turns");
    // One block is one value of each mean score: no interval for it yet.
    EXPECT_EQ(lines[6],
              "   1  A             3  83.3% [31.0%, 98.2%]  110.0                  100.0%    9.0");
    EXPECT_EQ(lines[7],
              "   2  B             3  16.7% [1.8%, 69.0%]   95.0                     0.0%    0.0");
    EXPECT_EQ(lines[8].find("   3  C "), 0u);
    EXPECT_TRUE(contains(out.str(),
                         "\nwin rate: share of games won (a tie of k top scores gives "
                         "each 1/k); [95% CI]: the\nrange that holds the true figure"));
    EXPECT_TRUE(contains(out.str(),
                         "\nThe mean score's interval is over the complete blocks, one value per "
                         "block (the strategy's\nmean score per robot in it)"))
        << out.str();
    EXPECT_TRUE(contains(out.str(),
                         "It needs at least two complete blocks; these games\nmake "
                         "fewer, so none is shown.\n"))
        << out.str();
    EXPECT_TRUE(contains(out.str(), "\nsurvival: share of its robots alive at the end; turns: "));
    EXPECT_EQ(lines.back(), "Games played: 3, ended by stall: 1, conservation failures: 0");
}

TEST(ArenaReport, HeaderSaysWhichGamesAndHowTheyWerePlayed) {
    // The range of games appears when it does not start at 0 or when some are missing: the first
    // case is 0 to 9 complete and shows none, the second starts at 100, the third has 8 games and
    // 2 missing out of 0 to 9. The seed of the second case is the largest 64-bit unsigned value,
    // so printing it through a signed type would show up.
    const struct {
        RunInfo info;
        const char* header;
    } cases[] = {
        {RunInfo{Plan{{"1", "2", "3", "4", "5"}, 7, TurnOrder::Race, 200}, 10, 0, 9, 0,
                 "1 jobs, 0.5 s"},
         "Quarlow arena: 10 games of robots 1,2,3,4,5 (seats rotate each game), race with a "
         "pause of 200 us, seed 7, 1 jobs, 0.5 s"},
        {RunInfo{Plan{{"5", "5", "1", "2", "3"}, 18446744073709551615u, TurnOrder::Rotation, 0}, 20,
                 100, 119, 0, "merged from 2 files"},
         "Quarlow arena: 20 games (100 to 119) of robots 5,5,1,2,3 (seats rotate each game), "
         "rotation, seed 18446744073709551615, merged from 2 files"},
        {RunInfo{Plan{{"1", "2", "3", "4", "5"}, 3, TurnOrder::Rotation, 0}, 8, 0, 9, 2,
                 "merged from 1 file"},
         "Quarlow arena: 8 games (0 to 9, 2 missing) of robots 1,2,3,4,5 (seats rotate each "
         "game), rotation, seed 3, merged from 1 file"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        // The rows, totals and blocks are fillers that need not match `c.info`, because only the
        // first line of the report is compared.
        printReport(out, c.info, sampleRows(), {3, 0, 0, 0}, {1, 0, 0});
        EXPECT_EQ(linesOf(out.str()).front(), c.header);
    }
}

TEST(ArenaReport, LastLineNamesLostGamesOnlyWhenThereAreSome) {
    // The stall and conservation counts are printed even at zero, while the games without a result
    // are added only when there are some.
    const struct {
        Totals totals;
        const char* last;
    } cases[] = {
        {{200, 41, 0, 0}, "Games played: 200, ended by stall: 41, conservation failures: 0"},
        {{199, 41, 2, 1},
         "Games played: 199, ended by stall: 41, conservation failures: 2, games without a "
         "result: 1"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        printReport(out, infoOf(200), sampleRows(), c.totals, {40, 0, 0});
        EXPECT_EQ(linesOf(out.str()).back(), c.last);
    }
}

// Blocks of five games over two worlds and a bit: the pairs of neighbouring ranks, each with
// its interval over the complete blocks, and the games of the incomplete block left out.
TEST(ArenaReport, PairedWorldsCompareEachNeighbouringPairOverCompleteBlocks) {
    Tally tally(5);
    const char* names[] = {"Top", "Mid", "Low", "Bottom", "Last"};
    for (int game = 0; game < 13; ++game) {
        std::vector<RobotOutcome> robots;
        for (int s = 0; s < 5; ++s) {
            const int who = (s + game) % 5;
            // Top leads Mid by 19 or 39 per world; Mid and Low swap places from world to world.
            // The incomplete block (games 10 to 12) plays as the first world.
            const bool firstWorld = game < 5 || game >= 10;
            const int scores[] = {firstWorld ? 120 : 140, 101, firstWorld ? 90 : 110, 50, 0};
            robots.push_back(robot(names[who], scores[who]));
        }
        tally.add(game, gameOf(robots));
    }
    const std::string report = reportOf(infoOf(13), tally);
    const std::vector<std::string> lines = linesOf(report);
    const auto at = std::find(lines.begin(), lines.end(),
                              "ranks  strategies     difference [95% CI]  separated");
    ASSERT_NE(at, lines.end()) << report;
    EXPECT_EQ(at[1], "1-2    Top - Mid      29.0 [-98.1, 156.1]  no");
    EXPECT_EQ(at[2], "2-3    Mid - Low      1.0 [-126.1, 128.1]  no");
    EXPECT_EQ(at[3], "3-4    Low - Bottom   50.0 [-77.1, 177.1]  no");
    EXPECT_EQ(at[4], "4-5    Bottom - Last  50.0 [50.0, 50.0]    yes");
    EXPECT_TRUE(contains(report, "over 2 complete blocks.")) << report;
    EXPECT_TRUE(contains(report,
                         "\nseparated: by the comparison of every pair with Holm's correction "
                         "(below), so these"))
        << report;
    EXPECT_TRUE(contains(report,
                         "Only complete blocks count; left out of it: 3 games in 1 incomplete "
                         "block.\n"))
        << report;
}

// A run a signal stopped says so first, with the games done and the games asked for.
TEST(ArenaReport, AnInterruptedRunIsHeadedWithTheGamesDoneOfTheGamesAsked) {
    std::ostringstream out;
    RunInfo info = infoOf(1000);
    // `games` stays at the 1000 asked for and `interruptedAfter` holds the 3 done; the header
    // needs both. The blocks passed below say the same: none complete, one incomplete, with 3
    // games in it.
    info.interruptedAfter = 3;
    printReport(out, info, sampleRows(), {3, 1, 0, 0}, {0, 1, 3});
    EXPECT_EQ(linesOf(out.str()).front(),
              "Quarlow arena: interrupted after 3 of 1000 games of robots 1,2,3,4,5 (seats rotate "
              "each game), rotation, seed 42, 2 jobs, 1.2 s");
}

TEST(ArenaReport, OneGameSaysAnIntervalNeedsTwo) {
    // With a single game there is no spread to estimate, so an interval would be infinite. The
    // report must drop the interval columns and explain why, rather than print `inf`; the checks
    // below look for both the absence and the explanation.
    Tally tally(5);
    tally.add(0, gameOf({robot("A", 50), robot("B", 40), robot("C", 30), robot("D", 20),
                         robot("E", 10)}));
    const std::string report = reportOf(infoOf(1), tally);
    EXPECT_FALSE(contains(report, "inf")) << report;
    EXPECT_FALSE(contains(report, "[95% CI]")) << report;
    EXPECT_TRUE(contains(report, "An interval\nneeds at least two games; this run has one"))
        << report;
    EXPECT_TRUE(contains(report,
                         "A paired interval needs at least two complete blocks;\n"
                         "these games make 0."))
        << report;
    // Without intervals the columns shrink to their headings. The header and the first row are
    // matched as one string, which also proves that they stand on adjacent lines.
    EXPECT_TRUE(contains(report,
                         "\nrank  strategy  games  win rate  mean score  survival  turns\n"
                         "   1  A             1  100.0%    50.0            0.0%    0.0\n"))
        << report;
    EXPECT_TRUE(contains(report, "left out of it: 1 game in 1 incomplete block.")) << report;
}

// At a pause of 0 in race one robot can play tens of thousands of turns: every column still
// keeps two spaces from the next.
TEST(ArenaReport, ColumnsAreAsWideAsTheirWidestFigure) {
    Tally tally(1);  // each game a block of its own, for an interval over two
    tally.add(0, gameOf({robot("LookaheadBot", 123456, true, 196558), robot("A", 0, false, 3)}));
    tally.add(1, gameOf({robot("A", 1, false, 2), robot("LookaheadBot", 654321, true, 99999)}));
    const std::vector<std::string> lines = linesOf(reportOf(infoOf(2), tally));
    const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("rank  strategy");
    });
    ASSERT_NE(header, lines.end());
    EXPECT_EQ(*header, "rank  strategy      games  win rate [95% CI]       mean score [95% CI]" +
                           std::string(15, ' ') + "survival     turns");
    EXPECT_EQ(header[1],
              "   1  LookaheadBot      2  100.0% [34.2%, 100.0%]  388888.5 [-2983751.2, "
              "3761528.2]    100.0%  148278.5");
    EXPECT_EQ(header[2],
              "   2  A                 2  0.0% [0.0%, 65.8%]      0.5 [-5.9, 6.9]                  "
              "     0.0%       2.5");
}

TEST(ArenaReport, StrategiesWithSeveralSeatsSayHowTheirFiguresCount) {
    Tally tally(7);
    for (int game = 0; game < 7; ++game) {
        // SortBot, C and D hold two seats in the list and B holds one. The sentence must name the
        // first three, joined with commas and a final "and", and leave B out; the last check
        // guards that.
        tally.add(game, gameOf({robot("SortBot", 10), robot("SortBot", 20), robot("B", 5),
                                robot("C", 1), robot("C", 3), robot("D", 0), robot("D", 2)}));
    }
    const std::string report = reportOf(infoOf(7), tally);
    EXPECT_TRUE(contains(report,
                         "\nSortBot, C and D had 2 seats in each game: a win counts a game won on "
                         "any of the\nstrategy's seats; score, survival and turns are per "
                         "robot.\n"))
        << report;
    EXPECT_FALSE(contains(report, "B had")) << report;
}

// A list of one type: one strategy, and no pair of ranks.
TEST(ArenaReport, OneStrategyHasNoPairToCompare) {
    Tally tally(5);
    for (int game = 0; game < 10; ++game) {
        // All five seats belong to one strategy, so the ranking has a single row. Two complete
        // blocks are given so that the missing comparison is due to the lack of a second strategy
        // and not to a lack of blocks.
        tally.add(game, gameOf({robot("A", 1), robot("A", 2), robot("A", 3), robot("A", 4),
                                robot("A", 5)}));
    }
    const std::string report = reportOf(infoOf(10), tally);
    EXPECT_TRUE(contains(report,
                         "\nPaired worlds: one strategy only, so there is no pair of ranks to "
                         "compare.\n"))
        << report;
    EXPECT_FALSE(contains(report, "ranks  strategies")) << report;
}

// Blocks of `names.size()` games where strategy k scores base[k] plus a swing that differs
// from block to block (by `swing[k]` per block, alternating sign), so pairs with close bases
// stay open and far ones separate. `blocks` complete blocks, then `extra` games of the next.
Tally pairedTally(const std::vector<std::string>& names, const std::vector<int>& base,
                  const std::vector<int>& swing, int blocks, int extra = 0) {
    // The number of names is also the block size, and each name takes one seat per game. The three
    // vectors must have the same length, since `base[k]` and `swing[k]` are read for every k below
    // n without a check.
    const int n = static_cast<int>(names.size());
    Tally tally(n);
    for (int game = 0; game < blocks * n + extra; ++game) {
        const int block = game / n;
        std::vector<RobotOutcome> robots;
        for (int s = 0; s < n; ++s) {
            const auto k = static_cast<std::size_t>((s + game) % n);
            const int sign = block % 2 == 0 ? 1 : -1;
            // The added `block` shifts every strategy alike, so it changes the scores but cancels
            // in each paired difference. What remains between two strategies is the gap of their
            // bases plus or minus the gap of their swings. Over an even number of blocks the
            // swings cancel in the mean; over an odd number one block's swing is left over. Equal
            // swings leave the difference constant, with an interval of zero width.
            robots.push_back(robot(names[k], base[k] + sign * swing[k] + block));
        }
        tally.add(game, gameOf(robots));
    }
    return tally;
}

std::string fullReport(const RunInfo& info, const Tally& tally) {
    std::ostringstream out;
    // The ranking is computed once and handed to both calls, so the comparisons refer to the same
    // rows in the same order as the table. Passing them is what brings in the focus verdicts and
    // the section on every pair.
    const std::vector<StrategyRow> rows = tally.ranking();
    printReport(out, info, rows, tally.totals(), tally.blocks(), tally.comparisons(rows));
    return out.str();
}

// Mine beats Low in every world, loses to Top in every world, and is level with Even but for
// a swing: better, worse and not established yet, each with its difference and interval, and
// the estimate for the open pair; all of it before the table.
TEST(ArenaReport, TheStrategyInFocusComesFirstAgainstEachOtherOne) {
    const Tally tally = pairedTally({"Top", "Mine", "Even", "Low", "Last"},
                                    {200, 150, 149, 100, 10}, {0, 0, 6, 0, 0}, 8);
    RunInfo info = infoOf(40);
    info.focus = {"Mine"};
    const std::string report = fullReport(info, tally);
    const std::size_t focus = report.find("\nMine, rank 2 of 5 by mean score per robot. Against");
    ASSERT_NE(focus, std::string::npos) << report;
    EXPECT_LT(focus, report.find("\nRanked by mean final score")) << report;
    const std::vector<std::string> lines = linesOf(report.substr(focus));
    const auto has = [&lines](const std::string& start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&start](const std::string& l) { return l.starts_with(start); });
    };
    EXPECT_TRUE(has("  worse than Top: -50.0 [-50.0, -50.0]")) << report;
    EXPECT_TRUE(has("  better than Low: 50.0 [50.0, 50.0]")) << report;
    EXPECT_TRUE(has("  better than Last: 140.0 [140.0, 140.0]")) << report;
    // Even swings by 6 either way from one block to the next: a mean difference of 1 with a
    // per-block spread of 6.41 over 8 blocks, far inside its interval.
    EXPECT_TRUE(
        has("  not established yet against Even: 1.0 [-4.4, 6.4]; no difference is seen: "
            "they differ by less than 6.4 (95%)"))
        << report;
    // The same strategy in a report without a focus says nothing of the kind.
    EXPECT_EQ(fullReport(infoOf(40), tally).find("\nMine, rank"), std::string::npos);
}

// A pair left open whose difference is not far inside its interval gets the blocks for an 80%
// chance of separating it, and the games beyond those played; the one game of the cut ninth
// block counts. Mine - Near is -2, 10, -2, ... over 8 blocks of 3: mean 4, s = 6.414270,
// [-1.362, 9.362]; three pairs, so level 0.05 / 3. By the script of arena_pairs_test.cpp
// (Simpson's rule on t's density), with the one-sided 0.8 quantile added:
//   ok = lambda k: 4 * math.sqrt(k) / sd >= quantile(0.05 / 3, k - 1) + quantile(0.4, k - 1)
// the first k is 30: (30 - 8) x 3 - 1 = 65 more games.
TEST(ArenaReport, AnOpenPairSaysTheBlocksForAnEightyPercentChanceOfSeparatingIt) {
    const Tally tally = pairedTally({"Top", "Mine", "Near"}, {200, 150, 146}, {0, 0, 6}, 8, 1);
    RunInfo info = infoOf(25, Plan{{"1", "2", "3"}, 42, TurnOrder::Rotation, 0});
    info.focus = {"Mine"};
    const std::string report = fullReport(info, tally);
    EXPECT_TRUE(contains(report,
                         "\n  not established yet against Near: 4.0 [-1.4, 9.4]; about 30 blocks "
                         "for an 80% chance of separating them, if the difference is as observed "
                         "(65 more games)\n"))
        << report;
    EXPECT_TRUE(contains(report, "\n2-3    Mine - Near  4.0 [-1.4, 9.4]")) << report;
    EXPECT_TRUE(contains(report, "  about 30 blocks, 65 more games\n")) << report;
}

// Neighbours whose own intervals exclude 0 but which Holm's correction leaves open (the table
// worked out by hand in arena_pairs_test.cpp: p = 0.047 each, adjusted 0.095): every part of
// the report calls them open, none separated.
TEST(ArenaReport, APairHasOneVerdictEverywhere) {
    Tally tally(3);
    playOpenNeighbours([&](int game, const GameOutcome& outcome) { tally.add(game, outcome); });
    RunInfo info = infoOf(15, Plan{{"1", "2", "3"}, 42, TurnOrder::Rotation, 0});
    info.focus = {"B"};
    const std::string report = fullReport(info, tally);
    const struct {
        const char* says;
    } cases[] = {
        {"\n1-2    A - B       2.0 [0.0, 4.0]       no\n"},
        {"\n2-3    B - C       2.0 [0.0, 4.0]       no\n"},
        {"\n1 A  2.0+-2.0  4.0+-1.8 *\n"},
        {"\n2 B            2.0+-2.0\n"},
        {"\n  not established yet against A: -2.0 [-4.0, -0.0]; "},
        {"\n  not established yet against C: 2.0 [0.0, 4.0]; "},
    };
    for (const auto& c : cases) EXPECT_TRUE(contains(report, c.says)) << c.says << "\n" << report;
    std::ostringstream svg;
    writeSvg(svg, tally.ranking(), tally.totals());
    EXPECT_TRUE(contains(svg.str(), "not separated from rank 1")) << svg.str();
    EXPECT_TRUE(contains(svg.str(), "not separated from rank 2")) << svg.str();
}

// A focus with too few blocks is "not compared", and one whose robot failed in every game is
// neither ranked nor compared; both say how many games it failed in.
TEST(ArenaReport, AFocusWithoutBlocksIsNotCompared) {
    Tally tally(5);
    const char* names[] = {"A", "B", "C", "D", "Mine"};
    for (int game = 0; game < 7; ++game) {
        // A hole in the first block: games 0 to 4 can no longer be complete. Games 5 and 6 start
        // the second block and do not fill it either, so the seven games make no complete block
        // although six have results.
        if (game == 3) {
            tally.addLost(game, "Mine");
            continue;
        }
        std::vector<RobotOutcome> robots;
        // The score follows the seat, 10 points per seat number, and not the strategy. Over games
        // 0, 1, 2, 4, 5 and 6 Mine gets 40, 30, 20, 0, 40 and 30, a mean of 26.7 and the highest
        // of the five, which is the rank 1 expected below.
        for (int s = 0; s < 5; ++s) robots.push_back(robot(names[(s + game) % 5], 10 * s));
        tally.add(game, gameOf(robots));
    }
    // Ghost has no outcome in the tally, just this lost game, so there is no row to rank it by.
    // The report must still mention it, because it is in focus.
    tally.addLost(7, "Ghost");
    RunInfo info = infoOf(8);
    info.focus = {"Mine", "Ghost"};
    const std::string report = fullReport(info, tally);
    // The line breaks inside the expected text are part of the check: the paragraph is wrapped
    // after the sentences are joined, so a longer name or count would move them.
    EXPECT_NE(report.find("\nMine, rank 1 of 5 by mean score per robot. Not compared with the "
                          "others: a paired\ncomparison needs two complete blocks, and these "
                          "games make 0. Its robot failed in 1 game,\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\nGhost: no game with a result, so it is neither ranked nor compared. "
                          "Its robot failed in 1\ngame"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("these games make 0. Without two, no pair is compared."),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("\nEvery pair, over"), std::string::npos) << report;
}

// Faults are a column of the table, the games without a result are counted beside it, and a
// report with too many of them says its figures cannot be trusted.
TEST(ArenaReport, FaultsAreCountedInTheTableAndTooManyLostGamesWarn) {
    // The limit for the warning lies between 2 lost games of 22 (9.1%), which stay quiet, and 3 of
    // 23 (13.0%), which warn. The share is of all games asked for, not of the 20 with a result.
    const struct {
        int lost;
        bool warns;
    } cases[] = {{1, false}, {2, false}, {3, true}, {20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost);
        Tally tally(2);
        for (int game = 0; game < 20; ++game) {
            tally.add(game, gameOf({robot("Rogue", 30 + game % 2), robot("Fair", 20)}));
        }
        // The lost games come after ten complete blocks of two, so they leave the paired figures
        // alone and change just the fault count and the number of games without a result.
        for (int game = 20; game < 20 + c.lost; ++game) tally.addLost(game, "Rogue");
        const std::string report = fullReport(infoOf(20 + c.lost), tally);
        const std::vector<std::string> lines = linesOf(report);
        const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("rank  strategy");
        });
        ASSERT_NE(header, lines.end()) << report;
        EXPECT_TRUE(header->starts_with("rank  strategy  games  faults  win rate")) << *header;
        // The faults column is 6 wide, the length of its heading, after a gap of 2. One digit
        // needs 5 spaces in front and two digits need 4, hence the choice on `c.lost`.
        EXPECT_TRUE(header[1].starts_with("   1  Rogue        20  " +
                                          std::string(c.lost < 10 ? "     " : "    ") +
                                          std::to_string(c.lost) + "  "))
            << header[1];
        // A strategy without faults gets an empty cell rather than a 0: gap 2, cell 6 and gap 2
        // make the ten spaces after the 20.
        EXPECT_TRUE(header[2].starts_with("   2  Fair         20          ")) << header[2];
        const std::string counted = "Games without a result: " + std::to_string(c.lost) + " of " +
                                    std::to_string(20 + c.lost);
        EXPECT_NE(report.find("\n" + counted), std::string::npos) << report;
        EXPECT_LT(report.find(counted), report.find("\nPaired worlds")) << report;
        EXPECT_EQ(report.find("Warning: too many games have no result for these figures to be "
                              "trusted.") != std::string::npos,
                  c.warns)
            << report;
    }
}

// A run whose games end inside a block says how many more would complete it.
TEST(ArenaReport, ACutLastBlockSaysHowManyGamesWouldCompleteIt) {
    // 1000 games of 6 fill 166 blocks, or 996 games, so 4 remain and 2 more reach 1002. The run of
    // 21 has 1 game over and needs 25. The shard of games 10 to 23 lacks game 24, but gets no
    // `--games` advice, since it does not start at game 0. Twenty games of 5 fit exactly, so
    // nothing is said.
    const struct {
        RunInfo info;
        std::string says;  // empty: says nothing of it
    } cases[] = {
        {RunInfo{Plan{{"1", "2", "3", "4", "5", "5"}, 1, TurnOrder::Rotation, 0}, 1000, 0, 999, 0,
                 "run"},
         "The last block has 4 games of its 6: 2 more games would complete it (--games 1002); a\n"
         "--games that is a multiple of 6 plays whole blocks only."},
        {RunInfo{Plan{{"1", "2", "3", "4", "5"}, 1, TurnOrder::Rotation, 0}, 21, 0, 20, 0, "run"},
         "The last block has 1 game of its 5: 4 more games would complete it (--games 25)"},
        {RunInfo{Plan{{"1", "2", "3", "4", "5"}, 1, TurnOrder::Rotation, 0}, 14, 10, 23, 0,
                 "shard"},
         "The last block has 4 games of its 5: 1 more game would complete it.\n"},
        {RunInfo{Plan{{"1", "2", "3", "4", "5"}, 1, TurnOrder::Rotation, 0}, 20, 0, 19, 0, "run"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info.games);
        // The tally is the same two complete blocks in each case, whatever the run claims to have
        // played. The sentence on the cut block thus has to come from `RunInfo` (games, range and
        // plan), not from the tally.
        const Tally tally =
            pairedTally({"A", "B", "C", "D", "E"}, {50, 40, 30, 20, 10}, {1, 2, 3, 4, 5}, 2);
        const std::string report = fullReport(c.info, tally);
        if (c.says.empty()) {
            EXPECT_EQ(report.find("The last block has"), std::string::npos) << report;
        } else {
            EXPECT_NE(report.find(c.says), std::string::npos) << report;
        }
    }
}

// Up to six strategies every pair is a matrix; beyond, a list with each pair's verdict. Both
// say the correction in one line, and only open pairs get an estimate.
TEST(ArenaReport, EveryPairIsAMatrixForFewStrategiesAndAListForMany) {
    {
        const Tally tally = pairedTally({"A", "B", "C"}, {100, 99, 10}, {0, 5, 0}, 6);
        const std::string report = fullReport(infoOf(18), tally);
        EXPECT_NE(report.find("\nEvery pair, over the same 6 complete blocks: corrected for 3 "
                              "comparisons by Holm's method.\n"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("\n     vs 2      vs 3\n"), std::string::npos) << report;
        EXPECT_NE(report.find("\n1 A  1.0+-5.7  90.0+-0.0 *\n"), std::string::npos) << report;
        EXPECT_NE(report.find("\n2 B            89.0+-5.7 *\n"), std::string::npos) << report;
        EXPECT_NE(report.find("\nNot separated yet:\n"), std::string::npos) << report;
        EXPECT_NE(
            report.find("\n1-2    A - B       1.0 [-4.7, 6.7]       0.673  no difference seen: "
                        "less than 6.7 apart (95%)\n"),
            std::string::npos)
            << report;
        EXPECT_EQ(report.find("\n1-3    A - C"), std::string::npos) << report;
        EXPECT_NE(report.find("an estimate under the observed effect"), std::string::npos)
            << report;
    }
    {
        const std::vector<std::string> names{"A", "B", "C", "D", "E", "F", "G"};
        const Tally tally =
            pairedTally(names, {70, 60, 50, 40, 30, 20, 10}, {0, 0, 0, 0, 0, 0, 0}, 3);
        const std::string report = fullReport(infoOf(21), tally);
        EXPECT_NE(report.find("corrected for 21 comparisons by Holm's method."), std::string::npos)
            << report;
        EXPECT_EQ(report.find(" vs 2 "), std::string::npos) << report;
        EXPECT_NE(report.find("\nranks  strategies  difference [95% CI]  Holm p  separated"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("\n1-6    A - F       50.0 [50.0, 50.0]    <0.001  yes\n"),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("an estimate under the observed effect"), std::string::npos)
            << report;
    }
}

TEST(ArenaCsv, OneRowPerRobotWithTheGamesSumsSeedAndRun) {
    // The two scores and the 8 left on the board add up to the 50 of `initial_sum`: 12 + 30 + 8.
    // The final `true` marks the game as stalled, which appears as a 1 on both rows.
    GameOutcome game =
        gameOf({robot("SortBot", 12, true, 7), robot("RandomBot", 30, false, 3)}, 8, true);
    game.robots[1].startX = 4;
    game.robots[1].startY = 4;
    game.robots[1].milliseconds = 2.25f;
    const Plan plan{{"1", "3"}, 99, TurnOrder::Race, 150};
    std::ostringstream out;
    writeCsvHeader(out);
    writeCsvRows(out, plan, 16, &game);
    // A lost game still gets one row per seat, so readers of the CSV can count on the same number
    // of rows for each game. What the plan alone determines (seed, type, run seed, turn order,
    // pause) is filled in and the rest left blank. Game 17 rotates the list by one, so type 3 sits
    // in seat 0, whereas game 16 keeps type 1 there.
    writeCsvRows(out, plan, 17, nullptr);  // a game that gave no result
    const std::string seed16 = std::to_string(gameSeed(99, 16, 2));
    const std::string seed17 = std::to_string(gameSeed(99, 17, 2));
    EXPECT_EQ(out.str(),
              "game,seat,strategy,start_x,start_y,score,hp,alive,turns,thread_ms,initial_sum,"
              "remaining_sum,seed,type,stalled,conserved,run_seed,turn_order,pause_us\n"
              "16,0,SortBot,0,0,12,40,1,7,1.500,50,8," +
                  seed16 +
                  ",1,1,1,99,race,150\n"
                  "16,1,RandomBot,4,4,30,0,0,3,2.250,50,8," +
                  seed16 +
                  ",3,1,1,99,race,150\n"
                  "17,0,,,,,,,,,,," +
                  seed17 +
                  ",3,,,99,race,150\n"
                  "17,1,,,,,,,,,,," +
                  seed17 + ",1,,,99,race,150\n");
}

// The thread time of a row, with three decimals, is the text the reports' fixed notation gives,
// rounding and all.
TEST(ArenaCsv, TheThreadTimeIsWrittenInTheReportsFixedNotation) {
    const Plan plan{{"1"}, 5, TurnOrder::Rotation, 0};
    for (const float ms : {0.0f, 0.0005f, 0.0015f, 2.0625f, 0.9999f, 123456.789f, 3.4e38f}) {
        GameOutcome game = gameOf({robot("SortBot", 1, true, 1)}, 0, true);
        game.robots[0].milliseconds = ms;
        std::ostringstream out;
        writeCsvRows(out, plan, 0, &game);
        const std::string row = out.str();
        const std::size_t column = 9;  // thread_ms
        std::size_t at = 0;
        for (std::size_t i = 0; i < column; ++i) at = row.find(',', at) + 1;
        EXPECT_EQ(row.substr(at, row.find(',', at) - at), formatFixed(ms, 3)) << "ms " << ms;
    }
}

TEST(ArenaXmlCheck, RejectsWhatIsNotWellFormed) {
    // The checker has to reject bad input for the SVG tests to mean anything. The bad cases cover
    // an unclosed or wrongly closed element, an unquoted or repeated attribute, a bare `&`, a raw
    // `<` in a value, a second root and empty text.
    const struct {
        const char* text;
        bool wellFormed;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<svg a=\"1\"><g><rect/></g><!-- c --></svg>\n", true},
        {"<svg><text>a &amp; b &#38;</text></svg>", true},
        {"<svg><g></svg>", false},
        {"<svg><g></g>", false},
        {"<svg a=1/>", false},
        {"<svg a=\"1\" a=\"2\"/>", false},
        {"<svg><text>a & b</text></svg>", false},
        {"<svg/><svg/>", false},
        {"<svg a=\"<\"/>", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testing::checkXml(c.text).error.empty(), c.wellFormed) << c.text;
    }
}

// The drawing may hold other rectangles, so bars are told apart by their class. The attribute is
// looked up with `find` because elements without a class are allowed, and `at` would throw on
// them. Document order is kept, which the tests use as rank order.
std::vector<testing::XmlElement> barsOf(const testing::XmlDocument& doc) {
    std::vector<testing::XmlElement> bars;
    std::copy_if(doc.elements.begin(), doc.elements.end(), std::back_inserter(bars),
                 [](const testing::XmlElement& e) {
                     const auto found = e.attributes.find("class");
                     return e.name == "rect" && found != e.attributes.end() &&
                            found->second == "bar";
                 });
    return bars;
}

TEST(ArenaSvg, WellFormedWithOneBarPerStrategyLongestFirst) {
    std::ostringstream out;
    writeSvg(out, sampleRows(), Totals{3});
    const testing::XmlDocument doc = testing::checkXml(out.str());
    ASSERT_EQ(doc.error, "") << out.str();
    ASSERT_FALSE(doc.elements.empty());
    EXPECT_EQ(doc.elements[0].name, "svg");
    EXPECT_EQ(doc.elements[0].attributes.at("xmlns"), "http://www.w3.org/2000/svg");

    const std::vector<testing::XmlElement> bars = barsOf(doc);
    ASSERT_EQ(bars.size(), 3u);
    std::vector<double> widths;
    std::vector<double> tops;
    for (const auto& bar : bars) {
        widths.push_back(std::stod(bar.attributes.at("width")));
        tops.push_back(std::stod(bar.attributes.at("y")));
    }
    // Sorted when read backwards means the widths never grow from one rank to the next. The
    // narrowest bar must still be wider than 0, so that even the last rank, with a mean of 20, can
    // be seen.
    EXPECT_TRUE(std::is_sorted(widths.rbegin(), widths.rend())) << out.str();
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end())) << out.str();  // rank 1 on top
    EXPECT_GT(widths.back(), 0.0);
    // One block only: the ranks were not compared, which is not "not separated".
    for (const char* words :
         {">1. A<", ">2. B<", ">3. C<", "wins 83.3%", "not compared with rank 1"}) {
        EXPECT_NE(out.str().find(words), std::string::npos) << words;
    }
    EXPECT_EQ(out.str().find("not separated"), std::string::npos);
}

TEST(ArenaSvg, UnboundedIntervalsAndOddNamesStayDrawable) {
    Tally tally(2);  // one game: every interval is the whole line
    // The name holds three characters with a meaning in XML, so it must be escaped wherever it is
    // written or the checker reports an error.
    tally.add(0, gameOf({robot("A&<B>", 5), robot("Plain", 0)}));
    std::ostringstream out;
    writeSvg(out, tally.ranking(), Totals{1});
    const testing::XmlDocument doc = testing::checkXml(out.str());
    EXPECT_EQ(doc.error, "") << out.str();
    EXPECT_EQ(barsOf(doc).size(), 2u);
    // An infinite bound must be clipped or left out before it becomes a coordinate: `inf` or `nan`
    // in an attribute is still well-formed XML, so the check above would not catch it.
    for (const auto& element : doc.elements) {
        for (const auto& [key, value] : element.attributes) {
            EXPECT_EQ(value.find("inf"), std::string::npos) << key << "=" << value;
            EXPECT_EQ(value.find("nan"), std::string::npos) << key << "=" << value;
        }
    }
}

// Sized for its strategies: the width stays, the height grows, ten names fit; the focus has
// its colour and mark, faults are counted, and the title counts the games without a result.
TEST(ArenaSvg, SizedForItsStrategiesWithTheFocusFaultsAndLostGamesShown) {
    const auto svgOf = [](const std::vector<std::string>& names, const std::vector<int>& base,
                          int lost, const std::vector<std::string>& focus) {
        Tally tally = pairedTally(names, base, std::vector<int>(names.size(), 3), 3);
        for (int i = 0; i < lost; ++i) {
            // Lost games are numbered from the first game after the three complete blocks, so they
            // do not overlap a played one. They are blamed on the last name, which therefore has
            // to be the one with faults in the chart.
            tally.addLost(static_cast<int>(names.size()) * 3 + i, names.back());
        }
        std::ostringstream out;
        writeSvg(out, tally.ranking(), tally.totals(), focus);
        return out.str();
    };
    const std::vector<std::string> ten{"SortBot",   "DigDeepBot", "RandomBot",   "SmartBot",
                                       "Lookahead", "Miser",      "CautiousBot", "Mine",
                                       "Other",     "LastOfAll"};
    const std::string five = svgOf({"A", "B", "C", "D", "E"}, {50, 40, 30, 20, 10}, 0, {});
    const std::string many = svgOf(ten, {100, 90, 80, 70, 60, 50, 40, 30, 20, 10}, 2, {"Mine"});
    const testing::XmlDocument small = testing::checkXml(five);
    const testing::XmlDocument large = testing::checkXml(many);
    ASSERT_EQ(small.error, "") << five;
    ASSERT_EQ(large.error, "") << many;
    EXPECT_EQ(large.elements[0].attributes.at("width"), small.elements[0].attributes.at("width"));
    // Five more strategies must add more than 160 units of height, or over 32 each, so the rows
    // are not squeezed together to fit.
    EXPECT_GT(std::stod(large.elements[0].attributes.at("height")),
              std::stod(small.elements[0].attributes.at("height")) + 4 * 40);
    const std::vector<testing::XmlElement> bars = barsOf(large);
    ASSERT_EQ(bars.size(), 10u);
    int focused = 0;
    for (const auto& bar : bars) {
        // The first bar is SortBot, which is not in focus, so its colour serves as the ordinary
        // one. Mine, at rank 8, has to be the single bar that differs; had the focus been at rank
        // 1, this count would come to 9.
        const bool focus = bar.attributes.at("fill") != bars.front().attributes.at("fill");
        focused += focus ? 1 : 0;
        // Every bar within the drawing, below the one before it.
        EXPECT_LE(std::stod(bar.attributes.at("y")) + std::stod(bar.attributes.at("height")),
                  std::stod(large.elements[0].attributes.at("height")));
    }
    EXPECT_EQ(focused, 1);
    for (const char* words :
         {">8. Mine<", ">in focus<", ">the strategy in focus<", ">10. LastOfAll<", ">2 faults<",
          "mean final score per robot, 30 games with a result, 2 without", "with 95% confidence"}) {
        EXPECT_NE(many.find(words), std::string::npos) << words;
    }
    EXPECT_EQ(many.find("Wilson"), std::string::npos);
    EXPECT_EQ(five.find("in focus"), std::string::npos);
    EXPECT_EQ(five.find("without"), std::string::npos);
    EXPECT_NE(five.find("mean final score per robot, 15 games<"), std::string::npos) << five;
}

TEST(ArenaProgress, LineShowsDoneRateAndTimeLeft) {
    const struct {
        int done, total;
        double seconds;
        const char* line;
    } cases[] = {
        {0, 10, 0.0, "0/10 games, -- games/s, -- s left"},
        {0, 10, 3.0, "0/10 games, -- games/s, -- s left"},
        {5, 10, 2.0, "5/10 games, 2.5 games/s, 2 s left"},
        {3, 10, 1.0, "3/10 games, 3.0 games/s, 3 s left"},  // 7 / 3 s, rounded up
        {10, 10, 4.0, "10/10 games, 2.5 games/s, 0 s left"},
        {1, 60, 1.0, "1/60 games, 1.0 games/s, 59 s left"},
        {1, 61, 1.0, "1/61 games, 1.0 games/s, 0:01:00 left"},  // h:mm:ss from a minute on
        {1, 3662, 1.0, "1/3662 games, 1.0 games/s, 1:01:01 left"},
        {1, 400000, 10.0, "1/400000 games, 0.1 games/s, 1111:06:30 left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatProgress(c.done, c.total, c.seconds), c.line) << c.line;
    }
}

// The progress line's note of stuck games names at most two, then counts the rest.
TEST(ArenaProgress, StuckGamesAreNamedWithTheirRobotAndCall) {
    const StuckGame a{3, "seat 2 Sleeper in decideNextMove for 12.0 s"};
    const StuckGame b{8, "seat 0 Sleeper in mine for 4.5 s"};
    const StuckGame c{9, "seat 1 Sleeper in move for 1.0 s"};
    const struct {
        std::vector<StuckGame> stuck;
        std::string note;
    } cases[] = {
        {{}, ""},
        {{a}, "stuck: game 3 seat 2 Sleeper in decideNextMove for 12.0 s"},
        {{a, b},
         "stuck: game 3 seat 2 Sleeper in decideNextMove for 12.0 s, game 8 seat 0 Sleeper in "
         "mine for 4.5 s"},
        {{a, b, c, c},
         "stuck: game 3 seat 2 Sleeper in decideNextMove for 12.0 s, game 8 seat 0 Sleeper in "
         "mine for 4.5 s and 2 more"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatStuck(c.stuck), c.note);
    std::ostringstream terminal;
    // The arguments are the stream, whether to draw, and the total number of games. The note is
    // put after the time left, behind a semicolon, so it shares the one line that is redrawn.
    ProgressLine line(terminal, true, 4);
    line.update(1, formatStuck({a}));
    EXPECT_NE(terminal.str().find(" left; stuck: game 3 seat 2 Sleeper"), std::string::npos)
        << terminal.str();
}

// A disabled line must write nothing at all, not even the clearing code, so that output sent to a
// file stays free of control characters. When enabled, each drawing starts with a carriage return
// and the terminal code that erases to the end of the line. `finish` sends the same pair again and
// no newline, leaving an empty line for what is printed next.
TEST(ArenaProgress, DrawsInPlaceOnlyWhenEnabled) {
    std::ostringstream silent;
    ProgressLine off(silent, false, 4);
    off.update(1);
    off.update(4);
    off.finish();
    EXPECT_EQ(silent.str(), "");

    std::ostringstream terminal;
    ProgressLine on(terminal, true, 4);
    on.update(4);  // the last update is always drawn
    on.finish();
    EXPECT_EQ(terminal.str().find("\r\033[K4/4 games, "), 0u) << terminal.str();
    EXPECT_TRUE(terminal.str().ends_with("s left\r\033[K")) << terminal.str();
    EXPECT_EQ(terminal.str().find('\n'), std::string::npos);
}

// Every field of an outcome comes back exactly: the float's bits, ints at their extremes, a
// name with a blank, forfeits, and the lines of standard error in their order.
TEST(ArenaPipeFormat, OutcomeSurvivesTheRoundTrip) {
    GameOutcome game = gameOf({robot("SmartBot", 51, true, 14), robot("LookaheadBot", 0, false, 2),
                               robot("Program bot", -7)},
                              300, true);
    game.initialSum = std::numeric_limits<int>::min();
    game.conserved = false;
    game.robots[0].startX = 4;
    game.robots[1].startY = 4;
    game.robots[0].milliseconds = 123.456789f;
    game.robots[1].milliseconds = std::numeric_limits<float>::denorm_min();
    game.robots[2].milliseconds = -0.0f;
    game.robots[2].startX = std::numeric_limits<int>::max();
    game.robots[2].hp = -1;
    game.robots[2].turns = std::numeric_limits<int>::min();
    for (long ns : {90, 95, 4000, 2'000'000}) {
        game.robots[0].decisionTimes.add(std::chrono::nanoseconds(ns));
    }
    game.robots[1].miningTimes.add(std::chrono::nanoseconds(7));
    game.robots[1].forfeit = "threw from mine: answered '{\"action\": 7}': not  an action";
    game.robots[1].lastWords = {"Traceback (most recent call last):", "",
                                "\tValueError: 7 \xc3\xa9"};
    game.robots[2].forfeit = "cheated: moved twice";
    game.robots[2].lastWords = {"bye"};
    for (const GameOutcome& sent : {game, gameOf({})}) {
        const std::string bytes = encodeOutcome(sent);
        const std::optional<GameOutcome> back = decodeOutcome(bytes);
        ASSERT_TRUE(back) << sent.robots.size() << " robots";
        EXPECT_EQ(std::tie(back->initialSum, back->livingScore, back->deadScore, back->remainingSum,
                           back->conserved, back->stalled),
                  std::tie(sent.initialSum, sent.livingScore, sent.deadScore, sent.remainingSum,
                           sent.conserved, sent.stalled));
        ASSERT_EQ(back->robots.size(), sent.robots.size());
        for (std::size_t i = 0; i < sent.robots.size(); ++i) {
            const RobotOutcome& a = sent.robots[i];
            const RobotOutcome& b = back->robots[i];
            EXPECT_EQ(std::tie(a.name, a.startX, a.startY, a.score, a.hp, a.alive, a.turns),
                      std::tie(b.name, b.startX, b.startY, b.score, b.hp, b.alive, b.turns))
                << "seat " << i;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.milliseconds),
                      std::bit_cast<std::uint32_t>(b.milliseconds))
                << "seat " << i;
            EXPECT_EQ(a.decisionTimes, b.decisionTimes) << "seat " << i;
            EXPECT_EQ(a.miningTimes, b.miningTimes) << "seat " << i;
            EXPECT_EQ(a.forfeit, b.forfeit) << "seat " << i;
            EXPECT_EQ(a.lastWords, b.lastWords) << "seat " << i;
        }
        // One outcome has one body: what was read writes the same bytes again.
        EXPECT_EQ(encodeOutcome(*back), bytes);
    }
    // The parent tells an outcome from its pipe's other bodies by their start.
    const std::string bytes = encodeOutcome(game);
    EXPECT_FALSE(bytes.starts_with("error ") || bytes.starts_with("fault "));
    // A buffer kept across games gets the same bytes after what it holds.
    std::string kept = "game 3 120\n";
    encodeOutcomeTo(game, kept);
    EXPECT_EQ(kept, "game 3 120\n" + bytes);
}

// The body's layout written field by field, so that each case below can break one field and
// the good body can be checked against the encoder's.
struct RawBin {
    std::uint32_t index;
    std::uint64_t count;
};
struct RawRobot {
    std::string name;
    std::int32_t fields[4];  // start x and y, score, hp
    std::uint8_t alive;
    std::int32_t turns;
    float milliseconds;
    std::vector<RawBin> decision;
    std::vector<RawBin> mining;
};
struct RawLine {
    std::uint32_t seat;
    std::string text;
};
struct RawBody {
    char tag;
    std::int32_t sums[4];  // initial, living, dead, remaining
    std::uint8_t conserved;
    std::uint8_t stalled;
    std::uint32_t robotCount;
    std::vector<RawRobot> robots;
    std::vector<RawLine> forfeits;
    std::vector<RawLine> lastWords;
};

class RawWriter {
public:
    template <typename Field>
    RawWriter& put(Field value) {
        char field[sizeof value];
        std::memcpy(field, &value, sizeof value);
        bytes_.append(field, sizeof field);
        return *this;
    }
    RawWriter& text(const std::string& text) {
        put(static_cast<std::uint32_t>(text.size()));
        bytes_ += text;
        return *this;
    }
    RawWriter& bins(const std::vector<RawBin>& bins) {
        put(static_cast<std::uint32_t>(bins.size()));
        for (const RawBin& bin : bins) put(bin.index).put(bin.count);
        return *this;
    }
    RawWriter& lines(const std::vector<RawLine>& lines) {
        put(static_cast<std::uint32_t>(lines.size()));
        for (const RawLine& line : lines) put(line.seat).text(line.text);
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

std::string bytesOf(const RawBody& body) {
    RawWriter out;
    out.put(body.tag);
    for (std::int32_t sum : body.sums) out.put(sum);
    out.put(body.conserved).put(body.stalled).put(body.robotCount);
    for (const RawRobot& r : body.robots) {
        out.text(r.name);
        for (std::int32_t field : r.fields) out.put(field);
        out.put(r.alive).put(r.turns).put(r.milliseconds).bins(r.decision).bins(r.mining);
    }
    out.lines(body.forfeits).lines(body.lastWords);
    return out.bytes();
}

// Two robots, one timed and one that forfeited with three lines of standard error: the
// outcome, and the same body written by hand.
GameOutcome sampleOutcome() {
    GameOutcome game = gameOf({robot("SortBot", 5, true, 9), robot("DigDeepBot", 7)}, 3);
    game.robots[0].decisionTimes.add(std::chrono::nanoseconds(3));
    game.robots[0].decisionTimes.add(std::chrono::nanoseconds(3));
    game.robots[0].decisionTimes.add(std::chrono::nanoseconds(TimeHistogram::lowerBound(40)));
    game.robots[1].miningTimes.add(std::chrono::nanoseconds(7));
    game.robots[1].forfeit = "threw";
    game.robots[1].lastWords = {"a", "b", "c"};
    return game;
}
RawBody sampleBody() {
    return RawBody{OutcomeTag,
                   {15, 5, 7, 3},
                   1,
                   0,
                   2,
                   {RawRobot{"SortBot", {0, 0, 5, 40}, 1, 9, 1.5f, {{3, 2}, {40, 1}}, {}},
                    RawRobot{"DigDeepBot", {0, 0, 7, 0}, 0, 0, 1.5f, {}, {{7, 1}}}},
                   {{1, "threw"}},
                   {{1, "a"}, {1, "b"}, {1, "c"}}};
}

TEST(ArenaPipeFormat, TruncatedOrCorruptBodyIsRejected) {
    const std::string good = encodeOutcome(sampleOutcome());
    ASSERT_EQ(bytesOf(sampleBody()), good) << "the layout the cases below patch";
    ASSERT_TRUE(decodeOutcome(good));
    // Every cut shorter than the whole, and anything after it.
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(decodeOutcome(good.substr(0, length))) << "cut at " << length;
    }
    for (const char extra : {'\0', '\x01', 'x'}) {
        EXPECT_FALSE(decodeOutcome(good + extra)) << "byte " << int{extra} << " after it";
    }
    EXPECT_FALSE(decodeOutcome("error something failed\n"));
    EXPECT_FALSE(decodeOutcome("fault 0 threw bad\n"));

    // Each case changes the good body; the accepted ones show that the writer above is not
    // what gets refused.
    const struct {
        const char* what;
        bool accepted;
        void (*change)(RawBody&);
    } cases[] = {
        // One case a line.
        // clang-format off
        {"as written", true, [](RawBody&) {}},
        {"a text message's first byte", false, [](RawBody& b) { b.tag = 'o'; }},
        {"one robot more than sent", false, [](RawBody& b) { b.robotCount = 3; }},
        {"one robot less than sent", false, [](RawBody& b) { b.robotCount = 1; }},
        {"conserved flag 2", false, [](RawBody& b) { b.conserved = 2; }},
        {"stalled flag 2", false, [](RawBody& b) { b.stalled = 2; }},
        {"alive flag 2", false, [](RawBody& b) { b.robots[0].alive = 2; }},
        {"alive flag 255", false, [](RawBody& b) { b.robots[1].alive = 255; }},
        {"bins falling", false, [](RawBody& b) { b.robots[0].decision = {{40, 1}, {3, 2}}; }},
        {"a bin twice", false, [](RawBody& b) { b.robots[0].decision = {{3, 1}, {3, 1}}; }},
        {"an empty bin", false, [](RawBody& b) { b.robots[1].mining = {{7, 0}}; }},
        {"the last bin", true, [](RawBody& b) { b.robots[1].mining = {{487, 1}}; }},
        {"a bin past the last", false, [](RawBody& b) { b.robots[1].mining = {{488, 1}}; }},
        {"counts overflowing", false,
         [](RawBody& b) { b.robots[0].decision = {{3, UINT64_MAX}, {40, 1}}; }},
        {"a forfeit of each seat", true, [](RawBody& b) { b.forfeits = {{0, "x"}, {1, "y"}}; }},
        {"a forfeit of no seat", false, [](RawBody& b) { b.forfeits = {{2, "threw"}}; }},
        {"a forfeit without a reason", false, [](RawBody& b) { b.forfeits = {{1, ""}}; }},
        {"a seat's forfeit twice", false, [](RawBody& b) { b.forfeits = {{1, "x"}, {1, "y"}}; }},
        {"forfeits by falling seat", false,
         [](RawBody& b) { b.forfeits = {{1, "x"}, {0, "y"}}; }},
        {"an empty stderr line", true, [](RawBody& b) { b.lastWords[1].text.clear(); }},
        {"a stderr line of no seat", false, [](RawBody& b) { b.lastWords.push_back({2, "d"}); }},
        {"stderr lines by falling seat", false,
         [](RawBody& b) { b.lastWords.push_back({0, "d"}); }},
        // clang-format on
    };
    for (const auto& c : cases) {
        RawBody body = sampleBody();
        c.change(body);
        EXPECT_EQ(decodeOutcome(bytesOf(body)).has_value(), c.accepted) << c.what;
    }
}

// At most 1000 robots: a body of 1001 whole robots is not one of ours.
TEST(ArenaPipeFormat, RobotCountIsBounded) {
    for (const std::uint32_t count : {1000u, 1001u}) {
        RawBody body = sampleBody();
        body.robots.assign(count, RawRobot{"R", {0, 0, 0, 0}, 0, 0, 0.0f, {}, {}});
        body.robotCount = count;
        EXPECT_EQ(decodeOutcome(bytesOf(body)).has_value(), count <= 1000) << count << " robots";
    }
}

// A run whose every game was lost: nothing ranked, and the section of lost games lists the
// first ten in full with their replay commands, counts the rest, and says whom each blamed.
TEST(ArenaReport, LostGamesAreListedWithTheirRobotsAndReplays) {
    const Plan plan{{"1", "2", "3", "4", "5"}, 42, TurnOrder::Rotation, 0};
    ArenaOptions run;
    run.libraries = {"lib/robots.so"};
    LostGames lost("quarlow-arena", run);
    for (int game = 0; game < 12; ++game) {
        const bool blamed = game != 11;
        lost.add(plan, game,
                 GameResult{game,
                            {},
                            blamed ? "threw from mine: boom" : "no result: it broke",
                            blamed ? Loss::Threw : Loss::Error,
                            blamed ? game % 5 : -1});
    }
    RunInfo info = infoOf(12, plan);
    info.lost = &lost;
    Tally tally(5);
    for (int game = 0; game < 12; ++game) tally.addLost(game);
    const std::string report = reportOf(info, tally);
    EXPECT_TRUE(contains(report, "\nNo game gave a result, so there is nothing to rank.\n"))
        << report;
    EXPECT_FALSE(contains(report, "Paired worlds")) << report;
    EXPECT_TRUE(contains(report,
                         "\nGames without a result: 12. They count in no figure above; "
                         "each is named on standard error.\n"))
        << report;
    // Game 3 seats 4,5,1,2,3: seat 3 is DigDeepBot.
    EXPECT_TRUE(contains(
        report, "\n  game 3 (seed " + std::to_string(plan.seedOf(3)) +
                    "; SmartBot, LookaheadBot, SortBot, DigDeepBot, RandomBot): seat 3 "
                    "DigDeepBot threw from mine: boom\n    replay: quarlow-arena --replay " +
                    std::to_string(plan.seedOf(3)) + " --robots 4,5,1,2,3 --load lib/robots.so\n"))
        << report;
    EXPECT_FALSE(contains(report, "\n  game 10 ")) << report;
    EXPECT_TRUE(contains(report, "\n  and 2 more.\n")) << report;
    // Seat g % 5 of game g holds list[(g % 5 + g) % 5]: over games 0 to 10, types 1, 3, 5, 2, 4
    // from game 0 on, so SortBot is blamed in games 0, 5 and 10.
    EXPECT_TRUE(contains(report, "\n  SortBot was to blame for 3 games (threw 3).\n")) << report;
    EXPECT_EQ(linesOf(report).back(),
              "Games played: 0, ended by stall: 0, conservation failures: 0, games without a "
              "result: 12");
}

// A crash of a robot from one of the run's libraries may come of the games its process played
// before, which the replay's fresh process does not play: the report says so under that
// replay, and only there.
TEST(ArenaReport, ALibraryRobotsCrashSaysItsReplayMayNotReproduceIt) {
    StrategyRegistry& registry = StrategyRegistry::instance();
    if (!registry.find("PoolCrasher")) {
        registry.add({"PoolCrasher", 0, [](int, int) { return std::unique_ptr<Robot>(); },
                      "lib/crasher.so"});
    }
    // Game 0 seats the list as it is: seat 2 is PoolCrasher, seat 0 SortBot (built in).
    const Plan plan{{"1", "2", "PoolCrasher", "4", "5"}, 42, TurnOrder::Rotation, 0};
    const struct {
        const char* what;
        Loss loss;
        int seat;
        bool says;
    } cases[] = {
        {"a library robot crashed", Loss::Crashed, 2, true},
        {"a built-in robot crashed", Loss::Crashed, 0, false},
        {"a library robot threw", Loss::Threw, 2, false},
        {"a library robot timed out", Loss::TimedOut, 2, false},
        {"no robot to blame", Loss::Error, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArenaOptions run;
        run.libraries = {"lib/crasher.so"};
        LostGames lost("quarlow-arena", run);
        lost.add(plan, 0, GameResult{0, {}, "crashed: killed by SIGSEGV", c.loss, c.seat});
        std::ostringstream out;
        lost.print(out);
        EXPECT_EQ(contains(out.str(),
                           "\n    the replay plays it in a fresh process: the arena "
                           "plays many games in one, and a crash\n    of a library "
                           "robot that comes of what its process did before may not "
                           "happen there\n"),
                  c.says)
            << out.str();
    }
}

// A lost game and a game left waiting are data, worded only where they are printed: the label
// of the game and what its robot did or waits on, each on its own, so no reader has to cut a
// line apart.
TEST(ArenaReport, LostAndWaitingGamesAreWordedFromTheirData) {
    const Plan plan{{"1", "2", "3", "4", "5"}, 42, TurnOrder::Rotation, 0};
    const GameLabel label = labelOf(plan, 3);
    EXPECT_EQ(label.game, 3);
    EXPECT_EQ(label.seed, plan.seedOf(3));
    EXPECT_EQ(label.seats, plan.seats(3));
    const std::string game3 = "game 3 (seed " + std::to_string(plan.seedOf(3)) +
                              "; SmartBot, LookaheadBot, SortBot, DigDeepBot, RandomBot)";
    EXPECT_EQ(labelText(label), game3);
    const struct {
        const char* what;
        Waiting waiting;
        std::string says;
    } waits[] = {
        {"in a call",
         {3, 1, RobotCall::Decide, 4.26, 9.0},
         "seat 1 LookaheadBot in decideNextMove for 4.3 s"},
        {"between calls",
         {3, 0, RobotCall::None, 1.0, 12.0},
         "seat 0 SmartBot in its turn, between its calls, after 12.0 s"},
        {"in the game's code",
         {3, -1, RobotCall::None, 0.0, 20.0},
         "running the game's own code, no robot's, for 20.0 s"},
    };
    for (const auto& c : waits) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(waitText({label, c.waiting}), c.says);
        EXPECT_EQ(LostGames::describe(plan, c.waiting), game3 + ": " + c.says);
    }
    LostGames lost;
    const LostGame threw =
        lost.lostGame(plan, 3, GameResult{3, {}, "threw from mine: boom", Loss::Threw, 3});
    EXPECT_EQ(threw.loss, Loss::Threw);
    EXPECT_EQ(threw.seat, 3);
    EXPECT_EQ(threw.error, "threw from mine: boom");
    EXPECT_FALSE(threw.crashInPool);
    EXPECT_EQ(lossText(threw), "seat 3 DigDeepBot threw from mine: boom");
    const LostGame unblamed = lost.lostGame(plan, 3, GameResult{3, {}, "no result", Loss::Error});
    EXPECT_EQ(lossText(unblamed), "no result");
}

// A lost game's replay command plays it as the run did: with the run's call limit and its
// programs' limits too, each word quoted for the shell where it needs it.
TEST(ArenaReport, ALostGamesReplayCarriesTheRunsLimits) {
    const Plan plan{{"1", "2", "3", "4", "5"}, 42, TurnOrder::Rotation, 0};
    ArenaOptions run;
    run.callTimeoutMs = 50;
    run.programs = {"Py=python3 bot.py"};
    run.programLimits.call = std::chrono::milliseconds(300);
    run.unsandboxed = true;
    LostGames lost("./quarlow-arena", run);
    lost.add(plan, 1, GameResult{1, {}, "timed out", Loss::TimedOut, 0});
    std::ostringstream out;
    lost.print(out);
    EXPECT_TRUE(contains(out.str(), "\n    replay: ./quarlow-arena --replay " +
                                        std::to_string(plan.seedOf(1)) +
                                        " --robots 2,3,4,5,1 --call-timeout 50 --program "
                                        "'Py=python3 bot.py' --unsandboxed --program-call 300\n"))
        << out.str();
}

TEST(ArenaReport, DurationsAreWrittenInTheirOwnUnit) {
    // Figures keep three significant digits, so the decimals shrink as the number grows: 1.50 us
    // but 12.3 us. Nanoseconds are whole and take no decimals, and zero is written as `0 ns`.
    const std::pair<std::int64_t, const char*> cases[] = {{0, "0 ns"},
                                                          {850, "850 ns"},
                                                          {1'500, "1.50 us"},
                                                          {12'340, "12.3 us"},
                                                          {4'560'000, "4.56 ms"},
                                                          {45'600'000, "45.6 ms"},
                                                          {2'340'000'000, "2.34 s"}};
    for (const auto& [ns, text] : cases) {
        EXPECT_EQ(formatDuration(std::chrono::nanoseconds(ns)), text) << ns;
    }
}

}  // namespace
}  // namespace quarlow::arena
