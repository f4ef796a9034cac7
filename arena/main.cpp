// The quarlow-arena program: plays many real games with the robots given on the command line,
// each in a child process, and ranks the strategies. See usage() for the options.
// Exit status: 0 when every game gave a result and conserved its points; 2 after a
// conservation failure or a game without a result; 130 or 143 when SIGINT or SIGTERM stopped
// the run; 64 for a bad command line; 1 after any other error, a report or a file that could
// not be written among them (reported on standard error, and taking precedence over 2, 130
// and 143, since the run's results are then incomplete).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ArenaOptions.h"
#include "GamePool.h"
#include "OutputFile.h"
#include "Progress.h"
#include "Report.h"
#include "Tally.h"

namespace {

using namespace quarlow::arena;

constexpr int FailureStatus = 2;
constexpr int ErrorStatus = 1;
const std::string Prefix = "quarlow-arena: ";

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
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            throw std::runtime_error(std::string("cannot write standard output: ") +
                                     std::strerror(n < 0 ? errno : EIO));
        }
        written += static_cast<std::size_t>(n);
    }
}

std::unique_ptr<OutputFile> openOutput(const std::string& path) {
    return path.empty() ? nullptr : std::make_unique<OutputFile>(path);
}

std::string lineUp(const std::vector<int>& types) {
    std::string text;
    for (int type : types) text += (text.empty() ? "" : ", ") + robotName(type);
    return text;
}

void reportLost(const GameResult& result, const ArenaOptions& options, ProgressLine& progress) {
    progress.finish();  // the message gets a line of its own; the next update redraws
    std::cerr << Prefix << "game " << result.game << " ("
              << lineUp(seatOrder(options.robots, result.game)) << "): " << result.error << "\n";
}

struct Played {
    int done;        // games with a result or lost, fewer than asked when interrupted
    double seconds;  // wall time
};

// Plays every game, feeding the tally and the CSV as the results come, until the games are
// done or a signal stops the run. This process never starts a thread of its own, so each fork
// in runGames copies a process with a single thread; the robot threads exist only in the
// children.
Played playAll(const ArenaOptions& options, Tally& tally, std::ostream* csv) {
    ProgressLine progress(std::cerr, isatty(STDERR_FILENO) == 1, options.games);
    const auto start = std::chrono::steady_clock::now();
    const PoolSettings settings{options.games, options.jobs,
                                std::chrono::seconds(options.gameTimeoutSeconds),
                                [] { return StopSignals::received() != 0; }};
    const int done = runGames(
        settings,
        [&options](int game) { return playSeatedGame(options.robots, game, options.pauseUs); },
        [&](const GameResult& result) {
            if (!result.outcome) {
                tally.addLost();
                reportLost(result, options, progress);
                return;
            }
            tally.add(*result.outcome);
            if (csv) writeCsvRows(*csv, result.game, *result.outcome);
        },
        [&progress](int done) { progress.update(done); });
    progress.finish();
    return {done, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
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

int runArena(const ArenaOptions& options) {
    const StopSignals signals;  // from here on SIGINT and SIGTERM end the run, not the process
    const auto csv = openOutput(options.csvPath);
    const auto svg = openOutput(options.svgPath);
    if (csv) writeCsvHeader(csv->stream());

    Tally tally;
    const Played played = playAll(options, tally, csv ? &csv->stream() : nullptr);
    const std::vector<StrategyRow> rows = tally.ranking();
    RunInfo info{options.games, options.robots, options.pauseUs, options.jobs, played.seconds};
    if (played.done < options.games) info.interruptedAfter = played.done;
    std::ostringstream report;
    printReport(report, info, rows, tally.totals());
    if (svg) writeSvg(svg->stream(), rows, tally.totals().played);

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
    if (info.interruptedAfter) return 128 + StopSignals::received();
    return tally.totals().failed() ? FailureStatus : 0;
}

}  // namespace

int main(int argc, char** argv) {
    occupyStandardDescriptors();
    const ParsedCommand command = parseArguments(argc, argv);
    if (command.action == ParsedCommand::Action::Error) {
        std::cerr << command.error << "\n";
        return UsageStatus;
    }
    try {
        if (command.action == ParsedCommand::Action::Help) {
            writeStandardOutput(usage());
            return 0;
        }
        return runArena(command.options);
    } catch (const std::exception& e) {
        std::cerr << Prefix << e.what() << "\n";
        return ErrorStatus;
    }
}
