// The quarlow-arena program: plays many real games with the robots given on the command line,
// each in a child process, and ranks the strategies; or plays one game again from its seed
// (--replay); or ranks the CSV files of a run's shards as one run (--merge). See usage().
// Exit status: 0 when every game gave a result and conserved its points; 2 after a
// conservation failure or a game without a result; 64 for a bad command line; 1 after any
// other error (reported on standard error).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "ArenaOptions.h"
#include "GamePool.h"
#include "Merge.h"
#include "Progress.h"
#include "Report.h"
#include "Schedule.h"
#include "Tally.h"

namespace {

using namespace quarlow::arena;
using quarlow::Game;
using quarlow::GameOptions;
using quarlow::TurnOrder;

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

void reportLost(int game, const GameResult& result, ProgressLine& progress) {
    progress.finish();  // the message gets a line of its own; the next update redraws
    std::cerr << "quarlow-arena: game " << game << ": " << result.error << "\n";
}

// The plan of the run the options ask for; a seed is drawn when none was given.
Plan planOf(const ArenaOptions& options) {
    const bool race = options.order == TurnOrder::Race;
    return Plan{options.robots, options.seed ? *options.seed : drawRunSeed(), options.order,
                race ? options.pauseUs : 0};
}

// Plays every game, feeding the tally and the CSV as the results come; returns the wall
// time. This process never starts a thread of its own, so each fork in runGames copies a
// process with a single thread; the robot threads exist only in the children.
double playAll(const ArenaOptions& options, const Plan& plan, Tally& tally, std::ostream* csv) {
    ProgressLine progress(std::cerr, isatty(STDERR_FILENO) == 1, options.games);
    const int first = options.firstGame;
    const auto start = std::chrono::steady_clock::now();
    runGames(
        options.games, options.jobs,
        [&plan, first](int index) { return playSeatedGame(plan, first + index); },
        [&](const GameResult& result) {
            const int game = first + result.game;
            if (csv) writeCsvRows(*csv, plan, game, result.outcome ? &*result.outcome : nullptr);
            if (!result.outcome) {
                tally.addLost(game);
                reportLost(game, result, progress);
                return;
            }
            tally.add(game, *result.outcome);
        },
        [&progress](int done) { progress.update(done); });
    progress.finish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int runArena(const ArenaOptions& options) {
    const auto csv = openOutput(options.csvPath);
    const auto svg = openOutput(options.svgPath);
    if (csv) writeCsvHeader(*csv);

    const Plan plan = planOf(options);
    Tally tally(plan.size());
    const double seconds = playAll(options, plan, tally, csv.get());
    const std::vector<StrategyRow> rows = tally.ranking();
    const RunInfo info{plan,
                       options.games,
                       options.firstGame,
                       options.firstGame + options.games - 1,
                       0,
                       std::to_string(options.jobs) + " jobs, " + formatFixed(seconds, 1) + " s"};
    printReport(std::cout, info, rows, tally.totals(), tally.blocks());
    if (svg) writeSvg(*svg, rows, tally.totals().played);
    checkWritten(csv, options.csvPath);
    checkWritten(svg, options.svgPath);
    return tally.totals().failed() ? FailureStatus : 0;
}

// Plays the one game of the seed with the robots in seat order, in rotation, and prints its
// whole log as the program would.
int replayGame(const ArenaOptions& options) {
    std::istringstream noInput;
    Game game(noInput, std::cout,
              GameOptions{Game::Pause{0}, options.replaySeed, TurnOrder::Rotation, nullptr});
    game.run(options.robots);
    if (!std::cout.flush()) throw std::runtime_error("cannot write the log to standard output");
    return game.conserved() ? 0 : FailureStatus;
}

// True when `path` names the same file as one of `files` (through any spelling or link).
bool isOneOf(const std::string& path, const std::vector<std::string>& files) {
    return std::any_of(files.begin(), files.end(), [&path](const std::string& file) {
        std::error_code ignored;
        return path == file || std::filesystem::equivalent(path, file, ignored);
    });
}

// Ranks the games of the CSV files as one run of them all.
int mergeFiles(const ArenaOptions& options) {
    // Writing the chart over a file still to be read would lose it.
    if (!options.svgPath.empty() && isOneOf(options.svgPath, options.mergeFiles)) {
        std::cerr << "quarlow-arena: --svg '" << options.svgPath
                  << "' is one of the files to merge\n";
        return UsageStatus;
    }
    const auto svg = openOutput(options.svgPath);
    CsvMerge merge;
    for (const std::string& path : options.mergeFiles) {
        std::ifstream in(path);
        if (!in) throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
        merge.read(in, path);
    }
    if (merge.empty()) throw std::runtime_error("no games in the files to merge");
    const Tally& tally = merge.tally();
    const GameSet& games = merge.games();
    const std::vector<StrategyRow> rows = tally.ranking();
    const int count = static_cast<int>(games.count());
    const std::size_t files = options.mergeFiles.size();
    const RunInfo info{merge.plan(),
                       count,
                       games.first(),
                       games.last(),
                       games.last() - games.first() + 1 - count,
                       "merged from " + std::to_string(files) + (files == 1 ? " file" : " files")};
    printReport(std::cout, info, rows, tally.totals(), tally.blocks());
    if (svg) writeSvg(*svg, rows, tally.totals().played);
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
        switch (command.action) {
            case ParsedCommand::Action::Replay: return replayGame(command.options);
            case ParsedCommand::Action::Merge: return mergeFiles(command.options);
            default: return runArena(command.options);
        }
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "quarlow-arena: " << e.what() << "\n";
        return 1;
    }
}
