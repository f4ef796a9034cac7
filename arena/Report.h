// Report: what the arena writes — the ranked table on standard output, the CSV of every
// robot of every game, and the SVG bar chart. Stateless functions over the tally's figures.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Game.h"
#include "Tally.h"

namespace quarlow::arena {

// `value` with `decimals` digits after the point: how the table and the chart write numbers.
std::string formatFixed(double value, int decimals);

// How the run was made, for the report's first line.
struct RunInfo {
    int games;
    std::vector<int> robots;
    int pauseUs;
    int jobs;
    double seconds;  // wall time of the whole run
    // Set when a signal stopped the run: the games done by then, of the `games` asked for.
    std::optional<int> interruptedAfter = {};
};

// The first line (how the run was made, or that it was interrupted after N of M games), the
// ranked table, a note when some ranks are not separated, and the last line with games
// played, games ended by the stall rule and conservation failures (and lost games, if any).
void printReport(std::ostream& out, const RunInfo& info, const std::vector<StrategyRow>& rows,
                 const Totals& totals);

// The CSV header row, and the rows of one game: one per robot, in seat order.
void writeCsvHeader(std::ostream& out);
void writeCsvRows(std::ostream& out, int game, const GameOutcome& outcome);

// A standalone SVG document: one bar per strategy (class "bar") for its mean score, with its
// confidence interval as a whisker and its win rate written beneath; ranked left to right.
void writeSvg(std::ostream& out, const std::vector<StrategyRow>& rows, int games);

}  // namespace quarlow::arena
