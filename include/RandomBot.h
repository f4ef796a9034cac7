// RandomBot: digs straight down a random number of cells (1 to 9) each turn, from a generator
// that exists once per thread.
// Created by the game's factory and owned by the Game; used only under its turn mutex
// while robot threads run.
#pragma once

#include "BaseRobot.h"

namespace quarlow {

class RandomBot : public BaseRobot {
public:
    RandomBot(int startX, int startY);

    int mine(World& world) override;
};

}  // namespace quarlow
