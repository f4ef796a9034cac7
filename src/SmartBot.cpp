/*
 * Registers and implements a robot that mines all positive values of its column, but only when
 * their average exceeds its threshold, and that rates possible steps by the same average.
 */
#include "SmartBot.h"

#include <memory>

#include "StrategyRegistry.h"
#include "World.h"

namespace quarlow {

namespace {

const StrategyRegistrar registered{
    4, "SmartBot", [](int x, int y) { return std::make_unique<SmartBot>(x, y, 5); }};

}  // namespace

SmartBot::SmartBot(int startX, int startY, int threshold)
    : BaseRobot("SmartBot", startX, startY), threshold_(threshold) {}

int SmartBot::mine(World& world) {
    // The average must be strictly greater: with the registered threshold of 5, an average of
    // exactly 5.0 mines nothing.
    if (world.positiveAverage(x_, y_) <= static_cast<double>(threshold_)) return 0;
    const int total = world.mineAllPositive(x_, y_);
    score_ += total;
    return total;
}

int SmartBot::decideNextMove(const World& world) const {
    return bestStep(world, -1.0, [&](int nx, int ny) { return world.positiveAverage(nx, ny); })
        .first;
}

}  // namespace quarlow
