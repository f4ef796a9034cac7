// Tally: the per-strategy figures of many finished games (each mean score's interval over the
// seat-rotation blocks), their ranking, the faults each strategy was blamed for, and the
// paired comparison of ranks over the blocks, of every pair with Holm's correction, whose
// verdict the neighbours of the ranking carry too. A strategy is a robot name; a
// list with the same type twice gives that strategy two robots per game. Every figure is kept
// as an integer sum, so the same games give the same ranking to the last digit in whatever
// order they are added (one run, or the shards of it merged). Fed by one thread (the arena's
// parent process); not safe to share between threads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Game.h"
#include "Schedule.h"
#include "Statistics.h"
#include "TimeHistogram.h"

namespace quarlow::arena {

// A win counted in units: a tie of k top scorers gives each WinUnits / k, exact for any k up
// to 10 (2520 is the least common multiple of 1 to 10).
inline constexpr int WinUnits = 2520;

// The paired comparison of a rank with the rank above, over the complete blocks: in each
// block, the mean score per robot of the rank above minus that of this rank.
struct PairedDifference {
    std::int64_t blocks = 0;  // complete blocks compared
    double mean = 0.0;        // mean of the per-block differences
    // Its 95% t interval over blocks, of this pair alone; the whole line below two blocks.
    // Whether the pair is separated is the corrected verdict of PairComparison, never this.
    Interval interval{};
};

// One ranked row of the report.
struct StrategyRow {
    std::string name;
    std::int64_t games;            // games the strategy took part in
    std::int64_t robots;           // robots of the strategy over those games
    double wins;                   // games won, a tie of k top scorers giving each 1/k
    double winRate;                // wins / games
    Interval winInterval;          // 95% Wilson
    double meanScore;              // mean final score per robot
    // The 95% t interval of the mean over the complete blocks, one value per block: the mean
    // score of its robots in that block. The games of a block share one world, so its robots'
    // scores are not independent; the blocks are. The whole line below two complete blocks.
    Interval scoreInterval;
    double survivalRate;           // share of its robots alive at the end, not having forfeited
    double meanTurns;              // mean turns per robot and game
    PairedDifference versusAbove;  // against the rank above; no blocks for the first rank
    // Below the first rank, and not separated from the rank above by the comparison of every
    // pair with Holm's correction (the one verdict on a pair the report gives).
    bool notSeparated;
    // The sampled times of its robots' decisions and mining calls (none from a CSV).
    TimeHistogram decisionTimes{};
    TimeHistogram miningTimes{};

    // Games without a result that this strategy's robot was blamed for.
    int faults = 0;
    // Games with a result in which a robot of the strategy forfeited (left the game early):
    // those games count in its figures as they stood when it left.
    std::int64_t forfeits = 0;

    // Robots per game: more than 1 when the list names the strategy more than once.
    std::int64_t seatsPerGame() const { return games == 0 ? 0 : robots / games; }
};

// The level of the whole family of pairwise comparisons: Holm's correction keeps the chance
// of calling any pair separated wrongly below it.
inline constexpr double FamilyAlpha = 0.05;

// One pair of ranked strategies compared over the complete blocks, as one of every pair.
struct PairComparison {
    std::size_t upper = 0;        // index in the ranking of the strategy ranked higher
    std::size_t lower = 0;        // and of the one ranked lower
    PairedDifference difference;  // upper minus lower; its 95% interval is of this pair alone
    double spread = 0.0;          // standard deviation of the per-block differences
    double p = 1.0;               // two-sided p-value of the paired t test; 1 below two blocks
    double adjustedP = 1.0;       // Holm-adjusted over every pair compared
    bool separated = false;       // adjustedP < FamilyAlpha, over at least two blocks
    // For a pair compared and not separated, whose observed difference is not far inside its
    // interval: the blocks in all that would separate it with SeparatingChance at the observed
    // difference and spread, at the strictest level of the correction (FamilyAlpha / pairs
    // compared). None when the observed difference is 0.
    std::optional<std::int64_t> blocksToSeparate;
    // For a pair compared and not separated whose observed difference is far inside its 95%
    // interval (see FarInside): no difference is seen, and this bounds how large one the games
    // leave possible, the larger magnitude of the interval's ends.
    std::optional<double> differsByLessThan;
};

// An observed difference is far inside its interval when it is less than this share of the
// interval's half-width (|t| below about 1): a difference so small is what two strategies that
// play alike show about two times in three, and an estimate of the blocks to separate them
// would only restate the noise.
inline constexpr double FarInside = 0.5;

// True when some row is marked not separated from the rank above.
bool anyNotSeparated(const std::vector<StrategyRow>& rows);

// The run's totals the report ends with.
struct Totals {
    int played = 0;                // games with a result
    int stalled = 0;               // of those, games ended by the stall rule
    int conservationFailures = 0;  // of those, games whose points do not add up
    int lost = 0;                  // games whose process gave no result

    // True when the run cannot be trusted: a conservation failure or a lost game.
    bool failed() const { return conservationFailures > 0 || lost > 0; }
};

// How the games fell into seat-rotation blocks. Only complete blocks, every game of them with
// a result, count in the paired comparison.
struct BlockCounts {
    std::int64_t complete = 0;
    std::int64_t incomplete = 0;    // blocks with a game missing or without a result
    std::int64_t gamesLeftOut = 0;  // games (with or without a result) of incomplete blocks
};

// Each robot's share of the win in WinUnits, in robot order: WinUnits / k for each of the k
// top scorers, else 0. Throws std::invalid_argument for more than 10 top scorers.
std::vector<int> winUnits(const GameOutcome& game);

// True when the game's own check held and the robots' final scores plus the points left in
// the world make up the initial sum.
bool pointsConserved(const GameOutcome& game);

class Tally {
public:
    // `blockSize` games form a seat-rotation block: the size of the list.
    explicit Tally(int blockSize);

    // Adds game `game`. Each game must be added (or counted lost) at most once, and every
    // game of a block must have the same robots.
    void add(int game, const GameOutcome& outcome);
    // Counts game `game` as one that gave no result; its block leaves the paired comparison.
    // `blamed`, when not empty, is the strategy whose robot faulted.
    void addLost(int game, const std::string& blamed = {});

    // Strategies by mean score, highest first (ties by name), each with its paired comparison
    // against the rank above; then, with no games, strategies only blamed for faults.
    std::vector<StrategyRow> ranking() const;
    // Every pair of `rows` (this tally's ranking; rows without games left out) compared over
    // the complete blocks, in rank order: (0, 1), (0, 2), ..., (1, 2), ... Pairs of fewer than
    // two blocks are not compared: they keep p = 1, take no part in the correction and are
    // not separated.
    std::vector<PairComparison> comparisons(const std::vector<StrategyRow>& rows) const;
    const Totals& totals() const { return totals_; }
    BlockCounts blocks() const;
    int blockSize() const { return blockSize_; }

private:
    struct Strategy {
        std::string name;
        std::int64_t games = 0;
        std::int64_t winUnits = 0;
        IntegerStats score;
        // Over complete blocks: the sums of its robots' scores in each block, and its robots
        // in a block (the same in every block).
        IntegerStats blockSums;
        std::int64_t blockRobots = 0;
        std::int64_t alive = 0;
        std::int64_t turns = 0;
        TimeHistogram decisionTimes;
        TimeHistogram miningTimes;
        std::int64_t forfeits = 0;  // games in which one of its robots forfeited
    };
    // A block some of whose games are still to come; per strategy index, the scores and the
    // robots of the games it has.
    struct OpenBlock {
        int results = 0;
        int lost = 0;
        std::vector<std::int64_t> scores;
        std::vector<std::int64_t> robots;
    };
    // For two strategies (by name, first < second), over complete blocks: the integer
    // differences S_first * n_second - S_second * n_first of their score sums S and robot
    // counts n, which are `scale` = n_first * n_second times the difference of the means.
    struct PairSums {
        IntegerStats difference;
        std::int64_t scale = 0;
    };

    std::size_t strategyIndex(const std::string& name);
    OpenBlock& openBlock(int game);
    void closeIfFull(int game);
    void addPairs(const OpenBlock& block);
    void addBlockSums(const OpenBlock& block);
    PairedDifference paired(const std::string& upper, const std::string& lower) const;
    // The per-block differences of upper minus lower, scaled to means per robot: their
    // IntegerStats and the scale that divides them (none when the pair met in no block).
    std::optional<std::pair<IntegerStats, double>> differences(const std::string& upper,
                                                               const std::string& lower) const;
    static StrategyRow row(const Strategy& s);

    int blockSize_;
    std::vector<Strategy> strategies_;  // in order of first appearance
    Totals totals_;
    std::map<std::int64_t, OpenBlock> open_;  // by block number
    std::map<std::pair<std::string, std::string>, PairSums> pairs_;
    std::int64_t completeBlocks_ = 0;
    std::int64_t spoiledBlocks_ = 0;     // every game came, but not all with a result
    std::map<std::string, int> faults_;  // by strategy blamed
};

}  // namespace quarlow::arena
