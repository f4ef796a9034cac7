// Game: one whole game. It owns the world, the robots (in creation order), the record of dead
// robots' scores and the one lock of the threaded phase, turnMutex_. Created once by main (or
// by a tool that plays many games), it runs the setup dialogue, the turns under turnMutex_ and
// the final reports. The turns are called by one thread per robot racing for the lock (the
// program) or by a strict rotation on the calling thread (reproducible games); both call the
// same turn function. A driver adds what it needs around the robots by wrapping those its
// factories make (RobotWrapper.h) and by observing the game (GameObserver.h); the game knows
// nothing of it. A robot whose decision or mining throws a RobotForfeit leaves the game, which
// goes on without it (RobotForfeit.h); any other exception ends the game. Only its own robot
// threads share it; the main thread touches it before the first of them starts and after the
// last one is joined.
#pragma once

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
#include "GameOutcome.h"
#include "Robot.h"
#include "RobotForfeit.h"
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
};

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
    // std::invalid_argument when a factory makes no robot; whatever a factory throws leaves
    // here before any turn. (Not an overload of run, for which run({}) would then be
    // ambiguous.)
    void runWith(const std::vector<RobotFactory>& seats);

    // After run: whether the conservation check printed OK.
    bool conserved() const { return outcome_.conserved; }
    // After run: the game's figures.
    const GameOutcome& outcome() const { return outcome_; }
    // The outcome moved out, for a caller done with the game: outcome() is empty after it.
    GameOutcome releaseOutcome() { return std::move(outcome_); }
    // After run: its reports as printed; empty when the game makes no lines (its output has
    // no buffer and its observer wants none).
    const GameReport& report() const { return report_; }

private:
    friend struct GameTestAccess;  // tests reach private state through this

    void setup();
    void robotLoop(int idx);
    void fightNearby(Robot& attacker);
    int computeWorldSum() const;
    bool isGameOver() const;
    void log(const std::string& message) const;
    void checkRearrange(Robot& robot);
    // Applies the hazard `effect` to `robot` and logs it; returns what it did.
    HazardMet applyEffect(Robot& robot, int effect);
    // Each prints its report.
    void printScores() const;
    void printResults() const;
    // The reports' lines: the scores and hit points, the thread times, the conservation check.
    std::vector<std::string> scoreLines() const;
    std::vector<std::string> timingLines() const;
    static std::vector<std::string> conservationLines(const GameOutcome& outcome);
    std::unique_ptr<Robot> createRobot(int choice, int x, int y) const;

    void play();
    void addRobot(int type);
    void addRobot(const RobotFactory& make);
    // Sizes the per-robot bookkeeping of the turns; before the first turn.
    void prepareTurns();
    void runThreads();
    void runRotation();
    void stopAllThreads();
    // Takes turnMutex_ and plays one turn of robot idx; a failure is kept in failure_ and
    // stops every robot. Returns false when the robot's turns have ended.
    bool lockedTurn(int idx);
    // lockedTurn's turn without taking turnMutex_: for the caller that holds it, or for the
    // rotation, where the one thread playing every robot has nobody to exclude.
    bool guardedTurn(int idx);
    // One turn of robot idx, under turnMutex_. Returns false when the thread must end.
    bool takeTurn(int idx);
    // Decision, move, hazard, combat, mining and threshold check. Returns false when the
    // robot died in its own turn.
    bool playTurn(int idx);
    // Takes robot idx out of the game for `forfeit`, in its turn in progress.
    void leave(int idx, const RobotForfeit& forfeit);
    // Whether robot i left the game (before the turns are prepared, none has).
    bool hasLeft(std::size_t i) const { return i < forfeits_.size() && !forfeits_[i].empty(); }
    // The seat of `robot`, or -1 for a robot the game does not seat.
    int indexOf(const Robot& robot) const;
    Mt19937& combatRng();
    void noteTurnForStall(int idx, bool quiet);
    // After the last turn: takes the outcome and the reports and prints the reports.
    void finish(int initialSum);
    void takeOutcome(int initialSum);
    void printLines(const std::vector<std::string>& lines) const;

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
    bool lockTimes_ = false;  // whether the observer is given the times of each lock hold
    // Whether the log's lines are made: only when the output has somewhere to go or the
    // observer wants them. A game whose output goes nowhere builds no text for its turns.
    bool lines_ = true;
    // A seeded game's combat generator and its count of rearrangements (each one draws from
    // an engine of its own). Guarded by turnMutex_.
    std::optional<Mt19937> combatRng_;
    int rearrangements_ = 0;

    // Stall rule: which living robots played a quiet turn since the last turn that changed
    // anything, and whether the game has stalled. Guarded by turnMutex_.
    std::vector<bool> quietSinceChange_;
    bool stalled_ = false;
    int hpTaken_ = 0;  // the hit points the turn in progress took from robots
    // First exception of a robot thread; once set (or stopping_), every thread ends. Guarded
    // by turnMutex_; the main thread reads failure_ after the last join.
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::vector<int> turns_;  // per robot; guarded by turnMutex_
    // Per robot: why it left the game (RobotForfeit), empty while it plays; guarded by
    // turnMutex_. A robot that left takes no turn and is no target in combat.
    std::vector<std::string> forfeits_;

    // Starts the thread of robot idx; only the main thread calls it, before the threaded phase
    // ends. Tests replace it to make a thread fail to start.
    std::function<std::thread(int)> startThread_ = [this](int idx) {
        return std::thread(&Game::robotLoop, this, idx);
    };

    GameOutcome outcome_{};  // filled by the end of run, on the main thread
    GameReport report_{};
};

}  // namespace quarlow
