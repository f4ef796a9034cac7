// The quarlow program: one game on standard input and output, and on request a replay of it
// and its threads' timeline (see programUsage()).
// Exit status: 0 after a game whose conservation check holds, 2 after a game whose check
// fails, 1 after a fatal error (reported on standard error), 64 for a bad command line.
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Game.h"
#include "ProgramOptions.h"
#include "Recorder.h"
#include "ReplayFile.h"
#include "TraceFile.h"

namespace {

using namespace quarlow::replay;

int statusOf(const quarlow::Game& game) { return game.conserved() ? 0 : 2; }

// The game of the program with a recorder watching it. The files are created before the
// game starts, so a bad path fails before the dialogue.
int playRecorded(const ProgramOptions& options) {
    Recorder recorder(std::cout, RecordingSetup{});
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
    quarlow::GameOptions game;
    game.observer = &recorder;
    quarlow::Game recorded(std::cin, recorder.output(), game);
    recorded.run();
    return statusOf(recorded);
}

int play(const ProgramOptions& options) {
    if (!options.recordPath.empty() || !options.tracePath.empty()) return playRecorded(options);
    quarlow::Game game;
    game.run();
    return statusOf(game);
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramCommand command =
        parseProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (command.action == ProgramCommand::Action::Error) {
        std::cerr << command.error << "\n";
        return UsageStatus;
    }
    if (command.action == ProgramCommand::Action::Help) {
        std::cout << programUsage();
        return 0;
    }
    try {
        return play(command.options);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "Fatal Error: " << e.what() << "\n";
        return 1;
    }
}
