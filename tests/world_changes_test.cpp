// The world's change accounting, which the game's robot checks rely on: every call of an
// operation that can change a cell counts, a call about another column than the watched one
// also counts as outside, reading counts nothing; and the kept figures (point total, cell
// count, whether a point block is left) always equal those counted afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Seeds.h"
#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::columnsOf;
using testing::worldOf;

// A snapshot of the world's two running counters. The tests compare differences between two
// snapshots, so the values a world starts with do not matter.
struct Counts {
    std::uint64_t changes;
    std::uint64_t outside;
};

Counts countsOf(const World& world) { return {world.changes(), world.changesOutsideWatched()}; }

TEST(WorldChanges, EachChangingCallCountsOnceAndOutsideWhenNotOnTheWatchedColumn) {
    struct Case {
        const char* what;
        int x;  // the column the call is about
        int y;
        std::function<void(World&)> call;
        // The call concerns all columns, so it counts as outside whichever column is watched.
        bool wholeWorld;
    };
    // Calls that may leave the cells as they were, such as mining a column without blocks, are
    // listed too, because it is the call that counts and not its effect.
    const Case cases[] = {
        {"setValue", 1, 2, [](World& w) { w.setValue(1, 2, 0, 7); }, false},
        {"setValue 0", 1, 2, [](World& w) { w.setValue(1, 2, 0, 0); }, false},
        {"setColumn", 1, 2,
         [](World& w) {
             w.setColumn(1, 2, {1, 2});
         },
         false},
        {"mine", 1, 2, [](World& w) { w.mine(1, 2); }, false},
        {"mine empty", 4, 4, [](World& w) { w.mine(4, 4); }, false},
        {"checkEffects", 1, 2, [](World& w) { w.checkEffects(1, 2); }, false},
        {"mineAllPositive", 1, 2, [](World& w) { w.mineAllPositive(1, 2); }, false},
        {"sortPositiveValues", 1, 2, [](World& w) { w.sortPositiveValues(1, 2); }, false},
        {"rearrange", 1, 2, [](World& w) { w.rearrange(std::mt19937(3)); }, true},
        {"clear", 1, 2, [](World& w) { w.clear(); }, true},
    };
    for (const Case& c : cases) {
        for (bool onWatched : {true, false}) {
            // A new world for each run, so that no call sees what an earlier one left.
            World world = worldOf({{1, 2, {5, -1, 3}}});
            if (onWatched) {
                world.watchColumn(c.x, c.y);
            } else {
                // No case is about column (0, 0), so watching it puts each call outside.
                world.watchColumn(0, 0);
            }
            // Taken after watchColumn, so that only the call itself lies between the two
            // snapshots.
            const Counts before = countsOf(world);
            c.call(world);
            const Counts after = countsOf(world);
            EXPECT_EQ(after.changes - before.changes, 1u) << c.what;
            // The condition is the whole of wholeWorld || !onWatched. Mining (1, 2) adds 0 outside
            // while (1, 2) is watched and 1 while (0, 0) is; clear adds 1 in both runs.
            EXPECT_EQ(after.outside - before.outside, c.wholeWorld || !onWatched ? 1u : 0u)
                << c.what << (onWatched ? " on" : " off") << " the watched column";
        }
    }
}

TEST(WorldChanges, ReadingCountsNothing) {
    // Being const does not settle the matter alone, as a mutable counter could still move, so the
    // counters are compared as well.
    const World world = worldOf({{1, 2, {5, -1, 3}}});
    const Counts before = countsOf(world);
    world.getValue(1, 2, 0);
    world.getSurfaceValue(1, 2);
    world.getSurfaceLevel(1, 2);
    world.getColumn(1, 2);
    world.topPositiveSum(1, 2, 2);
    world.positiveAverage(1, 2);
    world.hasPositiveValues();
    world.cellCount();
    world.remainingPositiveSum();
    const Counts after = countsOf(world);
    EXPECT_EQ(after.changes, before.changes);
    EXPECT_EQ(after.outside, before.outside);
}

// The figures the world keeps, counted afresh from its columns.
struct Figures {
    int points = 0;
    int cells = 0;
    bool anyPoint = false;
};

// Cells of any sign count as cells, but only positive ones as points: a column {5, -1, 3} gives 3
// cells, 8 points and anyPoint true. It relies on the columns alone and on none of the kept
// figures, which makes it a fair yardstick for them.
Figures countedAfresh(const World& world) {
    Figures figures;
    for (const World::Column& column : columnsOf(world)) {
        figures.cells += static_cast<int>(column.size());
        for (int cell : column) {
            if (cell > 0) {
                figures.points += cell;
                figures.anyPoint = true;
            }
        }
    }
    return figures;
}

// Random calls of every changing operation, cells from -3 to 9 with zeros now and then, calls
// refused with an exception among them: after each, the kept figures are those counted afresh.
TEST(WorldChanges, KeptFiguresAreAlwaysThoseCountedAfresh) {
    for (int seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        // The sizes fix the ranges below: x from 0 to 3, y from 0 to 2, and levels from 0 to 5 in
        // a column of at most 6 cells.
        World world(4, 3, 6, std::mt19937(seed));
        std::uniform_int_distribution<int> op(0, 9);
        std::uniform_int_distribution<int> xs(0, 3);
        std::uniform_int_distribution<int> ys(0, 2);
        std::uniform_int_distribution<int> cells(-3, 9);
        std::uniform_int_distribution<int> depth(0, 7);  // 7 is one too deep
        // Step -1 performs no operation, so the figures of the newly generated world are checked
        // before anything changes them.
        for (int step = -1; step < 60; ++step) {
            const int x = xs(rng);
            const int y = ys(rng);
            const int which = step < 0 ? -1 : op(rng);
            try {
                switch (which) {
                    case -1: break;  // the world as generated
                    case 0: world.mine(x, y); break;
                    case 1: world.mineAllPositive(x, y); break;
                    case 2: world.checkEffects(x, y); break;
                    case 3: world.sortPositiveValues(x, y); break;
                    case 4: world.rearrange(std::mt19937(step)); break;
                    case 5: world.rearrange(seededEngine(step)); break;
                    case 6: {
                        // The parentheses make a column of that many cells, from none to 7, which
                        // the loop then fills.
                        World::Column column(depth(rng));
                        for (int& cell : column) cell = cells(rng);
                        world.setColumn(x, y, column);
                        break;
                    }
                    case 7: {
                        // Up to two above the surface: one appends, two would leave a hole.
                        const int z = std::min(world.getSurfaceLevel(x, y) + 2, 5);
                        world.setValue(x, y, std::uniform_int_distribution<int>(0, z)(rng),
                                       cells(rng));
                        break;
                    }
                    case 8:
                        // Clears only when operation 8 falls on step 7, 27 or 47; otherwise the
                        // step does nothing. Clearing at each draw would leave the world nearly
                        // empty for much of the run.
                        if (step % 20 == 7) world.clear();
                        break;
                    // Operation 9 writes a zero at the bottom level, which the random writes above
                    // would seldom do.
                    default: world.setValue(x, y, 0, 0); break;
                }
            } catch (const std::exception&) {
                // A refused call changes nothing, the figures included.
            }
            // Outside the try block, so the comparison follows refused calls as well as accepted
            // ones.
            const Figures fresh = countedAfresh(world);
            // Seed, step and operation in the message show which call of which run broke a figure.
            const std::string row = "seed " + std::to_string(seed) + ", step " +
                                    std::to_string(step) + ", operation " + std::to_string(which);
            ASSERT_EQ(world.positiveTotal(), fresh.points) << row;
            ASSERT_EQ(world.remainingPositiveSum(), fresh.points) << row;
            ASSERT_EQ(world.cellCount(), fresh.cells) << row;
            ASSERT_EQ(world.hasPositiveValues(), fresh.anyPoint) << row;
            for (int cx = 0; cx < world.getSizeX(); ++cx) {
                for (int cy = 0; cy < world.getSizeY(); ++cy) {
                    const World::Column column = world.getColumn(cx, cy);
                    // The figures of each column are checked too, since errors in two columns
                    // could cancel out in the world's totals.
                    const auto blocks =
                        std::count_if(column.begin(), column.end(), [](int c) { return c > 0; });
                    const int points =
                        std::accumulate(column.begin(), column.end(), 0,
                                        [](int sum, int c) { return c > 0 ? sum + c : sum; });
                    const std::string at =
                        ", column (" + std::to_string(cx) + ", " + std::to_string(cy) + ")";
                    ASSERT_EQ(world.pointBlocks(cx, cy), blocks) << row << at;
                    int top = 0;
                    int topBlocks = 0;
                    // Walks from the top cell, the last of the column, downwards. After each
                    // positive cell, topPositiveSum of the blocks met so far must equal the
                    // running sum: {5, -1, 3} gives 3 for one block and 8 for two, the -1 being
                    // skipped.
                    for (auto cell = column.rbegin(); cell != column.rend(); ++cell) {
                        if (*cell <= 0) continue;
                        top += *cell;
                        ++topBlocks;
                        ASSERT_EQ(world.topPositiveSum(cx, cy, topBlocks), top) << row << at;
                    }
                    // Asking for one block more than the column has must give the sum of them all,
                    // and 0 for a column without any.
                    ASSERT_EQ(world.topPositiveSum(cx, cy, topBlocks + 1), top) << row << at;
                    // The average is over positive cells only, so {5, -1, 3} gives 8 / 2 = 4. A
                    // column without any is defined as 0, which also avoids dividing by zero here.
                    ASSERT_EQ(world.positiveAverage(cx, cy),
                              blocks == 0 ? 0.0 : static_cast<double>(points) / blocks)
                        << row << at;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quarlow
