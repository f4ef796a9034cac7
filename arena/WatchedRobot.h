// WatchedRobot: the arena's wrapper around each robot it seats. It forwards every operation to
// the robot it owns and, around the robot's own code (its decision, its move, its mining, its
// factory with its constructor, and its destructor), writes the seat, the call and its start into the game process's call marker,
// which the parent watches to end a call that runs past the call limit. An exception a robot
// lets out that is not a std::exception leaves as a std::runtime_error naming its type, so
// every message can say what was thrown. Plays and logs a game exactly as the robot alone
// would. Owned by the Game that seats it; used on the thread that holds the turn.
#pragma once

#include <memory>

#include "CallMarker.h"
#include "Robot.h"

namespace quarlow::arena {

// The factory of seat `seat`: `make`'s robot, wrapped. With a null marker the calls are only
// forwarded (and non-standard exceptions named). `program`: the robot is a program, whose
// calls the marker says are a program's.
RobotFactory watchedFactory(RobotFactory make, int seat, CallMarker* marker, bool program = false);

}  // namespace quarlow::arena
