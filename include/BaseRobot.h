// BaseRobot: the state every robot type shares (position, score, name, hit points), movement
// clamped to the world, and the default greedy move decision. Each robot type derives from it
// and supplies mine(). Owned by the Game; touched only under its turn mutex while threads run.
#pragma once

#include <string>
#include <utility>

#include "Robot.h"
#include "World.h"

namespace quarlow {

class BaseRobot : public Robot {
public:
    BaseRobot(std::string name, int startX, int startY);

    void move(int direction, const World& world) override;
    // Best point block on top among the own column and its four neighbours; otherwise one
    // step toward the nearest column holding a point block at any depth; otherwise stay.
    int decideNextMove(const World& world) const override;
    void setPosition(int x, int y) override;
    int getScore() const override { return score_; }
    void addScore(int points) override { score_ += points; }
    int getX() const override { return x_; }
    int getY() const override { return y_; }
    std::string getName() const override { return name_; }
    int getHp() const override { return hp_; }
    bool isAlive() const override { return hp_ > 0; }
    void takeDamage(int damage) override;

protected:
    static constexpr int MaxHp = StartHp;

    // Mines the own column up to `limit` times, stopping at the first call that gains
    // nothing (an empty column or a hazard, which that call removes). Credits the score
    // and returns the gain.
    int digDown(World& world, int limit);

    // The candidate step inside the world whose value(nx, ny) is strictly greatest, ties to
    // the earlier step; starts from (DirStay, start). Returns {direction, best value}.
    template <typename Value, typename Valuer>
    std::pair<int, Value> bestStep(const World& world, Value start, Valuer value) const;

    int x_;
    int y_;
    int score_;
    std::string name_;
    int hp_;
};

// The candidate steps every move decision examines, in tie-breaking order.
struct Step {
    int dx;
    int dy;
    int direction;
};
inline constexpr Step Steps[] = {
    {0, 0, DirStay}, {1, 0, DirRight}, {-1, 0, DirLeft}, {0, 1, DirDown}, {0, -1, DirUp}};

// True when (x, y) is a column of the world.
inline bool insideWorld(const World& world, int x, int y) {
    return x >= 0 && x < world.getSizeX() && y >= 0 && y < world.getSizeY();
}

template <typename Value, typename Valuer>
std::pair<int, Value> BaseRobot::bestStep(const World& world, Value start, Valuer value) const {
    std::pair<int, Value> best{DirStay, start};
    for (const Step& step : Steps) {
        const int nx = x_ + step.dx;
        const int ny = y_ + step.dy;
        if (!insideWorld(world, nx, ny)) continue;
        const Value v = value(nx, ny);
        if (v > best.second) best = {step.direction, v};
    }
    return best;
}

}  // namespace quarlow
