// Robot: the interface through which the game and the world view drive every robot type.
// Robots are made by factories (see StrategyRegistry.h) and owned by the Game through
// unique_ptr<Robot>. A robot has no lock of its own: while robot threads run it is touched only
// under the game's turn mutex. No robot keeps the world; operations receive it for the call.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Rules.h"  // the direction codes and StartHp

namespace quarlow {

class World;

class Robot {
public:
    virtual ~Robot() = default;
    Robot(const Robot&) = default;
    Robot& operator=(const Robot&) = default;
    Robot(Robot&&) = default;
    Robot& operator=(Robot&&) = default;

    // Applies a direction code: one step, clamped to the world (step() in Rules.h).
    virtual void move(int direction, const World& world) = 0;
    // Mines the robot's own column by its strategy, credits the score, returns the gain.
    virtual int mine(World& world) = 0;
    // Returns the direction code of the next move; changes nothing.
    virtual int decideNextMove(const World& world) const = 0;
    // Places the robot without any check.
    virtual void setPosition(int x, int y) = 0;
    virtual int getScore() const = 0;
    virtual void addScore(int points) = 0;
    virtual int getX() const = 0;
    virtual int getY() const = 0;
    virtual std::string getName() const = 0;
    virtual int getHp() const = 0;
    virtual bool isAlive() const = 0;
    // Lowers the hit points, never below 0.
    virtual void takeDamage(int damage) = 0;

protected:
    Robot() = default;
};

// Makes a robot standing on (startX, startY), with no score and StartHp hit points.
using RobotFactory = std::function<std::unique_ptr<Robot>(int startX, int startY)>;

}  // namespace quarlow
