// Standings: the league's statistics over its stored games, the arena's paired blocks applied
// to a league: in each block of a candidate's evaluation, every robot plays the same world with
// the candidate in each seat in turn, so the candidate's mean score per robot in the block
// minus a benchmark's is one paired value, and the blocks are independent. The comparisons of
// one candidate with its pool are corrected together by Holm's method, as the arena corrects
// its pairs. Computed from integer sums (Statistics.h), so the figures do not depend on the
// order of the rows. Functions over a connection the caller owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LeagueRead.h"
#include "Sqlite.h"

namespace quarlow::league {

// "Py" for version 1, "Py v2" for version 2, ...
std::string entryLabel(const std::string& name, int version);

// One candidate's standings against each benchmark of its evaluation's pool (readStandings).
std::vector<Standing> standingsOf(Database& db, std::int64_t candidateId);

// The half-width of the 95% interval of candidate `candidateId`'s mean score per robot over
// its stored blocks; infinite with fewer than two.
double meanHalfWidth(Database& db, std::int64_t candidateId);

// Two entries' paired difference on the blocks of their evaluations that played the same
// games: the same block of the sequence against the same benchmarks in the same seats.
PairedDifference pairedDifference(Database& db, std::int64_t firstId, std::int64_t secondId);

// A candidate's ranking figure: its mean score per robot over its stored blocks and the 95%
// interval; the blocks counted.
struct MeanScore {
    std::int64_t blocks = 0;
    double mean = 0.0;
    double low = 0.0;
    double high = 0.0;
};
MeanScore meanScoreOf(Database& db, std::int64_t candidateId);

}  // namespace quarlow::league
