// Rearrangement: point blocks are reordered inside their own column by a shuffle, an ascending
// or a descending sort, drawn per column; every other cell, every height and every column's
// values stay. Checked as properties over many calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::ColumnAt;
using testing::columnsOf;
using testing::pointOrderFault;
using testing::worldOf;
using Column = World::Column;

std::vector<int> pointBlocks(const Column& cells) {
    std::vector<int> points;
    std::copy_if(cells.begin(), cells.end(), std::back_inserter(points),
                 [](int cell) { return cell > 0; });
    return points;
}

TEST(WorldRearrange, KeepsHazardsHeightsAndValuesOfEveryColumn) {
    const std::vector<ColumnAt> columns = {
        {0, 0, {-1, 5, 3}},          {1, 0, {3, 7}},
        {2, 0, {8, 1, -3, 2, 6}},    {3, 0, {2, -1, 9, -2, 4}},
        {0, 1, {0, 6, 0, 1, -2, 5}}, {1, 1, {9, 9, 1, 9, 1, 9, 1, 9, 1, 9}},
        {2, 1, {7, 3, 5, -1}},
    };
    World world = worldOf(columns, 4, 2, 10);
    const std::vector<Column> start = columnsOf(world);
    const int startSum = world.remainingPositiveSum();
    for (int call = 1; call <= 20; ++call) {
        world.rearrange();
        const std::vector<Column> now = columnsOf(world);
        for (std::size_t i = 0; i < start.size(); ++i) {
            EXPECT_EQ(pointOrderFault(start[i], now[i]), "")
                << "column " << i << " after call " << call;
        }
        EXPECT_EQ(world.remainingPositiveSum(), startSum) << "after call " << call;
    }
}

// The rearrangement as the standard library draws it: per column, x-major, the operation from
// uniform_int_distribution(0, 2), then std::shuffle or std::sort of its point blocks in place.
std::vector<Column> rearrangedByTheStandardLibrary(std::vector<Column> columns,
                                                   std::mt19937 engine) {
    for (Column& column : columns) {
        const int op = std::uniform_int_distribution<int>(0, 2)(engine);
        std::vector<int> points = pointBlocks(column);
        if (points.size() < 2) continue;
        if (op == 0) std::shuffle(points.begin(), points.end(), engine);
        if (op == 1) std::sort(points.begin(), points.end());
        if (op == 2) std::sort(points.begin(), points.end(), std::greater<>());
        auto next = points.begin();
        for (int& cell : column) cell = cell > 0 ? *next++ : cell;
    }
    return columns;
}

// Columns of every height from 0 to 24 (each side of the sixteen blocks one vector sorts),
// with hazards, zeros, repeats and the largest int among their point blocks.
TEST(WorldRearrange, OrdersColumnsOfEveryHeightAsTheStandardLibrary) {
    constexpr int Depth = 24;
    std::mt19937 cells(5);
    std::uniform_int_distribution<int> cell(-3, 12);
    std::vector<ColumnAt> columns;
    for (int height = 0; height <= Depth; ++height) {
        Column column(static_cast<std::size_t>(height));
        for (int& c : column) c = cell(cells);
        // A large point block, yet one whose world's sum of points is still an int.
        if (height > 3) column[2] = 1 << 26;
        columns.push_back({height % 5, height / 5, column});
    }
    World world = worldOf(columns, 5, 5, Depth);
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const std::vector<Column> expected =
            rearrangedByTheStandardLibrary(columnsOf(world), std::mt19937(seed));
        world.rearrange(std::mt19937(seed));
        const std::vector<Column> now = columnsOf(world);
        for (std::size_t i = 0; i < now.size(); ++i) {
            ASSERT_EQ(now[i], expected[i])
                << "column of height " << now[i].size() << ", seed " << seed;
        }
    }
}

TEST(WorldRearrange, LeavesColumnsWithAtMostOnePointBlockAsTheyWere) {
    const std::vector<ColumnAt> columns = {
        {1, 0, {5}},    {2, 0, {-1, -2, -3}}, {0, 1, {-3, 4, -1}},
        {1, 1, {0, 0}}, {2, 1, {0, -2, 7}},   {0, 2, {9, -1}},
    };
    World world = worldOf(columns, 3, 3, 5);
    const std::vector<Column> start = columnsOf(world);
    for (int call = 1; call <= 20; ++call) {
        world.rearrange();
        ASSERT_EQ(columnsOf(world), start) << "after call " << call;
    }
}

TEST(WorldRearrange, RearrangesAnEmptyWorldAndAOneCellWorld) {
    World empty = worldOf({}, 2, 2, 3);
    empty.rearrange();
    EXPECT_EQ(columnsOf(empty), std::vector<Column>(4));
    World single = worldOf({{0, 0, {6}}}, 1, 1, 1);
    single.rearrange();
    EXPECT_EQ(single.getColumn(0, 0), (Column{6}));
}

enum class Order { Ascending, Descending, Other };

Order orderOf(const std::vector<int>& points) {
    if (std::is_sorted(points.begin(), points.end())) return Order::Ascending;
    if (std::is_sorted(points.begin(), points.end(), std::greater<>())) return Order::Descending;
    return Order::Other;
}

// Every column of a 5 x 5 world holds four distinct point blocks around two hazard cells, so
// the three orderings give different columns. Over many calls each ordering shows up in each
// column, at about the rate of a fair draw per column, and the shuffle reaches every order.
TEST(WorldRearrange, DrawsShuffleAscendingAndDescendingPerColumn) {
    const Column cells = {4, -1, 1, 3, -2, 2};
    std::vector<ColumnAt> columns;
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 5; ++y) columns.push_back({x, y, cells});
    }
    World world = worldOf(columns);
    constexpr int Calls = 600;
    std::vector<std::set<Order>> ordersByColumn(25);
    std::set<std::vector<int>> permutations;
    int counts[3] = {0, 0, 0};
    int callsWithMixedOrders = 0;
    for (int call = 0; call < Calls; ++call) {
        world.rearrange();
        std::set<Order> ordersThisCall;
        const std::vector<Column> now = columnsOf(world);
        for (std::size_t i = 0; i < now.size(); ++i) {
            ASSERT_EQ(pointOrderFault(cells, now[i]), "") << "column " << i;
            const std::vector<int> points = pointBlocks(now[i]);
            const Order order = orderOf(points);
            ++counts[static_cast<int>(order)];
            ordersByColumn[i].insert(order);
            ordersThisCall.insert(order);
            permutations.insert(points);
        }
        if (ordersThisCall.size() > 1) ++callsWithMixedOrders;
    }
    // A fair draw sorts ascending with probability 1/3 + 1/72 (a shuffle that happens to be
    // sorted), the same descending, and leaves 22/72 in another order; the bounds are about
    // eight standard deviations wide.
    const double draws = Calls * 25.0;
    EXPECT_NEAR(counts[0] / draws, 25.0 / 72, 0.05) << "ascending share";
    EXPECT_NEAR(counts[1] / draws, 25.0 / 72, 0.05) << "descending share";
    EXPECT_NEAR(counts[2] / draws, 22.0 / 72, 0.045) << "shuffled share";
    EXPECT_EQ(permutations.size(), 24u) << "the shuffle reaches every order of four values";
    for (std::size_t i = 0; i < ordersByColumn.size(); ++i) {
        EXPECT_EQ(ordersByColumn[i].size(), 3u) << "orderings seen in column " << i;
    }
    EXPECT_GT(callsWithMixedOrders, Calls / 2) << "each column draws its own ordering";
}

}  // namespace
}  // namespace quarlow
