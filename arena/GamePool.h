// GamePool: plays many games, J at a time, each in a child process of its own that plays one
// game and sends its outcome back through a pipe. Separate processes keep games from sharing
// the process-wide combat generator (each child seeds its own on first use) or anything else.
// fork copies only the calling thread, so the caller must run no other thread when it calls
// runGames; the robot threads exist only in the children. The pool alone decides when a child
// ends: children ignore SIGINT and SIGTERM, and one that runs past its time limit, or is still
// running when the caller asks to stop, is killed; every child is reaped before runGames
// returns.
#pragma once

#include <chrono>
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

// How runGames plays its games.
struct PoolSettings {
    int games;                              // plays games 0 to games - 1
    int jobs;                               // at most this many at once
    std::chrono::milliseconds gameTimeout;  // a child running longer is killed: no result
    // Asked before each wait of at most 100 ms; once it returns true no game is started and
    // the running ones are killed without a result. Empty: never stop early.
    std::function<bool()> stopRequested;
};

// Plays the games of `settings`. Returns the number of games done (results delivered), which
// is settings.games unless stopRequested ended the run early. Returns after every child has
// ended and been reaped. Throws std::system_error when no pipe or process can be made while
// no game is running; children still running then are killed and reaped first.
int runGames(const PoolSettings& settings, const PlayGame& play, const OnResult& onResult,
             const OnTick& onTick);

// While one lives, SIGINT and SIGTERM do not end this process: the first one received is
// recorded for a stopRequested that asks received(). Construct one at a time, in a process
// that runs one thread; the destructor restores the dispositions it replaced.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

    // The first SIGINT or SIGTERM received since construction, or 0.
    static int received();
};

// Game `game` of `plan`, played for real: its robots seated (seatOrder), its seed, turn
// order and pause, the log discarded.
GameOutcome playSeatedGame(const Plan& plan, int game);

// The text form of an outcome sent through the pipe, and its strict reading: nothing unless
// the whole text, up to its closing line, is there and well-formed.
std::string encodeOutcome(const GameOutcome& outcome);
std::optional<GameOutcome> decodeOutcome(const std::string& text);

}  // namespace quarlow::arena
