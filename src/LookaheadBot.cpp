#include "LookaheadBot.h"

#include <algorithm>
#include <array>
#include <memory>

#include "StrategyRegistry.h"
#include "World.h"

namespace quarlow {

namespace {

const StrategyRegistrar registered{
    5, "LookaheadBot", [](int x, int y) { return std::make_unique<LookaheadBot>(x, y); }};

}  // namespace

// The top sums of the columns within two steps of a robot, each read once per decision: the
// lookahead asks for most of them several times (30 asks of at most 13 columns).
class LookaheadBot::NearTops {
public:
    NearTops(const World& world, int x, int y) : world_(world), x0_(x - Reach), y0_(y - Reach) {
        sums_.fill(Unknown);
    }

    int operator()(int x, int y) {
        const int dx = x - x0_;
        const int dy = y - y0_;
        if (dx < 0 || dx >= Side || dy < 0 || dy >= Side) {
            return world_.topPositiveSum(x, y, TopBlocks);
        }
        int& sum = sums_[static_cast<std::size_t>(dx * Side + dy)];
        if (sum == Unknown) sum = world_.topPositiveSum(x, y, TopBlocks);
        return sum;
    }

private:
    static constexpr int Reach = 2;
    static constexpr int Side = 2 * Reach + 1;
    static constexpr int Unknown = -1;  // a sum of point blocks is never negative

    const World& world_;
    int x0_;
    int y0_;
    std::array<int, Side * Side> sums_;
};

LookaheadBot::LookaheadBot(int startX, int startY) : BaseRobot("LookaheadBot", startX, startY) {}

int LookaheadBot::mine(World& world) { return digDown(world, DigLimit); }

int LookaheadBot::decideNextMove(const World& world) const {
    NearTops tops(world, x_, y_);
    return bestStep(world, -1,
                    [&](int nx, int ny) { return lookaheadScore(world, tops, nx, ny, 1); })
        .first;
}

int LookaheadBot::lookaheadScore(const World& world, NearTops& tops, int x, int y,
                                 int depth) const {
    const int here = tops(x, y);
    if (depth == 0) return here;
    int bestNext = 0;
    // The {0, 0} step comes first: a column is one of its own next steps.
    for (const Step& step : Steps) {
        const int nx = x + step.dx;
        const int ny = y + step.dy;
        if (insideWorld(world, nx, ny)) {
            bestNext = std::max(bestNext, lookaheadScore(world, tops, nx, ny, depth - 1));
        }
    }
    return here + bestNext;
}

}  // namespace quarlow
