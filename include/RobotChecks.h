// RobotChecks: the checks of one game's robots, for a caller that does not trust them (the
// arena, a test). It wraps the factory of each seat so that the robot made is checked as it is
// seated (on its start cell, with no score and StartHp hit points, else std::invalid_argument)
// and then played as a CheckedRobot; as the game's observer it checks, after the last turn,
// that every score is the one its mining left. A breach is thrown as a RobotFault naming the
// robot. The caller owns it, gives the game its factories and makes it the game's observer (or
// one of an ObserverList), and keeps it alive for the whole run; the robots stay the game's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "CheckedRobot.h"
#include "GameObserver.h"
#include "Robot.h"

namespace quarlow {

class RobotChecks final : public GameObserver {
public:
    // The checks of a game of seed `gameSeed` (named in each fault), or of an unseeded one.
    explicit RobotChecks(std::optional<std::uint64_t> gameSeed) : gameSeed_(gameSeed) {}
    RobotChecks(const RobotChecks&) = delete;
    RobotChecks& operator=(const RobotChecks&) = delete;

    // The factories of `seats`, in seat order, each making its robot checked. A factory that
    // makes no robot is left for the game to refuse.
    std::vector<RobotFactory> seat(const std::vector<RobotFactory>& seats);
    // The same, leaving as they are the seats that `trusted` marks (empty: none).
    std::vector<RobotFactory> seat(const std::vector<RobotFactory>& seats,
                                   const std::vector<bool>& trusted);

    bool wantsLockTimes() const override { return false; }
    bool wantsLines() const override { return false; }
    // Throws the RobotFault of the first seat whose score is not the one its mining left.
    void turnsEnded() override;

private:
    std::optional<std::uint64_t> gameSeed_;
    std::vector<const CheckedRobot*> robots_;  // by seat, once made; owned by the game
};

}  // namespace quarlow
