/*
 * Turns game outcomes, arriving in any order, into a ranking of strategies with paired
 * comparisons. add and addLost update the totals and the open block of their game; once a block
 * has its full number of games, closeIfFull feeds it to the pair and block sums or, if a game was
 * lost, leaves it out of them. ranking builds and sorts rows, then takes the verdict between
 * neighbours from comparisons, which tests the pairs and corrects for their number. A strategy's
 * index in strategies_ is also its index in a block's scores and robots.
 */
#include "Tally.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace quarlow::arena {

namespace {

// `interval` divided by a positive `scale`; infinite bounds stay infinite.
Interval scaled(const Interval& interval, double scale) {
    return {interval.low / scale, interval.high / scale};
}

}  // namespace

// Splits one win, worth WinUnits, equally among the robots that share the top score, in whole
// units so that the sums stay exact. A number of winners that does not divide WinUnits throws.
std::vector<int> winUnits(const GameOutcome& game) {
    std::vector<int> units(game.robots.size(), 0);
    if (game.robots.empty()) return units;
    const auto byScore = [](const RobotOutcome& a, const RobotOutcome& b) {
        return a.score < b.score;
    };
    const int best = std::max_element(game.robots.begin(), game.robots.end(), byScore)->score;
    const auto winners =
        static_cast<int>(std::count_if(game.robots.begin(), game.robots.end(),
                                       [best](const RobotOutcome& r) { return r.score == best; }));
    if (WinUnits % winners != 0) throw std::invalid_argument("more than 10 top scorers");
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (game.robots[i].score == best) units[i] = WinUnits / winners;
    }
    return units;
}

bool pointsConserved(const GameOutcome& game) {
    const int scores =
        std::accumulate(game.robots.begin(), game.robots.end(), 0,
                        [](int sum, const RobotOutcome& r) { return sum + r.score; });
    // The game's own flag must hold and the points must add up: scores of 60 and 30 with 10
    // remaining match an initial sum of 100.
    return game.conserved && scores + game.remainingSum == game.initialSum;
}

bool anyNotSeparated(const std::vector<StrategyRow>& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [](const StrategyRow& row) { return row.notSeparated; });
}

Tally::Tally(int blockSize) : blockSize_(blockSize) {
    if (blockSize < 1) throw std::invalid_argument("Tally: a block has at least one game");
}

void Tally::add(int game, const GameOutcome& outcome) {
    ++totals_.played;
    if (outcome.stalled) ++totals_.stalled;
    if (!pointsConserved(outcome)) ++totals_.conservationFailures;

    const std::vector<int> units = winUnits(outcome);
    OpenBlock& block = openBlock(game);
    ++block.results;
    // Sized for the case that each robot brings a new strategy, so the indexes given out below
    // stay within it.
    std::vector<bool> present(strategies_.size() + outcome.robots.size(), false);
    for (std::size_t i = 0; i < outcome.robots.size(); ++i) {
        const RobotOutcome& robot = outcome.robots[i];
        // Looked up before the reference `s` is taken, because a new name grows strategies_.
        const std::size_t index = strategyIndex(robot.name);
        Strategy& s = strategies_[index];
        // A strategy may hold several seats; its game counts once, while scores, turns and times
        // are added for each robot.
        if (!present[index]) ++s.games;
        present[index] = true;
        s.winUnits += units[i];
        s.score.add(robot.score);
        // A robot that forfeited was alive only because it left before it could die.
        if (robot.alive && robot.forfeit.empty()) ++s.alive;
        if (!robot.forfeit.empty()) ++s.forfeits;
        s.turns += robot.turns;
        s.decisionTimes.merge(robot.decisionTimes);
        s.miningTimes.merge(robot.miningTimes);
        // The block's lists grow only as far as the highest index seen, so a strategy may be
        // missing from them or stand there with 0 robots.
        if (block.scores.size() <= index) {
            block.scores.resize(index + 1, 0);
            block.robots.resize(index + 1, 0);
        }
        block.scores[index] += robot.score;
        ++block.robots[index];
    }
    closeIfFull(game);
}

void Tally::addLost(int game, const std::string& blamed) {
    ++totals_.lost;
    if (!blamed.empty()) ++faults_[blamed];
    // A lost game still counts towards filling its block; otherwise the block would stay open for
    // good.
    ++openBlock(game).lost;
    closeIfFull(game);
}

std::size_t Tally::strategyIndex(const std::string& name) {
    const auto found = std::find_if(strategies_.begin(), strategies_.end(),
                                    [&name](const Strategy& s) { return s.name == name; });
    if (found != strategies_.end()) return static_cast<std::size_t>(found - strategies_.begin());
    strategies_.emplace_back();
    strategies_.back().name = name;
    return strategies_.size() - 1;
}

// Creates the block at its first game. Several can be open at once, since games need not finish in
// block order.
Tally::OpenBlock& Tally::openBlock(int game) { return open_[blockOf(game, blockSize_)]; }

void Tally::closeIfFull(int game) {
    // Both callers have just been through openBlock, so the block is found.
    const auto found = open_.find(blockOf(game, blockSize_));
    const OpenBlock& block = found->second;
    if (block.results + block.lost < blockSize_) return;
    // One lost game keeps the whole block out of the paired figures, as its sums would cover fewer
    // games than those of other blocks. The games of it that were played still count in each
    // strategy's own totals.
    if (block.lost == 0) {
        addPairs(block);
        addBlockSums(block);
        ++completeBlocks_;
    } else {
        ++spoiledBlocks_;
    }
    open_.erase(found);
}

void Tally::addPairs(const OpenBlock& block) {
    for (std::size_t a = 0; a < block.scores.size(); ++a) {
        for (std::size_t b = a + 1; b < block.scores.size(); ++b) {
            if (block.robots[a] == 0 || block.robots[b] == 0) continue;
            // Names in order, so the sums are the same whichever strategy appeared first.
            const bool inOrder = strategies_[a].name < strategies_[b].name;
            const std::size_t first = inOrder ? a : b;
            const std::size_t second = inOrder ? b : a;
            PairSums& sums = pairs_[{strategies_[first].name, strategies_[second].name}];
            // Compares mean scores per robot without fractions by multiplying both sides by the
            // two robot counts. If the first has 2 robots with 30 points and the second 1 robot
            // with 12, the difference added is 30 * 1 - 12 * 2 = 6 and the scale 2; paired later
            // divides to get 15 - 12 = 3.
            const std::int64_t scale = block.robots[first] * block.robots[second];
            // One scale serves all blocks of a pair, so it must not change between them; 0 means
            // that no block has been added yet.
            if (sums.scale != 0 && sums.scale != scale) {
                throw std::logic_error("Tally: blocks with different robots");
            }
            sums.scale = scale;
            sums.difference.add(block.scores[first] * block.robots[second] -
                                block.scores[second] * block.robots[first]);
        }
    }
}

void Tally::addBlockSums(const OpenBlock& block) {
    for (std::size_t index = 0; index < block.scores.size(); ++index) {
        if (block.robots[index] == 0) continue;
        Strategy& s = strategies_[index];
        // blockRobots is the single divisor for blockSums in row, so it has to stay constant. This
        // also catches counts of 2 and 3 turned into 3 and 2, whose product in addPairs is the
        // same.
        if (s.blockRobots != 0 && s.blockRobots != block.robots[index]) {
            throw std::logic_error("Tally: blocks with different robots");
        }
        s.blockRobots = block.robots[index];
        s.blockSums.add(block.scores[index]);
    }
}

std::optional<std::pair<IntegerStats, double>> Tally::differences(const std::string& upper,
                                                                  const std::string& lower) const {
    // Pairs are stored under their names in ascending order; a query the other way round gets the
    // negated sums, so a positive mean always says that `upper` scored more.
    const bool inOrder = upper < lower;
    const auto found = pairs_.find(inOrder ? std::pair{upper, lower} : std::pair{lower, upper});
    if (found == pairs_.end()) return std::nullopt;
    return std::pair{inOrder ? found->second.difference : found->second.difference.negated(),
                     static_cast<double>(found->second.scale)};
}

PairedDifference Tally::paired(const std::string& upper, const std::string& lower) const {
    const auto found = differences(upper, lower);
    PairedDifference paired;
    if (!found) {
        // Without a shared complete block the interval is the whole line, which separates nothing.
        paired.interval = meanInterval(IntegerStats{});
        return paired;
    }
    const auto& [differences, scale] = *found;
    paired.blocks = differences.count();
    paired.mean = differences.mean() / scale;
    paired.interval = scaled(meanInterval(differences), scale);
    return paired;
}

// Tests each pair of rows that have games, in three passes: a p-value per pair, Holm's correction
// over them, then a verdict or a hint for those left open. `upper` and `lower` are positions in
// `rows`, so the caller must sort first and keep that order.
std::vector<PairComparison> Tally::comparisons(const std::vector<StrategyRow>& rows) const {
    std::vector<PairComparison> pairs;
    for (std::size_t a = 0; a < rows.size(); ++a) {
        for (std::size_t b = a + 1; b < rows.size(); ++b) {
            if (rows[a].games == 0 || rows[b].games == 0) continue;
            PairComparison pair;
            pair.upper = a;
            pair.lower = b;
            pair.difference = paired(rows[a].name, rows[b].name);
            if (pair.difference.blocks >= 2) {
                // Two or more blocks mean that paired found these sums, so the lookup succeeds
                // again.
                const auto found = differences(rows[a].name, rows[b].name);
                const auto& [stats, scale] = *found;
                pair.spread = std::sqrt(stats.sampleVariance()) / scale;
                const double error =
                    pair.spread / std::sqrt(static_cast<double>(pair.difference.blocks));
                // A mean of 3 with spread 4 over 16 blocks has error 1 and t = 3, tested with 15
                // degrees. With no spread t is infinite or NaN, but the choice below then ignores
                // it.
                const double t = pair.difference.mean / error;
                // No spread: every block differs by the same amount, certain when it is not 0.
                pair.p = error > 0.0 ? studentTwoSidedP(t, pair.difference.blocks - 1)
                                     : (pair.difference.mean == 0.0 ? 1.0 : 0.0);
            }
            pairs.push_back(pair);
        }
    }
    std::vector<double> pValues;
    for (const PairComparison& pair : pairs) {
        // Pairs with fewer than two blocks have no p-value and must not enlarge the family. The
        // loop below skips them by the same condition, which keeps `next` in step with its pair.
        if (pair.difference.blocks >= 2) pValues.push_back(pair.p);
    }
    const std::vector<double> adjusted = holmAdjusted(pValues);
    // The level that the smallest p-value must meet under Holm's correction, where it is
    // multiplied by the number of tests. The maximum avoids dividing by 0 when there are none.
    const double strictest =
        FamilyAlpha / static_cast<double>(std::max<std::size_t>(1, pValues.size()));
    std::size_t next = 0;
    for (PairComparison& pair : pairs) {
        if (pair.difference.blocks < 2) continue;
        pair.adjustedP = adjusted[next++];
        pair.separated = pair.adjustedP < FamilyAlpha;
        if (pair.separated) continue;
        const Interval& interval = pair.difference.interval;
        // A mean close to 0 for the width of its interval calls for a bound on the difference
        // rather than a number of blocks: an interval from -2 to 3 gives 3.
        if (std::fabs(pair.difference.mean) < FarInside * (interval.high - interval.low) / 2.0) {
            pair.differsByLessThan = std::max(std::fabs(interval.low), std::fabs(interval.high));
        } else {
            pair.blocksToSeparate =
                blocksToSeparate(pair.difference.mean, pair.spread, strictest, SeparatingChance);
        }
    }
    return pairs;
}

// Mean score and rates cover each game played, whereas the interval of the mean comes from
// complete blocks alone and is infinite until there is one.
StrategyRow Tally::row(const Strategy& s) {
    const std::int64_t robots = s.score.count();
    // Two robots of one strategy sharing the top score make one win in one game, so the rate does
    // not exceed 1.
    const double wins = static_cast<double>(s.winUnits) / WinUnits;
    // A strategy known only by its faults has no figures: 0, not 0 / 0.
    const auto games = static_cast<double>(std::max<std::int64_t>(s.games, 1));
    const auto perRobot = static_cast<double>(std::max<std::int64_t>(robots, 1));
    return StrategyRow{s.name,
                       s.games,
                       robots,
                       wins,
                       wins / games,
                       wilsonInterval(wins, std::max<std::int64_t>(s.games, 1)),
                       s.score.mean(),
                       s.blockRobots == 0
                           ? meanInterval(IntegerStats{})
                           : scaled(meanInterval(s.blockSums), static_cast<double>(s.blockRobots)),
                       static_cast<double>(s.alive) / perRobot,
                       static_cast<double>(s.turns) / perRobot,
                       PairedDifference{},
                       false,
                       s.decisionTimes,
                       s.miningTimes,
                       0,
                       s.forfeits};
}

std::vector<StrategyRow> Tally::ranking() const {
    std::vector<StrategyRow> rows;
    std::transform(strategies_.begin(), strategies_.end(), std::back_inserter(rows),
                   [](const Strategy& s) { return row(s); });
    // A strategy blamed for a lost game may never have finished one; it gets a row of its own so
    // that its faults still appear.
    for (const auto& fault : faults_) {
        const std::string& name = fault.first;
        const int count = fault.second;
        const auto known = std::find_if(rows.begin(), rows.end(),
                                        [&name](const StrategyRow& r) { return r.name == name; });
        if (known != rows.end()) {
            known->faults = count;
        } else {
            Strategy faulty;
            faulty.name = name;
            rows.push_back(row(faulty));
            rows.back().faults = count;
        }
    }
    // Rows without games go last, whatever their mean of 0 would say. The name settles equal
    // scores, so the order does not depend on which strategy was seen first.
    std::sort(rows.begin(), rows.end(), [](const StrategyRow& a, const StrategyRow& b) {
        if ((a.games == 0) != (b.games == 0)) return b.games == 0;
        if (a.meanScore != b.meanScore) return a.meanScore > b.meanScore;
        return a.name < b.name;
    });
    // The neighbours' verdict is the one of every pair, corrected, so that no part of the
    // report calls a pair separated that another leaves open.
    const std::vector<PairComparison> pairs = comparisons(rows);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        rows[i].versusAbove = paired(rows[i - 1].name, rows[i].name);
        const auto pair = std::find_if(pairs.begin(), pairs.end(), [i](const PairComparison& p) {
            return p.upper == i - 1 && p.lower == i;
        });
        // A neighbour without games has no entry in `pairs` and counts as not separated.
        rows[i].notSeparated = pair == pairs.end() || !pair->separated;
    }
    return rows;
}

// Blocks still open count with the spoiled ones, as neither kind is in the paired figures. With
// blocks of 4 games, one spoiled and one open with 3 games so far, that makes 2 blocks and 4 + 3 =
// 7 games left out.
BlockCounts Tally::blocks() const {
    BlockCounts counts{completeBlocks_, spoiledBlocks_ + static_cast<std::int64_t>(open_.size()),
                       spoiledBlocks_ * blockSize_};
    for (const auto& [number, block] : open_) counts.gamesLeftOut += block.results + block.lost;
    return counts;
}

}  // namespace quarlow::arena
