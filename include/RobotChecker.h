// RobotChecker: the rules a game that checks its robots holds each of them to, checked after
// each of its calls by comparing counts taken before it. A robot's decision and move change
// nothing but its position, by the step decided; its mining changes only its own column, and its
// score by exactly the points the world lost; between its turns nothing changes its score or
// its cell; damage lowers its hit points by the damage. A breach, or an exception out of one of
// its calls, is thrown as a RobotFault naming the robot. Owned by the Game that checks; used on
// the thread playing the turn, under the game's turn mutex. The checks are inline and the
// reports of a breach out of line, so that a checked turn costs a few comparisons.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Robot.h"
#include "RobotFault.h"
#include "World.h"

namespace quarlow {

class RobotChecker {
public:
    // The robot and the world before a decision and move.
    struct MoveMark {
        std::uint64_t changes;  // the world's count of changes
        int x;
        int y;
    };
    // The world before a robot's mining.
    struct MiningMark {
        std::uint64_t outside;  // the world's changes outside the robot's column
        int total;              // the world's points
        int x;
        int y;
    };

    explicit RobotChecker(std::optional<std::uint64_t> gameSeed) : gameSeed_(gameSeed) {}

    // Throws std::invalid_argument unless the robot just made for `seat` stands on (x, y) with
    // no score and StartHp hit points.
    void checkSeated(int seat, const Robot& robot, int x, int y) const;
    // Before the first turn: the score and cell of each robot, which only its turns may change.
    void start(const std::vector<std::unique_ptr<Robot>>& robots);

    MoveMark beforeMove(int seat, const Robot& robot, const World& world) const {
        const MoveMark mark{world.changes(), robot.getX(), robot.getY()};
        if (robot.getScore() != scores_[seat] || std::pair{mark.x, mark.y} != cells_[seat]) {
            changedBetweenTurns(seat, robot);
        }
        return mark;
    }
    void afterDecision(int seat, const Robot& robot, const World& world,
                       const MoveMark& mark) const {
        if (world.changes() != mark.changes)
            cheated(seat, robot, "changed the world from decideNextMove");
    }
    void afterMove(int seat, const Robot& robot, const World& world, const MoveMark& mark,
                   int direction) {
        const std::pair<int, int> step = stepFrom(world, mark.x, mark.y, direction);
        if (world.changes() != mark.changes || robot.getScore() != scores_[seat] ||
            std::pair{robot.getX(), robot.getY()} != step) {
            movedWrongly(seat, robot, world, mark, direction);
        }
        cells_[seat] = step;
    }
    // Marks the robot's column as its own for the world's change counts.
    MiningMark beforeMining(const Robot& robot, World& world) const {
        const int x = robot.getX();
        const int y = robot.getY();
        world.watchColumn(x, y);
        return {world.changesOutsideWatched(), world.positiveTotal(), x, y};
    }
    void afterMining(int seat, const Robot& robot, const World& world, const MiningMark& mark,
                     int mined) {
        const int gained = robot.getScore() - scores_[seat];
        if (world.changesOutsideWatched() != mark.outside ||
            gained != mark.total - world.positiveTotal() || mined != gained) {
            minedWrongly(seat, robot, world, mark, mined);
        }
        scores_[seat] += gained;
        cells_[seat] = {mark.x, mark.y};
    }
    void afterDamage(int seat, const Robot& robot, int hpBefore, int damage) const {
        const int expected = std::max(hpBefore - damage, 0);
        if (robot.getHp() != expected || robot.isAlive() != (expected > 0)) {
            damagedWrongly(seat, robot, hpBefore, damage);
        }
    }
    void afterTeleport(int seat, const Robot& robot, int x, int y) const;
    // After the last turn: every robot's score is the one its turns left it.
    void atEnd(const std::vector<std::unique_ptr<Robot>>& robots) const;

    // Throws the RobotFault of `error`, which left the robot's `operation`.
    [[noreturn]] void threw(int seat, const Robot& robot, const char* operation,
                            const std::exception_ptr& error) const;

private:
    // Where a robot on (x, y) stands after a move in `direction`, by the rules.
    static std::pair<int, int> stepFrom(const World& world, int x, int y, int direction) {
        const Cell to = step({x, y}, direction, world.getSizeX(), world.getSizeY());
        return {to.x, to.y};
    }

    // Each throws the RobotFault saying what the check above it found.
    [[noreturn]] void cheated(int seat, const Robot& robot, const std::string& detail) const;
    [[noreturn, gnu::cold]] void changedBetweenTurns(int seat, const Robot& robot) const;
    [[noreturn, gnu::cold]] void movedWrongly(int seat, const Robot& robot, const World& world,
                                              const MoveMark& mark, int direction) const;
    [[noreturn, gnu::cold]] void minedWrongly(int seat, const Robot& robot, const World& world,
                                              const MiningMark& mark, int mined) const;
    [[noreturn, gnu::cold]] void damagedWrongly(int seat, const Robot& robot, int hpBefore,
                                                int damage) const;
    void checkScoreKept(int seat, const Robot& robot, const char* when) const;

    std::optional<std::uint64_t> gameSeed_;
    std::vector<int> scores_;                 // per seat: the score its turns left it
    std::vector<std::pair<int, int>> cells_;  // and the cell
};

}  // namespace quarlow
