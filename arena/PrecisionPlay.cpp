/*
 * Plays games in rounds of whole blocks until the widest score interval in the ranking is narrow
 * enough, the cap is met or the play falls short, then puts the result into words. Each round
 * plays the games that follow the last one, reads the tally's ranking again and, if neither goal
 * nor cap is met, sizes the next round from the width just measured. The tally is the state shared
 * between rounds, so a round's games must be in it by the time the play callback returns.
 */
#include "PrecisionPlay.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Report.h"

namespace quarlow::arena {

namespace {

std::string points(double value) { return formatFixed(value, 1); }

// The division drops a part block, so this suits only counts that are whole blocks; the
// interrupted text gives its games without it.
std::string gamesAndBlocks(int games, int blockSize) {
    return std::to_string(games) + (games == 1 ? " game" : " games") + " (" +
           std::to_string(games / blockSize) + (games / blockSize == 1 ? " block" : " blocks") +
           " of " + std::to_string(blockSize) + ")";
}

std::string widestClause(const PrecisionStop& stop) {
    if (!std::isfinite(stop.widest)) return stop.widestName + " has no interval yet";
    return "the widest is " + points(stop.widest) + " points either way (" + stop.widestName + ")";
}

}  // namespace

// Returns a new total, not an increment. Width shrinks as one over the square root of the blocks,
// so the blocks needed grow with the square of the ratio: 8 played, widest 3, goal 2 gives 8 *
// 2.25 = 18, within the limits 10 and 32.
int nextTotalBlocks(double widest, double halfWidth, int played, int capBlocks) {
    const double least = played + played / 8 + 1;
    const double most = 4.0 * played;
    double wanted = most;
    if (std::isfinite(widest)) {
        const double ratio = widest / halfWidth;
        wanted = std::ceil(static_cast<double>(played) * ratio * ratio);
    }
    // With 0 played, least is 1 and most is 0; the inner max keeps the bounds in the order
    // std::clamp requires. The cap comes last and overrides even the least growth.
    const double total = std::clamp(wanted, least, std::max(least, most));
    return static_cast<int>(std::min(total, static_cast<double>(capBlocks)));
}

std::pair<double, std::string> widestInterval(const std::vector<StrategyRow>& rows) {
    // Starting below zero lets even an interval of zero width supply a name. On a tie the earlier
    // row stays.
    std::pair<double, std::string> widest{-1.0, ""};
    for (const StrategyRow& row : rows) {
        const double half = row.games > 0 && row.scoreInterval.bounded()
                                ? (row.scoreInterval.high - row.scoreInterval.low) / 2.0
                                : std::numeric_limits<double>::infinity();
        if (half > widest.first) widest = {half, row.name};
    }
    if (rows.empty()) widest.first = std::numeric_limits<double>::infinity();
    return widest;
}

PrecisionStop playToPrecision(const PrecisionGoal& goal, Tally& tally, const PlayRange& play) {
    PrecisionStop stop;
    const int capBlocks = goal.capBlocks();
    int blocks = 0;
    int target = std::min(FirstRoundBlocks, capBlocks);
    while (true) {
        const int first = blocks * goal.blockSize;
        const int count = (target - blocks) * goal.blockSize;
        ++stop.rounds;
        const int done = play(first, count);
        stop.games = first + done;
        std::tie(stop.widest, stop.widestName) = widestInterval(tally.ranking());
        // Tested before the goal, since a short round may end inside a block.
        if (done < count) {
            stop.end = PrecisionEnd::Interrupted;
            return stop;
        }
        blocks = target;
        // Tested before the cap, so a goal met by the last permitted round counts as reached.
        if (stop.widest <= goal.halfWidth) {
            stop.end = PrecisionEnd::Reached;
            return stop;
        }
        if (blocks >= capBlocks) {
            stop.end = PrecisionEnd::Cap;
            return stop;
        }
        target = nextTotalBlocks(stop.widest, goal.halfWidth, blocks, capBlocks);
    }
}

std::string describeStop(const PrecisionGoal& goal, const PrecisionStop& stop) {
    std::string text =
        "Played in whole blocks until every strategy's mean score was known to within " +
        points(goal.halfWidth) +
        " points either way (its 95% interval over blocks), or up to --games " +
        std::to_string(goal.maxGames);
    const int whole = goal.capBlocks() * goal.blockSize;
    if (whole != goal.maxGames) text += " rounded down to whole blocks, " + std::to_string(whole);
    text += ": ";
    const std::string rounds =
        " in " + std::to_string(stop.rounds) + (stop.rounds == 1 ? " round" : " rounds");
    switch (stop.end) {
        case PrecisionEnd::Reached:
            text += "reached after " + gamesAndBlocks(stop.games, goal.blockSize) + rounds + "; " +
                    widestClause(stop) + ".";
            break;
        case PrecisionEnd::Cap:
            text += "stopped at the cap, after " + gamesAndBlocks(stop.games, goal.blockSize) +
                    rounds + ", before the goal: " + widestClause(stop) + ".";
            // An infinite width gives no ratio to estimate from. Unlike the next round's size,
            // this figure is not limited: 40 blocks at widest 3 and goal 2 give 90 blocks, even
            // past the cap.
            if (std::isfinite(stop.widest) && stop.games > 0) {
                const double ratio = stop.widest / goal.halfWidth;
                const double blocks =
                    std::ceil(static_cast<double>(stop.games / goal.blockSize) * ratio * ratio);
                text += " At this spread about " + formatFixed(blocks * goal.blockSize, 0) +
                        " games would reach it (an estimate: an interval narrows as one over "
                        "the square root of the games).";
            }
            break;
        case PrecisionEnd::Interrupted:
            text += "interrupted after " + std::to_string(stop.games) +
                    (stop.games == 1 ? " game" : " games") + rounds + ", before the goal; " +
                    widestClause(stop) + ".";
            break;
    }
    return text;
}

}  // namespace quarlow::arena
