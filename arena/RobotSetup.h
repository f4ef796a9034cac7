// RobotSetup: the step between parsing the command line and the first game, which makes the
// strategies of a run known: it probes the robot libraries of --load in a child process
// (LibraryProbe.h), declares their strategies in the process's registry without opening them,
// and reads the line-up of --robots against it. The probe also makes one robot of each
// strategy of the line-up, so a robot that does not bear its strategy's name is refused once.
// Then it declares the robot programs of --program, each started once to see it greet.
// Call it once, from the one thread of the process, before any game.
#pragma once

#include <string>

#include "ArenaOptions.h"

namespace quarlow::arena {

// A probe may take this many call limits (--call-timeout): loading a library and making one
// robot of each strategy are a few calls of its code.
inline constexpr int ProbeLimitCalls = 10;

// Probes options.libraries in order, declares the programs of options.programs (programSetups),
// then reads options.robotList (when given) into options.robots. Returns the error line of the
// first that fails, a usage error; empty when every library and program passed and the line-up
// is read.
std::string prepareRobots(ArenaOptions& options);

}  // namespace quarlow::arena
