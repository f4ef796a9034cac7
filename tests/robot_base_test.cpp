// The state every robot type shares: a new robot's name and state, movement with clamping, and
// hit points that end at zero with the robot's death.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BaseRobot.h"
#include "DigDeepBot.h"
#include "LookaheadBot.h"
#include "RandomBot.h"
#include "SmartBot.h"
#include "SortBot.h"
#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::worldOf;

// ---- Fixtures -------------------------------------------------------------------------------

using RobotMaker = std::function<std::unique_ptr<Robot>(int x, int y)>;

// Pairs a maker with the name its robots must report, so that a test can loop over the types and
// use the same name to label a failure.
struct RobotType {
    const char* name;
    // Each call builds a new robot owned by the caller, so no state carries over from one check to
    // the next.
    RobotMaker make;
};

// The five robot types in the factory's order, each with its fixed name.
const std::vector<RobotType>& robotTypes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Each lambda's pointer to a concrete type converts to the `std::unique_ptr<Robot>`
    // that RobotMaker returns.
    static const std::vector<RobotType> types = {
        {"SortBot", [](int x, int y) { return std::make_unique<SortBot>(x, y); }},
        {"DigDeepBot", [](int x, int y) { return std::make_unique<DigDeepBot>(x, y); }},
        {"RandomBot", [](int x, int y) { return std::make_unique<RandomBot>(x, y); }},
        {"SmartBot", [](int x, int y) { return std::make_unique<SmartBot>(x, y); }},
        {"LookaheadBot", [](int x, int y) { return std::make_unique<LookaheadBot>(x, y); }},
    };
    return types;
}

struct Position {
    int x;
    int y;
    // EXPECT_EQ compares whole positions with this, so a mismatch in either coordinate fails the
    // check.
    bool operator==(const Position&) const = default;
};

Position positionOf(const Robot& robot) { return {robot.getX(), robot.getY()}; }

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Position; without it a failure would print the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, Position p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

// ---- Construction -----------------------------------------------------------------------------

TEST(RobotState, NewRobotHasItsNameStartCellNoScoreAndFullHealth) {
    for (const RobotType& type : robotTypes()) {
        // The two coordinates differ, so a constructor that swapped x and y would fail.
        const auto robot = type.make(3, 1);
        EXPECT_EQ(robot->getName(), type.name);
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // comma inside the braces.
        EXPECT_EQ(positionOf(*robot), (Position{3, 1})) << type.name;
        EXPECT_EQ(robot->getScore(), 0) << type.name;
        EXPECT_EQ(robot->getHp(), 100) << type.name;
        EXPECT_TRUE(robot->isAlive()) << type.name;
    }
}

// ---- Movement --------------------------------------------------------------------------------

struct MoveCase {
    const char* name;
    Position from;
    // 1 is right, 2 left, 3 down and 4 up; 0 and any unknown code, negative ones included, take no
    // step.
    int direction;
    Position to;
};

// Every code from every edge, in a world that is wider than deep so that a clamp against the
// wrong size shows.
TEST(RobotMove, AppliesTheCodeThenClampsToTheWorld) {
    // With 3 columns and 6 rows, a step down from (2, 2) must reach (2, 3); clamping y against the
    // x size would hold it at 2.
    const World world = worldOf({}, 3, 6);  // x in 0..2, y in 0..5
    const MoveCase cases[] = {
        {"right from the middle", {1, 2}, 1, {2, 2}},
        {"left from the middle", {1, 2}, 2, {0, 2}},
        {"down from the middle", {1, 2}, 3, {1, 3}},
        {"up from the middle", {1, 2}, 4, {1, 1}},
        {"stay in the middle", {1, 2}, 0, {1, 2}},
        {"right at the right edge", {2, 3}, 1, {2, 3}},
        {"left at the left edge", {0, 3}, 2, {0, 3}},
        {"down at the bottom edge", {1, 5}, 3, {1, 5}},
        {"up at the top edge", {1, 0}, 4, {1, 0}},
        {"down below the x size", {2, 2}, 3, {2, 3}},
        {"down to the last row", {0, 4}, 3, {0, 5}},
        {"right into the last column", {1, 5}, 1, {2, 5}},
        {"unknown code 7", {1, 2}, 7, {1, 2}},
        {"unknown code 5", {1, 2}, 5, {1, 2}},
        {"unknown code -1", {1, 2}, -1, {1, 2}},
    };
    for (const MoveCase& c : cases) {
        SortBot robot(c.from.x, c.from.y);
        robot.move(c.direction, world);
        EXPECT_EQ(positionOf(robot), c.to) << c.name;
    }
}

// The step comes before the clamp, and the cases tell the two orders apart: right from (-3, 9)
// gives (-2, 9), then (0, 4), while clamping first would end on (1, 4).
TEST(RobotMove, PullsARobotPlacedOutsideBackByAnyCode) {
    const World world = worldOf({});  // 5 x 5
    const MoveCase cases[] = {
        {"stay from (7, -2)", {7, -2}, 0, {4, 0}},
        {"right from (-3, 9)", {-3, 9}, 1, {0, 4}},
        {"left from (10, 10)", {10, 10}, 2, {4, 4}},
        {"down from (2, -5)", {2, -5}, 3, {2, 0}},
        {"up from (5, 2)", {5, 2}, 4, {4, 1}},
        {"unknown code from (-1, -1)", {-1, -1}, 9, {0, 0}},
    };
    for (const MoveCase& c : cases) {
        DigDeepBot robot(0, 0);
        // The starting cell must be stored unclamped here, or the move would begin inside the
        // world and the expected cells would differ.
        robot.setPosition(c.from.x, c.from.y);
        robot.move(c.direction, world);
        EXPECT_EQ(positionOf(robot), c.to) << c.name;
    }
}

// ---- Hit points -----------------------------------------------------------------------------

TEST(RobotHealth, TakeDamageFloorsHitPointsAtZero) {
    struct Case {
        const char* name;
        std::vector<int> hits;
        int hp;
        bool alive;
    };
    // Two hits of 60 take 100 to 40 and then to 0, not -20. The cases of 99 and 100 mark the
    // boundary: 1 hit point is still alive, 0 is dead.
    const Case cases[] = {
        {"30", {30}, 70, true},
        {"0", {0}, 100, true},
        {"99", {99}, 1, true},
        {"exactly 100", {100}, 0, false},
        {"200", {200}, 0, false},
        {"30 three times", {30, 30, 30}, 10, true},
        {"50 twice, to exactly 0", {50, 50}, 0, false},
        {"60 twice, beyond 0", {60, 60}, 0, false},
        {"damage after death", {100, 25}, 0, false},
    };
    for (const Case& c : cases) {
        RandomBot robot(0, 0);
        // The hits add up on one robot and only the final state is checked, so {100, 25} shows
        // that damage after death leaves it dead at 0.
        for (int damage : c.hits) robot.takeDamage(damage);
        EXPECT_EQ(robot.getHp(), c.hp) << c.name;
        EXPECT_EQ(robot.isAlive(), c.alive) << c.name;
    }
}

}  // namespace
}  // namespace quarlow
