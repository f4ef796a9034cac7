// Merge: reads CSV files the arena wrote and feeds their games to one tally, exactly as one
// run of all those games would have. It streams: it holds the rows of one game at a time, the
// tally's sums and open blocks, and the ranges of game numbers read so far. A file that is not
// whole and well-formed, or whose games belong to another run (another seed, line-up or turn
// order), is refused with its name, the line and the reason. Owned by the arena's main; one
// thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Game.h"
#include "Schedule.h"
#include "Tally.h"

namespace quarlow::arena {

// A CSV the merge refuses; what() is "FILE:LINE: reason".
class MergeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The game numbers read, as ranges of consecutive numbers.
class GameSet {
public:
    // Adds `game`; false when it was there already.
    bool insert(int game);

    std::int64_t count() const { return count_; }
    // The lowest and highest numbers; only when count() > 0.
    int first() const { return ranges_.begin()->first; }
    int last() const { return ranges_.rbegin()->second; }
    // The numbers between first() and last() that are not in the set.
    std::int64_t missing() const { return std::int64_t{last()} - first() + 1 - count_; }

private:
    std::map<int, int> ranges_;  // first -> last, disjoint and not adjacent
    std::int64_t count_ = 0;
};

// One line of the CSV, read.
struct CsvRow {
    int game = 0;
    int seat = 0;
    bool lost = false;     // the game gave no result: robot, the sums and the flags are unset
    RobotOutcome robot{};  // name, start cell, score, hp, alive, turns, thread time
    int initialSum = 0;
    int remainingSum = 0;
    bool stalled = false;
    bool conserved = false;
    std::uint64_t seed = 0;
    std::string type;  // the strategy's word: its number, or its name
    std::uint64_t runSeed = 0;
    TurnOrder order = TurnOrder::Rotation;
    int pauseUs = 0;
};

// Reads one data line (without its newline); throws std::invalid_argument with the reason.
CsvRow parseCsvRow(const std::string& line);

class CsvMerge {
public:
    // Reads the whole of one CSV named `name` (for messages). Throws MergeError, and then
    // nothing more should be read.
    void read(std::istream& in, const std::string& name);

    // After reading: whether no game was read at all.
    bool empty() const { return !tally_.has_value(); }
    // Only when some game was read: the run's plan, its tally and the games read.
    const Plan& plan() const { return plan_; }
    const Tally& tally() const { return *tally_; }
    const GameSet& games() const { return games_; }

private:
    [[noreturn]] void fail(int line, const std::string& reason) const;
    void takeRow(const CsvRow& row, int line);
    void closeGame();
    void checkGameRows() const;
    void checkRun(const Plan& plan) const;

    std::string file_;  // the file being read
    // The game being gathered: its rows so far, seat 0 first, and the line of its first row.
    std::vector<CsvRow> rows_;
    int gameLine_ = 0;
    // What the first game fixed, and where it was read.
    Plan plan_;
    std::string planWhere_;
    std::optional<Tally> tally_;
    GameSet games_;
};

}  // namespace quarlow::arena
