// LeagueData: what the league's web pages read of a league, as plain values, and the interface
// the server reads them through. The store implements it over its database (prepared
// statements, aggregates kept as blocks land); the tests implement it in memory. The server
// calls it from several threads at once, so an implementation guards its own state (a lock,
// or a connection per thread); the server owns none of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarlow::league::web {

// One entry's line of the leaderboard: its mean score per game with a confidence interval.
struct Standing {
    std::int64_t entryId = 0;
    std::string name;  // as the user gave it: markup, quotes, anything
    int version = 1;
    std::string state;  // where its evaluation stands: "none", "running", "settled", ...
    std::int64_t games = 0;
    std::int64_t forfeits = 0;
    double mean = 0;
    double low = 0;  // the interval around the mean
    double high = 0;
};

struct Leaderboard {
    std::int64_t blocks = 0;  // blocks stored so far, over every evaluation
    std::int64_t games = 0;
    std::vector<Standing> rows;  // best first
};

struct EntryVersion {
    std::int64_t entryId = 0;
    int number = 1;
    std::string label;   // how the league names it: "Py", "Py v2"
    std::string source;  // what it plays: a type word, a program's command, a file name
    std::string addedAt;
};

// The entry against one benchmark robot over the blocks both sat in: per block, the entry's
// mean score minus the benchmark's; their mean and its interval, and the verdict.
struct Evidence {
    std::string benchmark;
    std::int64_t blocks = 0;
    double difference = 0;
    double low = 0;
    double high = 0;
    std::string verdict;  // "better", "worse" or "not established"
};

// The entry's interval after a block: how it narrows as blocks are played.
struct IntervalAfter {
    std::int64_t block = 0;
    double low = 0;
    double high = 0;
};

struct EntryDetail {
    Standing standing;
    std::vector<EntryVersion> versions;
    std::vector<Evidence> evidence;
    std::vector<IntervalAfter> narrowing;  // by block, first to last
};

struct Seat {
    std::int64_t entryId = 0;
    std::string name;
    int score = 0;
    bool forfeit = false;
};

struct GameRow {
    std::int64_t id = 0;
    std::int64_t block = 0;
    std::uint64_t seed = 0;
    std::vector<Seat> seats;  // in seat order
};

// Which games a games page lists: every field given narrows it. `seat` (from 0) with `entry`
// asks for the entry at that seat, without `entry` for any game with that seat; the score
// range applies to the entry's score, or to any seat's without `entry`.
struct GameFilter {
    std::optional<std::int64_t> entry;
    std::optional<std::int64_t> block;
    std::optional<bool> forfeits;  // true: games with a forfeit; false: games without
    std::optional<int> seat;
    std::optional<int> minScore;
    std::optional<int> maxScore;
    std::int64_t offset = 0;
    int limit = 50;

    bool operator==(const GameFilter&) const = default;
};

struct GamePage {
    std::int64_t total = 0;  // games the filter matches, over every page
    std::vector<GameRow> rows;
};

// A stored game played again from its seed and its entries' snapshots.
struct ReplayedGame {
    std::string replay;       // the replay file's text (replay-format.md)
    std::vector<int> scores;  // the final scores the replay ends with, in seat order
};

class LeagueData {
public:
    virtual ~LeagueData() = default;

    virtual Leaderboard leaderboard() = 0;
    // Nothing when there is no such entry.
    virtual std::optional<EntryDetail> entry(std::int64_t id) = 0;
    virtual GamePage games(const GameFilter& filter) = 0;
    virtual std::optional<GameRow> game(std::int64_t id) = 0;
    // Plays game `id` again. Nothing when there is no such game or it cannot be played again
    // (an entry's snapshot gone); `why` then says why.
    virtual std::optional<ReplayedGame> replay(std::int64_t id, std::string& why) = 0;
};

}  // namespace quarlow::league::web
