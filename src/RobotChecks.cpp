/*
 * Wraps the factory of each seat that isn't trusted, so that the robots it makes come out inside a
 * CheckedRobot. The wrapper belongs to whoever called the factory; only a plain pointer stays here
 * for turnsEnded, so this object must outlive the factories, and turnsEnded must run while the
 * robots still exist.
 */
#include "RobotChecks.h"

#include <memory>
#include <utility>

namespace quarlow {

std::vector<RobotFactory> RobotChecks::seat(const std::vector<RobotFactory>& seats) {
    return seat(seats, {});
}

std::vector<RobotFactory> RobotChecks::seat(const std::vector<RobotFactory>& seats,
                                            const std::vector<bool>& trusted) {
    // Drops the pointers of an earlier seating. Trusted seats stay null, and turnsEnded skips
    // them.
    robots_.assign(seats.size(), nullptr);
    std::vector<RobotFactory> checked;
    checked.reserve(seats.size());
    for (std::size_t i = 0; i < seats.size(); ++i) {
        // Seats beyond the end of `trusted` are checked, so the empty list of the other overload
        // checks them all.
        if (i < trusted.size() && trusted[i]) {
            checked.push_back(seats[i]);
            continue;
        }
        checked.push_back([this, seat = static_cast<int>(i), make = seats[i]](int x, int y) {
            std::unique_ptr<Robot> robot = make(x, y);
            if (!robot) return robot;
            auto wrapped = std::make_unique<CheckedRobot>(std::move(robot), seat, gameSeed_);
            wrapped->checkSeated({x, y});
            robots_[static_cast<std::size_t>(seat)] = wrapped.get();
            return std::unique_ptr<Robot>(std::move(wrapped));
        });
    }
    return checked;
}

void RobotChecks::turnsEnded() {
    for (const CheckedRobot* robot : robots_) {
        if (robot) robot->checkFinalScore();
    }
}

}  // namespace quarlow
