// GamePool: plays many games in child processes, J at a time. Each child is given a batch of
// consecutive games, plays them one after the other and sends each outcome as soon as that
// game ends, into a ring of memory it shares with the parent (ResultRing.h; through its pipe
// where no ring could be made), so the parent always knows which game a child is playing: the
// first of its batch not yet reported. A child with a ring has no pipe to the parent, so that
// nothing its robots write can pass for a result; through a pipe, what is not a result loses
// the game in progress. A child that dies, hangs or sends what cannot be read
// loses that one game, which is reported without a result; the rest of its batch goes to a
// new child. Batches grow to PoolSettings::maxBatch games while many games are left and shrink
// near the end, to as few games as take about 2 ms at the run's pace (one, for slow games) or
// to PoolSettings::minBatch if that is more, so a fork is shared by many games and the jobs
// still finish together.
// The parent never shares a game with a child, and games share nothing but the process they
// run in, one after the other: a seeded game draws only from engines of its own, and an
// unseeded one from its child's combat generator, which the child seeds on first use. fork
// copies only the calling thread, so the caller must run no other thread when it calls
// runGames; the robot threads exist only in the children, which fork nothing. The pool alone
// decides when a child ends: each leads a group of its own, which the terminal's SIGINT and a
// kill of the parent's group do not reach, and one whose game runs past the time limit, or
// that is still running when the caller asks to stop, is killed; every child is reaped before
// runGames returns. Robot code in a child runs with every signal at its default. Each child leads a
// process group of its own, which is killed with it, and what a game's robots started is reaped
// with it (ProcessGroup.h). Each child has a call marker in memory it shares with the parent
// (CallMarker.h), where its game writes the seat whose turn is in progress and the robot call in
// progress, so that the parent can name the robot of a game that crashed its process, ran past the
// time limit or is still running, and end a call that runs past the call limit. Beside it, the
// child's robot programs leave the last lines of their standard error as they are read
// (StderrTail.h), which the parent reads once it has reaped a child that died, or that it killed,
// in a game. What a game is, how its outcome is written for the parent and how a signal stops
// the run live beside it (SeatedGame.h, OutcomeCodec.h, StopSignals.h). One thread: the parent's.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CallMarker.h"
#include "Game.h"
#include "Schedule.h"
#include "StderrTail.h"

namespace quarlow::arena {

// Why a game gave no result.
enum class Loss {
    None,      // it gave one
    Error,     // no robot is to blame, or none can be named
    Threw,     // a robot let an exception out of one of its calls
    Cheated,   // a robot broke a rule the game checks
    Crashed,   // the game's process died, or ended without its result, in a robot's turn
    TimedOut,  // the game ran past the time limit, in a robot's turn
};

// What came back for one game: the outcome, or why there is none.
struct GameResult {
    int game;
    std::optional<GameOutcome> outcome;
    // Set when outcome is empty. With a seat: what the robot of that seat did, to follow its
    // seat and name ("threw from mine: pick broke"); without: the whole reason.
    std::string error;
    Loss loss = Loss::None;
    int seat = -1;  // the robot the loss is blamed on, -1 for none
    // Of a game lost with its process (crashed, killed past a limit): the last lines of
    // standard error of each of its robot programs that wrote any, blamed or not.
    std::vector<SeatWords> lastWords = {};
};

// A game in progress and the robot it waits on, as the parent last saw it.
struct Waiting {
    int game;
    int seat;            // whose code runs: the call's robot, or the turn's; -1: none
    RobotCall call;      // the call in progress, RobotCall::None between calls
    double callSeconds;  // how long that call has run
    double gameSeconds;  // how long the game has run
};

// Plays game `game` and returns its outcome; runs in a child, which may have played other
// games before.
using PlayGame = std::function<GameOutcome(int game)>;
// Receives each result in the parent, in the order the games end.
using OnResult = std::function<void(const GameResult& result)>;
// Called in the parent about every 100 ms and after each result, with the games done.
using OnTick = std::function<void(int done)>;

// The most games one child plays unless PoolSettings says otherwise: enough that a child's
// start and end (its fork, its first touches of the memory it was copied, exit and reap, about
// a millisecond of the games' time on a seeded run) cost about a microsecond per game, few
// enough that a run stopped early leaves no more than J gaps of at most this many games among
// its results.
inline constexpr int DefaultMaxBatch = 1024;

// How runGames plays its games.
struct PoolSettings {
    int games;  // plays games 0 to games - 1
    int jobs;   // at most this many at once
    // A game whose result has not come this long after it began (when its child started, or
    // sent the result of the game before) is lost: its child is killed.
    std::chrono::milliseconds gameTimeout;
    // Asked before each wait of at most 100 ms; once it returns true no game is started and
    // the running ones are killed without a result. Empty: never stop early.
    std::function<bool()> stopRequested;
    int maxBatch = DefaultMaxBatch;  // the most games one child plays; 1: a child per game
    // The fewest games a child is given while that many are left, but never more than a
    // job's even share of the run. A child whose games start robot programs starts them anew,
    // which costs tens of milliseconds against a millisecond or two a game: batches shrunk to
    // one game would spend most of a run's tail starting programs.
    int minBatch = 1;
    // A robot call (CallMarker.h) running longer than this loses its game, which names the
    // robot and the call; its child is killed. 0: no limit.
    std::chrono::milliseconds callTimeout{0};
    // The same for the calls of a robot program, which keeps limits of its own and forfeits
    // when it passes them: the limit of its making (which starts it), and of its other calls.
    // Set above the program's own limits, so that they come first. 0: callTimeout.
    std::chrono::milliseconds programStartTimeout{0};
    std::chrono::milliseconds programCallTimeout{0};
    // Told before each tick, and once more when the run ends or stops (before the games still
    // in progress are killed), which games are in progress and what each waits on.
    std::function<void(const std::vector<Waiting>& playing)> onPlaying = {};
    // Each child sends its results through its pipe rather than a ring of shared memory (as
    // it does anyway where the ring cannot be made).
    bool resultsByPipe = false;
    // Run in each child before the first game of its batch, while it has one thread (the
    // arena pins it to a core there).
    std::function<void()> atChildStart = {};
    // Run in each child after the last game of its batch, its last result sent, before it
    // ends, for what its games kept across the batch (the arena's robot programs, whose
    // processes it reaps there).
    std::function<void()> atChildEnd = {};
};

// Plays the games of `settings`, each exactly once, and delivers each result once. Returns the
// number of games done (results delivered), which is settings.games unless stopRequested ended
// the run early. Returns after every child has
// ended and been reaped. Throws std::system_error when no pipe or process can be made while
// no game is running; children still running then are killed and reaped first.
int runGames(const PoolSettings& settings, const PlayGame& play, const OnResult& onResult,
             const OnTick& onTick);

// In a child started by runGames, the call marker its parent reads; elsewhere nullptr.
CallMarker* childCallMarker();
// In a child started by runGames, the tail of its programs' standard error that its parent
// reads should the child die in a game; elsewhere nullptr.
StderrTail* childStderrTail();

// A limit as the messages say it: "2 s", "300 ms".
std::string describeLimit(std::chrono::milliseconds limit);

// The limits of the robot calls of a game, as PoolSettings has them: a plain call's, and the
// making and the other calls of a robot program (0: the plain one). 0: no limit.
struct CallLimits {
    std::chrono::milliseconds plain{0};
    std::chrono::milliseconds programStart{0};
    std::chrono::milliseconds programCall{0};

    // The limit of `call`: a program's own or the plain one; 0: none.
    std::chrono::milliseconds of(const CallInProgress& call) const;
};

}  // namespace quarlow::arena
