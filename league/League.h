// League: what changes a league: making one, adding entries (their snapshots copied into the
// store, refused before they are stored when they cannot play), promoting and retiring them,
// and the run that plays the evaluations. The run writes each block in one transaction, so a
// run stopped at any moment and started again loses no finished block, counts none twice,
// and ends with exactly the rows of an uninterrupted run. Functions over a connection the
// caller owns, from the process's one thread (the run forks its game processes from it).
#pragma once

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
    bool progress = false;  // the progress line on standard error
    bool unsandboxed = false;
    // Asked while games are played; true stops the run, keeping every block finished.
    std::function<bool()> stopRequested;
    // Tests: called after each block is committed, with the candidate and the block.
    std::function<void(std::int64_t candidate, std::int64_t block)> afterBlock;
};
struct RunEnd {
    EntryRow candidate;
    EvaluationState state = EvaluationState::Running;  // Running: stopped before its end
    int blocks = 0;
    std::string why;  // the sentence the command prints
};
// Plays every candidate's evaluation that has not ended, oldest entry first. Throws
// LeagueError when a game gives no result (its block is not stored).
std::vector<RunEnd> runLeague(Database& db, const RunRequest& request);

// The standings as `status` prints them.
std::string statusText(Database& db);

// A UTC time stamp for the rows: 2027-01-03T03:30:00Z.
std::string nowText();

}  // namespace quarlow::league
