// Mining strategies on one column: what a call gains, what stays behind, and that the robot
// credits exactly its gain. Hazards the digging meets are removed without taking effect.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "DigDeepBot.h"
#include "LookaheadBot.h"
#include "Robot.h"
#include "SmartBot.h"
#include "SortBot.h"
#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::worldOf;

// The robot mines at (3, 1); the column (1, 3) is a bystander that must stay untouched, so a
// strategy that swaps x and y, or reaches beyond its own column, shows.
constexpr int MineX = 3;
constexpr int MineY = 1;
const World::Column Bystander = {8, -1, 8};

// Points the robot already holds before a case's call, so that a strategy that sets the score
// instead of adding to it shows.
constexpr int StartScore = 40;

struct MineCase {
    const char* name;
    World::Column column;  // bottom cell first
    int gain;
    World::Column left;  // what the column holds afterwards
};

using Maker = std::function<std::unique_ptr<Robot>(int, int)>;

void expectMines(const std::vector<MineCase>& cases, const Maker& make, const char* robotName) {
    for (const MineCase& c : cases) {
        World world = worldOf({{MineX, MineY, c.column}, {1, 3, Bystander}});
        const int before = world.remainingPositiveSum();
        const auto robot = make(MineX, MineY);
        robot->addScore(StartScore);

        const int gain = robot->mine(world);

        EXPECT_EQ(gain, c.gain) << robotName << ": " << c.name;
        EXPECT_EQ(world.getColumn(MineX, MineY), c.left) << robotName << ": " << c.name;
        EXPECT_EQ(robot->getScore(), StartScore + gain) << robotName << ": " << c.name;
        EXPECT_EQ(before - world.remainingPositiveSum(), gain) << robotName << ": " << c.name;
        EXPECT_EQ(world.getColumn(1, 3), Bystander) << robotName << ": " << c.name;
        // A hazard removed while mining has no effect on the robot.
        EXPECT_EQ(robot->getHp(), 100) << robotName << ": " << c.name;
        EXPECT_EQ(robot->getX(), MineX) << robotName << ": " << c.name;
        EXPECT_EQ(robot->getY(), MineY) << robotName << ": " << c.name;
    }
}

template <typename T>
Maker maker() {
    return [](int x, int y) { return std::make_unique<T>(x, y); };
}

Maker smartBotWithThreshold(int threshold) {
    return [threshold](int x, int y) { return std::make_unique<SmartBot>(x, y, threshold); };
}

// ---- SortBot: sort the point blocks, then take the surface cell ---------------------------

TEST(SortBotMine, TakesTheBestBlockAfterSorting) {
    expectMines(
        {
            {"empty column", {}, 0, {}},
            {"[7]", {7}, 7, {}},
            {"[3, 7, 1]", {3, 7, 1}, 7, {1, 3}},
            {"[2, 5, 8]", {2, 5, 8}, 8, {2, 5}},
            {"[9, 1, 9]", {9, 1, 9}, 9, {1, 9}},
            {"[5, -1, 2]: sorted to [2, -1, 5]", {5, -1, 2}, 5, {2, -1}},
            {"[-3, 6, 1, 4]", {-3, 6, 1, 4}, 6, {-3, 1, 4}},
        },
        maker<SortBot>(), "SortBot");
}

TEST(SortBotMine, HazardOnTopIsRemovedForNothing) {
    expectMines(
        {
            {"[3, -2]", {3, -2}, 0, {3}},
            {"[6, 2, -2]: sorted below the hazard", {6, 2, -2}, 0, {2, 6}},
            {"[-1, -2]", {-1, -2}, 0, {-1}},
        },
        maker<SortBot>(), "SortBot");
}

TEST(SortBotMine, OneCellPerCallAcrossCalls) {
    World world = worldOf({{MineX, MineY, {4, 9}}});
    SortBot robot(MineX, MineY);
    EXPECT_EQ(robot.mine(world), 9);
    world.setValue(MineX, MineY, 1, 6);
    EXPECT_EQ(world.getColumn(MineX, MineY), (World::Column{4, 6}));
    EXPECT_EQ(robot.mine(world), 6);
    EXPECT_EQ(robot.getScore(), 15);
    EXPECT_EQ(world.getColumn(MineX, MineY), (World::Column{4}));
}

// ---- DigDeepBot and LookaheadBot: dig up to three cells straight down --------------------

const std::vector<MineCase>& threeCellDigCases() {
    static const std::vector<MineCase> cases = {
        {"empty column", {}, 0, {}},
        {"[5]", {5}, 5, {}},
        {"[1, 2, 3, 4]: three from the top", {1, 2, 3, 4}, 9, {1}},
        {"[3, 6]: runs out", {3, 6}, 9, {}},
        {"[9, 9, 9, 9]: at most 27", {9, 9, 9, 9}, 27, {9}},
        {"[1, 9, 2]: no sorting", {1, 9, 2}, 12, {}},
        {"[-1, 7]: the hazard ends the dig", {-1, 7}, 7, {}},
        {"[9, -2, 4]: blocks under the hazard stay", {9, -2, 4}, 4, {9}},
        {"[7, -1, 5, 6]", {7, -1, 5, 6}, 11, {7}},
        {"[3, -1]: hazard on top", {3, -1}, 0, {3}},
        {"[-1, -2]: one hazard per call", {-1, -2}, 0, {-1}},
        {"[4, -3, -2, 8]", {4, -3, -2, 8}, 8, {4, -3}},
    };
    return cases;
}

TEST(DigDeepBotMine, DigsAtMostThreeCellsAndStopsAtTheFirstBlank) {
    expectMines(threeCellDigCases(), maker<DigDeepBot>(), "DigDeepBot");
}

TEST(LookaheadBotMine, DigsAtMostThreeCellsAndStopsAtTheFirstBlank) {
    expectMines(threeCellDigCases(), maker<LookaheadBot>(), "LookaheadBot");
}

TEST(DigDeepBotMine, ScoreAccumulatesAcrossCalls) {
    World world = worldOf({{MineX, MineY, {4, 6}}});
    DigDeepBot robot(MineX, MineY);
    EXPECT_EQ(robot.mine(world), 10);
    world.setColumn(MineX, MineY, {3});
    EXPECT_EQ(robot.mine(world), 3);
    EXPECT_EQ(robot.getScore(), 13);
}

// ---- SmartBot: everything at once, only above the threshold -----------------------------

TEST(SmartBotMine, TakesEveryPointBlockOnlyAboveItsThreshold) {
    struct Case {
        int threshold;
        MineCase mine;
    };
    const Case cases[] = {
        {5, {"[3]: below", {3}, 0, {3}}},
        {5, {"[5]: equal is not above", {5}, 0, {5}}},
        {5, {"[6, 8]: average 7", {6, 8}, 14, {}}},
        {5, {"[5, 6]: average 5.5, not rounded down", {5, 6}, 11, {}}},
        {5, {"[-2, 4, 9]: the hazard stays", {-2, 4, 9}, 13, {-2}}},
        {5, {"[6, -1]: a hazard does not lower the average", {6, -1}, 6, {-1}}},
        {5, {"[9, 9, 1]: the average, not the surface", {9, 9, 1}, 19, {}}},
        {5, {"[1, 1, 9]: a good surface is not enough", {1, 1, 9}, 0, {1, 1, 9}}},
        {5, {"empty column", {}, 0, {}}},
        {0, {"[5, -1, 3, -2]: hazards keep their order", {5, -1, 3, -2}, 8, {-1, -2}}},
        {0, {"[1]: threshold 0", {1}, 1, {}}},
        {-1, {"negative threshold, empty column", {}, 0, {}}},
        {-1, {"negative threshold, hazards only", {-3, -1}, 0, {-3, -1}}},
        {9, {"[9, 9]: nothing lies above 9", {9, 9}, 0, {9, 9}}},
    };
    for (const Case& c : cases) {
        expectMines({c.mine}, smartBotWithThreshold(c.threshold), "SmartBot");
    }
}

TEST(SmartBotMine, DefaultThresholdIsFive) {
    expectMines(
        {
            {"[5]", {5}, 0, {5}},
            {"[5, 6]", {5, 6}, 11, {}},
        },
        maker<SmartBot>(), "SmartBot with the default threshold");
}

}  // namespace
}  // namespace quarlow
