#include "Report.h"

#include <iomanip>
#include <ostream>
#include <sstream>

namespace quarlow::arena {

namespace {

std::string percent(double rate) { return formatFixed(100.0 * rate, 1) + "%"; }

std::string joined(const std::vector<int>& values) {
    std::string text;
    for (int v : values) {
        if (!text.empty()) text += ',';
        text += std::to_string(v);
    }
    return text;
}

std::string winColumn(const StrategyRow& row) {
    return percent(row.winRate) + " [" + percent(row.winInterval.low) + ", " +
           percent(row.winInterval.high) + "]";
}

std::string scoreColumn(const StrategyRow& row) {
    return formatFixed(row.meanScore, 1) + " [" + formatFixed(row.scoreInterval.low, 1) + ", " +
           formatFixed(row.scoreInterval.high, 1) + "]";
}

void printRow(std::ostream& out, int rank, const StrategyRow& row) {
    out << std::right << std::setw(4) << rank << "  " << std::left << std::setw(13) << row.name
        << std::right << std::setw(6) << row.games << "  " << std::left << std::setw(23)
        << winColumn(row) << std::setw(23) << scoreColumn(row) << std::right << std::setw(8)
        << percent(row.survivalRate) << std::setw(7) << formatFixed(row.meanTurns, 1);
    if (row.notSeparated) out << "   not separated from rank " << rank - 1;
    out << "\n";
}

}  // namespace

std::string formatFixed(double value, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

void printReport(std::ostream& out, const RunInfo& info, const std::vector<StrategyRow>& rows,
                 const Totals& totals) {
    out << "Quarlow arena: ";
    if (info.interruptedAfter) out << "interrupted after " << *info.interruptedAfter << " of ";
    out << info.games << " games of robots " << joined(info.robots)
        << " (seats rotate each game), pause " << info.pauseUs << " us, " << info.jobs << " jobs, "
        << formatFixed(info.seconds, 1) << " s\n\n";
    out << "rank  strategy      games  win rate [95% CI]      mean score [95% CI]    "
           "survival  turns\n";
    for (std::size_t i = 0; i < rows.size(); ++i) printRow(out, static_cast<int>(i) + 1, rows[i]);
    if (anyNotSeparated(rows)) {
        out << "\nnot separated: the two mean-score intervals overlap, so the order of those two\n"
               "ranks is not established by these games.\n";
    }
    out << "\nGames played: " << totals.played << ", ended by stall: " << totals.stalled
        << ", conservation failures: " << totals.conservationFailures;
    if (totals.lost > 0) out << ", games without a result: " << totals.lost;
    out << "\n";
}

void writeCsvHeader(std::ostream& out) {
    out << "game,seat,strategy,start_x,start_y,score,hp,alive,turns,thread_ms,initial_sum,"
           "remaining_sum\n";
}

void writeCsvRows(std::ostream& out, int game, const GameOutcome& outcome) {
    for (std::size_t seat = 0; seat < outcome.robots.size(); ++seat) {
        const RobotOutcome& r = outcome.robots[seat];
        out << game << ',' << seat << ',' << r.name << ',' << r.startX << ',' << r.startY << ','
            << r.score << ',' << r.hp << ',' << (r.alive ? 1 : 0) << ',' << r.turns << ','
            << formatFixed(r.milliseconds, 3) << ',' << outcome.initialSum << ','
            << outcome.remainingSum << '\n';
    }
}

}  // namespace quarlow::arena
