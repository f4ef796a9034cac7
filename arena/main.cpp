// The quarlow-arena program: plays many real games with the robots given on the command line,
// each in a child process, and ranks the strategies. See usage() for the options.
// Exit status: 0 when every game gave a result and conserved its points; 2 after a
// conservation failure or a game without a result; 64 for a bad command line; 1 after any
// other error (reported on standard error).
#include <unistd.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "ArenaOptions.h"
#include "GamePool.h"
#include "Progress.h"
#include "Report.h"
#include "Tally.h"

namespace {

using namespace quarlow::arena;

constexpr int FailureStatus = 2;

// Opens an output file named on the command line before any game is played, so a bad path
// fails at once rather than after the run.
std::unique_ptr<std::ofstream> openOutput(const std::string& path) {
    if (path.empty()) return nullptr;
    auto file = std::make_unique<std::ofstream>(path);
    if (!*file) throw std::runtime_error("cannot write '" + path + "'");
    return file;
}

void checkWritten(const std::unique_ptr<std::ofstream>& file, const std::string& path) {
    if (!file) return;
    file->close();
    if (!*file) throw std::runtime_error("error while writing '" + path + "'");
}

void reportLost(const GameResult& result, ProgressLine& progress) {
    progress.finish();  // the message gets a line of its own; the next update redraws
    std::cerr << "quarlow-arena: game " << result.game << ": " << result.error << "\n";
}

// Plays every game, feeding the tally and the CSV as the results come; returns the wall
// time. This process never starts a thread of its own, so each fork in runGames copies a
// process with a single thread; the robot threads exist only in the children.
double playAll(const ArenaOptions& options, Tally& tally, std::ostream* csv) {
    ProgressLine progress(std::cerr, isatty(STDERR_FILENO) == 1, options.games);
    const auto start = std::chrono::steady_clock::now();
    runGames(
        options.games, options.jobs,
        [&options](int game) { return playSeatedGame(options.robots, game, options.pauseUs); },
        [&](const GameResult& result) {
            if (!result.outcome) {
                tally.addLost();
                reportLost(result, progress);
                return;
            }
            tally.add(*result.outcome);
            if (csv) writeCsvRows(*csv, result.game, *result.outcome);
        },
        [&progress](int done) { progress.update(done); });
    progress.finish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int runArena(const ArenaOptions& options) {
    const auto csv = openOutput(options.csvPath);
    const auto svg = openOutput(options.svgPath);
    if (csv) writeCsvHeader(*csv);

    Tally tally;
    const double seconds = playAll(options, tally, csv.get());
    const std::vector<StrategyRow> rows = tally.ranking();
    printReport(std::cout, {options.games, options.robots, options.pauseUs, options.jobs, seconds},
                rows, tally.totals());
    if (svg) writeSvg(*svg, rows, tally.totals().played);
    checkWritten(csv, options.csvPath);
    checkWritten(svg, options.svgPath);
    return tally.totals().failed() ? FailureStatus : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommand command = parseArguments(argc, argv);
    if (command.action == ParsedCommand::Action::Help) {
        std::cout << usage();
        return 0;
    }
    if (command.action == ParsedCommand::Action::Error) {
        std::cerr << command.error << "\n";
        return UsageStatus;
    }
    try {
        return runArena(command.options);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "quarlow-arena: " << e.what() << "\n";
        return 1;
    }
}
