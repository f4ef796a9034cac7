// TurnMarker: tells another process whose code runs in this one's game, through an int in
// memory the two share: the seat whose robot is being made while robots are seated, the seat
// whose turn holds the game's lock, and -1 before, between and after. The pool's parent reads
// it when a game's process dies or hangs, to name the robot. It marks the seating by wrapping
// the seats' factories, and the turns as an observer of the game. Owned by the code that plays
// the game (Seating); the marker itself belongs to the process pool and outlives it.
#pragma once

#include <atomic>
#include <vector>

#include "GameObserver.h"
#include "Robot.h"

namespace quarlow::arena {

class TurnMarker final : public GameObserver {
public:
    explicit TurnMarker(std::atomic<int>& marker) : marker_(marker) {}

    // The factories of `seats`, each marking its seat while it makes the robot.
    std::vector<RobotFactory> seat(const std::vector<RobotFactory>& seats);

    bool wantsLockTimes() const override { return false; }
    bool wantsLines() const override { return false; }
    void lockTaken(int robot, TimePoint /*asked*/, TimePoint /*got*/) override { mark(robot); }
    void lockReleased(int /*robot*/, TimePoint /*released*/) override { mark(-1); }

private:
    void mark(int seat) { marker_.store(seat, std::memory_order_relaxed); }

    std::atomic<int>& marker_;
};

}  // namespace quarlow::arena
