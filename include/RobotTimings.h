// RobotTimings: the timing of one game's robots. It wraps the factory of each seat so that the
// robot made is played as a TimedRobot, and after the game puts each robot's samples into the
// game's outcome. The caller owns it and gives the game its factories; the robots stay the
// game's, so the samples are read while the game still exists, after run() returned.
#pragma once

#include <vector>

#include "GameOutcome.h"
#include "Robot.h"
#include "TimedRobot.h"

namespace quarlow {

class RobotTimings {
public:
    RobotTimings() = default;
    RobotTimings(const RobotTimings&) = delete;
    RobotTimings& operator=(const RobotTimings&) = delete;

    // The factories of `seats`, in seat order, each making its robot timed.
    std::vector<RobotFactory> seat(const std::vector<RobotFactory>& seats);
    // Puts the samples of each seat's robot into its row of `outcome` (seat order).
    void addTo(GameOutcome& outcome) const;

private:
    std::vector<const TimedRobot*> robots_;  // by seat, once made; owned by the game
};

}  // namespace quarlow
