#include "Ending.h"

#include <algorithm>

#include "PrecisionPlay.h"

namespace quarlow::league {

namespace {

// An evaluation is judged settled or precise only from this many blocks on: the arena's first
// round, so that a verdict is not taken on the noise of a handful of worlds.
constexpr int MinBlocksToEnd = arena::FirstRoundBlocks;

}  // namespace

PrefixEnding::PrefixEnding(const PlanRow& plan, std::int64_t candidateId,
                           std::vector<std::int64_t> pool)
    : plan_(plan), tally_(candidateId, std::move(pool)) {}

std::optional<EvaluationState> PrefixEnding::extend(const BlockMap& stored) {
    while (!ended_) {
        const auto next = stored.find(length_);
        if (next == stored.end()) break;
        tally_.add(next->second);
        ++length_;
        ended_ = judge();
    }
    return ended_;
}

std::optional<EvaluationState> PrefixEnding::judge() const {
    if (length_ >= MinBlocksToEnd) {
        const std::vector<Standing> standings = tally_.standings();
        if (!standings.empty() &&
            std::all_of(standings.begin(), standings.end(), [](const Standing& standing) {
                return standing.verdict != Standing::Verdict::NotEstablished;
            }))
            return EvaluationState::Settled;
        if (plan_.precision && tally_.halfWidth() <= *plan_.precision)
            return EvaluationState::Precision;
    }
    if (length_ >= plan_.maxBlocks) return EvaluationState::Cap;
    return std::nullopt;
}

}  // namespace quarlow::league
