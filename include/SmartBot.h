// SmartBot: mines a column only when its point blocks average above a threshold, taking all of
// them at once; moves to the neighbouring column with the highest average.
// Created by the game's factory and owned by the Game; used only under its turn mutex
// while robot threads run.
#pragma once

#include "BaseRobot.h"

namespace quarlow {

class SmartBot : public BaseRobot {
public:
    SmartBot(int startX, int startY, int threshold = 5);

    int mine(World& world) override;
    // The step (own column first) whose column has the strictly highest point-block average.
    int decideNextMove(const World& world) const override;

private:
    int threshold_;
};

}  // namespace quarlow
