/*
 * Registers and implements a robot that sorts the positive values of its column before each single
 * mining call.
 */
#include "SortBot.h"

#include <memory>

#include "StrategyRegistry.h"
#include "World.h"

namespace quarlow {

namespace {

const StrategyRegistrar registered{1, "SortBot",
                                   [](int x, int y) { return std::make_unique<SortBot>(x, y); }};

}  // namespace

SortBot::SortBot(int startX, int startY) : BaseRobot("SortBot", startX, startY) {}

int SortBot::mine(World& world) {
    // Must come before mine(), which then works on the sorted column.
    world.sortPositiveValues(x_, y_);
    const int mined = world.mine(x_, y_);
    score_ += mined;
    return mined;
}

}  // namespace quarlow
