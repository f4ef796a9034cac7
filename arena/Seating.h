// Seating: the one place the arena seats the robots of a game and watches them, for a game of
// the pool and for --replay alike, so that a game replayed is watched exactly as it was played.
// Each seat's factory is wrapped in this order, innermost first:
//   1. TimedRobot, in a timed game: it times the robot's own calls and nothing of the arena's;
//   2. WatchedRobot, unless the seat is trusted: each call of the robot's code, its
//      constructor and destructor among them, is marked in the call marker with its start;
//   3. CheckedRobot (through RobotChecks), unless the seat is trusted: the rules, checked on
//      what the robot and the wrappers inside it answer;
//   4. the turn marker, outermost: the seat whose robot is being made.
// A trusted seat holds one of the program's own strategies, whose calls cannot hang or throw.
// The seating is the game's observer for all of this (one observer, so that a turn's events
// cost one call each), with any other observer the caller adds beside it; after the game the
// outcome gets the timing samples. Owned by the code that plays the game, on the stack beside
// the Game, and kept until the Game is gone and the outcome read; used by that code's thread.
#pragma once

#include <optional>
#include <vector>

#include "CallMarker.h"
#include "Game.h"
#include "GameObserver.h"
#include "ObserverList.h"
#include "Robot.h"
#include "RobotChecks.h"
#include "RobotTimings.h"
#include "Schedule.h"
#include "TurnMarker.h"

namespace quarlow::arena {

// How the seats of one game are watched, beside the checks.
struct SeatWatch {
    bool timed = false;            // the robots' calls are timed (TimedRobot)
    CallMarker* marker = nullptr;  // where calls and turns are marked; nullptr: nowhere
    std::vector<bool> trusted;     // the seats neither checked nor watched; empty: none
    std::vector<bool> programs;    // the seats whose calls are a program's; empty: none
};

class Seating final : public GameObserver {
public:
    // Game `game` of `plan`, played with `options` (the plan's for that game, or those of a
    // replay, whose seed differs), its seats watched in `marker` unless it is null, and seen by
    // `also` too unless it is null.
    Seating(const Plan& plan, int game, const GameOptions& options, CallMarker* marker,
            GameObserver* also = nullptr);
    // The game `options` describe with the robots of `seats` (seat order), watched as `watch`
    // says and seen by `also` too unless it is null.
    Seating(const GameOptions& options, const std::vector<RobotFactory>& seats,
            const SeatWatch& watch, GameObserver* also = nullptr);
    Seating(const Seating&) = delete;
    Seating& operator=(const Seating&) = delete;

    const GameOptions& options() const { return options_; }
    const std::vector<RobotFactory>& factories() const { return factories_; }
    // Puts the timing samples of a timed game into the outcome of its game.
    void addTimes(GameOutcome& outcome) const { timings_.addTo(outcome); }

    bool wantsLockTimes() const override { return false; }
    bool wantsLines() const override { return false; }
    void lockTaken(int robot, TimePoint asked, TimePoint got) override {
        if (marker_) marker_->lockTaken(robot, asked, got);
    }
    void lockReleased(int robot, TimePoint released) override {
        if (marker_) marker_->lockReleased(robot, released);
    }
    void turnsEnded() override { checks_.turnsEnded(); }

private:
    RobotChecks checks_;
    RobotTimings timings_;
    std::optional<TurnMarker> marker_;
    std::optional<ObserverList> observers_;
    GameOptions options_;
    std::vector<RobotFactory> factories_;
};

}  // namespace quarlow::arena
