/*
 * Turns the figures of a run into the text report and the outcome of each game into CSV rows; the
 * statistics themselves arrive already computed. printReport fixes the order of the sections, and
 * a section with nothing to say leaves itself out. The sections share one list of rows, the ranked
 * ones first: a strategy's rank is its index plus one, and a pair's upper and lower are indices
 * into the same list, so it must reach them in that order. Tables are gathered as text cells
 * before printTable lays them out. The CSV functions stand apart from the report and share only
 * the number formatting with it.
 */
#include "Report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>

#include "ShownText.h"

namespace quarlow::arena {

namespace {

// Takes a share from 0 to 1, not a percentage: 0.256 gives "25.6%".
std::string percent(double rate) { return formatFixed(100.0 * rate, 1) + "%"; }

// A table whose columns are as wide as their widest cell, two spaces apart.
struct Column {
    std::string header;
    bool right;  // right-aligned (numbers), else left-aligned
};
using Cells = std::vector<std::string>;

// Works in two passes, since a column's width is known only after every cell has been seen. A row
// may have fewer cells than there are columns, but not more: widths and columns are indexed by the
// cell's position.
void printTable(std::ostream& out, const std::vector<Column>& columns,
                const std::vector<Cells>& rows) {
    std::vector<std::size_t> widths;
    // Headers count towards the width too, so a column is as wide as its title even with short
    // cells or no rows.
    for (const Column& column : columns) widths.push_back(column.header.size());
    for (const Cells& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    const auto printLine = [&](const Cells& cells) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) line += "  ";
            // The subtraction cannot wrap below zero, because the widths are the maximum over
            // these same cells and headers.
            const std::string pad(widths[c] - cells[c].size(), ' ');
            line += columns[c].right ? pad + cells[c] : cells[c] + pad;
        }
        // Drops the padding a left-aligned last column leaves. For a line of spaces only,
        // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    };
    Cells headers;
    for (const Column& column : columns) headers.push_back(column.header);
    printLine(headers);
    for (const Cells& row : rows) printLine(row);
}

// The caller formats the value and passes the formatter for the bounds, so that both read alike:
// "12.3" with bounds 10 and 14.6 under oneDecimal gives "12.3 [10.0, 14.6]". An unbounded interval
// leaves the value alone.
std::string withInterval(const std::string& value, const Interval& interval,
                         std::string (*format)(double)) {
    if (!interval.bounded()) return value;
    return value + " [" + format(interval.low) + ", " + format(interval.high) + "]";
}

// A function of its own because withInterval takes its formatter as a plain function pointer with
// one argument.
std::string oneDecimal(double value) { return formatFixed(value, 1); }

// The cells must come in the order of the columns printRanking builds, and `faults` and `forfeits`
// must be the same flags it uses there; otherwise every later cell lands under the wrong header.
Cells strategyCells(int rank, const StrategyRow& row, bool intervals, bool faults, bool forfeits) {
    const std::string win = percent(row.winRate);
    const std::string score = oneDecimal(row.meanScore);
    Cells cells{std::to_string(rank), row.name, std::to_string(row.games)};
    // A strategy without faults gets an empty cell, not none at all, so the cells after it keep
    // their columns.
    if (faults) cells.push_back(row.faults > 0 ? std::to_string(row.faults) : "");
    if (forfeits) cells.push_back(row.forfeits > 0 ? std::to_string(row.forfeits) : "");
    cells.insert(cells.end(),
                 {intervals ? withInterval(win, row.winInterval, percent) : win,
                  intervals ? withInterval(score, row.scoreInterval, oneDecimal) : score,
                  percent(row.survivalRate), oneDecimal(row.meanTurns)});
    return cells;
}

// Only a count of exactly 1 takes the singular: "1 game", but "0 games" and "2 games".
std::string plural(std::int64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The ranked rows come first; the rows of strategies with no game (only faults) after them.
std::size_t rankedCount(const std::vector<StrategyRow>& rows) {
    // The index of the first row without games is the number of rows before it. This holds only
    // while no row with games follows one without; when every row has games, it is the size of the
    // list.
    return static_cast<std::size_t>(
        std::find_if(rows.begin(), rows.end(), [](const StrategyRow& r) { return r.games == 0; }) -
        rows.begin());
}

// The pause is named for the race alone; in rotation the line leaves it out.
std::string orderClause(const Plan& plan) {
    if (plan.order == TurnOrder::Rotation) return "rotation";
    return "race with a pause of " + std::to_string(plan.pauseUs) + " us";
}

void printHeader(std::ostream& out, const RunInfo& info) {
    out << "Quarlow arena: ";
    // With 30 games done of 100 this reads "interrupted after 30 of 100 games": the count that
    // follows is still info.games.
    if (info.interruptedAfter) out << "interrupted after " << *info.interruptedAfter << " of ";
    out << info.games << (info.games == 1 ? " game" : " games");
    // A run that starts at game 0 with none missing is described by its count alone. Otherwise the
    // range is added, such as " (20 to 39)" or " (0 to 39, 3 missing)".
    if (info.firstGame != 0 || info.missing != 0) {
        out << " (" << info.firstGame << " to " << info.lastGame;
        if (info.missing != 0) out << ", " << info.missing << " missing";
        out << ")";
    }
    out << " of robots " << listText(info.plan.robots) << " (seats rotate each game), "
        << orderClause(info.plan) << ", seed " << info.plan.seed << ", " << info.source << "\n";
}

// A line for each robot program: the name it greeted with, which the user sees nowhere else.
// It is the program's own text, so it is cleaned and cut.
void printPrograms(std::ostream& out, const std::vector<GreetedProgram>& programs) {
    constexpr std::size_t GreetingBytes = 60;
    for (const GreetedProgram& program : programs) {
        out << "Robot program " << program.name << " greets as \""
            << shownText(program.greeting, GreetingBytes) << "\".\n";
    }
}

// `text` broken into lines of at most 90 columns at spaces, each ended by a newline.
std::string wrapped(const std::string& text) {
    constexpr std::size_t Width = 90;
    std::string lines;
    std::string line;
    std::istringstream words(text);
    // Reading by words turns every run of white space, newlines included, into one space, so line
    // breaks already in the text are not kept.
    for (std::string word; words >> word;) {
        // The 1 is the space that would join the word: a line of 84 takes a word of 5 (90 in all)
        // but not one of 6. A word longer than the width stands uncut on its own line, and the
        // test for an empty line keeps a blank line from being put before it.
        if (!line.empty() && line.size() + 1 + word.size() > Width) {
            lines += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The last line has not been added by the loop. Empty text therefore still gives one newline.
    return lines + line + "\n";
}

// For strategies the list names more than once: how many seats they had, and how their
// figures count. One line for each number of seats, the strategies in rank order.
void printSeveralSeats(std::ostream& out, const std::vector<StrategyRow>& rows) {
    // The map puts the lines in ascending number of seats, while the names under each number keep
    // the order of the rows, which is the rank order.
    std::map<std::int64_t, std::vector<std::string>> bySeats;
    for (const StrategyRow& row : rows) {
        if (row.seatsPerGame() > 1) bySeats[row.seatsPerGame()].push_back(row.name);
    }
    for (const auto& [seats, names] : bySeats) {
        std::string list;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Joins three names as "A, B and C" and two as "A and B"; a single name gets no
            // separator.
            if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
            list += names[i];
        }
        out << wrapped(list + " had " + std::to_string(seats) +
                       " seats in each game: a win counts a game won on any of the strategy's "
                       "seats; score, survival and turns are per robot.");
    }
}

// Under the table: the strategies with faults but no game, the games without a result, and a
// warning when they are too many for the figures to be trusted.
void printLost(std::ostream& out, const std::vector<StrategyRow>& rows, const Totals& totals) {
    // Takes the whole list, since the strategies it names first are those behind the ranked rows,
    // which printRanking leaves out of its table.
    std::string unranked;
    for (std::size_t i = rankedCount(rows); i < rows.size(); ++i) {
        unranked += (unranked.empty() ? "" : ", ") + rows[i].name + " (" +
                    plural(rows[i].faults, "fault", "faults") + ")";
    }
    if (!unranked.empty())
        out << wrapped("Not ranked, with no game that gave a result: " + unranked + ".");
    // The line on unranked strategies comes before this return, so it does not depend on the count
    // of lost games.
    if (totals.lost == 0) return;
    // Not 0 from here on, because some games were lost, so the division below has a divisor even
    // when no game was played to a result.
    const int games = totals.played + totals.lost;
    const std::string share = "Games without a result: " + std::to_string(totals.lost) + " of " +
                              std::to_string(games) + " (" +
                              percent(static_cast<double>(totals.lost) / games) + ")";
    // With no game played to a result there are no figures above to speak of, so the sentence ends
    // at the share.
    out << wrapped(totals.played == 0
                       ? share + "."
                       : share + "; every figure above comes from the " +
                             plural(totals.played, "game", "games") + " with a result.");
    // A strict comparison: a share of exactly UntrustedLostShare gives no warning.
    if (totals.lost > UntrustedLostShare * games) {
        out << wrapped(
            "Warning: too many games have no result for these figures to be trusted. "
            "The games left are those the failing robots did not break, which can favour "
            "or harm any strategy; mend the robots to blame and play again.");
    }
}

// Needs the full list, not just the ranked rows: faults and forfeits are looked for in all of it,
// and printLost reports the rest.
void printRanking(std::ostream& out, const std::vector<StrategyRow>& all, const Totals& totals) {
    const std::vector<StrategyRow> rows(
        all.begin(), all.begin() + static_cast<std::ptrdiff_t>(rankedCount(all)));
    // Leaves before rows.front() is used below, but still tells which strategies failed and how
    // many games were lost.
    if (rows.empty()) {
        out << "\nNo game gave a result, so there is nothing to rank.\n";
        printLost(out, all, totals);
        return;
    }
    // The first row decides for the whole table, headers and explanation included. A single row
    // whose own interval is unbounded still shows its plain value, through withInterval.
    const bool intervals = !rows.empty() && rows.front().games >= 2;
    // Kept apart from `intervals` because the two kinds need different data: two games of one
    // block are enough for a win interval, but the score interval needs two complete blocks. The
    // explanation under the table then says why the score has none.
    const bool scoreIntervals = rows.front().scoreInterval.bounded();
    // Asked of all rows, so the column appears even when the only strategy with faults is
    // unranked; the ranked rows then show it empty.
    const bool faults =
        std::any_of(all.begin(), all.end(), [](const StrategyRow& r) { return r.faults > 0; });
    const bool forfeits =
        std::any_of(all.begin(), all.end(), [](const StrategyRow& r) { return r.forfeits > 0; });
    out << "\nRanked by mean final score per robot. The win rate can order them differently: it\n"
           "counts only the games a strategy finished on top, not how much it scored in the "
           "rest.\n\n";
    std::vector<Cells> cells;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        cells.push_back(
            strategyCells(static_cast<int>(i) + 1, rows[i], intervals, faults, forfeits));
    }
    const std::string ci = intervals ? " [95% CI]" : "";
    // Follows strategyCells cell by cell: a column added or moved here needs the same change
    // there.
    std::vector<Column> columns{{"rank", true}, {"strategy", false}, {"games", true}};
    if (faults) columns.push_back({"faults", true});
    if (forfeits) columns.push_back({"forfeits", true});
    // The two columns that can carry a bracketed interval are aligned left, the plain numbers
    // right.
    columns.insert(columns.end(), {{"win rate" + ci, false},
                                   {"mean score" + ci, false},
                                   {"survival", true},
                                   {"turns", true}});
    printTable(out, columns, cells);
    out << "\n";
    if (intervals) {
        out << "win rate: share of games won (a tie of k top scores gives each 1/k); [95% CI]: "
               "the\nrange that holds the true figure with 95% confidence, narrower with more "
               "games.\n";
        out << wrapped(
            std::string("The mean score's interval is over the complete blocks, one value "
                        "per block (the strategy's mean score per robot in it): the games "
                        "of a block share one world, so its robots' scores are not "
                        "independent, the blocks are.") +
            (scoreIntervals ? ""
                            : " It needs at least two complete blocks; these games "
                              "make fewer, so none is shown."));
    } else {
        out << "win rate: share of games won (a tie of k top scores gives each 1/k). An "
               "interval\nneeds at least two games; this run has one, so none is shown.\n";
    }
    out << "survival: share of its robots alive at the end; turns: mean turns one of its robots "
           "played.\n";
    if (faults) {
        out << "faults: games without a result because a robot of the strategy broke a rule, "
               "threw,\ncrashed or ran out of time there.\n";
    }
    if (forfeits) {
        out << "forfeits: games in which a robot of the strategy left early (it broke the robot\n"
               "protocol, ran out of time or threw with the world intact); they count in its\n"
               "figures as they stood when it left, and each is named on standard error.\n";
    }
    // Gets the ranked rows only, since its text explains figures of the table, while printLost
    // needs the full list to find the unranked ones.
    printSeveralSeats(out, rows);
    printLost(out, all, totals);
}

// Each strategy's median time per decision and per mining call, over the calls timed.
void printTimes(std::ostream& out, const std::vector<StrategyRow>& rows) {
    // One timed call of either kind in any row is enough to show the section; without one it is
    // left out entirely.
    const bool timed = std::any_of(rows.begin(), rows.end(), [](const StrategyRow& row) {
        return !row.decisionTimes.empty() || !row.miningTimes.empty();
    });
    if (!timed) return;
    // A strategy may have decisions timed and no mining, or the reverse; the empty histogram shows
    // "-" and is not asked for a median.
    const auto median = [](const TimeHistogram& times) {
        return times.empty() ? std::string("-") : formatDuration(times.median());
    };
    std::vector<Cells> cells;
    for (std::size_t i = 0; i < rankedCount(rows); ++i) {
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

// The games of the last block that the games covered end inside; 0 when they end on a block's
// end.
int gamesInCutBlock(const RunInfo& info) {
    // In 64 bits: the last game may be the largest int.
    return static_cast<int>((static_cast<long long>(info.lastGame) + 1) % info.plan.size());
}

// When the games covered end inside a block: how many more would complete it.
std::string lastBlockHint(const RunInfo& info) {
    // A block takes plan.size() games. With 6 to a block and game 13 the last, 14 games leave 2 in
    // the cut block, so 4 more complete it.
    const int n = info.plan.size();
    const int cut = gamesInCutBlock(info);
    // There is nothing to complete when the games end on a block's end, and an interrupted run
    // gets no hint either, as it stopped short of the games asked for.
    if (cut == 0 || info.interruptedAfter) return {};
    const int more = n - cut;
    std::string text = "The last block has " + plural(cut, "game", "games") + " of its " +
                       std::to_string(n) + ": " + plural(more, "more game", "more games") +
                       " would complete it";
    // Only when the games begin at 0 without gaps is lastGame + 1 the number of games, and so a
    // total to give to --games: in the example above 13 + 1 + 4 = 18. The sum is made in 64 bits
    // because lastGame may be the largest int.
    if (info.firstGame == 0 && info.missing == 0) {
        text += " (--games " + std::to_string(static_cast<long long>(info.lastGame) + 1 + more) +
                "); a --games that is a multiple of " + std::to_string(n) +
                " plays whole blocks only";
    }
    return text + ".";
}

// Compares each ranked strategy with the one just above it; printAllPairs covers the other pairs.
void printPaired(std::ostream& out, const RunInfo& info, const std::vector<StrategyRow>& all,
                 const BlockCounts& blocks) {
    const std::vector<StrategyRow> rows(
        all.begin(), all.begin() + static_cast<std::ptrdiff_t>(rankedCount(all)));
    if (rows.empty()) return;
    if (rows.size() < 2) {
        out << "\nPaired worlds: one strategy only, so there is no pair of ranks to compare.\n";
        return;
    }
    out << "\nPaired worlds: the " << info.plan.size()
        << " games of a block play one world, each seating once, so world and seat\n"
           "luck cancel between strategies.";
    // One block gives a single difference and no spread to build an interval from, so the table
    // needs two. The counts of incomplete blocks and the hint at the end are printed in either
    // case.
    if (blocks.complete < 2) {
        out << " A paired interval needs at least two complete blocks;\n"
               "these games make "
            << blocks.complete << ". Without two, no pair is compared.\n";
    } else {
        out << " Per block: the mean score per robot of the rank above\n"
               "minus this rank's, over "
            << blocks.complete << " complete blocks.\n\n";
        std::vector<Cells> cells;
        // Starts at the second row, since the first has none above it. Index 1 gives the label
        // "1-2", and versusAbove holds the upper rank minus the lower.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const PairedDifference& paired = rows[i].versusAbove;
            cells.push_back({std::to_string(i) + "-" + std::to_string(i + 1),
                             rows[i - 1].name + " - " + rows[i].name,
                             withInterval(oneDecimal(paired.mean), paired.interval, oneDecimal),
                             rows[i].notSeparated ? "no" : "yes"});
        }
        printTable(out,
                   {{"ranks", false},
                    {"strategies", false},
                    {"difference [95% CI]", false},
                    {"separated", false}},
                   cells);
        out << "\n"
            << wrapped(
                   "separated: by the comparison of every pair with Holm's correction (below), "
                   "so these games establish the order of the two ranks. The interval is of the "
                   "pair alone: it may exclude 0 where the correction still leaves the pair "
                   "open.");
    }
    if (blocks.incomplete > 0) {
        out << "Only complete blocks count; left out of it: " << blocks.gamesLeftOut
            << (blocks.gamesLeftOut == 1 ? " game" : " games") << " in " << blocks.incomplete
            << " incomplete block" << (blocks.incomplete == 1 ? "" : "s") << ".\n";
    }
    const std::string hint = lastBlockHint(info);
    if (!hint.empty()) out << wrapped(hint);
}

// A p-value as the report writes it: three decimals, or "<0.001".
std::string pValue(double p) { return p < 0.001 ? "<0.001" : formatFixed(p, 3); }

// What a pair needs, as a run's figures: the blocks in all, and the games beyond those played
// (the games of a cut last block count towards the block they begin).
struct Needed {
    std::int64_t blocks;
    std::int64_t moreGames;
};

// The pair must have an estimate: blocksToSeparate is read without a test, so the callers rule out
// an empty one first. With 10 complete blocks, 14 needed, 6 games to a block and 2 already in the
// cut block, 4 blocks are missing and 4 * 6 - 2 = 22 more games are needed.
Needed neededFor(const PairComparison& pair, const RunInfo& info) {
    const std::int64_t blocks = *pair.blocksToSeparate;
    // Held at 0 when the pair already has as many blocks as the estimate asks for.
    const std::int64_t missing = std::max<std::int64_t>(0, blocks - pair.difference.blocks);
    // The games of the cut block are taken off only when blocks are missing; with none missing the
    // result would otherwise fall below 0.
    const std::int64_t more =
        missing * info.plan.size() - (missing > 0 ? gamesInCutBlock(info) : 0);
    return {blocks, more};
}

// "an 80% chance", the chance the estimates of blocks are for.
std::string chanceText() {
    // Rounded to a whole percentage, whose first digit picks the article: 0.8 gives "an 80%
    // chance", 0.9 "a 90% chance".
    const std::string figure = formatFixed(100.0 * SeparatingChance, 0);
    return (figure.starts_with('8') ? "an " : "a ") + figure + "% chance";
}

// The estimate of a pair not separated, in a cell: "about 420 blocks, 1100 more games", or
// that no difference is seen.
std::string estimateText(const PairComparison& pair, const RunInfo& info) {
    // The order of the tests matters. A bound on the difference takes precedence over any estimate
    // of blocks, and the empty estimate must be ruled out before it is read below.
    if (pair.differsByLessThan)
        return "no difference seen: less than " + oneDecimal(*pair.differsByLessThan) +
               " apart (95%)";
    if (!pair.blocksToSeparate) return "none: the difference is 0";
    // An estimate that reaches the cap is shown as "more than" the cap, with no count of games,
    // because it is no longer a figure to plan by.
    if (*pair.blocksToSeparate >= MaxBlocksEstimate)
        return "more than " + std::to_string(MaxBlocksEstimate) + " blocks";
    const Needed needed = neededFor(pair, info);
    return "about " + plural(needed.blocks, "block", "blocks") + ", " +
           plural(needed.moreGames, "more game", "more games");
}

// The same in a sentence, after a pair's figures.
std::string estimateSentence(const PairComparison& pair, const RunInfo& info) {
    // Tests the same cases in the same order as estimateText, so that a pair gets the same verdict
    // in the focus section as in the tables; a change to one belongs in the other.
    if (pair.differsByLessThan) {
        return "no difference is seen: they differ by less than " +
               oneDecimal(*pair.differsByLessThan) + " (95%)";
    }
    if (!pair.blocksToSeparate) return "no difference is seen: it is 0";
    if (*pair.blocksToSeparate >= MaxBlocksEstimate) {
        return "more than " + std::to_string(MaxBlocksEstimate) + " blocks for " + chanceText() +
               " of separating them, if the difference is as observed";
    }
    const Needed needed = neededFor(pair, info);
    return "about " + plural(needed.blocks, "block", "blocks") + " for " + chanceText() +
           " of separating them, if the difference is as observed (" +
           plural(needed.moreGames, "more game", "more games") + ")";
}

// A pair with fewer than two blocks has no spread to test, so it does not count as a comparison.
// The report names this number as the one Holm's method corrects for.
std::size_t comparedCount(const std::vector<PairComparison>& pairs) {
    return static_cast<std::size_t>(
        std::count_if(pairs.begin(), pairs.end(),
                      [](const PairComparison& p) { return p.difference.blocks >= 2; }));
}

// Up to this many strategies every pair is shown as a matrix; beyond, as a list.
constexpr std::size_t MatrixUpTo = 6;

// Shows the upper half of the square only, since the lower would repeat it with the sign turned.
// Three strategies give rows 1 and 2 under "vs 2" and "vs 3", with the cell of 2 against itself
// left empty.
void printMatrix(std::ostream& out, const std::vector<StrategyRow>& rows, std::size_t ranked,
                 const std::vector<PairComparison>& pairs) {
    std::vector<Column> columns{{"", false}};
    for (std::size_t j = 1; j < ranked; ++j)
        columns.push_back({"vs " + std::to_string(j + 1), false});
    std::vector<Cells> cells;
    for (std::size_t i = 0; i + 1 < ranked; ++i) {
        Cells line{std::to_string(i + 1) + " " + rows[i].name};
        for (std::size_t j = 1; j < ranked; ++j) {
            // The pairs are searched by their indices, so their order in the list does not matter
            // here; the ranks shown are the indices plus one.
            const auto pair = std::find_if(
                pairs.begin(), pairs.end(),
                [i, j](const PairComparison& p) { return p.upper == i && p.lower == j; });
            // Cells on or below the diagonal, and pairs the list does not hold, are pushed empty
            // so that the later cells of the row stay in their columns. The test also comes before
            // `pair` is dereferenced.
            if (j <= i || pair == pairs.end()) {
                line.push_back("");
                continue;
            }
            // Half the interval's width, which takes the interval as centred on the mean: a mean
            // of 3.0 with an interval from 1.2 to 4.8 gives "3.0+-1.8".
            const double half =
                (pair->difference.interval.high - pair->difference.interval.low) / 2;
            line.push_back(oneDecimal(pair->difference.mean) + "+-" + oneDecimal(half) +
                           (pair->separated ? " *" : ""));
        }
        cells.push_back(line);
    }
    printTable(out, columns, cells);
    out << "\nEach cell: the row's mean score per robot minus the column's (by rank), +- its 95% "
           "interval;\n* marks a pair separated after the correction.\n";
}

// With `openOnly` the list holds the pairs not separated, and the column that would say "no" on
// every line is dropped.
void printPairList(std::ostream& out, const std::vector<StrategyRow>& rows,
                   const std::vector<PairComparison>& pairs, const RunInfo& info, bool openOnly) {
    std::vector<Cells> cells;
    for (const PairComparison& pair : pairs) {
        if (pair.difference.blocks < 2 || (openOnly && pair.separated)) continue;
        Cells line{
            std::to_string(pair.upper + 1) + "-" + std::to_string(pair.lower + 1),
            rows[pair.upper].name + " - " + rows[pair.lower].name,
            withInterval(oneDecimal(pair.difference.mean), pair.difference.interval, oneDecimal),
            pValue(pair.adjustedP)};
        // Present under the same condition as its column below; the two must change together.
        if (!openOnly) line.push_back(pair.separated ? "yes" : "no");
        // A separated pair needs no estimate, so its cell stays empty.
        line.push_back(pair.separated ? "" : estimateText(pair, info));
        cells.push_back(line);
    }
    std::vector<Column> columns{
        {"ranks", false}, {"strategies", false}, {"difference [95% CI]", false}, {"Holm p", true}};
    if (!openOnly) columns.push_back({"separated", false});
    columns.push_back({"blocks for " + chanceText() + " to separate them", false});
    printTable(out, columns, cells);
}

// Every pair of ranked strategies with Holm's correction, and the estimate for the open ones.
void printAllPairs(std::ostream& out, const std::vector<StrategyRow>& rows,
                   const std::vector<PairComparison>& pairs, const RunInfo& info) {
    const std::size_t ranked = rankedCount(rows);
    const std::size_t compared = comparedCount(pairs);
    // Also guards the read of pairs.front() below: a compared count above 0 means that the list is
    // not empty.
    if (ranked < 2 || compared == 0) return;
    // The first pair's count is printed for all of them, so the pairs are expected to be compared
    // over the same blocks.
    const std::int64_t blocks = pairs.front().difference.blocks;
    out << "\nEvery pair, over the same " << blocks << " complete blocks: corrected for "
        << plural(static_cast<std::int64_t>(compared), "comparison", "comparisons")
        << " by Holm's method.\n"
        << wrapped(
               "A pair is separated when its Holm-adjusted p-value is below 0.05, so the chance "
               "that any pair called separated is in the wrong order stays below 5%; the "
               "interval of each pair is its own 95% interval.")
        << "\n";
    // Pairs with too few blocks are no open question to the report, so they do not bring up the
    // list or its explanation by themselves.
    const bool open = std::any_of(pairs.begin(), pairs.end(), [](const PairComparison& p) {
        return p.difference.blocks >= 2 && !p.separated;
    });
    // The matrix has no room for p-values and estimates, so the open pairs are listed again under
    // it. The full list already carries both.
    if (ranked <= MatrixUpTo) {
        printMatrix(out, rows, ranked, pairs);
        if (open) {
            out << "\nNot separated yet:\n\n";
            printPairList(out, rows, pairs, info, true);
        }
    } else {
        printPairList(out, rows, pairs, info, false);
    }
    // The column of estimates is explained only when some pair has one to show. The level is
    // written with the number of comparisons: 15 of them give "(0.05 / 15)".
    if (open) {
        out << "\n"
            << wrapped("blocks for " + chanceText() +
                       " to separate them: an estimate under the observed effect: the "
                       "complete blocks in all at which the pair would be separated with that "
                       "chance if its observed difference and the spread of its per-block "
                       "differences stayed as they are, at the strictest level of the correction "
                       "(0.05 / " +
                       std::to_string(compared) +
                       "). The true difference may be smaller or larger, so more or fewer may "
                       "be needed. Where the observed difference is less than half its interval's "
                       "half-width, no difference is seen, and the larger end of the interval "
                       "bounds how far apart the two may be.");
    }
}

// One line on how `name` stands against the strategy of `pair`, from `name`'s side.
std::string standing(const std::vector<StrategyRow>& rows, const PairComparison& pair,
                     const std::string& name, const RunInfo& info) {
    // `name` must be one of the two strategies of the pair: whatever is not the upper one is taken
    // for the lower.
    const bool upper = rows[pair.upper].name == name;
    const std::string& other = rows[upper ? pair.lower : pair.upper].name;
    // A pair's figures are upper minus lower, so from the lower's side everything changes sign.
    // The interval's ends also trade places to keep the low one first: 3.0 [1.0, 5.0] becomes -3.0
    // [-5.0, -1.0].
    const double sign = upper ? 1.0 : -1.0;
    const double mean = sign * pair.difference.mean;
    const Interval interval =
        upper ? pair.difference.interval
              : Interval{-pair.difference.interval.high, -pair.difference.interval.low};
    const std::string figures = withInterval(oneDecimal(mean), interval, oneDecimal);
    if (pair.difference.blocks < 2) return "not compared with " + other;
    // Only a separated pair is called better or worse, and the sign of the turned mean says which;
    // an open pair gets its estimate instead.
    if (pair.separated) {
        return (mean > 0 ? "better than " : "worse than ") + other + ": " + figures;
    }
    return "not established yet against " + other + ": " + figures + "; " +
           estimateSentence(pair, info);
}

// Gives each strategy in focus its rank and its standing against the others. The checks run from
// the least data to the most, and each ends with what can be said at that point.
void printFocus(std::ostream& out, const RunInfo& info, const std::vector<StrategyRow>& rows,
                const BlockCounts& blocks, const std::vector<PairComparison>& pairs) {
    const std::size_t ranked = rankedCount(rows);
    for (const std::string& name : info.focus) {
        // A name in focus may have no row at all, so the iterator is compared with the end before
        // each use below.
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&name](const StrategyRow& r) { return r.name == name; });
        out << "\n";
        // Built before the cases part, because each of them ends its paragraph with it, the
        // unranked one included.
        const std::string faults = row != rows.end() && row->faults > 0
                                       ? " Its robot failed in " +
                                             plural(row->faults, "game", "games") +
                                             ", which have no result."
                                       : "";
        if (row == rows.end() || row->games == 0) {
            out << wrapped(name + ": no game with a result, so it is neither ranked nor compared." +
                           faults);
            continue;
        }
        // The index is the rank because unranked rows, which come last, have been turned away
        // above.
        const auto rank = static_cast<std::size_t>(row - rows.begin()) + 1;
        std::string lead = name + ", rank " + std::to_string(rank) + " of " +
                           std::to_string(ranked) + " by mean score per robot.";
        if (ranked < 2) {
            out << wrapped(lead + " There is no other strategy to compare it with." + faults);
            continue;
        }
        // The ranking needs only games, but the comparison needs complete blocks, so a strategy
        // can have a rank and still no standing.
        if (blocks.complete < 2 || pairs.empty()) {
            out << wrapped(lead +
                           " Not compared with the others: a paired comparison needs two "
                           "complete blocks, and these games make " +
                           std::to_string(blocks.complete) + "." + faults);
            continue;
        }
        out << wrapped(lead + " Against each other strategy, over " +
                       plural(blocks.complete, "complete block", "complete blocks") +
                       " (its mean score per robot minus the other's, with the 95% interval; "
                       "better or worse only where Holm's correction over every pair "
                       "establishes it):" +
                       faults);
        // The list holds each pair once, so the strategy is looked for on both sides; standing
        // turns the figures where it is the lower.
        for (const PairComparison& pair : pairs) {
            if (rows[pair.upper].name != name && rows[pair.lower].name != name) continue;
            out << "  " << standing(rows, pair, name, info) << "\n";
        }
    }
}

}  // namespace

// Picks the strategies the registry does not know and those it knows under a number of 0 or less,
// in the order of the rows. The null test must come first, as the number is read through the
// pointer.
std::vector<std::string> defaultFocus(const std::vector<StrategyRow>& rows) {
    std::vector<std::string> names;
    for (const StrategyRow& row : rows) {
        const Strategy* strategy = StrategyRegistry::instance().lookup(row.name);
        if (!strategy || strategy->number <= 0) names.push_back(row.name);
    }
    return names;
}

// Picks the unit by size and shows two decimals below 10 of it, one from there on: 1234 ns gives
// "1.23 us" and 12345 ns "12.3 us". Nanoseconds are shown whole, and seconds keep two decimals at
// any length.
std::string formatDuration(std::chrono::nanoseconds duration) {
    const auto ns = static_cast<double>(duration.count());
    if (ns < 1e3) return formatFixed(ns, 0) + " ns";
    if (ns < 1e6) return formatFixed(ns / 1e3, ns < 1e4 ? 2 : 1) + " us";
    if (ns < 1e9) return formatFixed(ns / 1e6, ns < 1e7 ? 2 : 1) + " ms";
    return formatFixed(ns / 1e9, 2) + " s";
}

// Formats in a stream of its own because std::fixed and the precision stay set on a stream, and
// would change how the caller's stream writes later numbers.
std::string formatFixed(double value, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

// The order is part of the wording: printPaired points to Holm's correction "below", which
// printAllPairs explains, and the lines on lost games speak of the figures "above". Moving a
// section means changing such words.
void printReport(std::ostream& out, const RunInfo& info, const std::vector<StrategyRow>& rows,
                 const Totals& totals, const BlockCounts& blocks,
                 const std::vector<PairComparison>& pairs) {
    printHeader(out, info);
    printPrograms(out, info.programs);
    if (!info.note.empty()) out << "\n" << wrapped(info.note);
    printFocus(out, info, rows, blocks, pairs);
    printRanking(out, rows, totals);
    printTimes(out, rows);
    printPaired(out, info, rows, blocks);
    printAllPairs(out, rows, pairs, info);
    // May be null, in which case the report has no section on the lost games.
    if (info.lost) info.lost->print(out);
    out << "\nGames played: " << totals.played << ", ended by stall: " << totals.stalled
        << ", conservation failures: " << totals.conservationFailures;
    // The line ends with its newline outside this condition, so the report is closed the same way
    // with or without lost games.
    if (totals.lost > 0) out << ", games without a result: " << totals.lost;
    out << "\n";
}

// Belongs before the first row. The static_assert below holds the column constants to the order in
// which the rows are written, but does not look at this text, so a new column has to be added in
// both places and in writeCsvRows.
void writeCsvHeader(std::ostream& out) { out << CsvHeader << '\n'; }

namespace {

// The order in which writeCsvRows writes a row's fields.
static_assert(GameColumn == 0 && SeatColumn == 1 && StrategyColumn == 2 && StartXColumn == 3 &&
              StartYColumn == 4 && ScoreColumn == 5 && HpColumn == 6 && AliveColumn == 7 &&
              TurnsColumn == 8 && ThreadMsColumn == 9 && InitialSumColumn == 10 &&
              RemainingSumColumn == 11 && SeedColumn == 12 && TypeColumn == 13 &&
              StalledColumn == 14 && ConservedColumn == 15 && RunSeedColumn == 16 &&
              TurnOrderColumn == 17 && PauseUsColumn == 18 && CsvColumnCount == 19);

// For integers: 24 characters hold any 64-bit one, which takes 20 at most with its sign, so the
// error code is not looked at.
template <typename Number>
void appendNumber(std::string& text, Number value) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// to_chars ignores the locale, so the decimal point cannot become a comma, which would split the
// field in two.
void appendFixed(std::string& text, double value, int decimals) {
    char digits[400];  // the widest double in fixed notation with a few decimals fits
    const auto written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    // If the digits do not fit, the buffer's content is unspecified and must not be appended, so
    // the number is formatted again by the slower way, which has no limit of length.
    if (written.ec != std::errc{}) {
        text += formatFixed(value, decimals);
    } else {
        text.append(digits, written.ptr);
    }
}

// A robot's result columns, strategy to thread_ms, each followed by its comma.
void appendRobotColumns(std::string& text, const RobotOutcome& r) {
    // Eight fields with eight commas, as many as writeCsvRows puts in their place for a game
    // without a result.
    text += r.name;
    text += ',';
    // The order of this list is the order of the columns from start x to turns; `alive` is written
    // as 1 or 0.
    for (const int number : {r.startX, r.startY, r.score, r.hp, r.alive ? 1 : 0, r.turns}) {
        appendNumber(text, number);
        text += ',';
    }
    appendFixed(text, r.milliseconds, 3);
    text += ',';
}

}  // namespace

// Writes one row per seat. A null `outcome` stands for a game without a result: its rows keep the
// game, seat, seeds and plan, and only the fields that come from a result are empty. Nothing
// reaches `out` before the last line, so an exception on the way leaves no part of the game's rows
// there.
void writeCsvRows(std::ostream& out, const Plan& plan, int game, const GameOutcome* outcome) {
    // The fields every row of the game shares, kept with the text from game to game: a CSV row
    // per robot of every game makes each allocation count.
    thread_local std::string sums;  // initial_sum to seed, then a comma
    thread_local std::string tail;  // stalled to pause_us, then the newline
    thread_local std::string text;
    // The three strings still hold the text of the last game this thread wrote, so they are
    // emptied before anything is appended.
    sums.clear();
    tail.clear();
    text.clear();
    if (outcome) {
        appendNumber(sums, outcome->initialSum);
        sums += ',';
        appendNumber(sums, outcome->remainingSum);
        tail += outcome->stalled ? "1," : "0,";
        tail += outcome->conserved ? "1," : "0,";
    } else {
        // Leaves both sums empty; the comma after the second is the one added below for either
        // case. With sums of 500 and 120 and a seed of 7 the text is "500,120,7,", without a
        // result ",,7,".
        sums += ',';
        tail += ",,";
    }
    sums += ',';
    // The seed of this one game. The seed of the whole run, plan.seed, goes into the tail as a
    // column of its own.
    appendNumber(sums, plan.seedOf(game));
    sums += ',';
    appendNumber(tail, plan.seed);
    tail += ',';
    tail += turnOrderName(plan.order);
    tail += ',';
    appendNumber(tail, plan.pauseUs);
    tail += '\n';
    const std::size_t size = plan.robots.size();
    // With no robots the loop does not run, so the remainder by `size` inside it is not taken with
    // 0.
    for (std::size_t seat = 0; seat < size; ++seat) {
        appendNumber(text, game);
        text += ',';
        appendNumber(text, seat);
        text += ',';
        if (outcome) {
            // Checked access: an outcome with fewer robots than the plan has seats throws here and
            // is not read past its end.
            appendRobotColumns(text, outcome->robots.at(seat));
        } else {
            text.append(8, ',');  // the result columns stay empty without one
        }
        // The type column stands between the two shared parts, which is why they are kept as two
        // strings. For the type, seat 0 of game 7 with 3 robots takes robots[1], as 7 % 3 = 1,
        // seat 1 takes robots[2] and seat 2 wraps round to robots[0]. The game number must not be
        // negative, since it is cast to an unsigned type first.
        text += sums;
        // The seat order of the game (seatOrder), without copying the list.
        text += plan.robots[(seat + static_cast<std::size_t>(game) % size) % size];
        text += ',';
        text += tail;
    }
    // One write for the game: a stream's insertion of each field cost more than the fields.
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace quarlow::arena
