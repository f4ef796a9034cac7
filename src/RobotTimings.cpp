/*
 * Wraps each seat's factory so that its robots are timed, then copies the recorded times into the
 * game's outcome. The robots belong to whoever called the factories, so addTo must run while they
 * are alive, and this object must outlive the factories.
 */
#include "RobotTimings.h"

#include <memory>
#include <utility>

namespace quarlow {

std::vector<RobotFactory> RobotTimings::seat(const std::vector<RobotFactory>& seats) {
    // Clears the pointers of an earlier seating.
    robots_.assign(seats.size(), nullptr);
    std::vector<RobotFactory> timed;
    timed.reserve(seats.size());
    for (std::size_t i = 0; i < seats.size(); ++i) {
        timed.push_back([this, i, make = seats[i]](int x, int y) {
            std::unique_ptr<Robot> robot = make(x, y);
            if (!robot) return robot;
            auto wrapped = std::make_unique<TimedRobot>(std::move(robot));
            robots_[i] = wrapped.get();
            return std::unique_ptr<Robot>(std::move(wrapped));
        });
    }
    return timed;
}

void RobotTimings::addTo(GameOutcome& outcome) const {
    // Matches robots to outcome entries by seat index and stops at the shorter list.
    for (std::size_t i = 0; i < robots_.size() && i < outcome.robots.size(); ++i) {
        // No robot was made for this seat, so its outcome keeps the times it had.
        if (!robots_[i]) continue;
        outcome.robots[i].decisionTimes = robots_[i]->decisionTimes();
        outcome.robots[i].miningTimes = robots_[i]->miningTimes();
    }
}

}  // namespace quarlow
