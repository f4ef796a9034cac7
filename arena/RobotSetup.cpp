#include "RobotSetup.h"

#include <signal.h>

#include <algorithm>

#include "LibraryProbe.h"
#include "Programs.h"
#include "RobotLibrary.h"
#include "StrategyRegistry.h"

namespace quarlow::arena {

namespace {

// The strategies already in the registry that the line-up names, each once: the probe makes
// a robot of each, so a robot that misreports its name is refused once, before any game.
std::vector<std::string> knownStrategiesOf(const ArenaOptions& options) {
    const std::vector<std::string>& words =
        options.robotList.empty() ? options.robots : options.robotList;
    std::vector<std::string> names;
    for (const std::string& word : words) {
        const Strategy* strategy = StrategyRegistry::instance().lookup(word);
        if (strategy && std::find(names.begin(), names.end(), strategy->name) == names.end()) {
            names.push_back(strategy->name);
        }
    }
    return names;
}

}  // namespace

std::string prepareRobots(ArenaOptions& options) {
    // Before --robots, which may name their strategies; before any game, which may seat them.
    try {
        const std::vector<ProbedLibrary> libraries =
            probeLibraries(options.libraries, knownStrategiesOf(options),
                           ProbeLimitCalls * std::chrono::milliseconds(options.callTimeoutMs));
        for (const ProbedLibrary& library : libraries) {
            RobotLibrary::declare(library.path, library.strategies, StrategyRegistry::instance());
        }
    } catch (const std::exception& e) {
        return std::string("quarlow-arena: ") + e.what();
    }
    // After the libraries, whose strategies a program may not take the name of. Greeting a
    // program makes this process ignore SIGPIPE; it is given back what it was, so that a
    // command whose reader stops early ends quietly: the processes that play programs later
    // ignore it again for themselves when they start them.
    struct sigaction brokenPipes {};
    sigaction(SIGPIPE, nullptr, &brokenPipes);
    std::string declared = declarePrograms(programSetups(options));
    sigaction(SIGPIPE, &brokenPipes, nullptr);
    if (!declared.empty()) return declared;
    if (!options.robotList.empty()) {
        std::string error = readLineUp(options.robotList, options.robots);
        if (!error.empty()) return error;
    }
    return checkFocusAndBlocks(options);
}

}  // namespace quarlow::arena
