#include "BaseRobot.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "World.h"

namespace quarlow {

namespace {

// The step from `from` towards `to`: along x first, then along y.
int towards(Cell from, Cell to) {
    if (to.x > from.x) return DirRight;
    if (to.x < from.x) return DirLeft;
    if (to.y > from.y) return DirDown;
    if (to.y < from.y) return DirUp;
    return DirStay;
}

}  // namespace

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

    // Fallback: the nearest column holding a point block at any depth, the first of the
    // nearest in x-major scan order. Searched ring by ring of growing distance, each ring in
    // that order, so that the search stops at the nearest instead of visiting every column.
    const int sizeX = world.getSizeX();
    const int sizeY = world.getSizeY();
    const int farthest = std::max(std::abs(x_), std::abs(sizeX - 1 - x_)) +
                         std::max(std::abs(y_), std::abs(sizeY - 1 - y_));
    for (int distance = 0; distance <= farthest; ++distance) {
        const int lastX = std::min(sizeX - 1, x_ + distance);
        for (int x = std::max(0, x_ - distance); x <= lastX; ++x) {
            const int rest = distance - std::abs(x - x_);
            const int below = y_ - rest;
            if (below >= 0 && below < sizeY && world.pointBlocks(x, below) != 0) {
                return towards({x_, y_}, {x, below});
            }
            const int above = y_ + rest;
            if (rest > 0 && above >= 0 && above < sizeY && world.pointBlocks(x, above) != 0) {
                return towards({x_, y_}, {x, above});
            }
        }
    }
    return DirStay;
}

// Unlike `move`, this does not clamp.
void BaseRobot::setPosition(int x, int y) {
    x_ = x;
    y_ = y;
}

void BaseRobot::takeDamage(int damage) { hp_ = std::max(hp_ - damage, 0); }

int BaseRobot::digDown(World& world, int limit) {
    int total = 0;
    for (int i = 0; i < limit; ++i) {
        const int mined = world.mine(x_, y_);
        // A result of zero or less ends the dig and is not added to the total.
        if (mined <= 0) break;
        total += mined;
    }
    score_ += total;
    return total;
}

}  // namespace quarlow
