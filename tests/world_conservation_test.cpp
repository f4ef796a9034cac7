// The invariant the game's final check relies on: whatever sequence of mining, hazard checks,
// sorting and rearranging runs on a world, the points returned plus what is left stay equal to
// the starting sum, and reordering moves only point blocks inside their own column.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::columnsOf;
using testing::pointOrderFault;
using Column = World::Column;

// A world of random shape whose columns have random heights and cells from -3 to 9; a 0 cell
// (possible only through setColumn) turns up now and then.
World randomWorld(std::mt19937& rng) {
    std::uniform_int_distribution<int> sizeDist(1, 6);
    std::uniform_int_distribution<int> depthDist(1, 10);
    std::uniform_int_distribution<int> cellDist(-3, 9);
    World world(sizeDist(rng), sizeDist(rng), depthDist(rng));
    std::uniform_int_distribution<int> heightDist(0, world.getSizeZ());
    for (int x = 0; x < world.getSizeX(); ++x) {
        for (int y = 0; y < world.getSizeY(); ++y) {
            Column cells(heightDist(rng));
            for (int& cell : cells) cell = cellDist(rng);
            world.setColumn(x, y, cells);
        }
    }
    return world;
}

enum class Op { Mine, MineAllPositive, CheckEffects, SortPositiveValues, Rearrange };

const char* nameOf(Op op) {
    switch (op) {
        case Op::Mine: return "mine";
        case Op::MineAllPositive: return "mineAllPositive";
        case Op::CheckEffects: return "checkEffects";
        case Op::SortPositiveValues: return "sortPositiveValues";
        case Op::Rearrange: return "rearrange";
    }
    return "?";
}

// Applies `op` to column (x, y), or to the whole world for rearrange; returns the points the
// world handed out.
int apply(World& world, Op op, int x, int y) {
    switch (op) {
        case Op::Mine: return world.mine(x, y);
        case Op::MineAllPositive: return world.mineAllPositive(x, y);
        case Op::CheckEffects: return world.checkEffects(x, y);
        case Op::SortPositiveValues: world.sortPositiveValues(x, y); return 0;
        case Op::Rearrange: world.rearrange(); return 0;
    }
    return 0;
}

// The checks after one step: a hazard check pays nothing and yields a hazard code or 0;
// mining pays nothing negative; a single-column operation leaves every other column alone;
// reordering keeps every column's height, values and non-point cells.
void expectStepKeepsTheRules(Op op, int x, int y, int returned, const std::vector<Column>& before,
                             const World& world, const std::string& row) {
    const std::vector<Column> after = columnsOf(world);
    const std::size_t target = static_cast<std::size_t>(x * world.getSizeY() + y);
    if (op == Op::CheckEffects) {
        EXPECT_LE(returned, 0) << row;
    } else {
        EXPECT_GE(returned, 0) << row;
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (op == Op::Rearrange || (op == Op::SortPositiveValues && i == target)) {
            EXPECT_EQ(pointOrderFault(before[i], after[i]), "") << row << ", column " << i;
        } else if (i != target) {
            EXPECT_EQ(after[i], before[i]) << row << ": column " << i << " was touched";
        }
    }
}

TEST(WorldConservation, PointsReturnedPlusPointsLeftStayTheStartingSum) {
    constexpr int Sequences = 400;
    constexpr int Steps = 80;
    std::uniform_int_distribution<int> opDist(0, 4);
    for (int seed = 1; seed <= Sequences; ++seed) {
        std::mt19937 rng(seed);
        World world = randomWorld(rng);
        const int start = world.remainingPositiveSum();
        std::uniform_int_distribution<int> xDist(0, world.getSizeX() - 1);
        std::uniform_int_distribution<int> yDist(0, world.getSizeY() - 1);
        int paid = 0;
        for (int step = 0; step < Steps; ++step) {
            const Op op = static_cast<Op>(opDist(rng));
            const int x = xDist(rng);
            const int y = yDist(rng);
            const std::vector<Column> before = columnsOf(world);
            const int returned = apply(world, op, x, y);
            if (op != Op::CheckEffects) paid += returned;
            const std::string row = "seed " + std::to_string(seed) + ", step " +
                                    std::to_string(step) + ": " + nameOf(op) + " at (" +
                                    std::to_string(x) + ", " + std::to_string(y) + ")";
            expectStepKeepsTheRules(op, x, y, returned, before, world, row);
            ASSERT_EQ(paid + world.remainingPositiveSum(), start) << row;
            ASSERT_EQ(world.hasPositiveValues(), start - paid > 0) << row;
        }
    }
}

}  // namespace
}  // namespace quarlow
