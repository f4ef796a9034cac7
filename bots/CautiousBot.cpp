// CautiousBot: a robot that never takes damage from a hazard it can see. It digs like DigDeepBot,
// up to three cells a turn, and moves like the default decision, except that it never steps
// onto or stays on a column whose top cell is a hazard when it can avoid it, never onto one whose
// top would cost hit points (-3), and clears a hazard its own digging uncovers. A robot of users,
// built into the arena; owned by the Game and used only under its turn mutex.
#include <cstdlib>
#include <limits>
#include <memory>

#include "BaseRobot.h"
#include "StrategyRegistry.h"
#include "World.h"

namespace quarlow {

namespace {

constexpr int DigLimit = 3;
constexpr int DamagingHazard = -3;

class CautiousBot : public BaseRobot {
public:
    CautiousBot(int startX, int startY) : BaseRobot("CautiousBot", startX, startY) {}

    // Digs, then removes a hazard left on top: mining a hazard cell removes it harmlessly, while
    // standing on it at the next turn would set it off.
    int mine(World& world) override {
        const int gained = digDown(world, DigLimit);
        if (world.getSurfaceValue(x_, y_) < 0) world.mine(x_, y_);
        return gained;
    }

    // The best point block on top nearby (a point block is never a hazard); otherwise a step
    // toward the nearest column of points it can enter safely.
    int decideNextMove(const World& world) const override {
        const auto [direction, top] =
            bestStep(world, 0, [&](int nx, int ny) { return world.getSurfaceValue(nx, ny); });
        if (top > 0) return direction;
        return stepToward(world, target(world));
    }

private:
    struct Cell {
        int x;
        int y;
    };

    static bool hazardOnTop(const World& world, int x, int y) {
        return world.getSurfaceValue(x, y) < 0;
    }

    // The nearest column holding a point block, one with no hazard on top before one whose
    // hazard only blocks or teleports; never one behind a damaging hazard. Its own cell when
    // there is none.
    Cell target(const World& world) const {
        Cell best{x_, y_};
        int bestRank = std::numeric_limits<int>::max();
        for (int x = 0; x < world.getSizeX(); ++x) {
            for (int y = 0; y < world.getSizeY(); ++y) {
                const int top = world.getSurfaceValue(x, y);
                if (world.topPositiveSum(x, y, 1) <= 0 || top == DamagingHazard) continue;
                const int distance = std::abs(x - x_) + std::abs(y - y_);
                const int rank = (top < 0 ? 1000 : 0) + distance;
                if (rank < bestRank) {
                    bestRank = rank;
                    best = {x, y};
                }
            }
        }
        return best;
    }

    // The step that brings it closest to `goal` without entering a hazard on top (the goal's
    // own hazard excepted); staying counts only when its own column is safe.
    int stepToward(const World& world, Cell goal) const {
        int bestDirection = DirStay;
        int bestDistance = std::numeric_limits<int>::max();
        for (const Step& step : Steps) {
            const int nx = x_ + step.dx;
            const int ny = y_ + step.dy;
            if (!insideWorld(world, nx, ny)) continue;
            const bool isGoal = nx == goal.x && ny == goal.y;
            if (hazardOnTop(world, nx, ny) && !(isGoal && step.direction != DirStay)) continue;
            const int distance = std::abs(goal.x - nx) + std::abs(goal.y - ny);
            if (distance < bestDistance) {
                bestDistance = distance;
                bestDirection = step.direction;
            }
        }
        return bestDirection;
    }
};

const StrategyRegistrar registered{
    "CautiousBot", [](int x, int y) { return std::make_unique<CautiousBot>(x, y); }};

}  // namespace

}  // namespace quarlow
