// DigDeepBot: digs straight down, up to three cells a turn, stopping at the first cell that gives
// nothing. Created by the game's factory and owned by the Game; used only under its turn mutex
// while robot threads run.
#pragma once

#include "BaseRobot.h"

namespace quarlow {

class DigDeepBot : public BaseRobot {
public:
    DigDeepBot(int startX, int startY);

    int mine(World& world) override;

private:
    static constexpr int DigLimit = 3;
};

}  // namespace quarlow
