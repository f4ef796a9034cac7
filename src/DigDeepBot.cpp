#include "DigDeepBot.h"

namespace quarlow {

DigDeepBot::DigDeepBot(int startX, int startY) : BaseRobot("DigDeepBot", startX, startY) {}

int DigDeepBot::mine(World& world) { return digDown(world, DigLimit); }

}  // namespace quarlow
