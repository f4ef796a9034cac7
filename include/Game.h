// Game: one whole game. It owns the world, the robots (in creation order), the record of dead
// robots' scores and the one lock of the threaded phase, turnMutex_. Created once by main (or
// by a tool that plays many games), it runs the setup dialogue, the turns under turnMutex_ and
// the final reports. The turns are called by one thread per robot racing for the lock (the
// program) or by a strict rotation on the calling thread (reproducible games); both call the
// same turn function, which can also check each robot call and time it. Only its own robot
// threads share it; the main thread touches it before the first of them starts and after the
// last one is joined.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GameObserver.h"
#include "Robot.h"
#include "RobotChecker.h"
#include "TimeHistogram.h"
#include "Timer.h"
#include "World.h"

namespace quarlow {

// Writes `prompt` and reads an int in [min, max] from standard input, answering every bad
// answer with a range message and the prompt again and discarding the rest of its line, however
// long. Throws std::runtime_error when only white space is left, or the input fails for good,
// before a valid answer.
int validateInput(const std::string& prompt, int min, int max);
// The same dialogue on the given streams.
int validateInput(std::istream& in, std::ostream& out, const std::string& prompt, int min, int max);

// What one robot ended a game with, in creation order.
struct RobotOutcome {
    std::string name;
    int startX;
    int startY;
    int score;
    int hp;
    bool alive;
    int turns;           // turns this robot played
    float milliseconds;  // its thread's run time
    // Samples of its decideNextMove and mine calls (one turn in TimingSample), when the game
    // times its robots; otherwise empty.
    TimeHistogram decisionTimes{};
    TimeHistogram miningTimes{};
};

// The figures of a finished game, for tools that play many games.
struct GameOutcome {
    int initialSum;
    int livingScore;
    int deadScore;
    int remainingSum;
    bool conserved;  // initialSum == livingScore + deadScore + remainingSum
    bool stalled;    // ended by the stall rule
    std::vector<RobotOutcome> robots;
};

// Who calls the turns.
enum class TurnOrder {
    Race,      // one thread per robot; whichever thread gets the lock plays next
    Rotation,  // robots 0, 1, ..., n-1 again and again on the calling thread, skipping robots
               // whose turns have ended
};

// How a game is played, beyond its streams.
struct GameOptions {
    std::chrono::microseconds pause{10'000};  // after each turn
    // With a seed, every draw of the game comes from engines derived from it (see Seeds.h);
    // without one, from the random device.
    std::optional<std::uint64_t> seed;
    TurnOrder order = TurnOrder::Race;
    GameObserver* observer = nullptr;  // not owned; must outlive run()
    // Check each robot call: a robot that throws, or changes what it may not, ends the game with
    // a RobotFault naming it (see RobotChecker.h). Off, a robot's exception leaves the game as it
    // is. A game of well-behaved robots plays and logs the same either way.
    bool checkRobots = false;
    // Time the decisions and the mining of every robot, one turn in TimingSample, into the
    // outcome. Changes nothing else.
    bool timeRobots = false;
    // Where the game stores the seat whose code runs now: the robot being made while robots
    // are seated, the robot whose turn holds the lock, and -1 before, between and after. Meant for
    // memory shared with another process, which reads it when this one dies or hangs. Not owned;
    // must outlive run().
    std::atomic<int>* turnMarker = nullptr;
};

// A game that times its robots times every TimingSample-th turn of each: timing a turn's two
// calls reads the clock four times, about a ninth of what the turn costs.
inline constexpr int TimingSample = 8;

class Game {
public:
    using Pause = std::chrono::microseconds;
    static constexpr Pause DefaultPause{10'000};

    // A game on standard input and output with the 10 ms pause after each turn.
    Game();
    // A game reading `in`, writing `out`, pausing `pause` after each turn. The streams must
    // outlive the game.
    Game(std::istream& in, std::ostream& out, Pause pause);
    // The same with a seed, a turn order and an observer. A seeded game in rotation is a pure
    // function of its seed and its robots: the same log on every run, apart from thread times.
    Game(std::istream& in, std::ostream& out, const GameOptions& options);

    // Plays the whole game: banner, setup dialogue, threaded turns, reports, conservation
    // check. Rethrows the first exception a robot thread raised, after every thread ended.
    void run();
    // The same game with the robots of `types` (1 to 5) placed on the start cells in order,
    // instead of the setup dialogue.
    void run(const std::vector<int>& types);
    // The same with one robot made by each factory, on the start cells in order. Throws
    // std::invalid_argument when a factory makes no robot, or (when robots are checked) one
    // that does not start as every robot does: on its cell, with no score and StartHp. (Not
    // an overload of run, for which run({}) would then be ambiguous.)
    void runWith(const std::vector<RobotFactory>& seats);

    // After run: whether the conservation check printed OK.
    bool conserved() const { return outcome_.conserved; }
    // After run: the game's figures.
    const GameOutcome& outcome() const { return outcome_; }

private:
    friend struct GameTestAccess;  // tests reach private state through this

    void setup();
    void robotLoop(int idx);
    void fightNearby(Robot& attacker);
    int computeWorldSum() const;
    bool isGameOver() const;
    void log(const std::string& message) const;
    void checkRearrange(Robot& robot);
    void applyEffect(Robot& robot, int effect);
    void printScores() const;
    void printResults() const;
    std::unique_ptr<Robot> createRobot(int choice, int x, int y) const;

    void play();
    void addRobot(int type);
    void addRobot(const RobotFactory& make);
    // Stores `seat` in the turn marker, when there is one.
    void mark(int seat) {
        if (turnMarker_) turnMarker_->store(seat, std::memory_order_relaxed);
    }
    // Sizes the per-robot bookkeeping of the turns; before the first turn.
    void prepareTurns();
    void runThreads();
    void runRotation();
    void stopAllThreads();
    // Takes turnMutex_ and plays one turn of robot idx; a failure is kept in failure_ and
    // stops every robot. Returns false when the robot's turns have ended.
    bool lockedTurn(int idx);
    // One turn of robot idx, under turnMutex_. Returns false when the thread must end.
    bool takeTurn(int idx);
    // Decision, move, hazard, combat, mining and threshold check. Returns false when the
    // robot died in its own turn. Watched: with the robot's calls checked or timed.
    template <bool Watched>
    bool playTurn(int idx);
    int indexOf(const Robot& robot) const;

    // The robot's calls in a watched turn: the decision and the mining timed when `sample`,
    // each call checked when robots are (an exception it lets out becomes a RobotFault).
    // Returns the direction decided, and the points mined.
    int watchedDecideAndMove(int idx, bool sample);
    int watchedMine(int idx, bool sample);
    // Lowers robot idx's hit points by `damage`, the one way the game hurts a robot.
    void damage(int idx, int damage);
    // Calls `call` (a robot's `operation`), timed into `times` unless it is null; when robots
    // are checked, an exception it lets out becomes a RobotFault naming robot idx.
    template <typename Call>
    int robotCall(int idx, const char* operation, TimeHistogram* times, Call call);
    Mt19937& combatRng();
    void noteTurnForStall(int idx, bool quiet);
    void printConservation(int initialSum);

    // The game's state. Guarded by turnMutex_ while robot threads run; the list robots_ itself
    // does not change once they start, only the robots it owns.
    World world_;
    std::vector<std::unique_ptr<Robot>> robots_;
    std::vector<int> deadRobotScores_;
    std::mutex turnMutex_;
    int lastThreshold_ = 0;
    int round = 0;
    std::vector<Timer::Duration> threadTimes_;  // each thread stores its own entry, unlocked

    // Where the game talks and how long a thread rests after each turn; fixed at construction.
    // out_ is written only under turnMutex_ while robot threads run.
    std::istream& in_;
    std::ostream& out_;
    Pause pause_;
    // The seed, the turn order and the observer; fixed at construction. The observer is called
    // under turnMutex_ while robot threads run.
    std::optional<std::uint64_t> seed_;
    TurnOrder order_ = TurnOrder::Race;
    GameObserver* observer_ = nullptr;
    std::atomic<int>* turnMarker_ = nullptr;  // written under turnMutex_ while threads run
    // Whether robot calls are timed; fixed at construction.
    bool timeRobots_ = false;
    // A seeded game's combat generator and its count of rearrangements (each one draws from
    // an engine of its own). Guarded by turnMutex_.
    std::optional<Mt19937> combatRng_;
    int rearrangements_ = 0;

    // Stall rule: which living robots played a quiet turn since the last turn that changed
    // anything, and whether the game has stalled. Guarded by turnMutex_.
    std::vector<bool> quietSinceChange_;
    bool stalled_ = false;
    // First exception of a robot thread; once set (or stopping_), every thread ends. Guarded
    // by turnMutex_; the main thread reads failure_ after the last join.
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::vector<int> turns_;  // per robot; guarded by turnMutex_
    // The checks of a game that checks its robots, and the samples of each robot of one that
    // times them. Guarded by turnMutex_.
    std::optional<RobotChecker> checker_;
    std::vector<TimeHistogram> decisionTimes_;
    std::vector<TimeHistogram> miningTimes_;

    // Starts the thread of robot idx; only the main thread calls it, before the threaded phase
    // ends. Tests replace it to make a thread fail to start.
    std::function<std::thread(int)> startThread_ = [this](int idx) {
        return std::thread(&Game::robotLoop, this, idx);
    };

    GameOutcome outcome_{};  // filled by the end of run, on the main thread
};

}  // namespace quarlow
