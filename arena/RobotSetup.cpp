#include "RobotSetup.h"

#include <algorithm>
#include <string_view>

#include "LibraryProbe.h"
#include "Programs.h"
#include "RobotLibrary.h"
#include "StrategyRegistry.h"

namespace quarlow::arena {

namespace {

// The strategies already in the registry that the line-up names, each once: the probe makes
// a robot of each, so a robot that misreports its name is refused once, before any game.
std::vector<std::string> knownStrategiesOf(const ArenaOptions& options) {
    std::vector<std::string> words = options.robots;
    if (options.robotList) {
        words.clear();
        std::string_view text = *options.robotList;
        for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos;) {
            words.emplace_back(text.substr(0, comma));
            text.remove_prefix(comma + 1);
        }
        words.emplace_back(text);
    }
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
    // After the libraries, whose strategies a program may not take the name of.
    if (std::string error = declarePrograms(options.programs); !error.empty()) return error;
    if (options.robotList) {
        std::string error = readLineUp(*options.robotList, options.robots);
        if (!error.empty()) return error;
    }
    return checkFocusAndBlocks(options);
}

}  // namespace quarlow::arena
