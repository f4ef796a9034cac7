// The quarlow-arena program: plays many real games with the robots given on the command line,
// each in a child process, and ranks the strategies; or plays one game again from its seed
// (--replay); or ranks the CSV files of a run's shards as one run (--merge). See usage().
// Exit status: 0 when every game gave a result and conserved its points; 2 after a
// conservation failure or a game without a result; 130 or 143 when SIGINT or SIGTERM stopped
// the run; 64 for a bad command line; 1 after any other error, a report or a file that could
// not be written among them (reported on standard error, and taking precedence over 2, 130
// and 143, since the run's results are then incomplete).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ArenaOptions.h"
#include "CorePins.h"
#include "ExitStatus.h"
#include "FilePaths.h"
#include "GamePool.h"
#include "LostGames.h"
#include "Merge.h"
#include "OutputFile.h"
#include "ObserverList.h"
#include "PrecisionPlay.h"
#include "ProgramCalls.h"
#include "ProcessGroup.h"
#include "Programs.h"
#include "Progress.h"
#include "Recorder.h"
#include "ReplayFile.h"
#include "ReplayWatch.h"
#include "Report.h"
#include "RobotFault.h"
#include "RobotSetup.h"
#include "Schedule.h"
#include "SeatedGame.h"
#include "Seating.h"
#include "ShownText.h"
#include "StopSignals.h"
#include "Tally.h"
#include "UniqueFd.h"
#include "WriteAll.h"

namespace {

using namespace quarlow::arena;
using quarlow::Game;
using quarlow::GameOptions;
using quarlow::OutputFile;
using quarlow::TurnOrder;

using quarlow::ErrorStatus;
using quarlow::FailureStatus;
using quarlow::UsageStatus;
const std::string Prefix = "quarlow-arena: ";
// The fewest games a child of a run with robot programs plays (while that many are left): a
// sandboxed Python program's start costs the CPU of 20 to 40 games of the Python starter. More
// starts fewer programs, but lets one job play on alone for up to that many games at the end
// (docs/performance.md, "Robot programs").
constexpr int ProgramMinBatch = 128;

// Makes sure descriptors 0, 1 and 2 are open, so no file the arena opens becomes one of them
// (a CSV opened as descriptor 1 would receive the report). A missing one gets /dev/null opened
// read-only: reads find nothing, and writes fail with EBADF as on the closed descriptor, so a
// report sent to a closed standard output is still reported as lost.
void occupyStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is fd, since those below it are open.
        if (open("/dev/null", O_RDONLY) != fd) _exit(ErrorStatus);
    }
}

// Writes all of text to standard output; throws std::runtime_error with the system's reason.
void writeStandardOutput(const std::string& text) {
    std::cout.flush();  // nothing goes through std::cout; keep any order anyway
    if (const int error = quarlow::writeAll(STDOUT_FILENO, text)) {
        throw std::runtime_error(std::string("cannot write standard output: ") +
                                 std::strerror(error));
    }
}

std::unique_ptr<OutputFile> openOutput(const std::string& path) {
    return path.empty() ? nullptr : std::make_unique<OutputFile>(path);
}

// Names game `game`, which gave no result, and the robot to blame; when its robot programs
// wrote to their standard error, with their last lines and the command that replays the game,
// as a forfeit is named.
void reportLost(int game, const GameResult& result, const Plan& plan, const LostGames& lost,
                ProgressLine& progress) {
    progress.finish();  // the message gets a line of its own; the next update redraws
    std::string text = Prefix + LostGames::describe(plan, game, result) + "\n";
    if (const std::string words = lastWordsText(lost.lostGame(plan, game, result));
        !words.empty()) {
        text += words + "    replay: " + lost.replayCommand(plan, game) + "\n";
    }
    std::cerr << text;
}

// The plan of the run the options ask for; a seed is drawn when none was given.
Plan planOf(const ArenaOptions& options) {
    const bool race = options.order == TurnOrder::Race;
    return Plan{options.robots, options.seed ? *options.seed : drawRunSeed(), options.order,
                race ? options.pauseUs : 0};
}

// The games of `playing` that look stuck, each with the robot and call it waits on.
std::vector<StuckGame> stuckGames(const Plan& plan, int first,
                                  const std::vector<Waiting>& playing) {
    std::vector<StuckGame> stuck;
    for (const Waiting& waiting : playing) {
        if (waiting.callSeconds < StuckCallSeconds && waiting.gameSeconds < StuckGameSeconds) {
            continue;
        }
        Waiting inRun = waiting;
        inRun.game = first + waiting.game;
        // The robot and the call, without the game's seed and line-up.
        stuck.push_back({inRun.game, waitText({labelOf(plan, inRun.game), inRun})});
    }
    return stuck;
}

struct Played {
    int done;        // games with a result or lost, fewer than asked when interrupted
    double seconds;  // wall time
    std::optional<PrecisionStop> precision = {};  // how a --precision run stopped
};

// Names each robot that forfeited game `game`, a line each, with the game and its seed.
// Names each robot that forfeited game `game`; for a robot program, with the last lines it
// wrote to its standard error (a Python traceback whole) and the command that replays the game.
void reportForfeits(int game, const quarlow::GameOutcome& outcome, const Plan& plan,
                    const LostGames& lost, ProgressLine& progress) {
    const LineUp seats = plan.seats(game);
    for (std::size_t seat = 0; seat < outcome.robots.size(); ++seat) {
        const quarlow::RobotOutcome& robot = outcome.robots[seat];
        if (robot.forfeit.empty()) continue;
        progress.finish();
        GameResult forfeit{game, {}, "forfeited: " + robot.forfeit, Loss::None,
                           static_cast<int>(seat)};
        std::string text = Prefix + LostGames::describe(plan, game, forfeit) + "\n";
        if (!robot.lastWords.empty()) text += "    its standard error ended with:\n";
        for (const std::string& line : robot.lastWords) {
            text += "    | " + quarlow::shownText(line) + "\n";
        }
        if (seat < seats.size() && isProgram(seats[seat])) {
            text += "    replay: " + lost.replayCommand(plan, game) + "\n";
        }
        std::cerr << text;
    }
}

// The strategy a game without a result is blamed on, or "" when none is.
std::string blamedOn(const Plan& plan, int game, const GameResult& result) {
    const LineUp seats = plan.seats(game);
    if (result.seat < 0 || static_cast<std::size_t>(result.seat) >= seats.size()) return {};
    return strategyOf(seats[static_cast<std::size_t>(result.seat)]).name;
}

// The limits of the robot calls of the run's games, and of a game replayed alike.
CallLimits callLimitsOf(const ArenaOptions& options) {
    const std::chrono::milliseconds call(options.callTimeoutMs);
    // A program's own limits end its part in the game first; the watch is for what they miss.
    return {call, options.programLimits.startup + call, options.programLimits.call + call};
}

// Plays games first .. first + count - 1, feeding the tally and the CSV as the results come,
// until they are done or a signal stops the run; returns the games done. This process never
// starts a thread of its own, so each fork in runGames copies a process with a single thread;
// the robot threads exist only in the children.
int playRange(const ArenaOptions& options, const Plan& plan, int first, int count, Tally& tally,
              LostGames& lost, std::ostream* csv, ProgressLine& progress, int doneBefore) {
    PoolSettings settings{count, options.jobs, std::chrono::seconds(options.gameTimeoutSeconds),
                          [] { return StopSignals::received() != 0; }};
    const CallLimits limits = callLimitsOf(options);
    settings.callTimeout = limits.plain;
    settings.programStartTimeout = limits.programStart;
    settings.programCallTimeout = limits.programCall;
    // Each child starts the run's programs anew, which costs more than a few dozen games.
    if (!options.programs.empty()) settings.minBatch = ProgramMinBatch;
    // A game process and the programs it talks to share its core: a call then hands the core
    // over instead of waking another (bench/program_benchmark.cpp, docs/performance.md). A run
    // with as many jobs as cores (or more) pins its game processes too, so that the system
    // never leaves one core idle while two of them share the other (docs/performance.md).
    std::optional<CorePins> pins;
    if (options.pinCores) pins.emplace();
    if (pins && options.programs.empty() && options.jobs < pins->cores()) pins.reset();
    // Before the first robot of the child's games, whose programs and threads inherit the core;
    // the core is given up once the last result is sent, before its programs end.
    if (pins) settings.atChildStart = [&pins] { pins->enterGames(); };
    settings.atChildEnd = [&pins] {
        if (pins) pins->leaveGames();
        endPrograms();
    };
    std::vector<Waiting> playing;  // as the pool last told
    std::string stuck;             // the games of `playing` that look stuck, for the progress line
    settings.onPlaying = [&](const std::vector<Waiting>& now) {
        playing = now;
        stuck = formatStuck(stuckGames(plan, first, playing));
    };
    const int done = runGames(
        settings,
        [&plan, first](int index) { return playSeatedGame(plan, first + index); },
        [&](const GameResult& result) {
            const int game = first + result.game;
            if (csv) writeCsvRows(*csv, plan, game, result.outcome ? &*result.outcome : nullptr);
            if (!result.outcome) {
                tally.addLost(game, blamedOn(plan, game, result));
                lost.add(plan, game, result);
                reportLost(game, result, plan, lost, progress);
                return;
            }
            tally.add(game, *result.outcome);
            reportForfeits(game, *result.outcome, plan, lost, progress);
        },
        [&progress, &stuck, doneBefore](int done) { progress.update(doneBefore + done, stuck); });
    // A run that stopped early names what each game it left unfinished was waiting on.
    for (const Waiting& waiting : playing) lost.addUnfinished(plan, first, waiting);
    return done;
}

// Plays the run's games: --games of them, or with --precision rounds of whole blocks.
Played playAll(const ArenaOptions& options, const Plan& plan, Tally& tally, LostGames& lost,
               std::ostream* csv) {
    ProgressLine progress(std::cerr, isatty(STDERR_FILENO) == 1, options.games);
    const auto start = std::chrono::steady_clock::now();
    Played played{0, 0.0};
    if (options.precision) {
        const PrecisionGoal goal{*options.precision, plan.size(), options.games};
        played.precision = playToPrecision(goal, tally, [&](int first, int count) {
            return playRange(options, plan, first, count, tally, lost, csv, progress, first);
        });
        played.done = played.precision->games;
    } else {
        played.done = playRange(options, plan, options.firstGame, options.games, tally, lost, csv,
                                progress, 0);
    }
    progress.finish();
    played.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return played;
}

// Runs each step even when one before it failed, so a report that cannot be written costs no
// file and the reverse; returns the errors.
std::vector<std::string> deliver(const std::vector<std::function<void()>>& steps) {
    std::vector<std::string> errors;
    for (const auto& step : steps) {
        try {
            step();
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    }
    return errors;
}

// Ends, when it goes, every process the robots of a run or a replay started and left behind.
class DescendantsEnded {
public:
    DescendantsEnded() { adoptOrphans(); }  // so that what leaves its parent stays a descendant
    DescendantsEnded(const DescendantsEnded&) = delete;
    DescendantsEnded& operator=(const DescendantsEnded&) = delete;
    ~DescendantsEnded() { endDescendants(); }
};

// The file of --program-stderr, made empty, or none; every game process of a run appends to it.
// Throws std::runtime_error when it cannot be opened.
quarlow::UniqueFd openStderrFile(const std::string& path) {
    if (path.empty()) return {};
    quarlow::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC,
                              0644));
    if (!fd) {
        throw std::runtime_error("cannot open --program-stderr '" + path +
                                 "': " + std::strerror(errno));
    }
    return fd;
}

// `program`: the program as invoked, which begins the replay commands of the report.
int runArena(const ArenaOptions& options, const std::string& program) {
    const DescendantsEnded ended;  // what a robot started and left outside its game's group
    const StopSignals signals;  // from here on SIGINT and SIGTERM end the run, not the process
    const auto csv = openOutput(options.csvPath);
    const auto svg = openOutput(options.svgPath);
    if (csv) writeCsvHeader(csv->stream());
    const quarlow::UniqueFd stderrFile = openStderrFile(options.programStderrPath);
    writeProgramStderrTo(stderrFile.get());

    const Plan plan = planOf(options);
    Tally tally(plan.size());
    LostGames lost(program, options);
    const Played played = playAll(options, plan, tally, lost, csv ? &csv->stream() : nullptr);
    endPrograms();
    const std::vector<StrategyRow> rows = tally.ranking();
    // A run to a precision covers the games it played, unless a signal cut it short.
    const bool cut = played.precision ? played.precision->end == PrecisionEnd::Interrupted
                                      : played.done < options.games;
    const int covered = played.precision && !cut ? played.done : options.games;
    RunInfo info{plan,
                 covered,
                 options.firstGame,
                 options.firstGame + (covered - 1),  // bounded by the parser
                 0,
                 std::to_string(options.jobs) + (options.jobs == 1 ? " job, " : " jobs, ") +
                     formatFixed(played.seconds, 1) + " s" +
                     programsNote(options.unsandboxed)};
    if (cut) info.interruptedAfter = played.done;
    info.lost = &lost;
    info.programs = greetedPrograms();
    info.focus = options.focus.empty() ? defaultFocus(rows) : options.focus;
    if (played.precision) {
        info.note =
            describeStop({*options.precision, plan.size(), options.games}, *played.precision);
    }
    std::ostringstream report;
    printReport(report, info, rows, tally.totals(), tally.blocks(), tally.comparisons(rows));
    if (svg) writeSvg(svg->stream(), rows, tally.totals(), info.focus);

    const std::vector<std::string> errors = deliver({
        [&report] { writeStandardOutput(report.str()); },
        [&csv] {
            if (csv) csv->commit();
        },
        [&svg] {
            if (svg) svg->commit();
        },
    });
    for (const std::string& error : errors) std::cerr << Prefix << error << "\n";
    if (!errors.empty()) return ErrorStatus;
    if (info.interruptedAfter) return quarlow::signalStatus(StopSignals::received());
    return tally.totals().failed() ? FailureStatus : 0;
}

// Writes out what the replay's log holds and has not written yet; throws std::runtime_error
// with the system's reason.
void writeLog(ReplayLog& log) {
    std::cout.flush();  // nothing goes through std::cout; keep any order anyway
    if (const int error = log.writeOut(STDOUT_FILENO)) {
        throw std::runtime_error(std::string("cannot write standard output: ") +
                                 std::strerror(error));
    }
}

// What passed its limit, as a predicate of the robot whose code ran (`named`: there is one).
std::string passedLimit(const Passed& passed, bool named) {
    const std::string limit = describeLimit(passed.limit);
    if (passed.call != RobotCall::None) {
        return std::string("did not return from ") + callName(passed.call) +
               " within the call limit of " + limit;
    }
    return std::string(named ? "was playing its turn when the game" : "the game") +
           " passed the time limit of " + limit;
}

// Writes what the replay holds of the game so far: its record up to the stopped call, `call`
// (letters only) stopped for `reason`, and the requests dumped.
using StoppedWriter = std::function<void(const std::string& call, const std::string& reason)>;

// Ends a replay whose robot call, or game, ran past its limit, as the run ends the game's
// process: the log so far, the record and the dump of the game so far (written by
// `writeStopped`), the robot named with the game's seed, status 2.
// Runs on the watch's thread while the game's thread is stuck in the robot's code.
[[noreturn]] void endPassedReplay(const Plan& plan, std::uint64_t seed, const Passed& passed,
                                  ReplayLog& log, const StoppedWriter& writeStopped) {
    log.writeOut(STDOUT_FILENO);
    const LineUp seats = plan.seats(0);
    const bool named = passed.seat >= 0 && static_cast<std::size_t>(passed.seat) < seats.size();
    const std::string name =
        named ? strategyOf(seats[static_cast<std::size_t>(passed.seat)]).name : "";
    const std::string what = passedLimit(passed, named);
    std::string line = Prefix;
    try {
        writeStopped(passed.running != RobotCall::None ? callName(passed.running) : "timeLimit",
                     named ? name + " " + what : what);
    } catch (const std::exception& e) {
        line += std::string(e.what()) + "\n" + Prefix;
    }
    if (named) line += "seat " + std::to_string(passed.seat) + " " + name + " ";
    line += what + " (game seed " + std::to_string(seed) + ")\n";
    quarlow::writeAll(STDERR_FILENO, line);
    endDescendants();
    quarlow::removeTemporaryFiles();
    _exit(FailureStatus);
}

// Plays the one game of the seed with the robots in seat order, in rotation, seated, checked
// and watched as the arena plays it (Seating.h; the call limits and the time limit end it as
// they end a game of the run), and prints its whole log as the program would; a game that fails
// still has its log so far printed, and a robot that broke a rule or ran past a limit is named
// as the run named it. With --record a recorder watches the game and writes its replay, which
// appears once the game has ended, also when a fault or a limit ends it; the file is created
// first, so a bad path fails before the game. Every process the robots started is ended with
// the replay.
// The call as the replay keeps it.
quarlow::replay::Call recordedCall(const quarlow::ProgramCall& call) {
    const char* request = call.kind == quarlow::RequestKind::Decide ? "decide" : "mine";
    return quarlow::replay::keptCall(request, call.sent, call.reply,
                                     call.stderrText.text,
                                     static_cast<std::int64_t>(call.stderrText.cut));
}

int replayGame(const ArenaOptions& options) {
    const DescendantsEnded ended;
    std::istringstream noInput;
    ReplayLog log;
    std::ostream logStream(&log);
    const Plan plan{options.robots, 0, TurnOrder::Rotation, 0};
    GameOptions played = plan.gameOptions(0);
    played.seed = options.replaySeed;
    quarlow::replay::Recorder recorder(played);
    std::optional<quarlow::replay::ReplayFile> replay;
    if (!options.recordPath.empty()) {
        replay.emplace(options.recordPath);
        recorder.addSink(*replay);
    }
    const auto dump = openOutput(options.dumpPath);
    const quarlow::UniqueFd stderrFile = openStderrFile(options.programStderrPath);
    CallOutputs outputs{&std::cerr, stderrFile.get(),
                        static_cast<long long>(options.replaySeed), options.dumpSeat, {}, nullptr};
    if (replay) {
        outputs.also = [&recorder](const quarlow::ProgramCall& call) {
            recorder.called(recordedCall(call));
        };
    }
    ProgramCalls calls(std::move(outputs));
    quarlow::ObserverList watchers{replay ? &recorder : nullptr, &calls};
    // The record and the dump are written once, by the game's thread or by the watch's ending.
    ReplayGuard guard(watchers, calls);
    listenToCalls(&guard);
    CallMarker marker;
    const Seating seating(plan, 0, played, &marker, &guard);
    // What the dumped seat was sent is written whatever the game's end, a fault's or a limit's
    // above all.
    const auto writeDump = [&dump, &calls] {
        if (!dump) return;
        dump->stream() << calls.dumped();
        dump->commit();
    };
    const StoppedWriter writeStopped = [&](const std::string& call, const std::string& reason) {
        guard.finish([&] {
            if (replay) recorder.endStoppedHold(call, reason);
            writeDump();
        });
    };
    // Made before the game and gone after it, so that the robots' destructors are watched too.
    const ReplayWatch watch(marker, callLimitsOf(options),
                            std::chrono::seconds(options.gameTimeoutSeconds),
                            [&plan, &options, &log, &writeStopped](const Passed& passed) {
                                endPassedReplay(plan, options.replaySeed, passed, log,
                                                writeStopped);
                            });
    Game game(noInput, logStream, seating.options());
    try {
        game.runWith(seating.factories());
    } catch (const quarlow::RobotFault& fault) {
        writeLog(log);
        std::cerr << Prefix << fault.what() << "\n";
        // The replay shows the game up to the fault, which is its last line.
        const std::exception_ptr error = std::current_exception();
        guard.finish([&] {
            if (replay) recorder.endWithFault(error);
            writeDump();
        });
        return FailureStatus;
    } catch (const std::exception&) {
        writeLog(log);
        throw;
    }
    writeLog(log);
    guard.finish(writeDump);
    const std::vector<quarlow::RobotOutcome>& robots = game.outcome().robots;
    for (std::size_t seat = 0; seat < robots.size(); ++seat) {
        if (robots[seat].forfeit.empty()) continue;
        std::cerr << Prefix << "seat " << seat << " " << robots[seat].name
                  << " forfeited: " << robots[seat].forfeit << " (game seed " << options.replaySeed
                  << ")\n";
    }
    return game.conserved() ? 0 : FailureStatus;
}

// True when `path` is one of `files` (sameFile: through any spelling or link).
bool isOneOf(const std::string& path, const std::vector<std::string>& files) {
    return std::any_of(files.begin(), files.end(),
                       [&path](const std::string& file) { return quarlow::sameFile(path, file); });
}

// Reads the CSV files into one tally; throws std::runtime_error (MergeError for a malformed
// file) on the first one that cannot be read or merged.
void readAll(const std::vector<std::string>& paths, CsvMerge& merge) {
    for (const std::string& path : paths) {
        std::ifstream in = quarlow::openForReading(path, std::ios::in);
        merge.read(in, path);
    }
    if (merge.empty()) throw std::runtime_error("no games in the files to merge");
}

// The names of the strategies of --focus among the merged rows (by name, or by a numbered
// type's number), or every strategy that is not a numbered type when none was given; nothing,
// with the reason on standard error, for a --focus that names none of them.
std::optional<std::vector<std::string>> focusOf(const std::vector<std::string>& given,
                                                const std::vector<StrategyRow>& rows) {
    if (given.empty()) return defaultFocus(rows);
    std::vector<std::string> names;
    for (const std::string& word : given) {
        const quarlow::Strategy* strategy = quarlow::StrategyRegistry::instance().lookup(word);
        const std::string name = strategy && strategy->number > 0 ? strategy->name : word;
        if (std::none_of(rows.begin(), rows.end(),
                         [&name](const StrategyRow& row) { return row.name == name; })) {
            std::cerr << Prefix << "--focus '" << word << "' is none of the strategies merged\n";
            return std::nullopt;
        }
        names.push_back(name);
    }
    return names;
}

// Ranks the games of the CSV files as one run of them all.
int mergeFiles(const ArenaOptions& options) {
    // Writing the chart over a file still to be read would lose it.
    if (!options.svgPath.empty() && isOneOf(options.svgPath, options.mergeFiles)) {
        std::cerr << Prefix << "--svg '" << options.svgPath << "' is one of the files to merge\n";
        return UsageStatus;
    }
    const auto svg = openOutput(options.svgPath);
    CsvMerge merge;
    readAll(options.mergeFiles, merge);
    const Tally& tally = merge.tally();
    const GameSet& games = merge.games();
    const std::vector<StrategyRow> rows = tally.ranking();
    const int count = static_cast<int>(games.count());
    const std::size_t files = options.mergeFiles.size();
    const std::optional<std::vector<std::string>> focus = focusOf(options.focus, rows);
    if (!focus) return UsageStatus;
    RunInfo info{merge.plan(),
                 count,
                 games.first(),
                 games.last(),
                 static_cast<int>(games.missing()),
                 "merged from " + std::to_string(files) + (files == 1 ? " file" : " files")};
    info.focus = *focus;
    std::ostringstream report;
    printReport(report, info, rows, tally.totals(), tally.blocks(), tally.comparisons(rows));
    if (svg) writeSvg(svg->stream(), rows, tally.totals(), info.focus);

    const std::vector<std::string> errors = deliver({
        [&report] { writeStandardOutput(report.str()); },
        [&svg] {
            if (svg) svg->commit();
        },
    });
    for (const std::string& error : errors) std::cerr << Prefix << error << "\n";
    if (!errors.empty()) return ErrorStatus;
    return tally.totals().failed() ? FailureStatus : 0;
}

}  // namespace

int main(int argc, char** argv) {
    occupyStandardDescriptors();
    ParsedCommand command = parseArguments(argc, argv);
    if (command.action == ParsedCommand::Action::Run ||
        command.action == ParsedCommand::Action::Replay) {
        command.error = prepareRobots(command.options);
        if (!command.error.empty()) command.action = ParsedCommand::Action::Error;
    }
    if (command.action == ParsedCommand::Action::Error) {
        std::cerr << command.error << "\n";
        return UsageStatus;
    }
    try {
        if (command.action == ParsedCommand::Action::Help) {
            writeStandardOutput(usage());
            return 0;
        }
        switch (command.action) {
            case ParsedCommand::Action::Replay: return replayGame(command.options);
            case ParsedCommand::Action::Merge: return mergeFiles(command.options);
            default: return runArena(command.options, argc > 0 ? argv[0] : "quarlow-arena");
        }
    } catch (const std::exception& e) {
        std::cerr << Prefix << e.what() << "\n";
        return ErrorStatus;
    }
}
