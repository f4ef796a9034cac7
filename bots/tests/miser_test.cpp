// Miser, from bots/: it stays and mines like the default until it is low and was hit since its
// last mining; then it runs two cells in a straight line, the way with the most room, and is
// out of reach of a robot that stood next to it. Made through the registry, as the arena does.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "BaseRobot.h"
#include "CheckedRobot.h"
#include "Game.h"
#include "GameTestAccess.h"
#include "Robot.h"
#include "StrategyRegistry.h"
#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::worldOf;

std::unique_ptr<Robot> make(const char* strategy, int x, int y) {
    return testing::robotOf(strategy, x, y);
}

TEST(Miser, RunsOnlyWhenLowAndHitSinceItsLastMining) {
    struct Case {
        const char* what;
        int damageBefore;  // before it mined
        int damageAfter;   // since
        int expected;
    };
    const Case cases[] = {
        {"unhurt", 0, 0, DirStay},
        {"hit, still strong", 0, 10, DirStay},
        {"low, not hit since", 55, 0, DirStay},
        {"low and hit", 40, 15, DirRight},  // from (1, 2): 3 cells of room right, 2 or 1 else
        {"hit down to exactly 50", 0, 50, DirRight},
    };
    for (const Case& c : cases) {
        World world = worldOf({{1, 2, {9, 9, 9, 9}}});
        const auto miser = make("Miser", 1, 2);
        miser->takeDamage(c.damageBefore);
        miser->mine(world);
        miser->takeDamage(c.damageAfter);
        EXPECT_EQ(miser->decideNextMove(world), c.expected) << c.what;
    }
}

TEST(Miser, RunsTwoCellsThenMinesAgain) {
    World world = worldOf({{1, 2, {9, 9, 9, 9}}, {3, 2, {5, 5, 5, 5}}});
    const auto miser = make("Miser", 1, 2);
    miser->mine(world);
    miser->takeDamage(60);
    const int expected[] = {DirRight, DirRight, DirStay};
    for (int step = 0; step < 3; ++step) {
        const int direction = miser->decideNextMove(world);
        EXPECT_EQ(direction, expected[step]) << "step " << step;
        miser->move(direction, world);
        miser->mine(world);
    }
    EXPECT_EQ(miser->getX(), 3);
    EXPECT_EQ(miser->getY(), 2);
}

// Stands still, mines nothing and hits whoever is next to it, every turn.
class Brute : public BaseRobot {
public:
    Brute(int x, int y) : BaseRobot("Brute", x, y) {}
    int decideNextMove(const World&) const override { return DirStay; }
    int mine(World&) override { return 0; }
};

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Three rounds beside a Brute, starting at 55 HP: a DigDeepBot stays on its rich column and is
// hit every round; the Miser is hit twice, runs, and is out of reach for the third.
TEST(Miser, GetsOutOfReachOfARobotThatKeepsHittingIt) {
    for (const char* strategy : {"Miser", "DigDeepBot"}) {
        std::istringstream in;
        std::ostringstream out;
        GameOptions options;
        options.pause = Game::Pause{0};
        Game game(in, out, options);
        GameTestAccess::setWorld(
            game, worldOf({{1, 2, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}}, {3, 2, {5, 5, 5, 5}}}));
        GameTestAccess::addRobot(
            game, std::make_unique<CheckedRobot>(std::make_unique<Brute>(1, 1), 0, std::nullopt));
        Robot& robot = GameTestAccess::addRobot(
            game, std::make_unique<CheckedRobot>(make(strategy, 1, 2), 1, std::nullopt));
        robot.takeDamage(45);
        GameTestAccess::prepareTurns(game);
        for (int round = 0; round < 3; ++round) {
            GameTestAccess::takeTurn(game, 0);
            GameTestAccess::takeTurn(game, 1);
        }
        const int hits = countOf(out.str(), "Brute attacked " + std::string(strategy));
        if (std::string(strategy) == "Miser") {
            EXPECT_EQ(hits, 2) << out.str();
            EXPECT_TRUE(robot.isAlive());
            EXPECT_EQ(robot.getX(), 3);
        } else {
            EXPECT_EQ(hits, 3) << out.str();
            EXPECT_EQ(robot.getX(), 1);
        }
    }
}

}  // namespace
}  // namespace quarlow
