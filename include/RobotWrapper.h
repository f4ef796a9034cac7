// RobotWrapper: a robot that stands in for another. It owns the robot it wraps and forwards
// every call of the Robot interface to it, unchanged, and a seed to it when that robot draws
// random numbers (Seedable): a wrapper that overrides nothing plays exactly as its robot. It is
// the base of the robots that add something around each call without the game knowing it
// (CheckedRobot checks, TimedRobot times; a program robot may talk to another process): derive
// from it, override the calls to watch, and call the base's for the robot's own answer. The
// game owns the wrapper as it owns any robot; like any robot it is touched only under the
// game's turn mutex while robot threads run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Robot.h"
#include "Seedable.h"

namespace quarlow {

class RobotWrapper : public Robot, public Seedable {
public:
    // `robot` must not be null.
    explicit RobotWrapper(std::unique_ptr<Robot> robot) : robot_(std::move(robot)) {}

    // The robot this one stands in for.
    Robot& wrapped() { return *robot_; }
    const Robot& wrapped() const { return *robot_; }

    void move(int direction, const World& world) override { robot_->move(direction, world); }
    int mine(World& world) override { return robot_->mine(world); }
    int decideNextMove(const World& world) const override { return robot_->decideNextMove(world); }
    void setPosition(int x, int y) override { robot_->setPosition(x, y); }
    int getScore() const override { return robot_->getScore(); }
    void addScore(int points) override { robot_->addScore(points); }
    int getX() const override { return robot_->getX(); }
    int getY() const override { return robot_->getY(); }
    std::string getName() const override { return robot_->getName(); }
    int getHp() const override { return robot_->getHp(); }
    bool isAlive() const override { return robot_->isAlive(); }
    void takeDamage(int damage) override { robot_->takeDamage(damage); }

    // Seeds the wrapped robot when it draws random numbers; otherwise does nothing.
    void seed(std::uint64_t seed) override {
        if (auto* seedable = dynamic_cast<Seedable*>(robot_.get())) seedable->seed(seed);
    }

private:
    std::unique_ptr<Robot> robot_;
};

}  // namespace quarlow
