// League: what changes a league: making one, adding entries (their snapshots copied into the
// store, refused before they are stored when they cannot play), promoting and retiring them,
// and the run that plays the evaluations (Worker.h). The run writes whole blocks in transactions
// (the blocks finished within 0.1 s of one another), so runs started together, stopped at any
// moment and started again lose no finished block, count none twice, and end with exactly the
// rows of one uninterrupted run. Functions over a connection the
// caller owns, from the process's one thread (the run forks its game processes from it).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "LeagueRead.h"
#include "Sqlite.h"

namespace quarlow::league {

// A request the league refuses, with the reason in words.
class LeagueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most a program's directory may hold to be copied into the store.
inline constexpr std::uintmax_t MaxProgramBytes = 16u << 20;
inline constexpr int MaxProgramFiles = 1000;

struct InitRequest {
    std::optional<std::uint64_t> seed;  // none: drawn
    int seats = 5;                      // 5 to 10
    int maxBlocks = 200;                // the most blocks one candidate plays
    std::optional<double> precision;    // ends an evaluation once its mean is known this well
};
// Makes a league in the new file `path` with the five built-ins as benchmarks; returns its
// seed key. Throws LeagueError when the file exists or the request is out of range.
std::uint64_t initLeague(const std::string& path, const InitRequest& request);

struct AddRequest {
    enum class Kind { Program, Library, Strategy };
    std::string name;
    Kind kind = Kind::Strategy;
    std::string what;  // the command, the library's path, the strategy's name or number
    bool benchmark = false;
    bool unsandboxed = false;  // the program's greeting is checked outside the sandbox
};
// Stores the next version of NAME; throws LeagueError, storing nothing, for what cannot play.
EntryRow addEntry(Database& db, const AddRequest& request);

// The entry `name` names: "NAME" its latest version, "NAME v2" that version.
EntryRow entryNamed(Database& db, const std::string& name);
// Makes it a benchmark of the evaluations begun from now on.
EntryRow promoteEntry(Database& db, const std::string& name);
// Takes it out of the pool of later evaluations and out of the run.
EntryRow retireEntry(Database& db, const std::string& name);

struct RunRequest {
    int jobs = 1;
    bool progress = false;  // the progress line on standard error, and refused blocks said
    bool unsandboxed = false;
    // How long a claim on blocks holds without being renewed; the run renews it at a third.
    std::chrono::milliseconds lease{60000};
    // Asked while games are played; true stops the run, keeping every block finished.
    std::function<bool()> stopRequested;
    // Tests: called after each block is committed, with the candidate and the block.
    std::function<void(std::int64_t candidate, std::int64_t block)> afterBlock;
    // Tests: called before each transaction that stores finished blocks, with the candidate
    // and the blocks; what it does (waiting past the lease, say) happens before the store.
    std::function<void(std::int64_t candidate, const std::vector<std::int64_t>& blocks)>
        beforeStore;
};
struct RunEnd {
    EntryRow candidate;
    EvaluationState state = EvaluationState::Running;  // Running: stopped before its end
    int blocks = 0;
    std::string why;  // the sentence the command prints
};
// Plays every candidate's evaluation that has not ended as one worker of any number running
// at once on the league (in this process, others, other machines): it claims a few blocks of
// the oldest evaluation with blocks to claim, plays them, stores them, and again, waiting
// while the others hold every claim, until every evaluation has ended or it is stopped (its
// claims then given back). Each evaluation ends where one run alone would end it. Throws
// LeagueError when a game gives no result (its block is not stored).
std::vector<RunEnd> runLeague(Database& db, const RunRequest& request);

// The standings as `status` prints them.
std::string statusText(Database& db);

// A UTC time stamp for the rows: 2027-01-03T03:30:00Z.
std::string nowText();

}  // namespace quarlow::league
