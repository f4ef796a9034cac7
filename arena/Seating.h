// Seating: how the arena seats and watches the robots of one game. Each seat's robot is made
// by its factory, timed in a timed game (TimedRobot), checked (CheckedRobot, through
// RobotChecks) unless its seat is trusted (the program's own strategies) and, in a process of
// the pool, marked while it is made and while its turns hold the lock (TurnMarker). The seating is
// the game's observer for all of this (one observer, so that a turn's events cost one call each),
// with any other observer the caller adds beside it; after the game the outcome gets the timing
// samples. Owned by the code that plays the game, on the stack beside the Game, and kept until the
// outcome is read.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "Game.h"
#include "GameObserver.h"
#include "ObserverList.h"
#include "Robot.h"
#include "RobotChecks.h"
#include "RobotTimings.h"
#include "TurnMarker.h"

namespace quarlow::arena {

class Seating final : public GameObserver {
public:
    // The game `options` describe with the robots of `seats` (seat order), timed when `timed`,
    // marked in `marker` unless it is null, and seen by `also` too unless it is null. The seats
    // that `trusted` marks are not checked (empty: every seat is).
    Seating(const GameOptions& options, const std::vector<RobotFactory>& seats, bool timed,
            std::atomic<int>* marker = nullptr, GameObserver* also = nullptr,
            const std::vector<bool>& trusted = {});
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
