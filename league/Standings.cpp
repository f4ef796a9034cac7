/*
 * Works out how a candidate compares with the benchmarks it played against, from game scores
 * grouped in blocks. blocksOf() reads the seats and addSeat() sums them per entry; StandingTally
 * then turns each block into one paired difference per benchmark, and standings() tests these
 * together. Scores stay integers multiplied by Scale until summarise() or halfWidth() divides it
 * out again. The functions that take a BlockMap need no database, and those that take a Database
 * load the blocks and call them.
 */
#include "Standings.h"

#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>

#include "Statistics.h"

namespace quarlow::league {

namespace {

using arena::IntegerStats;

// Robot counts in a block are 1 to 10 per game; scaling each mean by their least common
// multiple keeps every per-block difference an integer, as the statistics need.
constexpr std::int64_t Scale = 2520;

// `first`'s mean per robot minus `second`'s, times Scale.
std::int64_t scaledDifference(const std::pair<std::int64_t, std::int64_t>& first,
                              const std::pair<std::int64_t, std::int64_t>& second) {
    // Exact only while both robot counts divide Scale. With 30 points from 4 robots against 20
    // from 5: 30 * 630 - 20 * 504 = 8820, which is 3.5 * 2520, the difference between means of 7.5
    // and 4.
    return first.first * (Scale / first.second) - second.first * (Scale / second.second);
}

struct Paired {
    IntegerStats stats;
    double difference = 0.0, low = 0.0, high = 0.0, p = 1.0;
};

// The mean of the scaled values, its interval and its two-sided p-value, in points.
Paired summarise(const IntegerStats& stats) {
    // With fewer than two values there is no spread to test, so p keeps its default of 1.
    Paired paired{stats};
    const double unit = 1.0 / static_cast<double>(Scale);
    paired.difference = stats.mean() * unit;
    const arena::Interval interval = arena::meanInterval(stats);
    paired.low = interval.low * unit;
    paired.high = interval.high * unit;
    if (stats.count() >= 2) {
        const double spread = std::sqrt(stats.sampleVariance());
        const double error = spread / std::sqrt(static_cast<double>(stats.count()));
        // Equal values in every block give an error of zero, which cannot be divided by. Then p is
        // 1 if they are all zero and 0 otherwise: three blocks of 2520 give a difference of 1
        // point with p = 0.
        if (error > 0.0) {
            // Mean and error are both still scaled, so Scale cancels out. For 2520, 5040 and 7560
            // the mean is 5040 and the error 2520 / sqrt(3), about 1455, so t is about 3.46 with 2
            // degrees of freedom.
            paired.p = arena::studentTwoSidedP(stats.mean() / error, stats.count() - 1);
        } else {
            paired.p = stats.mean() == 0.0 ? 1.0 : 0.0;
        }
    }
    return paired;
}

// The benchmarks of `candidateId`'s evaluation's pool, in pool order.
}  // namespace

// The order by position is kept through to the standings, which come out in pool order. A
// candidate without an evaluation gives an empty pool.
std::vector<std::int64_t> poolOf(Database& db, std::int64_t candidateId) {
    Statement rows = db.prepare(
        "SELECT p.entry_id FROM evaluation_pool p JOIN evaluations v ON v.id = p.evaluation_id "
        "WHERE v.entry_id = ? ORDER BY p.position");
    rows.bind(1, candidateId);
    std::vector<std::int64_t> pool;
    while (rows.step()) pool.push_back(rows.integer(0));
    return pool;
}

namespace {

std::string labelOf(Database& db, std::int64_t id) {
    Statement row = db.prepare("SELECT name, version FROM entries WHERE id = ?");
    row.bind(1, id);
    if (!row.step()) return "?";
    return entryLabel(row.text(0), static_cast<int>(row.integer(1)));
}

}  // namespace

// Adds one robot's score, so an entry with several seats is summed over them, and an entry in
// `byEntry` has at least one robot to divide by.
void addSeat(BlockScores& block, std::int64_t candidateId, int candidateSeat, std::int64_t entry,
             int score) {
    auto& [sum, robots] = block.byEntry[entry];
    sum += score;
    ++robots;
    // The line-up is taken from the game with the candidate in seat 0 alone, so it is not repeated
    // for the other seats. The candidate is written as 0 to make line-ups of different candidates
    // comparable: 7 against 3 and 9 against 3 both give 0, 3.
    if (candidateSeat == 0) block.lineUp.push_back(entry == candidateId ? 0 : entry);
}

// The order by seat matters: addSeat() appends to the line-up as rows arrive, and
// pairedDifference() compares line-ups element by element.
BlockMap blocksOf(Database& db, std::int64_t candidateId) {
    Statement rows = db.prepare(
        "SELECT g.block, g.candidate_seat, s.seat, s.entry_id, s.score FROM games g "
        "JOIN evaluations v ON v.id = g.evaluation_id JOIN game_seats s ON s.game_id = g.id "
        "WHERE v.entry_id = ? ORDER BY g.block, g.candidate_seat, s.seat");
    rows.bind(1, candidateId);
    BlockMap blocks;
    while (rows.step()) {
        addSeat(blocks[rows.integer(0)], candidateId, static_cast<int>(rows.integer(1)),
                rows.integer(3), static_cast<int>(rows.integer(4)));
    }
    return blocks;
}

// `differences_` is sized from the member, as the parameter has been moved from by then; this
// needs `pool_` declared before it in the class.
StandingTally::StandingTally(std::int64_t candidateId, std::vector<std::int64_t> pool)
    : candidateId_(candidateId), pool_(std::move(pool)), differences_(pool_.size()) {}

// Takes one whole block and yields at most one value per benchmark. A block without the candidate
// is ignored, and a benchmark missing from it gets no value, so benchmarks may end with different
// block counts.
void StandingTally::add(const BlockScores& block) {
    const auto mine = block.byEntry.find(candidateId_);
    if (mine == block.byEntry.end()) return;
    means_.add(mine->second.first * (Scale / mine->second.second));
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        const auto theirs = block.byEntry.find(pool_[i]);
        if (theirs != block.byEntry.end())
            differences_[i].add(scaledDifference(mine->second, theirs->second));
    }
}

std::vector<Standing> StandingTally::standings() const {
    std::vector<Standing> standings;
    std::vector<double> pValues;
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        const Paired paired = summarise(differences_[i]);
        Standing standing;
        standing.candidateId = candidateId_;
        standing.benchmarkId = pool_[i];
        standing.blocks = differences_[i].count();
        standing.difference = paired.difference;
        standing.low = paired.low;
        standing.high = paired.high;
        standings.push_back(standing);
        pValues.push_back(paired.p);
    }
    // Holm's correction needs all p-values at once, hence the second loop. For 0.01, 0.04 and 0.03
    // it gives 0.03, 0.06 and 0.06, so only the first stays below 0.05. A benchmark with too few
    // blocks enters with p = 1 and still counts in the correction.
    const std::vector<double> adjusted = arena::holmAdjusted(pValues);
    for (std::size_t i = 0; i < standings.size(); ++i) {
        Standing& standing = standings[i];
        standing.adjustedP = adjusted[i];
        if (standing.blocks >= 2 && adjusted[i] < 0.05) {
            // A difference of exactly zero has p = 1 and does not get here, so Worse means a
            // negative difference.
            standing.verdict =
                standing.difference > 0 ? Standing::Verdict::Better : Standing::Verdict::Worse;
        }
    }
    return standings;
}

// Concerns the candidate's own mean score, not a difference to a benchmark. Below two blocks it is
// infinite, so it compares as wider than any finite limit.
double StandingTally::halfWidth() const {
    if (means_.count() < 2) return std::numeric_limits<double>::infinity();
    const arena::Interval interval = arena::meanInterval(means_);
    return (interval.high - interval.low) / 2.0 / static_cast<double>(Scale);
}

// Leaves the names in the standings unset; standingsOf() fills them in.
std::vector<Standing> standingsFrom(const BlockMap& blocks, std::int64_t candidateId,
                                    const std::vector<std::int64_t>& pool) {
    StandingTally tally(candidateId, pool);
    for (const auto& [number, block] : blocks) tally.add(block);
    return tally.standings();
}

// A null `only` takes every block, while an empty set takes none.
MeanScore meanScoreFrom(const BlockMap& blocks, std::int64_t candidateId,
                        const std::set<std::int64_t>* only) {
    IntegerStats stats;
    for (const auto& [number, block] : blocks) {
        if (only && !only->count(number)) continue;
        const auto mine = block.byEntry.find(candidateId);
        if (mine != block.byEntry.end())
            stats.add(mine->second.first * (Scale / mine->second.second));
    }
    const Paired paired = summarise(stats);
    return {stats.count(), paired.difference, paired.low, paired.high};
}

// Version 1 is shown by its name alone: "Rover" at version 3 becomes "Rover v3".
std::string entryLabel(const std::string& name, int version) {
    return version == 1 ? name : name + " v" + std::to_string(version);
}

std::vector<Standing> standingsOf(Database& db, std::int64_t candidateId) {
    std::vector<Standing> standings =
        standingsFrom(blocksOf(db, candidateId), candidateId, poolOf(db, candidateId));
    const std::string candidate = labelOf(db, candidateId);
    for (Standing& standing : standings) {
        standing.candidate = candidate;
        standing.benchmark = labelOf(db, standing.benchmarkId);
    }
    return standings;
}

MeanScore meanScoreOf(Database& db, std::int64_t candidateId, const std::set<std::int64_t>* only) {
    return meanScoreFrom(blocksOf(db, candidateId), candidateId, only);
}

// Compares two candidates that need not have met, by matching their separate evaluations block by
// block.
PairedDifference pairedDifference(Database& db, std::int64_t firstId, std::int64_t secondId) {
    const BlockMap first = blocksOf(db, firstId);
    const BlockMap second = blocksOf(db, secondId);
    IntegerStats stats;
    std::int64_t games = 0;
    for (const auto& [number, block] : first) {
        const auto other = second.find(number);
        // Blocks pair up only if number and line-up both agree; against other opponents, the
        // difference would measure the opponents too.
        if (other == second.end() || other->second.lineUp != block.lineUp) continue;
        const auto mine = block.byEntry.find(firstId);
        const auto theirs = other->second.byEntry.find(secondId);
        if (mine == block.byEntry.end() || theirs == other->second.byEntry.end()) continue;
        stats.add(scaledDifference(mine->second, theirs->second));
        // Counts the first candidate's robots in the paired blocks only.
        games += mine->second.second;
    }
    const Paired paired = summarise(stats);
    return {stats.count(), games, paired.difference, paired.low, paired.high, paired.p};
}

}  // namespace quarlow::league
