#include "SortBot.h"

#include "World.h"

namespace quarlow {

SortBot::SortBot(int startX, int startY) : BaseRobot("SortBot", startX, startY) {}

int SortBot::mine(World& world) {
    world.sortPositiveValues(x_, y_);
    const int mined = world.mine(x_, y_);
    score_ += mined;
    return mined;
}

}  // namespace quarlow
