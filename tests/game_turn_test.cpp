// One turn at a time, on the calling thread: the order of a turn's steps, the ways a thread
// ends, and the stall rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Game.h"
#include "GameTestAccess.h"
#include "TestText.h"
#include "TestWorlds.h"

namespace quarlow {
namespace {

constexpr int SortBotType = 1;
constexpr int DigDeepBotType = 2;
constexpr int SmartBotType = 4;

const std::string StallLine = "[STALL] No living robot can mine the remaining points. Game over.";

using testing::linesOf;

class GameTurnTest : public ::testing::Test {
protected:
    void setWorld(const std::vector<testing::ColumnAt>& columns) {
        GameTestAccess::setWorld(game_, testing::worldOf(columns));
    }
    Robot& place(int type, int x, int y) { return GameTestAccess::addRobot(game_, type, x, y); }
    // Plays one turn of robot idx; the robots must all be placed before the first turn.
    bool turn(int idx) {
        if (!prepared_) {
            GameTestAccess::prepareTurns(game_);
            prepared_ = true;
        }
        return GameTestAccess::takeTurn(game_, idx);
    }
    // The log written since the last call.
    std::vector<std::string> takeLog() {
        std::vector<std::string> lines = linesOf(out_.str());
        out_.str("");
        return lines;
    }
    const World& world() { return GameTestAccess::world(game_); }

    std::istringstream in_;
    std::ostringstream out_;
    Game game_{in_, out_, Game::Pause{0}};
    bool prepared_ = false;
};

// An attack line by `attacker` on `target`, any damage.
::testing::Matcher<std::string> attackBy(const std::string& attacker, const std::string& target) {
    return ::testing::MatchesRegex(attacker + " attacked " + target +
                                   "for [0-9]+ damage\\. HP=[0-9]+");
}

TEST_F(GameTurnTest, BlockedRobotFightsSkipsMiningAndStillChecksTheThreshold) {
    setWorld({{2, 2, {7, -1}}});
    Robot& robot = place(DigDeepBotType, 2, 2);  // points under its own column: it stays
    robot.addScore(50);
    Robot& neighbour = place(SortBotType, 2, 3);
    EXPECT_TRUE(turn(0));
    const std::vector<std::string> lines = takeLog();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[EFFECT -1]DigDeepBot is blocked this turn.");
    EXPECT_THAT(lines[1], attackBy("DigDeepBot", "SortBot"));
    EXPECT_EQ(lines[2], "DigDeepBot is blocked and can't mine this turn.");
    EXPECT_EQ(lines[3], "*** DigDeepBot reached a 50-point threshold. World rearranged. ***");
    EXPECT_EQ(world().getColumn(2, 2), (World::Column{7}));
    EXPECT_EQ(robot.getScore(), 50);
    EXPECT_LT(neighbour.getHp(), 100);
    EXPECT_EQ(GameTestAccess::round(game_), 1);
}

TEST_F(GameTurnTest, TeleportedRobotFightsAndMinesAtItsTarget) {
    // The -2 on (2, 2) sends the robot to (4, 0), whose surface -3 is the lowest. That hazard
    // is not triggered this turn: mining takes it off instead.
    setWorld({{2, 2, {3, -2}}, {4, 0, {8, -3}}});
    Robot& robot = place(SortBotType, 2, 2);
    Robot& nearTarget = place(DigDeepBotType, 4, 1);
    EXPECT_TRUE(turn(0));
    const std::vector<std::string> lines = takeLog();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[EFFECT -2] SortBot teleported to (4,0).");
    EXPECT_THAT(lines[1], attackBy("SortBot", "DigDeepBot"));
    EXPECT_EQ(lines[2], "SortBot mined 0 points.");
    EXPECT_EQ(robot.getX(), 4);
    EXPECT_EQ(robot.getY(), 0);
    EXPECT_EQ(robot.getHp(), 100);
    EXPECT_LT(nearTarget.getHp(), 100);
    EXPECT_EQ(world().getColumn(4, 0), (World::Column{8}));
    EXPECT_EQ(world().getColumn(2, 2), (World::Column{3}));
}

TEST_F(GameTurnTest, HazardDeathEndsTheTurnBeforeCombatAndMining) {
    setWorld({{2, 2, {5, -3}}});
    Robot& robot = place(DigDeepBotType, 2, 2);
    robot.addScore(11);
    robot.takeDamage(70);
    Robot& neighbour = place(SortBotType, 2, 2);
    EXPECT_FALSE(turn(0));
    const std::vector<std::string> expected = {
        "[EFFECT -3] DigDeepBot takes 30 HP damage. HP=0",
        "[DEAD] DigDeepBot killed by  effect; score recorded."};
    EXPECT_EQ(takeLog(), expected);
    EXPECT_EQ(GameTestAccess::deadRobotScores(game_), std::vector<int>{11});
    EXPECT_EQ(neighbour.getHp(), 100);
    EXPECT_EQ(world().getColumn(2, 2), (World::Column{5}));
}

TEST_F(GameTurnTest, RobotKilledEarlierIsRecordedOnceAtItsNextTurnEvenWithNoPointsLeft) {
    for (const bool pointsLeft : {true, false}) {
        Game game(in_, out_, Game::Pause{0});
        out_.str("");
        GameTestAccess::setWorld(
            game, pointsLeft ? testing::worldOf({{0, 0, {4}}}) : testing::worldOf({}));
        Robot& robot = GameTestAccess::addRobot(game, SortBotType, 3, 3);
        robot.addScore(9);
        robot.takeDamage(100);
        GameTestAccess::prepareTurns(game);
        EXPECT_FALSE(GameTestAccess::takeTurn(game, 0)) << "points left: " << pointsLeft;
        EXPECT_EQ(out_.str(), "[DEAD] SortBot final score 9 recorded.\n")
            << "points left: " << pointsLeft;
        EXPECT_EQ(GameTestAccess::deadRobotScores(game), std::vector<int>{9});
        EXPECT_EQ(GameTestAccess::round(game), 0);
    }
}

TEST_F(GameTurnTest, NoPointBlockLeftEndsTheThreadSilently) {
    setWorld({{1, 1, {-1, -3}}, {3, 3, {-2}}});
    Robot& robot = place(SortBotType, 1, 1);
    EXPECT_FALSE(turn(0));
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(GameTestAccess::round(game_), 0);
    EXPECT_EQ(world().getColumn(1, 1), (World::Column{-1, -3}));
    EXPECT_EQ(robot.getX(), 1);
}

TEST_F(GameTurnTest, EveryPlayedTurnCountsOneRound) {
    setWorld({{0, 0, {1, 1, 1, 1, 1, 1}}});
    place(SortBotType, 0, 0);
    place(SortBotType, 4, 4);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(turn(i % 2));
    EXPECT_EQ(GameTestAccess::round(game_), 5);
}

// A lone SmartBot on (2, 2); (0, 0) keeps points it will never mine (average 2).
struct LoneStallCase {
    const char* name;
    std::vector<testing::ColumnAt> columns;
    int stallTurn;  // the turn that logs the stall line
    int remaining;  // points left in the world
};

TEST(GameStall, ALoneRobotStallsAfterItsFirstQuietTurn) {
    const LoneStallCase cases[] = {
        {"nothing to do", {{0, 0, {2}}}, 1, 2},
        {"moves to a poorer column first", {{0, 0, {2}}, {3, 2, {4}}}, 2, 6},
        {"consumes a blocking hazard first", {{0, 0, {2}}, {2, 2, {-1}}}, 2, 2},
        {"mines once first", {{0, 0, {2}}, {2, 2, {9, 8}}}, 2, 2},
        {"moves onto a rich column and mines it", {{0, 0, {2}}, {2, 3, {6, 7}}}, 2, 2},
        {"climbs two columns, then rests", {{0, 0, {2}}, {3, 2, {4}}, {4, 2, {5}}}, 3, 11},
    };
    for (const LoneStallCase& c : cases) {
        std::istringstream in;
        std::ostringstream out;
        Game game(in, out, Game::Pause{0});
        GameTestAccess::setWorld(game, testing::worldOf(c.columns));
        GameTestAccess::addRobot(game, SmartBotType, 2, 2);
        GameTestAccess::prepareTurns(game);
        for (int t = 1; t < c.stallTurn; ++t) {
            ASSERT_TRUE(GameTestAccess::takeTurn(game, 0)) << c.name << ", turn " << t;
            EXPECT_FALSE(GameTestAccess::stalled(game)) << c.name << ", turn " << t;
        }
        out.str("");
        ASSERT_TRUE(GameTestAccess::takeTurn(game, 0)) << c.name;
        EXPECT_TRUE(GameTestAccess::stalled(game)) << c.name;
        EXPECT_EQ(out.str(), "SmartBot mined 0 points.\n" + StallLine + "\n") << c.name;
        // From now on the thread ends at once and says nothing more.
        out.str("");
        EXPECT_FALSE(GameTestAccess::takeTurn(game, 0)) << c.name;
        EXPECT_EQ(out.str(), "") << c.name;
        EXPECT_EQ(GameTestAccess::world(game).remainingPositiveSum(), c.remaining) << c.name;
    }
}

TEST_F(GameTurnTest, StallWaitsForEveryLivingRobotAndRestartsAfterAChange) {
    setWorld({{0, 0, {2}}, {4, 4, {9}}});
    place(SmartBotType, 2, 2);  // nothing to do
    place(SmartBotType, 4, 3);  // steps onto (4, 4) and mines it in its first turn
    EXPECT_TRUE(turn(0));       // quiet
    EXPECT_TRUE(turn(0));       // quiet again, but the other robot has not played a quiet turn
    EXPECT_FALSE(GameTestAccess::stalled(game_));
    EXPECT_TRUE(turn(1));  // a change
    EXPECT_TRUE(turn(1));  // quiet, but the first robot has not been quiet since the change
    EXPECT_FALSE(GameTestAccess::stalled(game_));
    takeLog();
    EXPECT_TRUE(turn(0));  // quiet: every living robot has now been quiet since the change
    EXPECT_TRUE(GameTestAccess::stalled(game_));
    const std::vector<std::string> expected = {"SmartBot mined 0 points.", StallLine};
    EXPECT_EQ(takeLog(), expected);
    EXPECT_EQ(GameTestAccess::world(game_).remainingPositiveSum(), 2);
}

TEST_F(GameTurnTest, FightingRobotsDoNotStallUntilOneIsDeadAndRecorded) {
    setWorld({{0, 0, {2}}});
    Robot& first = place(SmartBotType, 2, 2);
    Robot& second = place(SmartBotType, 3, 3);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(turn(i % 2)) << "turn " << i;
        EXPECT_FALSE(GameTestAccess::stalled(game_)) << "turn " << i;
    }
    second.takeDamage(second.getHp() - 1);
    EXPECT_TRUE(turn(0));  // kills the second robot
    EXPECT_FALSE(second.isAlive());
    EXPECT_FALSE(GameTestAccess::stalled(game_));
    EXPECT_TRUE(turn(0));  // quiet, and the only living robot
    EXPECT_TRUE(GameTestAccess::stalled(game_));
    takeLog();
    // The dead robot's thread still records it; then the survivor's thread ends silently.
    EXPECT_FALSE(turn(1));
    EXPECT_FALSE(turn(0));
    EXPECT_EQ(takeLog(), std::vector<std::string>{"[DEAD] SmartBot final score 0 recorded."});
    EXPECT_EQ(GameTestAccess::deadRobotScores(game_), std::vector<int>{0});
    EXPECT_TRUE(first.isAlive());
}

}  // namespace
}  // namespace quarlow
