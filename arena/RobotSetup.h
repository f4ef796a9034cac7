// RobotSetup: the step between parsing the command line and the first game, which makes the
// strategies of a run known: it loads the robot libraries of --load into the process's
// strategy registry and reads the line-up of --robots against it. Call it once, from the one
// thread of the process, before any game.
#pragma once

#include <string>

#include "ArenaOptions.h"

namespace quarlow::arena {

// Loads options.libraries in order, then reads options.robotList (when given) into
// options.robots. Returns the error line of the first that fails, a usage error; empty when
// every library is loaded and the line-up read.
std::string prepareRobots(ArenaOptions& options);

}  // namespace quarlow::arena
