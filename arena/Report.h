// Report: what the arena writes — the ranked table and the paired comparison on standard
// output, the CSV of every robot of every game, and the SVG bar chart. Stateless functions
// over the tally's figures.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Game.h"
#include "Schedule.h"
#include "Tally.h"

namespace quarlow::arena {

// `value` with `decimals` digits after the point: how the table and the chart write numbers.
std::string formatFixed(double value, int decimals);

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
};

// The header line (how the run was made, or that it was interrupted after N of M games),
// what the ranking is by, the ranked table with a few lines on its columns, the paired
// comparison of neighbouring ranks over complete blocks, and the last line with games
// played, games ended by the stall rule and conservation failures (and lost games, if any).
void printReport(std::ostream& out, const RunInfo& info, const std::vector<StrategyRow>& rows,
                 const Totals& totals, const BlockCounts& blocks);

// The CSV's first line, without its newline; it names this version of the format. Its
// columns are described in docs/arena-seeds.md.
inline constexpr std::string_view CsvHeader =
    "game,seat,strategy,start_x,start_y,score,hp,alive,turns,thread_ms,initial_sum,"
    "remaining_sum,seed,type,stalled,conserved,run_seed,turn_order,pause_us";

// The CSV header row, and the rows of game `game` of `plan`: one per robot, in seat order.
// Without an outcome (a game that gave no result) the columns from strategy to remaining_sum
// and stalled and conserved are empty.
void writeCsvHeader(std::ostream& out);
void writeCsvRows(std::ostream& out, const Plan& plan, int game, const GameOutcome* outcome);

// A standalone SVG document: one bar per strategy (class "bar") for its mean score, with its
// confidence interval as a whisker and its win rate written beneath; ranked left to right.
void writeSvg(std::ostream& out, const std::vector<StrategyRow>& rows, int games);

}  // namespace quarlow::arena
