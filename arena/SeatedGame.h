// SeatedGame: the arena's one adapter to the game, which turns game `game` of a plan into a
// played Game and its outcome. Everything the arena asks of a game is set here, in one place:
// the game's options, and its seats through the one builder of every seated game (Seating.h).
// Runs in a game process; one game at a time per process.
#pragma once

#include "Game.h"
#include "Schedule.h"

namespace quarlow::arena {

// Game `game` of `plan`, played for real: its robots seated (seatOrder) and watched as
// Seating says, in the call marker of this process (if it has one), with its seed, turn order
// and pause, the log discarded. A robot that breaks the rules raises its RobotFault.
GameOutcome playSeatedGame(const Plan& plan, int game);

}  // namespace quarlow::arena
