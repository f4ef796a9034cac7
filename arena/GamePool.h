// GamePool: plays many games, J at a time, each in a child process of its own that plays one
// game and sends its outcome back through a pipe. Separate processes keep games from sharing
// the process-wide combat generator (each child seeds its own on first use) or anything else.
// fork copies only the calling thread, so the caller must run no other thread when it calls
// runGames; the robot threads exist only in the children.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Game.h"
#include "Schedule.h"

namespace quarlow::arena {

// What came back from one child: the outcome, or why there is none.
struct GameResult {
    int game;
    std::optional<GameOutcome> outcome;
    std::string error;  // set when outcome is empty
};

// Plays game `game` and returns its outcome; runs in the child.
using PlayGame = std::function<GameOutcome(int game)>;
// Receives each result in the parent, in the order the games end.
using OnResult = std::function<void(const GameResult& result)>;
// Called in the parent about every 100 ms and after each result, with the games done.
using OnTick = std::function<void(int done)>;

// Plays games 0 to count - 1, at most `jobs` at once. Returns after every child has ended.
// Throws std::system_error when no pipe or process can be made while no game is running;
// children still running then are killed and reaped first.
void runGames(int count, int jobs, const PlayGame& play, const OnResult& onResult,
              const OnTick& onTick);

// Game `game` of `plan`, played for real: its robots seated (seatOrder), its seed, turn
// order and pause, the log discarded.
GameOutcome playSeatedGame(const Plan& plan, int game);

// The text form of an outcome sent through the pipe, and its strict reading: nothing unless
// the whole text, up to its closing line, is there and well-formed.
std::string encodeOutcome(const GameOutcome& outcome);
std::optional<GameOutcome> decodeOutcome(const std::string& text);

}  // namespace quarlow::arena
