// Seating: how the arena seats and watches the robots of one game. Each seat's robot is made
// by its factory, timed in a timed game (TimedRobot), checked (CheckedRobot, through
// RobotChecks) and, in a process of the pool, marked while it is made and while its turns hold
// the lock (TurnMarker); the game gets the options with these observers and any other the
// caller adds, and after it the outcome gets the timing samples. Owned by the code that plays
// the game, on the stack beside the Game, and kept until the outcome is read.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "Game.h"
#include "ObserverList.h"
#include "Robot.h"
#include "RobotChecks.h"
#include "RobotTimings.h"
#include "TurnMarker.h"

namespace quarlow::arena {

class Seating {
public:
    // The game `options` describe with the robots of `seats` (seat order), timed when `timed`,
    // marked in `marker` unless it is null, and seen by `also` too unless it is null.
    Seating(const GameOptions& options, const std::vector<RobotFactory>& seats, bool timed,
            std::atomic<int>* marker = nullptr, GameObserver* also = nullptr);
    Seating(const Seating&) = delete;
    Seating& operator=(const Seating&) = delete;

    const GameOptions& options() const { return options_; }
    const std::vector<RobotFactory>& factories() const { return factories_; }
    // Puts the timing samples of a timed game into the outcome of its game.
    void addTimes(GameOutcome& outcome) const { timings_.addTo(outcome); }

private:
    RobotChecks checks_;
    RobotTimings timings_;
    std::optional<TurnMarker> marker_;
    std::optional<ObserverList> observers_;
    GameOptions options_;
    std::vector<RobotFactory> factories_;
};

}  // namespace quarlow::arena
