// SortBot: sorts its column's point blocks so the best is on top, then takes one cell a turn.
// Created by the game's factory and owned by the Game; used only under its turn mutex
// while robot threads run.
#pragma once

#include "BaseRobot.h"

namespace quarlow {

class SortBot : public BaseRobot {
public:
    SortBot(int startX, int startY);

    int mine(World& world) override;
};

}  // namespace quarlow
