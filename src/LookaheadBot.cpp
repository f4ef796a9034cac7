/*
 * Scores a step by the column it lands on plus the best column reachable from there one step
 * later. decideNextMove passes that score to bestStep as a callback and keeps only the first part
 * of its result; the world is read, not changed, while scores are compared.
 */
#include "LookaheadBot.h"

#include <algorithm>
#include <memory>

#include "StrategyRegistry.h"
#include "World.h"

namespace quarlow {

namespace {

const StrategyRegistrar registered{
    5, "LookaheadBot", [](int x, int y) { return std::make_unique<LookaheadBot>(x, y); }};

}  // namespace

LookaheadBot::LookaheadBot(int startX, int startY) : BaseRobot("LookaheadBot", startX, startY) {}

int LookaheadBot::mine(World& world) { return digDown(world, DigLimit); }

int LookaheadBot::decideNextMove(const World& world) const {
    return bestStep(world, -1, [&](int nx, int ny) { return lookaheadScore(world, nx, ny, 1); })
        .first;
}

int LookaheadBot::lookaheadScore(const World& world, int x, int y, int depth) const {
    const int here = world.topPositiveSum(x, y, TopBlocks);
    if (depth == 0) return here;
    int bestNext = 0;
    // The {0, 0} step comes first: a column is one of its own next steps.
    for (const Step& step : Steps) {
        const int nx = x + step.dx;
        const int ny = y + step.dy;
        if (insideWorld(world, nx, ny)) {
            bestNext = std::max(bestNext, lookaheadScore(world, nx, ny, depth - 1));
        }
    }
    // At depth 1, a column worth 7 whose best next column is worth 9 scores 16.
    return here + bestNext;
}

}  // namespace quarlow
