// PrecisionPlay: plays a run in rounds of whole seat-rotation blocks until every strategy's
// mean score is known to within a given number of points (the half-width of its 95%
// interval over the complete blocks, as the ranking gives it), or until a cap of games. It
// decides only between rounds, on the tally of every game played so far, and each round's
// length follows from that tally alone, so a seed and a
// precision name the same games whatever the number of jobs and whatever order the games of
// a round finish in. Stopping when a strategy looks separated from another would not be
// sound (a test repeated until it succeeds), so it never stops on that. Called from the
// arena's main with the function that plays a range of games; one thread.
#pragma once

#include <functional>
#include <string>

#include "Tally.h"

namespace quarlow::arena {

// What to play until.
struct PrecisionGoal {
    double halfWidth = 1.0;  // P: every mean-score interval at most mean -+ P
    int blockSize = 5;       // games per block: the list's length
    int maxGames = 1000;     // the cap (--games), played in whole blocks only
    int capBlocks() const { return maxGames / blockSize; }
};

// Why the play stopped.
enum class PrecisionEnd {
    Reached,      // every interval is within the goal
    Cap,          // the cap of games came first
    Interrupted,  // a round was cut short (a signal)
};

struct PrecisionStop {
    PrecisionEnd end = PrecisionEnd::Cap;
    int games = 0;   // games done
    int rounds = 0;  // rounds begun
    // The widest half-width of a mean-score interval when it stopped, and its strategy;
    // infinite while some strategy has no interval (fewer than two robots with a result).
    double widest = 0.0;
    std::string widestName;
};

// Plays games first .. first + count - 1 and feeds them to the tally; returns the games done,
// fewer than count when the run was stopped.
using PlayRange = std::function<int(int first, int count)>;

// The games of the first round: enough blocks for intervals that say something.
inline constexpr int FirstRoundBlocks = 10;

// The blocks to have played after the next round, given `played` blocks whose widest
// interval is `widest` either side: the blocks at which the widest would shrink to the goal
// if it narrows as one over the square root of the games (at least an eighth more and one
// block more, at most four times as many), never beyond the cap.
int nextTotalBlocks(double widest, double halfWidth, int played, int capBlocks);

// The widest half-width of the mean-score intervals of `rows` and its strategy (the first of
// equals in rank order); infinite for a strategy without an interval or with no games.
std::pair<double, std::string> widestInterval(const std::vector<StrategyRow>& rows);

// Plays rounds of whole blocks from game 0 through `play`, into `tally`, which must be empty.
PrecisionStop playToPrecision(const PrecisionGoal& goal, Tally& tally, const PlayRange& play);

// The report's sentence on when and why the play stopped.
std::string describeStop(const PrecisionGoal& goal, const PrecisionStop& stop);

}  // namespace quarlow::arena
