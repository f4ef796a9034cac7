// Playing to a precision: rounds of whole blocks, stopping between rounds on the tally alone,
// so the same seed and precision give the same games whatever the number of jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Outcomes.h"
#include "PrecisionPlay.h"
#include "RunProgram.h"

namespace quarlow::arena {
namespace {

using testing::gameOf;
using testing::ProgramRun;
using testing::readFile;
using testing::robot;
using testing::runArena;
using testing::ScratchDir;

TEST(ArenaPrecision, EachRoundAimsAtTheBlocksTheGoalNeeds) {
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double widest, goal;
        int played, cap, next;
    } cases[] = {
        {20.0, 10.0, 10, 1000, 40},  // twice too wide: four times the blocks
        {11.0, 10.0, 40, 1000, 49},  // a little too wide: 40 x 1.21 = 48.4, up to 49
        {10.1, 10.0, 40, 1000, 46},  // barely: at least an eighth more and one block
        {90.0, 10.0, 10, 1000, 40},  // far too wide: at most four times as many
        {infinity, 10.0, 10, 1000, 40}, {20.0, 10.0, 10, 25, 25},  // never past the cap
        {20.0, 10.0, 1, 1000, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextTotalBlocks(c.widest, c.goal, c.played, c.cap), c.next)
            << c.widest << " / " << c.goal << " after " << c.played;
    }
}

// Synthetic games of blocks of `size`: strategy k of game g scores a value spread by g, so
// intervals narrow as games come. Records the rounds asked for.
struct FakeRun {
    int size = 5;
    int stopAfter = -1;  // with >= 0: the round reaching past this many games is cut there
    bool reversed = false;
    std::vector<std::pair<int, int>> rounds;

    PrecisionStop play(const PrecisionGoal& goal) {
        Tally tally(size);
        return playToPrecision(goal, tally, [&](int first, int count) {
            rounds.emplace_back(first, count);
            const int last = stopAfter >= 0 ? std::min(first + count, stopAfter) : first + count;
            std::vector<int> games;
            for (int g = first; g < last; ++g) games.push_back(g);
            if (reversed) std::reverse(games.begin(), games.end());
            for (int g : games) {
                std::vector<RobotOutcome> robots;
                for (int s = 0; s < size; ++s) {
                    const int k = (s + g) % size;
                    robots.push_back(robot(std::string(1, static_cast<char>('A' + k)),
                                           100 + 10 * k + (g * 37 + k * 11) % 60));
                }
                tally.add(g, gameOf(robots));
            }
            return last - first;
        });
    }
};

TEST(ArenaPrecision, RoundsAreWholeBlocksFromGameZeroAndStopOnTheGoalTheCapOrASignal) {
    const struct {
        const char* what;
        PrecisionGoal goal;
        int stopAfter;
        PrecisionEnd end;
    } cases[] = {
        {"a goal the first round meets", {100.0, 5, 1000}, -1, PrecisionEnd::Reached},
        // The synthetic blocks' means spread little: 3.2 either way after the first round.
        {"a goal met after some rounds", {1.0, 5, 100000}, -1, PrecisionEnd::Reached},
        {"a goal past the cap", {0.01, 5, 1003}, -1, PrecisionEnd::Cap},
        {"a cap below the first round", {0.01, 5, 23}, -1, PrecisionEnd::Cap},
        {"a signal in the second round", {0.01, 5, 1000}, 63, PrecisionEnd::Interrupted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRun run;
        run.stopAfter = c.stopAfter;
        const PrecisionStop stop = run.play(c.goal);
        EXPECT_EQ(stop.end, c.end);
        EXPECT_EQ(stop.rounds, static_cast<int>(run.rounds.size()));
        int next = 0;
        for (const auto& [first, count] : run.rounds) {
            EXPECT_EQ(first, next);
            EXPECT_EQ(count % c.goal.blockSize, 0);
            EXPECT_GT(count, 0);
            next = first + count;
        }
        EXPECT_LE(next, c.goal.capBlocks() * c.goal.blockSize);
        if (c.end == PrecisionEnd::Interrupted) {
            EXPECT_EQ(stop.games, c.stopAfter);
        } else {
            EXPECT_EQ(stop.games, next);
        }
        if (c.end == PrecisionEnd::Reached) {
            EXPECT_LE(stop.widest, c.goal.halfWidth);
        }
        if (c.end == PrecisionEnd::Cap) {
            EXPECT_GT(stop.widest, c.goal.halfWidth);
            EXPECT_EQ(stop.games, c.goal.capBlocks() * c.goal.blockSize);
        }
    }
}

// The order in which the games of a round arrive (the jobs) cannot change the rounds.
TEST(ArenaPrecision, TheOrderOfTheGamesInARoundChangesNoRound) {
    FakeRun inOrder;
    FakeRun reversed;
    reversed.reversed = true;
    const PrecisionGoal goal{1.0, 5, 100000};
    const PrecisionStop a = inOrder.play(goal);
    const PrecisionStop b = reversed.play(goal);
    EXPECT_EQ(inOrder.rounds, reversed.rounds);
    EXPECT_EQ(a.games, b.games);
    EXPECT_EQ(a.widest, b.widest);
    EXPECT_GT(inOrder.rounds.size(), 1u);
}

TEST(ArenaPrecision, TheReportSaysWhenItStoppedAndWhy) {
    const PrecisionGoal goal{2.0, 5, 1003};
    const struct {
        PrecisionEnd end;
        int games, rounds;
        double widest;
        const char* name;
        const char* says;
    } cases[] = {
        {PrecisionEnd::Reached, 350, 3, 1.94, "SortBot",
         "reached after 350 games (70 blocks of 5) in 3 rounds; the widest is 1.9 points either "
         "way (SortBot)."},
        {PrecisionEnd::Cap, 1000, 5, 4.0, "RandomBot",
         "stopped at the cap, after 1000 games (200 blocks of 5) in 5 rounds, before the goal: the "
         "widest is 4.0 points either way (RandomBot). At this spread about 4000 games would reach "
         "it"},
        {PrecisionEnd::Interrupted, 73, 2, std::numeric_limits<double>::infinity(), "Rogue",
         "interrupted after 73 games in 2 rounds, before the goal; Rogue has no interval yet."},
    };
    for (const auto& c : cases) {
        const std::string text =
            describeStop(goal, PrecisionStop{c.end, c.games, c.rounds, c.widest, c.name});
        EXPECT_TRUE(
            text.starts_with("Played in whole blocks until every strategy's mean score was "
                             "known to within 2.0 points either way (its 95% interval over "
                             "blocks), or up to --games 1003 rounded down to whole blocks, 1000: "))
            << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

std::string withoutFirstLineAndCallTimes(const std::string& report) {
    std::string body = report.substr(report.find('\n'));
    const std::size_t start = body.find("\nTime per call, ");
    if (start == std::string::npos) return body;
    const std::size_t end = body.find("\n\n", body.find("\n\n", start + 1) + 2);
    return body.substr(0, start) + body.substr(end + 1);
}

// The CSV's rows without the thread time, the one column that differs from run to run, as a
// set: the jobs change the order the games finish in, not the games.
std::multiset<std::string> rowsWithoutTimes(const std::string& csv) {
    std::multiset<std::string> rows;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, ',');) fields.push_back(field);
        if (fields.size() > 9) fields[9].clear();
        std::string row;
        for (const std::string& field : fields) row += field + ",";
        rows.insert(row);
    }
    return rows;
}

TEST(ArenaPrecision, TheSameSeedAndPrecisionPlayTheSameGamesOnOneJobOrThree) {
    const ScratchDir dir;
    std::vector<ProgramRun> runs;
    std::vector<std::string> csvs;
    for (const char* jobs : {"1", "3"}) {
        const std::string csv = dir.file(std::string("jobs") + jobs + ".csv");
        runs.push_back(runArena(
            {"--precision", "12", "--games", "3000", "--seed", "9", "--jobs", jobs, "--csv", csv}));
        csvs.push_back(readFile(csv));
        ASSERT_EQ(runs.back().status, 0) << runs.back().err;
    }
    EXPECT_EQ(rowsWithoutTimes(csvs[0]), rowsWithoutTimes(csvs[1]));
    EXPECT_EQ(withoutFirstLineAndCallTimes(runs[0].out), withoutFirstLineAndCallTimes(runs[1].out));
    const std::string& report = runs[0].out;
    EXPECT_NE(report.find("known to within 12.0 points"), std::string::npos) << report;
    EXPECT_NE(report.find(": reached after "), std::string::npos) << report;
    // Whole blocks only: nothing left out, and the header covers the games played.
    EXPECT_EQ(report.find("incomplete block"), std::string::npos) << report;
    const std::size_t games = rowsWithoutTimes(csvs[0]).size() - 1;
    EXPECT_EQ(games % 25, 0u);  // five rows per game, five games per block
    EXPECT_TRUE(report.starts_with("Quarlow arena: " + std::to_string(games / 5) + " games of"))
        << report;
    EXPECT_NE(report.find(", 1 job, "), std::string::npos) << report;
}

TEST(ArenaPrecision, OneGameOnOneJobIsSaidInTheSingular) {
    const ProgramRun run = runArena({"--games", "1", "--jobs", "1", "--seed", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(
        run.out.starts_with("Quarlow arena: 1 game of robots 1,2,3,4,5 (seats rotate each "
                            "game), rotation, seed 4, 1 job, "))
        << run.out;
}

}  // namespace
}  // namespace quarlow::arena
