// SeatedGame: the arena's one adapter to the game, which turns game `game` of a plan into a
// played Game and its outcome. Everything the arena asks of a game is set here, in one place:
// the seats, the seed, the turn order and pause, the checks and timing of its robots, the
// watch on each robot call and the turn marker of the process. Runs in a game process; one game at
// a time per process.
#pragma once

#include "Game.h"
#include "Schedule.h"

namespace quarlow::arena {

// Game `game` of `plan`, played for real: its robots seated (seatOrder), its seed, turn
// order and pause, its robots checked (and timed in some games) and each wrapped in a
// WatchedRobot that marks its calls, the call marker of this process set (if it has one), the
// log discarded. A robot that breaks the rules raises its
// RobotFault.
GameOutcome playSeatedGame(const Plan& plan, int game);

}  // namespace quarlow::arena
