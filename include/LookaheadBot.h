// LookaheadBot: scores each candidate column by its top three point blocks plus the best such sum
// one more step away; digs up to three cells a turn.
// Created by the game's factory and owned by the Game; used only under its turn mutex
// while robot threads run.
#pragma once

#include "BaseRobot.h"

namespace quarlow {

class LookaheadBot : public BaseRobot {
public:
    LookaheadBot(int startX, int startY);

    int mine(World& world) override;
    // The step whose lookahead score is strictly highest; ties go to the earlier step.
    int decideNextMove(const World& world) const override;

private:
    static constexpr int DigLimit = 3;
    static constexpr int TopBlocks = 3;

    class NearTops;
    // Top-three sum of (x, y) plus the best lookaheadScore one step further, depth levels deep;
    // the sums read through `tops`.
    int lookaheadScore(const World& world, NearTops& tops, int x, int y, int depth) const;
};

}  // namespace quarlow
