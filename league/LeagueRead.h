// LeagueRead: what a reader of a league asks of its database, for status and the web pages:
// the plan, the entries and their versions, each candidate's standing against each benchmark
// of its pool, the games with filters and paging, one game in full (its seed, line-up, the
// entries' snapshots, the stored scores) and the arena command that plays it again. Every
// figure is computed from the stored rows on each call; nothing is cached. Functions over a
// connection the caller owns and uses from one thread; a reader may run beside `run` (WAL
// lets it read the last committed block while the next is written).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Store.h"

namespace quarlow::league {

// Opens the league at `path` (a SQLite file or a PostgreSQL URL) for reading and writing,
// migrated to this build's schema; throws StoreError when it is missing or not a league.
Database openLeague(const std::string& path);

// The league's evaluation plan.
struct PlanRow {
    std::uint64_t seedKey = 0;
    int seats = 5;                    // robots per game, the candidate one of them
    int maxBlocks = 0;                // the most blocks a candidate plays
    std::optional<double> precision;  // the half-width that ends an evaluation sooner
};
PlanRow readPlan(Database& db);

// Where an entry's evaluation stands.
enum class EvaluationState {
    None,       // never played (a built-in benchmark, or a candidate not yet run)
    Running,    // begun, not ended: `run` goes on with it
    Settled,    // every comparison with a benchmark of its pool is established
    Precision,  // its mean score is known to the plan's precision
    Cap,        // it played the plan's most blocks
};
const char* stateName(EvaluationState state);  // "none", "running", "settled", ...

// An entry: one immutable version of a robot.
struct EntryRow {
    std::int64_t id = 0;
    std::string name;         // as added, "Py"
    int version = 1;          // 1, 2, ...
    std::string kind;         // builtin, strategy, program, library
    std::string source;       // a type word, a program's command, a library's file name
    std::string contentHash;  // of its copy in the store; empty for a built-in or strategy
    bool benchmark = false;
    bool retired = false;
    std::string addedAt;  // UTC, ISO 8601
    EvaluationState state = EvaluationState::None;
    int blocks = 0;  // blocks of its evaluation stored so far

    // "Py" for version 1, "Py v2" after: how every report names it.
    std::string label() const;
};
// Every entry, by name and then version.
std::vector<EntryRow> readEntries(Database& db);
std::optional<EntryRow> readEntry(Database& db, std::int64_t id);

// A candidate against one benchmark of its pool, over the blocks both sat in: per block, the
// candidate's mean score per robot minus the benchmark's; the mean of those, its 95%
// interval, and the verdict of Holm's correction over the candidate's comparisons.
struct Standing {
    std::int64_t candidateId = 0;
    std::int64_t benchmarkId = 0;
    std::string candidate;  // labels
    std::string benchmark;
    std::int64_t blocks = 0;
    double difference = 0.0;
    double low = 0.0;  // the interval; infinite with fewer than two blocks
    double high = 0.0;
    double adjustedP = 1.0;
    enum class Verdict { Better, Worse, NotEstablished } verdict = Verdict::NotEstablished;
};
// The standings of candidate `candidateId` against each benchmark of its evaluation's pool,
// in pool order; empty for an entry never evaluated.
std::vector<Standing> readStandings(Database& db, std::int64_t candidateId);

// A paired difference between two entries on the games both played: per block both played,
// first's mean score per robot minus second's.
struct PairedDifference {
    std::int64_t blocks = 0;
    std::int64_t games = 0;  // the first's games in those blocks
    double difference = 0.0;
    double low = 0.0;
    double high = 0.0;
    double p = 1.0;  // two-sided, uncorrected
};
PairedDifference readPairedDifference(Database& db, std::int64_t firstId, std::int64_t secondId);

// Which games to list, and the page of them.
struct GameFilter {
    std::optional<std::int64_t> candidateId;  // games of this candidate's evaluation
    std::optional<std::int64_t> entryId;      // games this entry sat in (any role)
    std::optional<std::int64_t> block;
    int offset = 0;
    int limit = 50;
};
struct SeatRow {
    int seat = 0;
    std::int64_t entryId = 0;
    std::string entry;  // label
    int score = 0;
    int hp = 0;
    bool alive = false;
    int turns = 0;
    std::string forfeit;  // empty when it played to the end
};
struct GameRow {
    std::int64_t id = 0;
    std::int64_t candidateId = 0;
    std::string candidate;
    std::int64_t block = 0;
    int candidateSeat = 0;
    std::uint64_t seed = 0;
    bool stalled = false;
    int remainingSum = 0;
    std::vector<SeatRow> seats;  // seat order
};
// The games the filter selects, by candidate, block and seat, one page of them.
std::vector<GameRow> readGames(Database& db, const GameFilter& filter);
// How many games the filter selects in all (offset and limit ignored).
std::int64_t countGames(Database& db, const GameFilter& filter);
std::optional<GameRow> readGame(Database& db, std::int64_t gameId);

// The arguments (after the program's own path) of `quarlow-arena` that plays game `gameId`
// again from its seed and its entries' snapshots in the store (copied there from the database
// first when missing): --replay SEED --robots LIST, with --program and --load for the entries
// that need them. Throws for an unknown game.
std::vector<std::string> replayArguments(Database& db, std::int64_t gameId);

// The directory the entries' snapshots are played from: the league's store beside its SQLite
// file (FILE.store), or the snapshot cache of a PostgreSQL league (Database::snapshotCache).
std::string storeDirectory(Database& db);

}  // namespace quarlow::league
