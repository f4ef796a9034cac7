// Report: what the arena writes — on standard output the strategies in focus against each
// other one, the ranked table, the paired comparison of neighbours and of every pair; the CSV
// of every robot of every game; and the SVG bar chart. Stateless functions over the tally's
// figures.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CsvColumns.h"
#include "Game.h"
#include "LostGames.h"
#include "Schedule.h"
#include "Tally.h"

namespace quarlow::arena {

// `value` with `decimals` digits after the point: how the table and the chart write numbers.
std::string formatFixed(double value, int decimals);

// A robot program of the run: the strategy name it plays under and the name it greeted with,
// as the program wrote it.
struct GreetedProgram {
    std::string name;
    std::string greeting;
};

// What the report covers and how it was made, for its first line.
struct RunInfo {
    Plan plan;
    int games = 0;      // games covered, with or without a result
    int firstGame = 0;  // the lowest and highest game numbers covered
    int lastGame = 0;
    int missing = 0;     // games between the two that are not covered
    std::string source;  // how the figures were made: "2 jobs, 1.2 s", "merged from 2 files"
    // Set when a signal stopped the run: the games done by then, of the `games` asked for.
    std::optional<int> interruptedAfter = {};
    // The games that gave no result, with the robots to blame; not owned. None from a merge.
    const LostGames* lost = nullptr;
    // The strategies in focus, by name: the report opens with how each stands against the
    // others.
    std::vector<std::string> focus = {};
    // A paragraph after the first line, such as how a run played to a precision stopped.
    std::string note = {};
    // The robot programs of the run, a line each after the first line.
    std::vector<GreetedProgram> programs = {};
};

// Games without a result beyond this share of the games make the report warn that its
// figures cannot be trusted.
inline constexpr double UntrustedLostShare = 0.1;

// The strategies of `rows` that are not one of the program's numbered types, by name: the
// default focus.
std::vector<std::string> defaultFocus(const std::vector<StrategyRow>& rows);

// A duration as the report writes it: "850 ns", "12.3 us", "4.56 ms", "2.34 s".
std::string formatDuration(std::chrono::nanoseconds duration);

// The header line (how the run was made, or that it was interrupted after N of M games), a
// line for each robot program with the name it greeted with (cleaned and cut), the note,
// each strategy in focus against every other one (from `pairs`), what the ranking is by,
// the ranked table with a few lines on its columns (faults, games without a result and a
// warning when too many), each strategy's median time per decision and per mining call (when
// any call was timed: not from a merge), the paired comparison of neighbouring ranks over
// complete blocks, every pair with Holm's correction and, for the open ones, the blocks for an
// 80% chance of separating them or that no difference is seen (from `pairs`:
// Tally::comparisons of `rows`; none, no such section), the games
// without a result (when there are any and info.lost has them), and the last line with
// games played, games ended by the stall rule and conservation failures (and lost games).
void printReport(std::ostream& out, const RunInfo& info, const std::vector<StrategyRow>& rows,
                 const Totals& totals, const BlockCounts& blocks,
                 const std::vector<PairComparison>& pairs = {});

// The CSV header row (CsvHeader), and the rows of game `game` of `plan`: one per robot, in seat
// order, in the columns of CsvColumns. Without an outcome (a game that gave no result) the
// result columns are empty.
void writeCsvHeader(std::ostream& out);
void writeCsvRows(std::ostream& out, const Plan& plan, int game, const GameOutcome* outcome);

// A standalone SVG document: one horizontal bar per strategy with games (class "bar") for its
// mean score, with its confidence interval as a whisker and its win rate beside it; ranked top
// to bottom, its height grown with the strategies. The strategies of `focus` are drawn in a
// colour of their own and marked; faults are counted beside their strategy; the title counts
// the games with a result and those without.
void writeSvg(std::ostream& out, const std::vector<StrategyRow>& rows, const Totals& totals,
              const std::vector<std::string>& focus = {});

}  // namespace quarlow::arena
