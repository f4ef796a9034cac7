// Move decisions on small worlds: every column empty except the ones a case names. Each case
// places a robot on a chosen cell and states the direction code it must return.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "DigDeepBot.h"
#include "LookaheadBot.h"
#include "RandomBot.h"
#include "Robot.h"
#include "SmartBot.h"
#include "SortBot.h"
#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::ColumnAt;
using testing::worldOf;

struct DecisionCase {
    const char* name;
    int x;  // the robot's cell
    int y;
    std::vector<ColumnAt> columns;  // every other column is empty
    int expected;
};

// A world of sizeX x sizeY holding the case's columns, the robot made on the case's cell,
// and its decision checked. Deciding must not move the robot.
void expectDecisions(const std::vector<DecisionCase>& cases,
                     const std::function<std::unique_ptr<Robot>(int, int)>& make,
                     const char* robotName, int sizeX = 5, int sizeY = 5) {
    for (const DecisionCase& c : cases) {
        const World world = worldOf(c.columns, sizeX, sizeY);
        const auto robot = make(c.x, c.y);
        int decision = -1;
        EXPECT_NO_THROW(decision = robot->decideNextMove(world)) << robotName << ": " << c.name;
        EXPECT_EQ(decision, c.expected) << robotName << ": " << c.name;
        EXPECT_EQ(robot->getX(), c.x) << robotName << ": " << c.name;
        EXPECT_EQ(robot->getY(), c.y) << robotName << ": " << c.name;
    }
}

// ---- The default decision: SortBot, DigDeepBot and RandomBot --------------------------------

struct Decider {
    const char* name;
    std::function<std::unique_ptr<Robot>(int, int)> make;
};

const std::vector<Decider>& defaultDeciders() {
    static const std::vector<Decider> deciders = {
        {"SortBot", [](int x, int y) { return std::make_unique<SortBot>(x, y); }},
        {"DigDeepBot", [](int x, int y) { return std::make_unique<DigDeepBot>(x, y); }},
        {"RandomBot", [](int x, int y) { return std::make_unique<RandomBot>(x, y); }},
    };
    return deciders;
}

void expectDefaultDecisions(const std::vector<DecisionCase>& cases, int sizeX = 5, int sizeY = 5) {
    for (const Decider& decider : defaultDeciders()) {
        expectDecisions(cases, decider.make, decider.name, sizeX, sizeY);
    }
}

TEST(DefaultDecision, LocalChoiceTakesTheBestPointBlockOnTop) {
    expectDefaultDecisions({
        {"empty world", 2, 2, {}, 0},
        {"right holds the best", 2, 2, {{3, 2, {9}}, {1, 2, {2}}}, 1},
        {"own column holds the best", 2, 2, {{2, 2, {9}}, {3, 2, {3}}, {1, 2, {2}}}, 0},
        {"a later row strictly better wins", 2, 2, {{3, 2, {8}}, {1, 2, {8}}, {2, 1, {9}}}, 4},
        {"only the surface cell counts", 2, 2, {{3, 2, {9, 9, 1}}, {1, 2, {2}}}, 2},
        {"a hazard on top never wins", 2, 2, {{3, 2, {9, -3}}, {1, 2, {2}}}, 2},
        {"a neighbour beats a distant richer column", 2, 2, {{2, 3, {1}}, {4, 4, {9}}}, 3},
    });
}

TEST(DefaultDecision, FallbackStepsTowardTheNearestColumnXFirst) {
    expectDefaultDecisions({
        {"far target right and down", 0, 0, {{4, 4, {5}}}, 1},
        {"far target straight down", 0, 0, {{0, 4, {5}}}, 3},
        {"far target straight up", 4, 4, {{4, 0, {5}}}, 4},
        {"far target left and up", 4, 4, {{0, 2, {5}}}, 2},
        {"the nearest, not the first scanned", 4, 4, {{0, 0, {9}}, {3, 2, {1}}}, 2},
        {"a diagonal neighbour is a fallback target", 2, 2, {{1, 1, {5}}}, 2},
    });
}

// Among equally near columns the scan, x outer and y inner with a strict comparison, keeps
// the first: the smallest x, then the smallest y.
TEST(DefaultDecision, FallbackTiesGoToTheFirstColumnOfTheXMajorScan) {
    expectDefaultDecisions({
        {"(0, 2) before (4, 2)", 2, 2, {{0, 2, {7}}, {4, 2, {7}}}, 2},
        {"(0, 0) before (0, 4)", 0, 2, {{0, 0, {7}}, {0, 4, {7}}}, 4},
        {"(0, 3) before (3, 0): x before y", 2, 2, {{0, 3, {7}}, {3, 0, {7}}}, 2},
        {"(4, 0) before (4, 4)", 4, 2, {{4, 0, {7}}, {4, 4, {7}}}, 4},
    });
}

// The local choice reads only surface cells; the fallback sees point blocks at any depth,
// also under hazards, and ignores columns holding hazards only.
TEST(DefaultDecision, FallbackSeesPointBlocksUnderHazards) {
    expectDefaultDecisions({
        {"a block under a hazard next door", 0, 0, {{1, 0, {5, -3}}}, 1},
        {"a buried block nearer than a visible far one", 2, 2, {{1, 1, {3, -2}}, {4, 4, {9}}}, 2},
        {"hazard-only columns are no target", 2, 2, {{1, 1, {-1, -2}}, {4, 4, {5}}}, 1},
        {"own column's buried block: stay", 2, 2, {{2, 2, {5, -1}}}, 0},
        {"own buried block before a far one", 2, 2, {{2, 2, {5, -1}}, {4, 4, {9}}}, 0},
        {"hazard on own column, block far", 2, 2, {{2, 2, {-1}}, {4, 4, {3}}}, 1},
        {"hazards only in the world", 2, 2, {{2, 2, {-1}}, {3, 2, {-2, -3}}, {0, 0, {-3}}}, 0},
    });
}

TEST(DefaultDecision, RobotPlacedOutsideTheWorldHeadsBack) {
    expectDefaultDecisions({
        {"from (7, -2) toward (4, 0)", 7, -2, {{4, 0, {5}}}, 2},
        {"from (2, -3) toward (2, 1)", 2, -3, {{2, 1, {5}}}, 3},
    });
}

// ---- SmartBot ---------------------------------------------------------------------------------

std::function<std::unique_ptr<Robot>(int, int)> smartBotWithThreshold(int threshold) {
    return [threshold](int x, int y) { return std::make_unique<SmartBot>(x, y, threshold); };
}

TEST(SmartBotDecision, GoesForTheHighestAverage) {
    expectDecisions(
        {
            {"empty world", 2, 2, {}, 0},
            {"right holds the best", 2, 2, {{3, 2, {9}}, {1, 2, {2}}}, 1},
            {"a later row strictly better wins", 2, 2, {{3, 2, {8}}, {2, 1, {9}}}, 4},
            {"[9, 9, 1], surface 1, beats [5]", 2, 2, {{3, 2, {9, 9, 1}}, {1, 2, {5}}}, 1},
            {"a hazard on top does not hide", 2, 2, {{3, 2, {8, -2}}, {1, 2, {3}}}, 1},
            {"hazards do not lower the average", 2, 2, {{3, 2, {4, -1, -1}}, {1, 2, {3}}}, 1},
            {"hazard-only column averages 0", 2, 2, {{3, 2, {-1, -2}}, {1, 2, {1}}}, 2},
            {"equal averages tie to the earlier row whatever the surfaces",
             2,
             2,
             {{2, 2, {4}}, {3, 2, {2, 6}}},
             0},
        },
        smartBotWithThreshold(0), "SmartBot");
}

// Without a point block next door it stays, where the default rule would head away; and the
// threshold plays no part in where it goes.
TEST(SmartBotDecision, HasNoFallbackAndIgnoresItsThreshold) {
    expectDecisions(
        {
            {"only a far column holds points", 0, 0, {{4, 4, {9}}}, 0},
            {"a diagonal neighbour is not seen", 2, 2, {{1, 1, {9}}}, 0},
            {"a buried block two steps away", 2, 2, {{0, 2, {9, -1}}}, 0},
        },
        smartBotWithThreshold(5), "SmartBot");
    expectDecisions(
        {
            {"threshold 100, right [9]", 2, 2, {{3, 2, {9}}}, 1},
            {"threshold 100, own [2] beats nothing", 2, 2, {{2, 2, {2}}}, 0},
        },
        smartBotWithThreshold(100), "SmartBot");
}

// ---- LookaheadBot -------------------------------------------------------------------------

std::unique_ptr<Robot> lookaheadBot(int x, int y) { return std::make_unique<LookaheadBot>(x, y); }

// A candidate scores its top-three sum plus the best top-three sum among itself and its
// neighbours. In the first row the scores are 24 for stay, 48 for right, 4 for left, 0 else.
TEST(LookaheadBotDecision, ScoresACandidateByItselfPlusItsBestNextStep) {
    expectDecisions(
        {
            {"empty world", 2, 2, {}, 0},
            {"24 / 48 / 4", 2, 2, {{3, 2, {9, 8, 7}}, {1, 2, {2}}}, 1},
            {"a point block two steps away", 2, 2, {{0, 2, {9}}}, 2},
            {"a poor neighbour next to a rich one",
             2,
             2,
             {{3, 2, {1}}, {4, 2, {9}}, {1, 2, {4}}},
             1},
            {"a hazard on top is stepped over", 2, 2, {{3, 2, {5, 5, 5, -1}}, {1, 2, {9}}}, 1},
        },
        lookaheadBot, "LookaheadBot");
}

// Right alone scores 10 + 10 = 20 by counting itself again; left scores 6 + 9 = 15.
TEST(LookaheadBotDecision, CountsACandidateTwiceWhenItIsBestWithinReach) {
    expectDecisions(
        {
            {"right 2 x 10 beats left 6 + 9", 2, 2, {{3, 2, {10}}, {1, 2, {6}}, {0, 2, {9}}}, 1},
        },
        lookaheadBot, "LookaheadBot");
}

// [9, 1, 1, 1] has the top-three sum 3, less than [4]: the 9 below never counts.
TEST(LookaheadBotDecision, CountsOnlyTheTopThreePointBlocks) {
    expectDecisions(
        {
            {"[4] beats [9, 1, 1, 1]", 2, 2, {{3, 2, {9, 1, 1, 1}}, {1, 2, {4}}}, 2},
            {"[4] beats a far [9, 1, 1, 1]", 2, 2, {{4, 2, {9, 1, 1, 1}}, {0, 2, {4}}}, 2},
            {"[9, 1, 1, 1] beats [2]", 2, 2, {{3, 2, {9, 1, 1, 1}}, {1, 2, {2}}}, 1},
        },
        lookaheadBot, "LookaheadBot");
}

TEST(LookaheadBotDecision, HasNoFallbackBeyondTwoSteps) {
    expectDecisions(
        {
            {"three steps away", 2, 2, {{4, 3, {9, 9, 9}}}, 0},
            {"far corner", 0, 0, {{4, 4, {9}}}, 0},
            {"hazards only", 2, 2, {{3, 2, {-1, -2}}, {2, 2, {-3}}}, 0},
        },
        lookaheadBot, "LookaheadBot");
    // Two steps is within reach, also along the edge of a narrow world, where the next steps
    // to the right lie outside it.
    expectDecisions({{"3 x 6 (2, 2): two steps down", 2, 2, {{2, 4, {5}}}, 3}}, lookaheadBot,
                    "LookaheadBot", 3, 6);
}

// ---- What every move decision does alike ------------------------------------------------

// A case every robot type must decide alike, on a world of the size it names.
struct SharedCase {
    DecisionCase decision;
    int sizeX;
    int sizeY;
};

void expectEveryDecision(const std::vector<SharedCase>& cases) {
    std::vector<Decider> deciders = defaultDeciders();
    deciders.push_back({"SmartBot", smartBotWithThreshold(5)});
    deciders.push_back({"LookaheadBot", lookaheadBot});
    for (const Decider& decider : deciders) {
        for (const SharedCase& c : cases) {
            expectDecisions({c.decision}, decider.make, decider.name, c.sizeX, c.sizeY);
        }
    }
}

// Candidates are weighed in the order stay, right, left, down, up; only a strictly better one
// replaces the best so far. The columns are alike, so every decision sees a tie.
TEST(EveryDecision, EqualCandidatesGoToTheEarlierStep) {
    expectEveryDecision({
        {{"stay before right", 2, 2, {{2, 2, {4}}, {3, 2, {4}}}, 0}, 5, 5},
        {{"right before left", 2, 2, {{1, 2, {4}}, {3, 2, {4}}}, 1}, 5, 5},
        {{"left before down", 2, 2, {{1, 2, {4}}, {2, 3, {4}}}, 2}, 5, 5},
        {{"down before up", 2, 2, {{2, 1, {4}}, {2, 3, {4}}}, 3}, 5, 5},
        {{"right before up, own column empty", 2, 2, {{3, 2, {6}}, {2, 1, {6}}}, 1}, 5, 5},
        {{"stay before all four",
          2,
          2,
          {{2, 2, {4}}, {3, 2, {4}}, {1, 2, {4}}, {2, 3, {4}}, {2, 1, {4}}},
          0},
         5,
         5},
        {{"a strictly better later step wins", 2, 2, {{3, 2, {8}}, {2, 1, {9}}}, 4}, 5, 5},
    });
}

// A step outside the world is skipped without asking the world, which would throw; so is a
// LookaheadBot's next step beyond it.
TEST(EveryDecision, SkipsStepsOutsideTheWorld) {
    expectEveryDecision({
        {{"(0, 0): right", 0, 0, {{1, 0, {6}}}, 1}, 5, 5},
        {{"(0, 0): down", 0, 0, {{0, 1, {6}}}, 3}, 5, 5},
        {{"(0, 0): own column", 0, 0, {{0, 0, {6}}}, 0}, 5, 5},
        {{"(4, 4): left", 4, 4, {{3, 4, {6}}}, 2}, 5, 5},
        {{"(4, 4): up", 4, 4, {{4, 3, {6}}}, 4}, 5, 5},
        {{"3 x 6 corner (2, 5): up", 2, 5, {{2, 4, {5}}}, 4}, 3, 6},
        {{"3 x 6 corner (2, 5): left", 2, 5, {{1, 5, {5}}}, 2}, 3, 6},
        {{"3 x 6 (2, 2): down", 2, 2, {{2, 3, {5}}}, 3}, 3, 6},
    });
}

}  // namespace
}  // namespace quarlow
