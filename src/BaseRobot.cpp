#include "BaseRobot.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "World.h"

namespace quarlow {

BaseRobot::BaseRobot(std::string name, int startX, int startY)
    : x_(startX), y_(startY), score_(0), name_(std::move(name)), hp_(MaxHp) {}

void BaseRobot::move(int direction, const World& world) {
    // Clamped on every call, so a robot placed outside the world is pulled back by any move.
    const Cell to = step({x_, y_}, direction, world.getSizeX(), world.getSizeY());
    x_ = to.x;
    y_ = to.y;
}

int BaseRobot::decideNextMove(const World& world) const {
    const auto [localDir, localValue] =
        bestStep(world, -1, [&](int nx, int ny) { return world.getSurfaceValue(nx, ny); });
    if (localValue > 0) return localDir;

    // Fallback: the nearest column holding a point block at any depth, x-major scan order.
    int bestDistance = std::numeric_limits<int>::max();
    int targetX = x_;
    int targetY = y_;
    for (int x = 0; x < world.getSizeX(); ++x) {
        for (int y = 0; y < world.getSizeY(); ++y) {
            if (world.pointBlocks(x, y) == 0) continue;
            const int distance = std::abs(x - x_) + std::abs(y - y_);
            if (distance < bestDistance) {
                bestDistance = distance;
                targetX = x;
                targetY = y;
            }
        }
    }
    if (bestDistance == std::numeric_limits<int>::max()) return DirStay;
    if (targetX > x_) return DirRight;
    if (targetX < x_) return DirLeft;
    if (targetY > y_) return DirDown;
    if (targetY < y_) return DirUp;
    return DirStay;
}

void BaseRobot::setPosition(int x, int y) {
    x_ = x;
    y_ = y;
}

void BaseRobot::takeDamage(int damage) { hp_ = std::max(hp_ - damage, 0); }

int BaseRobot::digDown(World& world, int limit) {
    int total = 0;
    for (int i = 0; i < limit; ++i) {
        const int mined = world.mine(x_, y_);
        if (mined <= 0) break;
        total += mined;
    }
    score_ += total;
    return total;
}

}  // namespace quarlow
