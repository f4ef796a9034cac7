// CautiousBot, from bots/: where the default decision walks onto a hazard, it goes round it; it
// takes a hazard that only blocks when nothing else leads to points, never one that hurts; and
// it clears a hazard its digging uncovers. Made through the registry, as the arena makes it.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CheckedRobot.h"
#include "Game.h"
#include "GameTestAccess.h"
#include "Robot.h"
#include "StrategyRegistry.h"
#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::ColumnAt;
using testing::worldOf;

std::unique_ptr<Robot> make(const char* strategy, int x, int y) {
    return testing::robotOf(strategy, x, y);
}

TEST(CautiousBot, StepsRoundTheHazardsTheDefaultDecisionWalksOnto) {
    struct Case {
        const char* what;
        std::vector<ColumnAt> columns;
        int x;
        int y;
        int cautious;  // its decision
        int plain;     // the default decision's (DigDeepBot's)
    };
    const Case cases[] = {
        {"points next door under a damaging hazard, others further",
         {{1, 0, {9, -3}}, {0, 2, {5}}},
         0,
         0,
         DirDown,
         DirRight},
        {"a blocking hazard on its own column",
         {{2, 2, {4, -1}}, {4, 2, {3}}},
         2,
         2,
         DirRight,
         DirStay},
        {"only a blocking hazard guards the points", {{1, 0, {9, -1}}}, 0, 0, DirRight, DirRight},
        {"only a damaging hazard guards the points", {{1, 0, {9, -3}}}, 0, 0, DirStay, DirRight},
        {"a point block on top nearby", {{0, 1, {6}}, {1, 0, {-3}}}, 0, 0, DirDown, DirDown},
    };
    for (const Case& c : cases) {
        const World world = worldOf(c.columns);
        EXPECT_EQ(make("CautiousBot", c.x, c.y)->decideNextMove(world), c.cautious) << c.what;
        EXPECT_EQ(make("DigDeepBot", c.x, c.y)->decideNextMove(world), c.plain) << c.what;
    }
}

TEST(CautiousBot, ClearsTheHazardItsDiggingUncovers) {
    World world = worldOf({{2, 2, {-3, 4, 5, 6}}});
    const auto robot = make("CautiousBot", 2, 2);
    EXPECT_EQ(robot->mine(world), 15);
    EXPECT_EQ(robot->getScore(), 15);
    EXPECT_TRUE(world.getColumn(2, 2).empty());

    World plain = worldOf({{2, 2, {-3, 4, 5, 6}}});
    EXPECT_EQ(make("DigDeepBot", 2, 2)->mine(plain), 15);
    EXPECT_EQ(plain.getColumn(2, 2), World::Column{-3});
}

// Three turns of a checked robot: the DigDeepBot loses 30 HP on the way to the
// nearest points; the CautiousBot goes round and mines the others unhurt.
TEST(CautiousBot, ReachesPointsUnhurtWhereTheDefaultTakesDamage) {
    for (const char* strategy : {"CautiousBot", "DigDeepBot"}) {
        std::istringstream in;
        std::ostringstream out;
        GameOptions options;
        options.pause = Game::Pause{0};
        Game game(in, out, options);
        GameTestAccess::setWorld(game, worldOf({{1, 0, {9, -3}}, {0, 2, {5}}}));
        Robot& robot = GameTestAccess::addRobot(
            game, std::make_unique<CheckedRobot>(make(strategy, 0, 0), 0, std::nullopt));
        GameTestAccess::prepareTurns(game);
        for (int turn = 0; turn < 3; ++turn) GameTestAccess::takeTurn(game, 0);
        if (std::string(strategy) == "CautiousBot") {
            EXPECT_EQ(robot.getHp(), StartHp);
            EXPECT_EQ(robot.getScore(), 5);
        } else {
            EXPECT_EQ(robot.getHp(), StartHp - 30);
        }
    }
}

}  // namespace
}  // namespace quarlow
