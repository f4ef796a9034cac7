// Standings: the league's statistics over its stored games, the arena's paired blocks applied
// to a league: in each block of a candidate's evaluation, every robot plays the same world with
// the candidate in each seat in turn, so the candidate's mean score per robot in the block
// minus a benchmark's is one paired value, and the blocks are independent. The comparisons of
// one candidate with its pool are corrected together by Holm's method, as the arena corrects
// its pairs. Computed from integer sums (Statistics.h), so the figures do not depend on the
// order of the rows. Functions over a connection the caller owns.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LeagueRead.h"
#include "Sqlite.h"
#include "Statistics.h"

namespace quarlow::league {

// A block's scores: per entry, the sum of its robots' scores and how many robots it had.
struct BlockScores {
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> byEntry;
    // The line-up of the block's first game, entry ids in seat order, the candidate as 0: two
    // evaluations played the same games in a block exactly when these are equal.
    std::vector<std::int64_t> lineUp;
};
using BlockMap = std::map<std::int64_t, BlockScores>;

// A candidate's ranking figure: its mean score per robot over its stored blocks and the 95%
// interval; the blocks counted.
struct MeanScore {
    std::int64_t blocks = 0;
    double mean = 0.0;
    double low = 0.0;
    double high = 0.0;
};
// Adds one seat of a game of candidate `candidateId`'s block (the game with the candidate
// in seat `candidateSeat`).
void addSeat(BlockScores& block, std::int64_t candidateId, int candidateSeat, std::int64_t entry,
             int score);
// Every stored block of the candidate's evaluation, by number.
BlockMap blocksOf(Database& db, std::int64_t candidateId);
// The benchmarks of the candidate's evaluation's pool, in pool order; empty when none began.
std::vector<std::int64_t> poolOf(Database& db, std::int64_t candidateId);
// The sums behind one candidate's standings, fed a block at a time, so a run judges its
// evaluation after each block without going over the blocks before it again.
class StandingTally {
public:
    StandingTally(std::int64_t candidateId, std::vector<std::int64_t> pool);
    void add(const BlockScores& block);
    // The standings (without labels), Holm's correction over the pool.
    std::vector<Standing> standings() const;
    // The half-width of the candidate's mean score interval; infinite below two blocks.
    double halfWidth() const;

private:
    std::int64_t candidateId_;
    std::vector<std::int64_t> pool_;
    std::vector<arena::IntegerStats> differences_;  // per benchmark of the pool
    arena::IntegerStats means_;                     // the candidate's, scaled
};

// The standings over `blocks` (without labels), Holm's correction over the pool.
std::vector<Standing> standingsFrom(const BlockMap& blocks, std::int64_t candidateId,
                                    const std::vector<std::int64_t>& pool);

// "Py" for version 1, "Py v2" for version 2, ...
std::string entryLabel(const std::string& name, int version);

// One candidate's standings against each benchmark of its evaluation's pool (readStandings).
std::vector<Standing> standingsOf(Database& db, std::int64_t candidateId);

// Two entries' paired difference on the blocks of their evaluations that played the same
// games: the same block of the sequence against the same benchmarks in the same seats.
PairedDifference pairedDifference(Database& db, std::int64_t firstId, std::int64_t secondId);

// Over the blocks in `only`, or all of them when it is null.
MeanScore meanScoreOf(Database& db, std::int64_t candidateId,
                      const std::set<std::int64_t>* only = nullptr);
MeanScore meanScoreFrom(const BlockMap& blocks, std::int64_t candidateId,
                        const std::set<std::int64_t>* only);

}  // namespace quarlow::league
