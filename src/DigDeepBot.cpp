/*
 * Enters a robot strategy in the registry as number 2 during static initialization, and has its
 * mining call digDown with DigLimit.
 */
#include "DigDeepBot.h"

#include <memory>

#include "StrategyRegistry.h"

namespace quarlow {

namespace {

const StrategyRegistrar registered{2, "DigDeepBot",
                                   [](int x, int y) { return std::make_unique<DigDeepBot>(x, y); }};

}  // namespace

DigDeepBot::DigDeepBot(int startX, int startY) : BaseRobot("DigDeepBot", startX, startY) {}

int DigDeepBot::mine(World& world) { return digDown(world, DigLimit); }

}  // namespace quarlow
