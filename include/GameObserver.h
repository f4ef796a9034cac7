// GameObserver: what a recorder, a trace writer, a checker or a driver sees of a game while it is
// played.
// The game calls it at fixed points of its one turn function, in the order things happen; the
// default of every call is to do nothing. The caller of the game owns the observer and keeps it
// alive for the whole run. Every call is made under the game's turn mutex once robot threads
// run, so an observer sees one turn at a time and needs no lock of its own.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Rules.h"

namespace quarlow {

class Robot;
class World;
struct GameOutcome;
struct GameReport;

// What a hazard did to the robot that met it.
struct HazardMet {
    HazardCode code;
    Cell at;      // where the robot stands after it: a teleport's target, else where it met it
    int hpLost;   // the hit points it took: HazardDamage for a damaging hazard, or what was left
    int hpAfter;  // its hit points after it
};

class GameObserver {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~GameObserver() = default;

    // Whether lockTaken and lockReleased need their times: reading the clock costs more than a
    // turn's other bookkeeping, so a game whose observer says no passes empty time points.
    // Asked once, when the game is made.
    virtual bool wantsLockTimes() const { return true; }
    // Whether logged needs the log's lines: a game whose output goes nowhere makes them only
    // for an observer that says yes. Asked once, when the game is made.
    virtual bool wantsLines() const { return true; }

    // After the start view was printed, before the first turn: the world and the robots, in
    // creation order, as they start.
    virtual void gameStarted(const World& /*world*/,
                             const std::vector<std::unique_ptr<Robot>>& /*robots*/) {}
    // Robot `robot`'s thread (or the rotation) asked for the lock at `asked` and got it at
    // `got`. Every lock hold is reported, also the last one of a thread that only ends it.
    virtual void lockTaken(int /*robot*/, TimePoint /*asked*/, TimePoint /*got*/) {}
    // A turn of `robot` is played: it is alive and the game is not over. `turn` counts the
    // turns played in the game, from 1.
    virtual void turnStarted(int /*robot*/, int /*turn*/) {}
    // The robot chose `direction` and stands on (x, y) after the move.
    virtual void moved(int /*robot*/, int /*direction*/, int /*x*/, int /*y*/) {}
    // The robot met a hazard on top of its column, and its effect has been applied.
    virtual void hazardMet(int /*robot*/, const HazardMet& /*met*/) {}
    // `attacker` hit `target` for `damage`; the target has `hpAfter` hit points left. An
    // attacker the game does not seat (a test driving the game's steps) is -1.
    virtual void hit(int /*attacker*/, int /*target*/, int /*damage*/, int /*hpAfter*/) {}
    // The robot mined `points` from its column at `at`; `world` holds the column as mining left
    // it.
    virtual void mined(int /*robot*/, int /*points*/, Cell /*at*/, const World& /*world*/) {}
    // The world was rearranged; `world` is the world after it.
    virtual void rearranged(const World& /*world*/) {}
    // The robot's death was recorded with its final score `score`: in its own turn when a
    // hazard killed it, else in the hold of the lock that ends its thread.
    virtual void died(int /*robot*/, int /*score*/) {}
    // The robot's call `call` failed with a RobotForfeit saying `reason`: the robot leaves the
    // game in its turn in progress, which ends here, and plays no more.
    virtual void forfeited(int /*robot*/, const std::string& /*call*/,
                           const std::string& /*reason*/) {}
    // The game ended by the stall rule.
    virtual void stalled() {}
    // One event line, exactly as printed, without its newline.
    virtual void logged(const std::string& /*line*/) {}
    // The hold of the lock for `robot` was cut by `error`, which ends the game (run() throws it
    // once every thread has ended); called before the lock is released.
    virtual void holdFailed(int /*robot*/, const std::exception_ptr& /*error*/) {}
    // The lock taken for `robot` is released at `released`.
    virtual void lockReleased(int /*robot*/, TimePoint /*released*/) {}
    // After the last turn, before the outcome is taken and the reports printed, on the calling
    // thread. An exception thrown here leaves run() at once, before any report, as a robot's
    // fault does.
    virtual void turnsEnded() {}
    // After the reports were printed, on the calling thread: the game's figures and the
    // reports as printed.
    virtual void gameEnded(const GameOutcome& /*outcome*/, const GameReport& /*report*/) {}

protected:
    GameObserver() = default;
    GameObserver(const GameObserver&) = default;
    GameObserver& operator=(const GameObserver&) = default;
};

}  // namespace quarlow
