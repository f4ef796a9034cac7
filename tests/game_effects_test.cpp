// Hazard effects and the rearrangement threshold, called directly on fixture worlds.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Game.h"
#include "GameObserver.h"
#include "GameTestAccess.h"
#include "TestWorlds.h"

namespace quarlow {
namespace {

// Calls single steps of a game without playing turns: a hazard effect, the threshold check or a
// fight. A test lays out the world as a list of columns, places robots, runs the step, and then
// compares the log with the robots' positions, hit points and scores. The threshold tests are
// scripts whose steps share one game, because the game remembers the highest multiple of fifty
// reached so far.
constexpr int SortBotType = 1;
constexpr int DigDeepBotType = 2;

class GameEffectsTest : public ::testing::Test {
protected:
    // Replaces the whole world, so one game can go through several layouts in a test; columns that
    // are not listed are empty.
    void setWorld(const std::vector<testing::ColumnAt>& columns) {
        GameTestAccess::setWorld(game_, testing::worldOf(columns));
    }
    Robot& place(int type, int x, int y) { return GameTestAccess::addRobot(game_, type, x, y); }
    void applyEffect(Robot& robot, int effect) {
        GameTestAccess::applyEffect(game_, robot, effect);
    }
    // The log written so far; reading it starts a fresh log.
    std::string takeLog() {
        std::string text = out_.str();
        out_.str("");
        return text;
    }

    std::istringstream in_;
    std::ostringstream out_;
    Game game_{in_, out_, Game::Pause{0}};
};

// Every one of the 25 columns holding `cells`.
std::vector<testing::ColumnAt> everyColumn(const World::Column& cells) {
    std::vector<testing::ColumnAt> columns;
    // With x as the outer loop, column (x, y) lands at index 5 * x + y. Tests overwrite single
    // entries by that index, so the order matters.
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 5; ++y) columns.push_back({x, y, cells});
    }
    return columns;
}

// The robot stands on an ordinary column, so the effect comes from the number passed in and not
// from the cell beneath. The column must come out unchanged as well.
TEST_F(GameEffectsTest, BlockingHazardOnlyLogsItsLine) {
    setWorld({{2, 3, {4, 5}}});
    Robot& robot = place(SortBotType, 2, 3);
    robot.addScore(7);
    applyEffect(robot, -1);
    EXPECT_EQ(takeLog(), "[EFFECT -1]SortBot is blocked this turn.\n");
    EXPECT_EQ(robot.getX(), 2);
    EXPECT_EQ(robot.getY(), 3);
    EXPECT_EQ(robot.getHp(), 100);
    EXPECT_EQ(robot.getScore(), 7);
    EXPECT_EQ(GameTestAccess::world(game_).getColumn(2, 3), (World::Column{4, 5}));
}

struct TeleportCase {
    const char* name;
    std::vector<testing::ColumnAt> columns;
    int targetX;
    int targetY;
};

// The surface is the last cell of a column, so {6, -1} counts as -1. The lowest surface wins, and
// between equals the smaller x, then the smaller y.
TEST_F(GameEffectsTest, TeleportGoesToTheFirstLowestSurfaceInXMajorOrder) {
    std::vector<testing::ColumnAt> equalPoints = everyColumn({4});
    std::vector<testing::ColumnAt> ownColumnLowest = everyColumn({5});
    // The last entry is index 24, which is column (4, 4), the cell the robot starts from. The
    // robot then "teleports" to where it already stands, and the line is still logged.
    ownColumnLowest.back() = {4, 4, {1}};
    std::vector<testing::ColumnAt> mostlyHazards = everyColumn({6, -1});
    // Index 13 is 5 * 2 + 3, the place of column (2, 3), so the list still names each column once.
    mostlyHazards[13] = {2, 3, {-3}};
    const TeleportCase cases[] = {
        {"all columns empty", {}, 0, 0},
        {"all surfaces equal points", equalPoints, 0, 0},
        {"the robot's own column is lowest", ownColumnLowest, 4, 4},
        {"one -3 among -1 surfaces", mostlyHazards, 2, 3},
        // (1, 3) comes before (3, 0) when x is the outer loop.
        {"tie between two hazards", {{3, 0, {-2}}, {1, 3, {-2}}, {0, 0, {-1}}}, 1, 3},
        // Every column but (0, 0) is empty, and an empty column counts as 0.
        {"an empty column beats a point block", {{0, 0, {2}}}, 0, 1},
        // Only the surface counts: the -3 under the 9 is not seen.
        {"cells below the surface do not count", {{0, 0, {-3, 9}}, {0, 1, {3}}}, 0, 2},
    };
    for (const TeleportCase& c : cases) {
        setWorld(c.columns);
        // Robots from earlier cases stay in the game; a new one is placed so that the start is (4,
        // 4) again with full hit points.
        Robot& robot = place(SortBotType, 4, 4);
        applyEffect(robot, -2);
        EXPECT_EQ(robot.getX(), c.targetX) << c.name;
        EXPECT_EQ(robot.getY(), c.targetY) << c.name;
        EXPECT_EQ(takeLog(), "[EFFECT -2] SortBot teleported to (" + std::to_string(c.targetX) +
                                 "," + std::to_string(c.targetY) + ").\n")
            << c.name;
        EXPECT_EQ(robot.getHp(), 100) << c.name;
    }
}

struct DamageCase {
    int hpBefore;
    int hpAfter;
};

// 31 and 30 lie on either side of the limit: one leaves a living robot with 1 point, the other a
// dead one. From 10 the result is 0 and not -20.
TEST_F(GameEffectsTest, DamagingHazardTakesThirtyHitPointsDownToZero) {
    const DamageCase cases[] = {{100, 70}, {31, 1}, {30, 0}, {10, 0}};
    setWorld({});
    for (const DamageCase& c : cases) {
        Robot& robot = place(DigDeepBotType, 1, 2);
        // A new robot has 100 hit points, so a start of 31 means taking 69 first.
        robot.takeDamage(100 - c.hpBefore);
        applyEffect(robot, -3);
        EXPECT_EQ(robot.getHp(), c.hpAfter) << "from " << c.hpBefore;
        EXPECT_EQ(robot.isAlive(), c.hpAfter > 0) << "from " << c.hpBefore;
        EXPECT_EQ(takeLog(), "[EFFECT -3] DigDeepBot takes 30 HP damage. HP=" +
                                 std::to_string(c.hpAfter) + "\n")
            << "from " << c.hpBefore;
        EXPECT_EQ(robot.getX(), 1);
        EXPECT_EQ(robot.getY(), 2);
    }
}

// One step of a game: robot `robot` has reached `score` and the threshold is checked.
struct ThresholdStep {
    const char* name;
    // An index into the list in playThresholdSteps: 0 is the SortBot, 1 the DigDeepBot.
    int robot;
    // The total after the step, not the points gained in it.
    int score;
    bool rearranges;
    int lastThreshold;  // after the step
};

// Both robots keep their scores, and the game its last threshold, from one step to the next, so
// steps cannot be reordered or dropped without changing the later expectations.
void playThresholdSteps(Game& game, std::ostringstream& out,
                        const std::vector<ThresholdStep>& steps) {
    std::vector<Robot*> robots = {&GameTestAccess::addRobot(game, SortBotType, 0, 0),
                                  &GameTestAccess::addRobot(game, DigDeepBotType, 4, 4)};
    for (const ThresholdStep& step : steps) {
        Robot& robot = *robots[step.robot];
        // addScore takes a gain, so going from 40 to 160 adds 120.
        robot.addScore(step.score - robot.getScore());
        out.str("");
        GameTestAccess::checkRearrange(game, robot);
        const std::string line =
            "*** " + robot.getName() + " reached a 50-point threshold. World rearranged. ***\n";
        EXPECT_EQ(out.str(), step.rearranges ? line : "") << step.name;
        EXPECT_EQ(GameTestAccess::lastThreshold(game), step.lastThreshold) << step.name;
    }
}

// The last threshold belongs to the game and not to a robot. When the second robot reaches 60, 60
// / 50 is 1, which is no higher than the 1 already stored, so nothing happens.
TEST_F(GameEffectsTest, EachNewMultipleOfFiftyRearrangesOnce) {
    playThresholdSteps(game_, out_,
                       {
                           {"49 is below the first multiple", 0, 49, false, 0},
                           {"the first robot to reach 50", 0, 50, true, 1},
                           {"50 again", 0, 50, false, 1},
                           {"another robot reaching 60 afterwards", 1, 60, false, 1},
                           {"99", 0, 99, false, 1},
                           {"the next robot to reach 100", 1, 100, true, 2},
                           {"the other robot reaching 100 too", 0, 100, false, 2},
                       });
}

// 160 / 50 is 3, so the stored threshold goes from 0 straight to 3 with one rearrangement. The
// scores 150 and 199 also give 3 and change nothing; 200 gives 4.
TEST_F(GameEffectsTest, AJumpOverSeveralMultiplesRearrangesOnce) {
    playThresholdSteps(game_, out_,
                       {
                           {"40", 0, 40, false, 0},
                           {"40 to 160 in one turn", 0, 160, true, 3},
                           {"another robot reaching 150 later", 1, 150, false, 3},
                           {"199", 1, 199, false, 3},
                           {"200", 1, 200, true, 4},
                       });
}

// Notes the attacker of every hit.
class HitWitness : public GameObserver {
public:
    void hit(int attacker, int /*target*/, int /*damage*/, int /*hpAfter*/) override {
        attackers.push_back(attacker);
    }
    std::vector<int> attackers;
};

// A test or an embedding program may drive the game's steps with a robot of its own, which the
// game does not seat: the hazards and combat act on that robot and on no seat in its place.
TEST(GameEffectsOnAnUnseatedRobot, ActOnTheRobotGiven) {
    std::istringstream in;
    std::ostringstream out;
    // Declared before the game, which is given its address, so that it outlives the game.
    HitWitness witness;
    GameOptions options;
    options.pause = Game::Pause{0};
    options.observer = &witness;
    Game game(in, out, options);
    // The -1 at (0, 0) is the lowest surface, since the other columns are empty and count as 0.
    // That fixes where the teleport below must end.
    GameTestAccess::setWorld(game, testing::worldOf({{0, 0, {-1}}}));
    Robot& seated = GameTestAccess::addRobot(game, SortBotType, 2, 2);
    // The test owns this robot. It starts one cell below the seated one, close enough to fight it.
    const std::unique_ptr<Robot> own = GameTestAccess::createRobot(game, DigDeepBotType, 2, 3);

    GameTestAccess::applyEffect(game, *own, -3);
    EXPECT_EQ(own->getHp(), 70);
    EXPECT_EQ(seated.getHp(), 100);
    GameTestAccess::applyEffect(game, *own, -2);
    EXPECT_EQ(own->getX(), 0);
    EXPECT_EQ(own->getY(), 0);
    EXPECT_EQ(seated.getX(), 2);

    // The teleport left the robot at (0, 0), two cells away from the seated one in both
    // directions. Without this move the fight would hit nobody.
    own->setPosition(2, 3);
    GameTestAccess::fightNearby(game, *own);
    EXPECT_LT(seated.getHp(), 100);
    EXPECT_EQ(own->getHp(), 70);
    // One hit was reported, and an attacker without a seat is given as -1.
    EXPECT_EQ(witness.attackers, std::vector<int>{-1});
    // The first 41 characters are exactly this text, which leaves the rest of the log unchecked.
    EXPECT_EQ(out.str().substr(0, 41), "[EFFECT -3] DigDeepBot takes 30 HP damage");
}

}  // namespace
}  // namespace quarlow
