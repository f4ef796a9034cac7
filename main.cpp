// The quarlow program: one game on standard input and output, and on request a replay of it
// and its threads' timeline (see programUsage()).
// Exit status: 0 after a game whose conservation check holds, 2 after a game whose check
// fails, 1 after a fatal error (reported on standard error), 64 for a bad command line.
// Standard output that could not be written is a fatal error of its own, found once the game
// has ended and its threads are joined: its line follows the game's fatal error if there was
// one, and it replaces status 2, since the report of the failed check was lost with the output.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "DescriptorBuffer.h"
#include "ExitStatus.h"
#include "FilePaths.h"
#include "Game.h"
#include "ProgramOptions.h"
#include "Recorder.h"
#include "ReplayFile.h"
#include "TraceFile.h"

namespace {

using namespace quarlow::replay;

void reportFatal(const std::string& message) { std::cerr << "Fatal Error: " << message << "\n"; }

int statusOf(const quarlow::Game& game) {
    return game.conserved() ? quarlow::SuccessStatus : quarlow::FailureStatus;
}

// The game of the program with a recorder watching it. The files are created before the
// game starts, so a bad path fails before the dialogue.
int playRecorded(const ProgramOptions& options) {
    quarlow::GameOptions game;  // the program's game: racing threads, the 10 ms pause
    Recorder recorder(game);
    game.observer = &recorder;
    std::unique_ptr<ReplayFile> replay;
    std::unique_ptr<TraceFile> trace;
    if (!options.recordPath.empty()) {
        replay = std::make_unique<ReplayFile>(options.recordPath);
        recorder.addSink(*replay);
    }
    if (!options.tracePath.empty()) {
        trace = std::make_unique<TraceFile>(options.tracePath);
        recorder.addSink(*trace);
    }
    quarlow::Game recorded(std::cin, std::cout, game);
    recorded.run();
    return statusOf(recorded);
}

// Plays the game and returns its exit status, after reporting a fatal error.
int playGame(const ProgramOptions& options) {
    try {
        if (!options.recordPath.empty() || !options.tracePath.empty()) return playRecorded(options);
        quarlow::Game game;
        game.run();
        return statusOf(game);
    } catch (const std::exception& e) {
        std::cout.flush();
        reportFatal(e.what());
        return quarlow::ErrorStatus;
    }
}

std::string outputFailure(int error) {
    std::string message = "Standard output could not be written";
    if (error != 0) message += ": " + std::generic_category().message(error);
    return message + ".";
}

// The error line when a file to write is the file standard output goes to, whose game the
// file's rename would replace; empty when none is.
std::string outputClash(const ProgramCommand& command) {
    if (command.action != ProgramCommand::Action::Play) return {};
    for (const std::string* path : {&command.options.recordPath, &command.options.tracePath}) {
        if (!path->empty() && quarlow::isFileOf(STDOUT_FILENO, *path))
            return (path == &command.options.recordPath ? "--record '" : "--trace '") + *path +
                   "' is the file standard output goes to";
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramCommand command =
        parseProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (command.action == ProgramCommand::Action::Error) {
        std::cerr << command.error << "\n";
        return quarlow::UsageStatus;
    }
    if (const std::string clash = outputClash(command); !clash.empty()) {
        std::cerr << "quarlow: " << clash << "\n";
        return quarlow::UsageStatus;
    }
    // Standard output keeps the reason of a failed write this way. A terminal still gets each
    // line as soon as it ends, anything else a block at a time, as with the C library's buffer.
    quarlow::DescriptorBuffer output(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1);
    std::streambuf* const standard = std::cout.rdbuf(&output);
    int status = 0;
    if (command.action == ProgramCommand::Action::Help) {
        std::cout << programUsage();
    } else {
        status = playGame(command.options);
    }
    const bool written = static_cast<bool>(std::cout.flush());
    std::cout.rdbuf(standard);
    if (!written || output.error() != 0) {
        reportFatal(outputFailure(output.error()));
        return quarlow::ErrorStatus;
    }
    return status;
}
