// Column queries and mining, each on columns written bottom cell first, in a world whose other
// columns hold cells of their own so that a read or write of the wrong column shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::busyWorldWith;
using testing::columnsOf;
using testing::worldOf;
using Column = World::Column;

// Checks World's per-column operations and its two whole-world point queries. Most tests are
// tables: each row gives a column, bottom cell first, which worldWith places at (Tx, Ty) of a
// fresh world, and the outcome is compared with the row's numbers. Operations that change cells
// mostly go through expectMining, which compares the resulting world as a whole, so a stray write
// to a neighbour fails too. The static isMinedFrom is checked first against a table and then
// against a search that runs the real operations.
constexpr int Tx = 2;
constexpr int Ty = 1;

// The leading :: reaches GoogleTest's own namespace even where quarlow has a nested testing
// namespace, which plain testing:: would find first.
std::string show(const Column& cells) { return ::testing::PrintToString(cells); }

World worldWith(const Column& cells) { return busyWorldWith(Tx, Ty, cells); }

// Expects `world` to equal the busy world whose target column holds `cells`.
void expectWorldWith(const World& world, const Column& cells, const std::string& row) {
    // Builds a second world to compare with, so busyWorldWith must fill the other columns the same
    // way on each call.
    EXPECT_EQ(columnsOf(world), columnsOf(worldWith(cells))) << row;
}

TEST(WorldSurfaceLevel, IsTheIndexOfTheTopCellOrMinusOne) {
    struct Case {
        Column cells;
        int expected;
    };
    // The level is an index, so one cell gives 0. A stored 0 still counts as a cell. Column(10, 1)
    // needs its parentheses: it is ten ones with top index 9, while braces would make the two
    // cells 10 and 1.
    const Case cases[] = {
        {{}, -1}, {{7}, 0}, {{3, 5, 8}, 2}, {{-1, -2, -3}, 2}, {{0}, 0}, {Column(10, 1), 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worldWith(c.cells).getSurfaceLevel(Tx, Ty), c.expected) << show(c.cells);
    }
}

TEST(WorldSurfaceLevel, FollowsOnlyItsOwnColumn) {
    World world = worldOf({}, 3, 3, 5);
    // Filling (0, 0) and reading its neighbour along each axis shows an index that ignores x or y.
    world.setValue(0, 0, 0, 4);
    EXPECT_EQ(world.getSurfaceLevel(0, 0), 0);
    EXPECT_EQ(world.getSurfaceLevel(1, 0), -1);
    EXPECT_EQ(world.getSurfaceLevel(0, 1), -1);
}

TEST(WorldSurfaceValue, IsTheTopCellOrZero) {
    struct Case {
        Column cells;
        int expected;
    };
    // A stored 0 on top hides the cell below it: {6, 0} reads 0, not 6. An empty column reads 0 as
    // well, so only the surface level tells the two apart.
    const Case cases[] = {
        {{}, 0}, {{5, -1}, -1}, {{2, 5, 7}, 7}, {{-3, 4}, 4}, {{6, 0}, 0}, {{9}, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worldWith(c.cells).getSurfaceValue(Tx, Ty), c.expected) << show(c.cells);
    }
}

// One call of a changing operation: what it returns and the column it leaves.
struct MiningCase {
    Column cells;
    int expected;
    Column after;
};

// Op is any callable that takes a World& and returns an int. Each row gets its own world, so rows
// cannot affect one another.
template <typename Op>
void expectMining(const std::vector<MiningCase>& cases, const std::string& name, Op op) {
    for (const MiningCase& c : cases) {
        World world = worldWith(c.cells);
        const std::string row = name + " on " + show(c.cells);
        EXPECT_EQ(op(world), c.expected) << row;
        expectWorldWith(world, c.after, row);
    }
}

TEST(WorldMine, RemovesOnlyTheSurfaceCellAndPaysOnlyPointBlocks) {
    // A hazard or a 0 on the surface is removed like a point block but pays 0: {5, -2} becomes {5}
    // and returns 0, not -2.
    expectMining(
        {
            {{}, 0, {}},
            {{3}, 3, {}},
            {{4, 7}, 7, {4}},
            {{1, 2, 9}, 9, {1, 2}},
            {{5, -2}, 0, {5}},
            {{-1, -3}, 0, {-1}},
            {{8, 0}, 0, {8}},
        },
        "mine", [](World& w) { return w.mine(Tx, Ty); });
}

TEST(WorldMine, LeavesTheTopPositionReadingZero) {
    World world = worldWith({4, 7, 2});
    world.mine(Tx, Ty);
    // Index 2 held the mined 2 and is now above the top, so it must read 0 rather than the old
    // value.
    EXPECT_EQ(world.getValue(Tx, Ty, 2), 0);
    EXPECT_EQ(world.getSurfaceLevel(Tx, Ty), 1);
    EXPECT_EQ(world.getSurfaceValue(Tx, Ty), 7);
}

TEST(WorldCheckEffects, ConsumesOnlyAHazardOnTheSurface) {
    // The hazard's own negative code is returned as the cell is removed. Any other surface cell
    // stays and shields what lies under it, even a 0: {-2, 0} returns 0 and is unchanged.
    expectMining(
        {
            {{}, 0, {}},
            {{5}, 0, {5}},
            {{6, 3, -2}, -2, {6, 3}},
            {{-1}, -1, {}},
            {{4, -3}, -3, {4}},
            {{-1, 5}, 0, {-1, 5}},
            {{-1, -2}, -2, {-1}},
            {{-2, 0}, 0, {-2, 0}},
        },
        "checkEffects", [](World& w) { return w.checkEffects(Tx, Ty); });
}

TEST(WorldCheckEffects, ConsumesStackedHazardsOneCallAtATime) {
    World world = worldWith({-1, -2});
    EXPECT_EQ(world.checkEffects(Tx, Ty), -2);
    EXPECT_EQ(world.checkEffects(Tx, Ty), -1);
    EXPECT_EQ(world.checkEffects(Tx, Ty), 0);
    expectWorldWith(world, {}, "after three calls");
}

TEST(WorldMineAllPositive, TakesEveryPointBlockAndPacksTheRestDown) {
    // Zeros and hazards survive in their old order: {5, -1, 3, -2} pays 5 + 3 = 8 and closes up to
    // {-1, -2}.
    expectMining(
        {
            {{}, 0, {}},
            {{3, 7, 4}, 14, {}},
            {{-2, 5}, 5, {-2}},
            {{5, -1, 3, -2}, 8, {-1, -2}},
            {{-1, -3}, 0, {-1, -3}},
            {{0, 9, 0, -1, 1}, 10, {0, 0, -1}},
            {Column(10, 9), 90, {}},
        },
        "mineAllPositive", [](World& w) { return w.mineAllPositive(Tx, Ty); });
}

TEST(WorldMineAllPositive, LeavesAHazardForTheNextCheck) {
    // The hazard starts covered by the 5, so it can only take effect once mining has brought it to
    // the surface.
    World world = worldWith({-2, 5});
    EXPECT_EQ(world.mineAllPositive(Tx, Ty), 5);
    EXPECT_EQ(world.checkEffects(Tx, Ty), -2);
    EXPECT_EQ(world.getSurfaceLevel(Tx, Ty), -1);
}

TEST(WorldPositiveAverage, AveragesOnlyPointBlocks) {
    struct Case {
        Column cells;
        double expected;
    };
    // The divisor is the number of point blocks, not the height: {-1, 4, 6} gives 10 / 2 = 5. With
    // no point blocks the result is 0.0 instead of a division by zero, and 2.5 and 4.0 / 3.0 would
    // expose integer division.
    const Case cases[] = {
        {{}, 0.0},       {{-1, 4, 6}, 5.0}, {{9}, 9.0},       {{2, 3}, 2.5},
        {{-1, -2}, 0.0}, {{0, 0}, 0.0},     {{1, 0, 2}, 1.5}, {{1, 1, 2}, 4.0 / 3.0},
    };
    for (const Case& c : cases) {
        const World world = worldWith(c.cells);
        EXPECT_DOUBLE_EQ(world.positiveAverage(Tx, Ty), c.expected) << show(c.cells);
    }
}

TEST(WorldTopPositiveSum, SumsTheTopPointBlocksSteppingOverOtherCells) {
    struct Case {
        Column cells;
        int blocks;
        int expected;
    };
    // Only point blocks use up the count. For {9, -2, 4, 0, -1} and 2 blocks, the walk down skips
    // -1 and 0, takes 4, skips -2 and takes 9, giving 13. A count beyond the column takes what
    // there is, and a zero or negative count gives 0.
    const Case cases[] = {
        {{}, 3, 0},      {{2, 5, 8}, 2, 13}, {{2, 5, 8}, 1, 8},    {{2, 5, 8}, 3, 15},
        {{7}, 0, 0},     {{3, 4}, 10, 7},    {{9, 4, -1}, 1, 4},   {{9, -2, 4, 0, -1}, 2, 13},
        {{6, -3}, 5, 6}, {{2, 5, 8}, -1, 0}, {{2, 5, 8}, -100, 0},
    };
    for (const Case& c : cases) {
        const World world = worldWith(c.cells);
        EXPECT_EQ(world.topPositiveSum(Tx, Ty, c.blocks), c.expected)
            << show(c.cells) << " blocks " << c.blocks;
    }
}

TEST(WorldSortPositiveValues, SortsPointBlocksUpwardAroundFixedCells) {
    // Sorted values go back only into positions that held point blocks. In {9, -1, 0, 3, -2, 5, 3}
    // those are indices 0, 3, 5 and 6, which receive 3, 3, 5 and 9.
    expectMining(
        {
            {{7, 2, 5}, 0, {2, 5, 7}},
            {{-3, 6, 1}, 0, {-3, 1, 6}},
            {{4, 8, 2}, 0, {2, 4, 8}},
            {{6, 2, -2}, 0, {2, 6, -2}},
            {{}, 0, {}},
            {{9, -1, 0, 3, -2, 5, 3}, 0, {3, -1, 0, 3, -2, 5, 9}},
            {{-1, -2}, 0, {-1, -2}},
            {{5}, 0, {5}},
        },
        "sortPositiveValues", [](World& w) {
            w.sortPositiveValues(Tx, Ty);
            // Stands in for a payout, matching the 0 expected in each row.
            return 0;
        });
}

TEST(WorldIsMinedFrom, AllowsWhatTheMiningOperationsDoInAnySequence) {
    struct Case {
        const char* what;
        Column before;
        Column after;
        bool mined;
    };
    // Rejected rows break a limit of the operations: cells leave singly only from the top, sorting
    // only ascends, and hazards never change order. So {-1, 3} cannot become {3}, because the 3
    // would have to go before the hazard could.
    const Case cases[] = {
        {"nothing taken", {1, 2, 3}, {1, 2, 3}, true},
        {"the surface taken", {1, 2, 3}, {1, 2}, true},
        {"everything taken", {1, -2, 3}, {}, true},
        {"every point block taken", {5, -1, 3, -2}, {-1, -2}, true},
        {"every point block, then the top hazard", {5, -1, 3, -2}, {-1}, true},
        {"sorted", {7, 2, 5}, {2, 5, 7}, true},
        {"sorted, then the surface taken", {7, 2, 5}, {2, 5}, true},
        {"the surface taken, then sorted", {7, 2, 5, 1}, {2, 5, 7}, true},
        {"sorted around a hazard", {6, 2, -2}, {2, 6, -2}, true},
        {"the top block split", {4, 5}, {4, 4, 1}, false},
        {"the bottom block taken", {4, 5}, {5}, false},
        {"a middle block taken", {4, 5, 6}, {4, 6}, false},
        {"sorted downward", {2, 5, 7}, {7, 5, 2}, false},
        {"a hazard moved", {6, 2, -2}, {-2, 2, 6}, false},
        {"a hazard taken from under a point block", {-1, 3}, {3}, false},
        {"a block added", {1, 2}, {1, 2, 3}, false},
        {"a block raised", {1, 2}, {1, 3}, false},
        {"hazards reordered with every point block taken", {-1, 4, -2}, {-2, -1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(World::isMinedFrom(c.before, c.after), c.mined)
            << c.what << ": " << show(c.before) << " into " << show(c.after);
    }
}

// Every column that the three operations can make of a small column, found by applying them
// to a world in every sequence, is allowed, and no other.
TEST(WorldIsMinedFrom, AllowsExactlyTheColumnsTheOperationsReach) {
    const int cells[] = {-2, -1, 1, 2, 3};
    std::vector<Column> columns{{}};
    // Builds the columns of height 0 to 4 in order of height, 1 + 5 + 25 + 125 + 625 = 781 in all.
    // The list grows while it is read, hence the index instead of iterators, and the first column
    // of height 4 shows that all shorter ones have been extended.
    for (std::size_t start = 0; start < columns.size(); ++start) {
        if (columns[start].size() == 4) break;
        for (const int cell : cells) {
            Column longer = columns[start];
            longer.push_back(cell);
            columns.push_back(longer);
        }
    }
    for (const Column& before : columns) {
        std::vector<Column> reached{before};
        // Works through the list until no operation yields a new column. From {2, 1} it finds {2},
        // {}, {1, 2} and {1}.
        for (std::size_t next = 0; next < reached.size(); ++next) {
            // checkEffects is left out because removing a surface hazard leaves the same column as
            // mine does.
            for (int operation = 0; operation < 3; ++operation) {
                World world = worldWith(reached[next]);
                if (operation == 0) world.mine(Tx, Ty);
                if (operation == 1) world.mineAllPositive(Tx, Ty);
                if (operation == 2) world.sortPositiveValues(Tx, Ty);
                const Column after = world.getColumn(Tx, Ty);
                // Without this duplicate check the loop would not end, since sorting a sorted
                // column gives the same column again.
                if (std::find(reached.begin(), reached.end(), after) == reached.end())
                    reached.push_back(after);
            }
        }
        for (const Column& after : columns) {
            const bool reachable =
                std::find(reached.begin(), reached.end(), after) != reached.end();
            // ASSERT stops at the first mismatch, which matters with 781 * 781 pairs to compare.
            ASSERT_EQ(World::isMinedFrom(before, after), reachable)
                << show(before) << " into " << show(after);
        }
    }
}

// Worlds given column by column, for the whole-world sums.
TEST(WorldRemainingPositiveSum, AddsEveryPointBlockOfTheWorld) {
    struct Case {
        std::string row;
        World world;
        int sum;
    };
    // Hazards are not subtracted: {-2, 4} adds 4, and the corners give 1 + 2 + 4 + 8 + 9 = 24.
    // Unequal sizes of 7 and 3 help show x and y being swapped.
    const Case cases[] = {
        {"all columns empty", worldOf({}), 0},
        {"three single blocks", worldOf({{0, 0, {3}}, {1, 1, {5}}, {2, 2, {8}}}), 16},
        {"a hazard under a point block", worldOf({{3, 4, {-2, 4}}}), 4},
        {"hazards and zeros only", worldOf({{0, 4, {-1, -2, -3}}, {4, 0, {0, 0}}}), 0},
        {"corners of a non-square world",
         worldOf({{0, 0, {1}}, {6, 0, {2}}, {0, 2, {4}}, {6, 2, {8, -1, 9}}}, 7, 3, 3), 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.world.remainingPositiveSum(), c.sum) << c.row;
        // Only positive cells enter the sum, so it is above 0 exactly when a point block exists.
        EXPECT_EQ(c.world.hasPositiveValues(), c.sum > 0) << c.row;
    }
}

TEST(WorldHasPositiveValues, TurnsOnWithOneBlockAndOffWhenItIsMined) {
    World world = worldOf({{4, 4, {-1, -3}}});
    EXPECT_FALSE(world.hasPositiveValues());
    // Puts the world's only point block in a different column from the hazards, so mining it must
    // turn the answer back to false while the hazards remain.
    world.setValue(2, 3, 0, 1);
    EXPECT_TRUE(world.hasPositiveValues());
    EXPECT_EQ(world.mine(2, 3), 1);
    EXPECT_FALSE(world.hasPositiveValues());
}

}  // namespace
}  // namespace quarlow
