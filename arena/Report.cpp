#include "Report.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>

namespace quarlow::arena {

namespace {

std::string percent(double rate) { return formatFixed(100.0 * rate, 1) + "%"; }

// A table whose columns are as wide as their widest cell, two spaces apart.
struct Column {
    std::string header;
    bool right;  // right-aligned (numbers), else left-aligned
};
using Cells = std::vector<std::string>;

void printTable(std::ostream& out, const std::vector<Column>& columns,
                const std::vector<Cells>& rows) {
    std::vector<std::size_t> widths;
    for (const Column& column : columns) widths.push_back(column.header.size());
    for (const Cells& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    const auto printLine = [&](const Cells& cells) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) line += "  ";
            const std::string pad(widths[c] - cells[c].size(), ' ');
            line += columns[c].right ? pad + cells[c] : cells[c] + pad;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    };
    Cells headers;
    for (const Column& column : columns) headers.push_back(column.header);
    printLine(headers);
    for (const Cells& row : rows) printLine(row);
}

std::string withInterval(const std::string& value, const Interval& interval,
                         std::string (*format)(double)) {
    if (!interval.bounded()) return value;
    return value + " [" + format(interval.low) + ", " + format(interval.high) + "]";
}

std::string oneDecimal(double value) { return formatFixed(value, 1); }

Cells strategyCells(int rank, const StrategyRow& row, bool intervals) {
    const std::string win = percent(row.winRate);
    const std::string score = oneDecimal(row.meanScore);
    return {std::to_string(rank),
            row.name,
            std::to_string(row.games),
            intervals ? withInterval(win, row.winInterval, percent) : win,
            intervals ? withInterval(score, row.scoreInterval, oneDecimal) : score,
            percent(row.survivalRate),
            oneDecimal(row.meanTurns)};
}

std::string orderClause(const Plan& plan) {
    if (plan.order == TurnOrder::Rotation) return "rotation";
    return "race with a pause of " + std::to_string(plan.pauseUs) + " us";
}

void printHeader(std::ostream& out, const RunInfo& info) {
    out << "Quarlow arena: ";
    if (info.interruptedAfter) out << "interrupted after " << *info.interruptedAfter << " of ";
    out << info.games << " games";
    if (info.firstGame != 0 || info.missing != 0) {
        out << " (" << info.firstGame << " to " << info.lastGame;
        if (info.missing != 0) out << ", " << info.missing << " missing";
        out << ")";
    }
    out << " of robots " << listText(info.plan.robots) << " (seats rotate each game), "
        << orderClause(info.plan) << ", seed " << info.plan.seed << ", " << info.source << "\n";
}

// `text` broken into lines of at most 90 columns at spaces, each ended by a newline.
std::string wrapped(const std::string& text) {
    constexpr std::size_t Width = 90;
    std::string lines;
    std::string line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > Width) {
            lines += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return lines + line + "\n";
}

// For strategies the list names more than once: how many seats they had, and how their
// figures count. One line for each number of seats, the strategies in rank order.
void printSeveralSeats(std::ostream& out, const std::vector<StrategyRow>& rows) {
    std::map<std::int64_t, std::vector<std::string>> bySeats;
    for (const StrategyRow& row : rows) {
        if (row.seatsPerGame() > 1) bySeats[row.seatsPerGame()].push_back(row.name);
    }
    for (const auto& [seats, names] : bySeats) {
        std::string list;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
            list += names[i];
        }
        out << wrapped(list + " had " + std::to_string(seats) +
                       " seats in each game: a win counts a game won on any of the strategy's "
                       "seats; score, survival and turns are per robot.");
    }
}

void printRanking(std::ostream& out, const std::vector<StrategyRow>& rows) {
    if (rows.empty()) {
        out << "\nNo game gave a result, so there is nothing to rank.\n";
        return;
    }
    const bool intervals = !rows.empty() && rows.front().games >= 2;
    out << "\nRanked by mean final score per robot. The win rate can order them differently: it\n"
           "counts only the games a strategy finished on top, not how much it scored in the "
           "rest.\n\n";
    std::vector<Cells> cells;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        cells.push_back(strategyCells(static_cast<int>(i) + 1, rows[i], intervals));
    }
    const std::string ci = intervals ? " [95% CI]" : "";
    printTable(out,
               {{"rank", true},
                {"strategy", false},
                {"games", true},
                {"win rate" + ci, false},
                {"mean score" + ci, false},
                {"survival", true},
                {"turns", true}},
               cells);
    out << "\n";
    if (intervals) {
        out << "win rate: share of games won (a tie of k top scores gives each 1/k); [95% CI]: "
               "the\nrange that holds the true figure with 95% confidence, narrower with more "
               "games.\n";
    } else {
        out << "win rate: share of games won (a tie of k top scores gives each 1/k). An "
               "interval\nneeds at least two games; this run has one, so none is shown.\n";
    }
    out << "survival: share of its robots alive at the end; turns: mean turns one of its robots "
           "played.\n";
    printSeveralSeats(out, rows);
}

// Each strategy's median time per decision and per mining call, over the calls timed.
void printTimes(std::ostream& out, const std::vector<StrategyRow>& rows) {
    const bool timed = std::any_of(rows.begin(), rows.end(), [](const StrategyRow& row) {
        return !row.decisionTimes.empty() || !row.miningTimes.empty();
    });
    if (!timed) return;
    const auto median = [](const TimeHistogram& times) {
        return times.empty() ? std::string("-") : formatDuration(times.median());
    };
    std::vector<Cells> cells;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const StrategyRow& row = rows[i];
        cells.push_back({std::to_string(i + 1), row.name, median(row.decisionTimes),
                         median(row.miningTimes), std::to_string(row.decisionTimes.count()),
                         std::to_string(row.miningTimes.count())});
    }
    out << "\nTime per call, the median of the calls timed (one turn in " << TimingSample
        << " of each robot, in one game in " << TimedGames << "):\n\n";
    printTable(out,
               {{"rank", true},
                {"strategy", false},
                {"decision", true},
                {"mining", true},
                {"decisions timed", true},
                {"minings timed", true}},
               cells);
}

void printPaired(std::ostream& out, const std::vector<StrategyRow>& rows, int blockSize,
                 const BlockCounts& blocks) {
    if (rows.empty()) return;
    if (rows.size() < 2) {
        out << "\nPaired worlds: one strategy only, so there is no pair of ranks to compare.\n";
        return;
    }
    out << "\nPaired worlds: the " << blockSize
        << " games of a block play one world, each seating once, so world and seat\n"
           "luck cancel between strategies.";
    if (blocks.complete < 2) {
        out << " A paired interval needs at least two complete blocks;\n"
               "these games make "
            << blocks.complete << ".\n";
    } else {
        out << " Per block: the mean score per robot of the rank above\n"
               "minus this rank's, over "
            << blocks.complete << " complete blocks.\n\n";
        std::vector<Cells> cells;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const PairedDifference& paired = rows[i].versusAbove;
            cells.push_back({std::to_string(i) + "-" + std::to_string(i + 1),
                             rows[i - 1].name + " - " + rows[i].name,
                             withInterval(oneDecimal(paired.mean), paired.interval, oneDecimal),
                             paired.separated ? "yes" : "no"});
        }
        printTable(out,
                   {{"ranks", false},
                    {"strategies", false},
                    {"difference [95% CI]", false},
                    {"separated", false}},
                   cells);
        out << "\nseparated: the interval excludes 0, so these games establish the order of the "
               "two ranks.\n";
    }
    if (blocks.incomplete > 0) {
        out << "Only complete blocks count; left out of it: " << blocks.gamesLeftOut
            << (blocks.gamesLeftOut == 1 ? " game" : " games") << " in " << blocks.incomplete
            << " incomplete block" << (blocks.incomplete == 1 ? "" : "s") << ".\n";
    }
}

}  // namespace

std::string formatDuration(std::chrono::nanoseconds duration) {
    const auto ns = static_cast<double>(duration.count());
    if (ns < 1e3) return formatFixed(ns, 0) + " ns";
    if (ns < 1e6) return formatFixed(ns / 1e3, ns < 1e4 ? 2 : 1) + " us";
    if (ns < 1e9) return formatFixed(ns / 1e6, ns < 1e7 ? 2 : 1) + " ms";
    return formatFixed(ns / 1e9, 2) + " s";
}

std::string formatFixed(double value, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

void printReport(std::ostream& out, const RunInfo& info, const std::vector<StrategyRow>& rows,
                 const Totals& totals, const BlockCounts& blocks) {
    printHeader(out, info);
    printRanking(out, rows);
    printTimes(out, rows);
    printPaired(out, rows, info.plan.size(), blocks);
    if (info.lost) info.lost->print(out);
    out << "\nGames played: " << totals.played << ", ended by stall: " << totals.stalled
        << ", conservation failures: " << totals.conservationFailures;
    if (totals.lost > 0) out << ", games without a result: " << totals.lost;
    out << "\n";
}

void writeCsvHeader(std::ostream& out) { out << CsvHeader << '\n'; }

void writeCsvRows(std::ostream& out, const Plan& plan, int game, const GameOutcome* outcome) {
    const LineUp seats = plan.seats(game);
    const std::uint64_t seed = plan.seedOf(game);
    for (std::size_t seat = 0; seat < seats.size(); ++seat) {
        out << game << ',' << seat << ',';
        if (outcome) {
            const RobotOutcome& r = outcome->robots.at(seat);
            out << r.name << ',' << r.startX << ',' << r.startY << ',' << r.score << ',' << r.hp
                << ',' << (r.alive ? 1 : 0) << ',' << r.turns << ','
                << formatFixed(r.milliseconds, 3) << ',' << outcome->initialSum << ','
                << outcome->remainingSum;
        } else {
            out << ",,,,,,,,,";
        }
        out << ',' << seed << ',' << seats[seat] << ',';
        if (outcome)
            out << (outcome->stalled ? 1 : 0) << ',' << (outcome->conserved ? 1 : 0);
        else
            out << ',';
        out << ',' << plan.seed << ',' << turnOrderName(plan.order) << ',' << plan.pauseUs << '\n';
    }
}

}  // namespace quarlow::arena
