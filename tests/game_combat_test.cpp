// Combat: the acting robot hits every other living robot within one cell.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Game.h"
#include "GameTestAccess.h"
#include "TestText.h"
#include "TestWorlds.h"

namespace quarlow {
namespace {

// Places robots on chosen cells, lets one of them fight, and checks the outcome from two sides:
// the lines the game writes and the hit points the robots have left. parseAttack turns a line into
// an Attack so that the two can be compared. The damage of a hit is not known beforehand, so the
// tests rely on its range and on the line agreeing with the robot.
constexpr int SortBotType = 1;
constexpr int DigDeepBotType = 2;
constexpr int RandomBotType = 3;
constexpr int SmartBotType = 4;

using testing::linesOf;

// One attack line: attacker, target, damage, hit points left, whether it ends in " [DEAD]".
struct Attack {
    std::string attacker;
    std::string target;
    int damage;
    int hp;
    bool dead;
};

// Parses an attack line; fails the test when the line has another form.
Attack parseAttack(const std::string& line) {
    // The game writes the target's name and the word "for" without a space, as in "DigDeepBotfor
    // 12 damage", and the pattern has to split them. It is static so that it is compiled once,
    // though one test parses 2000 lines.
    static const std::regex pattern(
        R"(^(\w+) attacked (\w+?)for (\d+) damage\. HP=(\d+)( \[DEAD\])?$)");
    std::smatch m;
    if (!std::regex_match(line, m, pattern)) {
        ADD_FAILURE() << "not an attack line: \"" << line << "\"";
        // ADD_FAILURE does not leave the function, so an empty Attack is returned and the caller's
        // own checks still run.
        return {};
    }
    // The fifth group is optional; matched tells whether the [DEAD] ending was there.
    return {m[1], m[2], std::stoi(m[3]), std::stoi(m[4]), m[5].matched};
}

class GameCombatTest : public ::testing::Test {
protected:
    GameCombatTest() { GameTestAccess::setWorld(game_, testing::worldOf({})); }

    // Tests hold on to the returned reference while they place more robots, so adding a robot must
    // not move the earlier ones.
    Robot& place(int type, int x, int y) { return GameTestAccess::addRobot(game_, type, x, y); }
    // Clears the log first, so the lines returned belong to this fight alone.
    std::vector<std::string> fight(Robot& attacker) {
        out_.str("");
        GameTestAccess::fightNearby(game_, attacker);
        return linesOf(out_.str());
    }

    // The streams are declared ahead of game_ because members are built in this order and game_ is
    // constructed from them.
    std::istringstream in_;
    std::ostringstream out_;
    Game game_{in_, out_, Game::Pause{0}};
};

// dx and dy are offsets from the attacker's cell; y grows downwards, so "up" is -1.
struct RangeCase {
    const char* name;
    int dx;
    int dy;
    bool hit;
};

// With the attacker at (2, 2), offsets from -2 to 2 stay within coordinates 0 to 4. Each case has
// a game of its own, since a target left from an earlier case could be hit again and add a line.
TEST(GameCombatRange, HitsTheSameCellAndTheEightNeighboursOnly) {
    const RangeCase cases[] = {
        {"same cell", 0, 0, true},
        {"right", 1, 0, true},
        {"up", 0, -1, true},
        {"diagonal", 1, 1, true},
        {"other diagonal", -1, 1, true},
        {"two right", 2, 0, false},
        {"two down", 0, 2, false},
        {"two left, one up", -2, -1, false},
        {"two diagonal", 2, 2, false},
    };
    for (const RangeCase& c : cases) {
        std::istringstream in;
        std::ostringstream out;
        Game game(in, out, Game::Pause{0});
        GameTestAccess::setWorld(game, testing::worldOf({}));
        Robot& attacker = GameTestAccess::addRobot(game, SortBotType, 2, 2);
        Robot& target = GameTestAccess::addRobot(game, DigDeepBotType, 2 + c.dx, 2 + c.dy);
        GameTestAccess::fightNearby(game, attacker);
        const std::vector<std::string> lines = linesOf(out.str());
        // Has to be an ASSERT, because lines[0] is read below when a hit is expected.
        ASSERT_EQ(lines.size(), c.hit ? 1u : 0u) << c.name << ":\n" << out.str();
        EXPECT_EQ(target.getHp() < 100, c.hit) << c.name;
        EXPECT_EQ(attacker.getHp(), 100) << c.name;
        if (c.hit) {
            const Attack attack = parseAttack(lines[0]);
            EXPECT_EQ(attack.attacker, "SortBot") << c.name;
            EXPECT_EQ(attack.target, "DigDeepBot") << c.name;
            EXPECT_EQ(attack.hp, target.getHp()) << c.name;
            EXPECT_EQ(attack.damage, 100 - target.getHp()) << c.name;
        }
    }
}

// Around the attacker at (1, 2), the robots at (1, 1), (0, 3) and (2, 2) are within one cell, and
// the one at (3, 2) is two away. The first was placed before the attacker and is still hit. The
// last shares the attacker's name, so the attacker must be left out by identity and not by name.
TEST_F(GameCombatTest, LinesFollowTheRobotListAndSkipTheDeadAndTheFar) {
    Robot& before = place(SmartBotType, 1, 1);
    Robot& attacker = place(SortBotType, 1, 2);
    Robot& dead = place(DigDeepBotType, 1, 2);
    dead.takeDamage(100);
    Robot& far = place(DigDeepBotType, 3, 2);
    Robot& after = place(RandomBotType, 0, 3);
    Robot& sameNameAsAttacker = place(SortBotType, 2, 2);

    const std::vector<std::string> lines = fight(attacker);
    ASSERT_EQ(lines.size(), 3u) << out_.str();
    const char* const targets[] = {"SmartBot", "RandomBot", "SortBot"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Attack attack = parseAttack(lines[i]);
        EXPECT_EQ(attack.attacker, "SortBot") << "line " << i;
        EXPECT_EQ(attack.target, targets[i]) << "line " << i;
    }
    EXPECT_LT(before.getHp(), 100);
    EXPECT_LT(after.getHp(), 100);
    EXPECT_LT(sameNameAsAttacker.getHp(), 100);
    EXPECT_EQ(attacker.getHp(), 100);
    EXPECT_EQ(dead.getHp(), 0);
    EXPECT_EQ(far.getHp(), 100);
}

TEST_F(GameCombatTest, NobodyInRangeLogsNothing) {
    Robot& attacker = place(SortBotType, 0, 0);
    place(DigDeepBotType, 2, 0);
    // Shares the attacker's cell, so being dead is the one thing that keeps it out of the fight.
    place(DigDeepBotType, 0, 0).takeDamage(100);
    EXPECT_TRUE(fight(attacker).empty()) << out_.str();
}

TEST_F(GameCombatTest, AKilledTargetIsMarkedDeadAndASurvivorIsNot) {
    Robot& attacker = place(SortBotType, 4, 4);
    Robot& weak = place(DigDeepBotType, 4, 4);
    weak.takeDamage(95);  // 5 hit points: every hit kills
    Robot& strong = place(SmartBotType, 3, 3);
    strong.takeDamage(70);  // 30 hit points: no hit kills
    const std::vector<std::string> lines = fight(attacker);
    ASSERT_EQ(lines.size(), 2u) << out_.str();
    EXPECT_TRUE(lines[0].starts_with("SortBot attacked DigDeepBotfor ")) << lines[0];
    // A hit larger than the 5 points left still reads HP=0, not a negative number.
    EXPECT_TRUE(lines[0].ends_with(" damage. HP=0 [DEAD]")) << lines[0];
    EXPECT_FALSE(weak.isAlive());
    const Attack survivor = parseAttack(lines[1]);
    EXPECT_FALSE(survivor.dead) << lines[1];
    EXPECT_EQ(survivor.hp, strong.getHp());
    // Ending in the number also rules out a [DEAD] mark after it.
    EXPECT_TRUE(lines[1].ends_with("HP=" + std::to_string(strong.getHp()))) << lines[1];

    // The dead target is skipped from now on.
    const std::vector<std::string> again = fight(attacker);
    // The survivor had 5 to 25 points left after the first round, so this second hit may kill it;
    // the test therefore checks the target's name and not its state.
    ASSERT_EQ(again.size(), 1u) << out_.str();
    EXPECT_EQ(parseAttack(again[0]).target, "SmartBot");
}

TEST_F(GameCombatTest, DamageLiesBetweenFiveAndTwentyFiveAndReachesEveryValue) {
    constexpr int Targets = 2000;
    Robot& attacker = place(SortBotType, 2, 2);
    // Spreads the targets over the nine cells around and including (2, 2): i = 0 gives (1, 1) and
    // i = 5 gives (3, 2), so all are in range.
    for (int i = 0; i < Targets; ++i) place(DigDeepBotType, 1 + i % 3, 1 + i / 3 % 3);
    const std::vector<std::string> lines = fight(attacker);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Targets));
    std::set<int> seen;
    for (const std::string& line : lines) {
        const Attack attack = parseAttack(line);
        ASSERT_GE(attack.damage, 5) << line;
        ASSERT_LE(attack.damage, 25) << line;
        // Holds because a target starts at 100 and is hit once in this fight.
        ASSERT_EQ(attack.hp, 100 - attack.damage) << line;
        seen.insert(attack.damage);
    }
    // The values from 5 to 25 number 21, and the bounds were checked above, so 21 different values
    // means that none is missing. If draws are even, 2000 hits miss a given value with a chance of
    // (20/21)^2000, which is practically nil.
    EXPECT_EQ(seen.size(), 21u);
}

}  // namespace
}  // namespace quarlow
