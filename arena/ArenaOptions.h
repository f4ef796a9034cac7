// ArenaOptions: what one run of the arena plays, and the command-line parser that fills it.
// Parsing runs no code of a robot library: it notes the paths of --load and the text of
// --robots, which readLineUp reads against the registry once the libraries are loaded
// (RobotSetup.h). The parser uses getopt_long and its global state, so call it from one
// thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Game.h"
#include "ProgramProcess.h"
#include "Schedule.h"

namespace quarlow::arena {

// The longest pause after each turn that --pause-us takes, in microseconds; the merge of run
// files holds their rows to it too.
inline constexpr int MaxPauseUs = 10'000;

// Exit status for a bad command line (EX_USAGE of sysexits.h).
inline constexpr int UsageStatus = 64;

// The most games --jobs may play at once. Each is a process of up to 11 threads with a pipe
// in the parent: 256 of them stay far below the usual limits on processes and open files
// (1024), and are more than the cores of nearly any machine, while 100000 exhaust them.
inline constexpr int MaxJobs = 256;

struct ArenaOptions {
    int games = 1000;
    LineUp robots{"1", "2", "3", "4", "5"};  // strategy words, seat order of game 0
    std::optional<std::string> robotList;    // --robots as given; read into robots by readLineUp
    std::vector<std::string> libraries;      // --load, in order; loaded after parsing
    // --program, in order: each a robot program under its strategy name, with the limits of
    // --program-startup, --program-call and --program-cpu and sandboxed unless --unsandboxed.
    // Declared as strategies after the libraries are loaded (RobotSetup.h).
    std::vector<ProgramSetup> programs;
    std::vector<std::string> programTexts;  // the values of --program as given, in order
    bool unsandboxed = false;               // --unsandboxed: run every program outside the sandbox
    ProgramLimits programLimits;            // the limits of every program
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
    std::vector<std::string> mergeFiles;  // Action::Merge: the CSV files, in order
};

struct ParsedCommand {
    // Run: play and rank; Replay: play one game and print its log; Merge: rank CSV files.
    enum class Action { Run, Replay, Merge, Help, Error };
    Action action = Action::Run;
    ArenaOptions options;
    std::string error;  // for Action::Error: one line, no newline
};

// Parses argv[1..argc-1]. Never exits, prints or loads; may permute argv as getopt_long does.
ParsedCommand parseArguments(int argc, char** argv);
// The same on a list of arguments without the program name.
ParsedCommand parseArguments(const std::vector<std::string>& args);

// Reads a comma-separated list of 5 to 10 strategy names and numbers (the value of --robots)
// into the words of their strategies in the process's registry; returns the error line, empty
// when the whole list is read.
std::string readLineUp(std::string_view text, LineUp& words);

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
