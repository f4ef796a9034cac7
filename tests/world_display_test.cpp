// The world view: a map of surface values in 4-character fields, one line per y, then one
// status line per robot. Compared as whole strings.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DigDeepBot.h"
#include "Robot.h"
#include "SortBot.h"
#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::worldOf;
using Robots = std::vector<std::unique_ptr<Robot>>;

// The map alone, through the overload of display that takes no robots.
std::string mapOf(const World& world) {
    std::ostringstream out;
    world.display(out);
    return out.str();
}

std::string viewOf(const World& world, const Robots& robots) {
    std::ostringstream out;
    world.display(robots, out);
    return out.str();
}

// Runs `print` with standard output redirected and returns what it wrote there.
template <typename Print>
std::string stdoutOf(Print print) {
    // Swaps the buffer behind std::cout for the one in `captured`. The old buffer goes back before
    // the function returns, since `captured` is destroyed then and std::cout would be left writing
    // to a dead buffer.
    std::ostringstream captured;
    std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
    print();
    std::cout.rdbuf(saved);
    return captured.str();
}

// Three columns along x and two along y: (1, 0) empty, (2, 0) with -2 on top; the cells below
// each surface are there to show that only the surface is printed.
World threeByTwo() {
    // Cells are listed bottom first, so {5, 8, -2} shows -2. The sizes at the end are 3 along x, 2
    // along y and 4 deep.
    return worldOf(
        {{0, 0, {9, 7}}, {2, 0, {5, 8, -2}}, {0, 1, {9}}, {1, 1, {-1, 6, 3}}, {2, 1, {-3, 1}}}, 3,
        2, 4);
}

Robots livingSortBotAndDeadDigDeepBot() {
    Robots robots;
    robots.push_back(std::make_unique<SortBot>(0, 0));
    robots.back()->addScore(12);
    robots.push_back(std::make_unique<DigDeepBot>(2, 1));
    // The damage is more than the 100 a robot starts with, so the view must show hp=0 and not -30.
    robots.back()->takeDamage(130);
    return robots;
}

TEST(WorldDisplay, PrintsTheThreeByTwoExampleWithItsRobots) {
    const World world = threeByTwo();
    // The view opens with an empty line and a title. Each map line then holds one y with x running
    // to the right, so the empty column (1, 0) is the middle field of the first line.
    EXPECT_EQ(viewOf(world, livingSortBotAndDeadDigDeepBot()),
              "\nWorld surface values\n"
              "   7  --  -2\n"
              "   9   3   1\n"
              " SortBot @ (0,0) score=12 hp=100\n"
              " DigDeepBot @ (2,1) score=0 hp=0 [DEAD]\n");
}

// Column (3, 3) has a 0 on top of its 4 and so prints as empty, which leaves the whole fourth line
// without a number.
TEST(WorldDisplay, PrintsAFiveByFiveMapRowByRow) {
    const World world = worldOf({{0, 0, {1}},
                                 {4, 0, {2, -1}},
                                 {1, 1, {9}},
                                 {2, 2, {-3}},
                                 {3, 3, {4, 0}},
                                 {0, 4, {8}},
                                 {4, 4, {5, 6, 7}},
                                 {2, 4, {-2}}});
    EXPECT_EQ(mapOf(world),
              "\nWorld surface values\n"
              "   1  --  --  --  -1\n"
              "  --   9  --  --  --\n"
              "  --  --  -3  --  --\n"
              "  --  --  --  --  --\n"
              "   8  --  -2  --   7\n");
}

TEST(WorldDisplay, ListsRobotsInTheirOrderWhateverTheirStates) {
    const World world = worldOf({{1, 0, {4}}}, 2, 1, 2);
    Robots robots;
    robots.push_back(std::make_unique<DigDeepBot>(1, 0));
    // Damage of exactly 100 is already fatal. The dead robot still keeps its place at the head of
    // the list, and the one with 35 damage shows 100 - 35 = 65.
    robots.back()->takeDamage(100);
    robots.push_back(std::make_unique<SortBot>(0, 0));
    robots.back()->takeDamage(35);
    robots.back()->addScore(157);
    robots.push_back(std::make_unique<SortBot>(1, 0));
    EXPECT_EQ(viewOf(world, robots),
              "\nWorld surface values\n"
              "  --   4\n"
              " DigDeepBot @ (1,0) score=0 hp=0 [DEAD]\n"
              " SortBot @ (0,0) score=157 hp=65\n"
              " SortBot @ (1,0) score=0 hp=100\n");
}

TEST(WorldDisplay, WithoutRobotsPrintsTheMapAlone) {
    const World world = threeByTwo();
    // An empty list adds nothing after the map, not even a blank line.
    EXPECT_EQ(viewOf(world, Robots{}), mapOf(world));
}

TEST(WorldDisplay, WithoutAStreamWritesToStandardOutput) {
    const World world = threeByTwo();
    const Robots robots = livingSortBotAndDeadDigDeepBot();
    // The expected text comes from the overloads that take a stream, so this checks that the
    // default goes to std::cout and prints the same characters.
    EXPECT_EQ(stdoutOf([&] { world.display(); }), mapOf(world));
    EXPECT_EQ(stdoutOf([&] { world.display(robots); }), viewOf(world, robots));
}

TEST(WorldDisplay, PrintsOneLineOfFourCharactersPerColumnForEachY) {
    struct Size {
        int x, y;
    };
    const Size sizes[] = {{1, 1}, {7, 3}, {2, 6}};
    for (const Size& size : sizes) {
        // Built without naming any cells, so the test relies only on line lengths and line count
        // and not on the values shown.
        const World world(size.x, size.y, 3);
        std::istringstream lines(mapOf(world));
        std::string line;
        // Reads the empty line made by the newline that the view begins with; the title comes only
        // after it.
        std::getline(lines, line);
        EXPECT_EQ(line, "") << size.x << " x " << size.y;
        std::getline(lines, line);
        EXPECT_EQ(line, "World surface values") << size.x << " x " << size.y;
        int count = 0;
        while (std::getline(lines, line)) {
            ++count;
            // For the 7 by 3 world this expects 3 lines of 28 characters. Swapped sizes would give
            // 7 lines of 12.
            EXPECT_EQ(line.size(), static_cast<std::size_t>(4 * size.x))
                << size.x << " x " << size.y << ", line " << count;
        }
        EXPECT_EQ(count, size.y) << size.x << " x " << size.y;
        // Checked apart because std::getline returns the last line alike with or without a newline
        // at its end.
        EXPECT_EQ(mapOf(world).back(), '\n');
    }
}

TEST(WorldDisplay, ShowsAStoredZeroCellAsEmptyAndWideValuesRightAligned) {
    const World world = worldOf({{0, 0, {3, 0}}, {1, 0, {42}}, {2, 0, {-12}}}, 3, 1, 2);
    // The field width includes the minus sign: 42 gets two leading spaces and -12 gets one. The 0
    // on top of the 3 prints as -- and does not let the 3 show through.
    EXPECT_EQ(mapOf(world), "\nWorld surface values\n  --  42 -12\n");
}

}  // namespace
}  // namespace quarlow
