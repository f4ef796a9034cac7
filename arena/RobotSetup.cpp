#include "RobotSetup.h"

#include <exception>

#include "RobotLibrary.h"
#include "StrategyRegistry.h"

namespace quarlow::arena {

std::string prepareRobots(ArenaOptions& options) {
    // Before --robots, which may name their strategies; before any game, which may seat them.
    for (const std::string& path : options.libraries) {
        try {
            RobotLibrary::load(path, StrategyRegistry::instance());
        } catch (const std::exception& e) {
            return std::string("quarlow-arena: ") + e.what();
        }
    }
    return options.robotList ? readLineUp(*options.robotList, options.robots) : std::string();
}

}  // namespace quarlow::arena
