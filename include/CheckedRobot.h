// CheckedRobot: a robot held to the rules after each of its calls, by counts taken before it.
// Its decision and move change nothing but its position, by the step decided; its mining
// changes only its own column, only as the world's mining operations can, and its score by
// exactly the points the world lost; between its
// turns nothing changes its score or its cell but the game (a teleport); damage lowers its hit
// points by the damage. A breach, or an exception out of one of the calls that act (move, a
// teleport, damage), is thrown as a RobotFault naming the robot by its seat; an exception out of
// its decision or its mining that left the world as it was is thrown as a RobotForfeit, so that
// the game goes on without the robot (a RobotForfeit of the robot's own goes on as it is). The
// robot does not know it is checked: a game of well-behaved robots plays the same checked or not.
// Made by the caller of the game (through RobotChecks, which also checks each robot as it is seated
// and every score at the end) and owned by the game like any robot; called under the game's turn
// mutex. The checks are inline and the reports of a breach out of line, so that a checked call
// costs a few comparisons.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "RobotFault.h"
#include "RobotForfeit.h"
#include "RobotWrapper.h"
#include "Rules.h"
#include "World.h"

namespace quarlow {

class CheckedRobot final : public RobotWrapper {
public:
    // Checks `robot`, which sits on seat `seat` of a game of seed `gameSeed` (for the fault's
    // message). Its score and cell now are the ones it starts its first turn with.
    CheckedRobot(std::unique_ptr<Robot> robot, int seat, std::optional<std::uint64_t> gameSeed);

    int seat() const { return seat_; }

    // The first call of a turn: checks that nothing changed the score or the cell since the
    // robot's last turn, then that the decision left the world as it was.
    int decideNextMove(const World& world) const override {
        const Robot& robot = wrapped();
        if (robot.getScore() != score_ || Cell{robot.getX(), robot.getY()} != cell_) {
            changedBetweenTurns();
        }
        changes_ = world.changes();
        const int direction =
            leaving("decideNextMove", world, [&] { return robot.decideNextMove(world); });
        if (world.changes() != changes_)
            cheated("decideNextMove", "changed the world from decideNextMove");
        return direction;
    }
    // Checks that the move took exactly the step of `direction` from the cell the turn began on.
    void move(int direction, const World& world) override {
        guarded("move", [&] {
            wrapped().move(direction, world);
            return 0;
        });
        const Robot& robot = wrapped();
        const Cell to = step(cell_, direction, world.getSizeX(), world.getSizeY());
        if (world.changes() != changes_ || robot.getScore() != score_ ||
            Cell{robot.getX(), robot.getY()} != to) {
            movedWrongly(world, direction);
        }
        cell_ = to;
    }
    // Checks that the mining changed only the robot's own column, and that only as the world's
    // mining operations can (World::isMinedFrom), and its score by what the world lost, which
    // it reports.
    int mine(World& world) override {
        const Cell at{wrapped().getX(), wrapped().getY()};
        world.watchColumn(at.x, at.y);
        const std::uint64_t changes = world.changes();
        const std::uint64_t outside = world.changesOutsideWatched();
        const int total = world.positiveTotal();
        readColumn(world, at, columnBefore_);
        const int mined = leaving("mine", world, [&] { return wrapped().mine(world); });
        const int gained = wrapped().getScore() - score_;
        if (world.changesOutsideWatched() != outside || gained != total - world.positiveTotal() ||
            mined != gained || (world.changes() != changes && !minedAsTheWorldMines(world, at))) {
            minedWrongly(world, at, outside, total, mined);
        }
        score_ += gained;
        cell_ = at;
        return mined;
    }
    // The game's teleport: checks that the robot stands where it was put.
    void setPosition(int x, int y) override {
        guarded("setPosition", [&] {
            wrapped().setPosition(x, y);
            return 0;
        });
        if (wrapped().getX() != x || wrapped().getY() != y) teleportedWrongly(x, y);
        cell_ = {x, y};
    }
    // Checks that the hit points fell by the damage, to no less than 0.
    void takeDamage(int damage) override {
        const int before = wrapped().getHp();
        guarded("takeDamage", [&] {
            wrapped().takeDamage(damage);
            return 0;
        });
        const int expected = std::max(before - damage, 0);
        if (wrapped().getHp() != expected || wrapped().isAlive() != (expected > 0)) {
            damagedWrongly(before, damage);
        }
    }

    // The getters and addScore are forwarded as they are: checking what they answer is the
    // work of the checks above, at the points where the rules say what it must be.

    // After the robot's last turn: throws the RobotFault of a score other than its mining left.
    void checkFinalScore() const;
    // Throws std::invalid_argument unless the robot, just made for its seat, stands on `start`
    // with no score and StartHp hit points.
    void checkSeated(Cell start) const;

private:
    // Calls `call`, one of the robot's `operation`; an exception it lets out becomes the
    // RobotFault that names the robot.
    template <typename Call>
    auto guarded(const char* operation, Call call) const -> decltype(call()) {
        try {
            return call();
        } catch (...) {
            threw(operation, std::current_exception());
        }
    }

    // The same for a call that decides or mines, where a robot can leave the game: the robot's
    // own RobotForfeit goes on as it is, and any other exception becomes the RobotForfeit that
    // names the robot when the world is as it was before the call (the game can go on without
    // it), else the RobotFault.
    template <typename Call>
    auto leaving(const char* operation, const World& world, Call call) const -> decltype(call()) {
        const std::uint64_t before = world.changes();
        try {
            return call();
        } catch (const RobotForfeit&) {
            throw;
        } catch (...) {
            if (world.changes() == before) forfeits(operation, std::current_exception());
            threw(operation, std::current_exception());
        }
    }

    // Copies column `at` of `world` into `column`, whose storage is kept from call to call.
    static void readColumn(const World& world, Cell at, World::Column& column) {
        column.clear();
        const int height = world.getSurfaceLevel(at.x, at.y) + 1;
        for (int z = 0; z < height; ++z) column.push_back(world.getValue(at.x, at.y, z));
    }
    // True when column `at` is one the world's mining operations can make of columnBefore_.
    bool minedAsTheWorldMines(const World& world, Cell at) {
        readColumn(world, at, columnAfter_);
        return World::isMinedFrom(columnBefore_, columnAfter_);
    }

    // Throws the RobotForfeit of `error`, which left `operation`.
    [[noreturn]] void forfeits(const char* operation, const std::exception_ptr& error) const;
    // Each throws the RobotFault saying what the check above it found.
    [[noreturn]] void threw(const char* operation, const std::exception_ptr& error) const;
    // `call` names the robot's call, or the check, that found the breach.
    [[noreturn]] void cheated(const char* call, const std::string& detail) const;
    [[noreturn, gnu::cold]] void changedBetweenTurns() const;
    [[noreturn, gnu::cold]] void movedWrongly(const World& world, int direction) const;
    [[noreturn, gnu::cold]] void minedWrongly(const World& world, Cell at, std::uint64_t outside,
                                              int total, int mined) const;
    [[noreturn, gnu::cold]] void damagedWrongly(int hpBefore, int damage) const;
    [[noreturn, gnu::cold]] void teleportedWrongly(int x, int y) const;
    void checkScoreKept(const char* call, const char* when) const;

    int seat_;
    std::optional<std::uint64_t> gameSeed_;
    int score_;                          // the score its mining left it
    Cell cell_;                          // the cell its last move, mining or teleport left it on
    mutable std::uint64_t changes_ = 0;  // the world's count of changes when the turn began
    World::Column columnBefore_;         // its column before its mining, then after it
    World::Column columnAfter_;
};

}  // namespace quarlow
