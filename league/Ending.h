// Ending: where an evaluation ends, judged on the contiguous prefix of its stored blocks, so
// that blocks stored out of order by several workers end it exactly where one machine playing
// them in order would: after each new prefix length, in order, the first length at which every
// comparison with the pool is established (settled), the candidate's mean is known to the
// plan's precision, or the cap is reached. A value the worker that stores blocks copies, feeds
// in the store's transaction and keeps once that commits; no lock, one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "LeagueRead.h"
#include "Standings.h"

namespace quarlow::league {

class PrefixEnding {
public:
    PrefixEnding(const PlanRow& plan, std::int64_t candidateId, std::vector<std::int64_t> pool);

    // The blocks 0 .. length() - 1, all judged and none ending the evaluation before the last.
    std::int64_t length() const { return length_; }
    // Why the evaluation ended at length(), once it has.
    std::optional<EvaluationState> ended() const { return ended_; }

    // Takes the blocks of `stored` at length(), length() + 1, ... while they are there, judging
    // the evaluation after each; stops at the first length that ends it. Blocks below length()
    // in `stored` are ignored. Returns ended().
    std::optional<EvaluationState> extend(const BlockMap& stored);

private:
    std::optional<EvaluationState> judge() const;

    PlanRow plan_;
    StandingTally tally_;
    std::int64_t length_ = 0;
    std::optional<EvaluationState> ended_;
};

}  // namespace quarlow::league
