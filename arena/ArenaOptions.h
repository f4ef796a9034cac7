// ArenaOptions: what one run of the arena plays, described once as data, the command-line
// parser that fills it and the command line made back from it (replayArguments). Parsing runs
// no code of a robot library: it notes the paths of --load and the items of --robots, which
// readLineUp reads against the registry once the libraries are loaded (RobotSetup.h). The parser scans with getopt_long (CommandLine.h) and its global state, so
// call it from one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExitStatus.h"
#include "Game.h"
#include "ProgramProcess.h"
#include "Schedule.h"

namespace quarlow::arena {

// The longest pause after each turn that --pause-us takes, in microseconds; the merge of run
// files holds their rows to it too.
inline constexpr int MaxPauseUs = 10'000;

// The most games --jobs may play at once. Each is a process of up to 11 threads with a pipe
// in the parent: 256 of them stay far below the usual limits on processes and open files
// (1024), and are more than the cores of nearly any machine, while 100000 exhaust them.
inline constexpr int MaxJobs = 256;

struct ArenaOptions {
    int games = 1000;
    LineUp robots{"1", "2", "3", "4", "5"};  // strategy words, seat order of game 0
    // --robots as given, split at its commas; read into robots by readLineUp. Empty: not given.
    std::vector<std::string> robotList;
    std::vector<std::string> libraries;  // --load, in order; loaded after parsing
    // --program NAME=COMMAND as given, in order, each one the parser found well formed: a robot
    // program under its strategy name, with programLimits and sandboxed unless unsandboxed
    // (programSetups). Declared as strategies after the libraries are loaded (RobotSetup.h).
    std::vector<std::string> programs;
    bool unsandboxed = false;     // --unsandboxed: run every program outside the sandbox
    // With programs, or a job for every core: each game process (and its programs) on one
    // core of its own (CorePins); --no-pin: not.
    bool pinCores = true;
    ProgramLimits programLimits;  // --program-startup, --program-call, --program-cpu
    int jobs = 1;                           // parseArguments defaults it to defaultJobs()
    TurnOrder order = TurnOrder::Rotation;
    int pauseUs = 200;                  // pause after each turn; used only in race
    std::optional<std::uint64_t> seed;  // the run's seed; none: drawn when the run starts
    int firstGame = 0;                  // the games played are firstGame .. firstGame+games-1
    // A game still running after this long is killed and has no result. No real game comes
    // near it: the slowest of 600 measured at the longest pause (5 and 10 robots) ran 1.7 s.
    int gameTimeoutSeconds = 600;
    // --focus: the strategies the report puts first, by name or number as --robots takes
    // them (a run keeps their names); empty: every strategy that is not one of the numbered
    // types.
    std::vector<std::string> focus;
    // --precision: play whole blocks until every mean-score interval is at most this many
    // points either side of its mean, with --games as the cap; none: play --games.
    std::optional<double> precision;
    // A robot call (its decision, its move, its mining, its making) still running after this
    // long ends its game, which has no result, and names the robot. The slowest call of the
    // built-in robots takes well under a millisecond.
    int callTimeoutMs = 1000;
    std::string csvPath;                  // empty: no CSV
    std::string svgPath;                  // empty: no SVG
    std::uint64_t replaySeed = 0;         // Action::Replay: the seed of the game to play again
    std::string recordPath;               // Action::Replay: its replay file; empty: none
    int dumpSeat = -1;                    // Action::Replay: the seat of --dump-requests, or -1
    std::string dumpPath;                 // where that seat's requests go
    std::string programStderrPath;        // --program-stderr: every call's standard error
    std::vector<std::string> mergeFiles;  // Action::Merge: the CSV files, in order
};

struct ParsedCommand {
    // Run: play and rank; Replay: play one game and print its log; Merge: rank CSV files.
    enum class Action { Run, Replay, Merge, Help, Error };
    Action action = Action::Run;
    ArenaOptions options;
    std::string error;  // for Action::Error: one line, no newline
};

// Parses argv[1..argc-1]. Never exits, prints or loads, and leaves argv as it is.
ParsedCommand parseArguments(int argc, char** argv);
// The same on a list of arguments without the program name.
ParsedCommand parseArguments(const std::vector<std::string>& args);

// Reads a list of 5 to 10 strategy names and numbers (the items of --robots) into the words of
// their strategies in the process's registry; returns the error line, empty when the whole
// list is read.
std::string readLineUp(const std::vector<std::string>& items, LineUp& words);

// The robot programs of the run, each with the run's limits and sandboxing.
std::vector<ProgramSetup> programSetups(const ArenaOptions& run);

// The words, after the program's name, of the command that plays one game of `run` again: its
// seed and its seats (strategy words, seat order), then every option of the run that changes
// how that game is played (--load, --call-timeout, --program, the programs' limits,
// --unsandboxed) when it is not at its default. Made from the parser's own option table, so
// parseArguments reads them back as the run had them.
std::vector<std::string> replayArguments(const ArenaOptions& run, std::uint64_t seed,
                                         const LineUp& seats);

// Once the line-up is read: each --focus must name a strategy of it (and is kept by that
// strategy's name), and --precision needs --games to hold one whole block. Returns the error
// line, empty when both hold. A merge checks its focus once it has read its files.
std::string checkFocusAndBlocks(ArenaOptions& options);

// The --help text: the synopsis and every option with its default.
std::string usage();

// The number of cores this process may run on (its CPU affinity), from 1 to MaxJobs: the
// default of --jobs.
int defaultJobs();

// The registry's strategies as --robots takes them: "1=SortBot, ..., 5=LookaheadBot, Miser".
std::string strategyList();

}  // namespace quarlow::arena
