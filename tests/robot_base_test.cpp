// The robot interface and the state every robot type shares: construction, names, movement
// with clamping, placement, score and hit points.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "BaseRobot.h"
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

using testing::worldOf;

// ---- Static shape of the interface --------------------------------------------------------

// The class that declares the member a member pointer points to.
template <typename>
struct MemberOwner;
template <typename C, typename M>
struct MemberOwner<M C::*> {
    using type = C;
};
template <typename P>
using OwnerOf = typename MemberOwner<P>::type;

// Overriding every interface operation with `override` compiles only if each is virtual with
// exactly this signature; being concrete shows these twelve are all the pure ones.
struct EveryOperation final : Robot {
    void move(int, const World&) override {}
    int mine(World&) override { return 0; }
    int decideNextMove(const World&) const override { return 0; }
    void setPosition(int, int) override {}
    int getScore() const override { return 0; }
    void addScore(int) override {}
    int getX() const override { return 0; }
    int getY() const override { return 0; }
    std::string getName() const override { return {}; }
    int getHp() const override { return 0; }
    bool isAlive() const override { return false; }
    void takeDamage(int) override {}
};

static_assert(std::is_abstract_v<Robot>);
static_assert(std::has_virtual_destructor_v<Robot>);
static_assert(std::is_copy_assignable_v<Robot> && std::is_move_assignable_v<Robot>);
static_assert(!std::is_abstract_v<EveryOperation>);

static_assert(std::is_same_v<decltype(&Robot::move), void (Robot::*)(int, const World&)>);
static_assert(std::is_same_v<decltype(&Robot::mine), int (Robot::*)(World&)>);
static_assert(std::is_same_v<decltype(&Robot::decideNextMove), int (Robot::*)(const World&) const>);
static_assert(std::is_same_v<decltype(&Robot::setPosition), void (Robot::*)(int, int)>);
static_assert(std::is_same_v<decltype(&Robot::getScore), int (Robot::*)() const>);
static_assert(std::is_same_v<decltype(&Robot::addScore), void (Robot::*)(int)>);
static_assert(std::is_same_v<decltype(&Robot::getX), int (Robot::*)() const>);
static_assert(std::is_same_v<decltype(&Robot::getY), int (Robot::*)() const>);
static_assert(std::is_same_v<decltype(&Robot::getName), std::string (Robot::*)() const>);
static_assert(std::is_same_v<decltype(&Robot::getHp), int (Robot::*)() const>);
static_assert(std::is_same_v<decltype(&Robot::isAlive), bool (Robot::*)() const>);
static_assert(std::is_same_v<decltype(&Robot::takeDamage), void (Robot::*)(int)>);

// BaseRobot leaves mine pure and exposes its fields, typed as listed, to the robot types.
struct FieldProbe : BaseRobot {
    using BaseRobot::BaseRobot;
    int mine(World&) override { return 0; }

    static_assert(std::is_same_v<decltype(x_), int>);
    static_assert(std::is_same_v<decltype(y_), int>);
    static_assert(std::is_same_v<decltype(score_), int>);
    static_assert(std::is_same_v<decltype(name_), std::string>);
    static_assert(std::is_same_v<decltype(hp_), int>);
    static_assert(std::is_same_v<decltype(MaxHp), const int>);
    static_assert(MaxHp == 100);
};

static_assert(std::is_abstract_v<BaseRobot>);
static_assert(std::is_base_of_v<Robot, BaseRobot>);

// Every robot type is a concrete, copyable and movable BaseRobot.
template <typename T>
constexpr bool isConcreteRobot =
    std::is_base_of_v<BaseRobot, T> && !std::is_abstract_v<T> && std::has_virtual_destructor_v<T> &&
    std::is_copy_constructible_v<T> && std::is_move_constructible_v<T> &&
    std::is_copy_assignable_v<T> && std::is_move_assignable_v<T>;
static_assert(isConcreteRobot<SortBot> && isConcreteRobot<DigDeepBot> &&
              isConcreteRobot<RandomBot> && isConcreteRobot<SmartBot> &&
              isConcreteRobot<LookaheadBot>);

// Each type overrides mine; only SmartBot and LookaheadBot replace the move decision; every
// other operation is BaseRobot's.
template <typename T, typename DecisionOwner>
constexpr bool overridesOnlyMineAndDecision = std::is_same_v<OwnerOf<decltype(&T::mine)>, T>&&
    std::is_same_v<OwnerOf<decltype(&T::decideNextMove)>,
                   DecisionOwner>&& std::is_same_v<OwnerOf<decltype(&T::move)>, BaseRobot>&&
        std::is_same_v<OwnerOf<decltype(&T::setPosition)>,
                       BaseRobot>&& std::is_same_v<OwnerOf<decltype(&T::getScore)>, BaseRobot>&&
            std::is_same_v<OwnerOf<decltype(&T::addScore)>, BaseRobot>&&
                std::is_same_v<OwnerOf<decltype(&T::getX)>, BaseRobot>&&
                    std::is_same_v<OwnerOf<decltype(&T::getY)>, BaseRobot>&&
                        std::is_same_v<OwnerOf<decltype(&T::getName)>, BaseRobot>&&
                            std::is_same_v<OwnerOf<decltype(&T::getHp)>, BaseRobot>&&
                                std::is_same_v<OwnerOf<decltype(&T::isAlive)>, BaseRobot>&&
                                    std::is_same_v<OwnerOf<decltype(&T::takeDamage)>, BaseRobot>;
static_assert(overridesOnlyMineAndDecision<SortBot, BaseRobot>);
static_assert(overridesOnlyMineAndDecision<DigDeepBot, BaseRobot>);
static_assert(overridesOnlyMineAndDecision<RandomBot, BaseRobot>);
static_assert(overridesOnlyMineAndDecision<SmartBot, SmartBot>);
static_assert(overridesOnlyMineAndDecision<LookaheadBot, LookaheadBot>);

// ---- Fixtures -------------------------------------------------------------------------------

using RobotMaker = std::function<std::unique_ptr<Robot>(int x, int y)>;

struct RobotType {
    const char* name;
    RobotMaker make;
};

// The five robot types in the factory's order, each with its fixed name.
const std::vector<RobotType>& robotTypes() {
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
    bool operator==(const Position&) const = default;
};

Position positionOf(const Robot& robot) { return {robot.getX(), robot.getY()}; }

std::ostream& operator<<(std::ostream& out, Position p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

// ---- Construction -----------------------------------------------------------------------------

TEST(RobotState, NewRobotHasItsNameStartCellNoScoreAndFullHealth) {
    for (const RobotType& type : robotTypes()) {
        const auto robot = type.make(3, 1);
        EXPECT_EQ(robot->getName(), type.name);
        EXPECT_EQ(positionOf(*robot), (Position{3, 1})) << type.name;
        EXPECT_EQ(robot->getScore(), 0) << type.name;
        EXPECT_EQ(robot->getHp(), 100) << type.name;
        EXPECT_TRUE(robot->isAlive()) << type.name;
    }
}

TEST(RobotState, StartCellIsTakenUnchecked) {
    for (const RobotType& type : robotTypes()) {
        const auto robot = type.make(-4, 12);
        EXPECT_EQ(positionOf(*robot), (Position{-4, 12})) << type.name;
    }
}

// ---- Movement --------------------------------------------------------------------------------

struct MoveCase {
    const char* name;
    Position from;
    int direction;
    Position to;
};

// Every code from every edge, in a world that is wider than deep so that a clamp against the
// wrong size shows.
TEST(RobotMove, AppliesTheCodeThenClampsToTheWorld) {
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
        robot.setPosition(c.from.x, c.from.y);
        robot.move(c.direction, world);
        EXPECT_EQ(positionOf(robot), c.to) << c.name;
    }
}

TEST(RobotMove, SetPositionStoresAnyCellUnchecked) {
    LookaheadBot robot(0, 0);
    robot.setPosition(3, 4);
    EXPECT_EQ(positionOf(robot), (Position{3, 4}));
    robot.setPosition(7, -2);
    EXPECT_EQ(positionOf(robot), (Position{7, -2}));
}

// ---- Score and hit points -------------------------------------------------------------------

TEST(RobotScore, AddScoreAccumulatesWithoutFloor) {
    struct Case {
        const char* name;
        std::vector<int> additions;
        int score;
    };
    const Case cases[] = {
        {"+10", {10}, 10},
        {"+20 then -10", {20, -10}, 10},
        {"-5 on a new robot", {-5}, -5},
        {"+3 -8 +0", {3, -8, 0}, -5},
    };
    for (const Case& c : cases) {
        SmartBot robot(0, 0);
        for (int points : c.additions) robot.addScore(points);
        EXPECT_EQ(robot.getScore(), c.score) << c.name;
    }
}

TEST(RobotHealth, TakeDamageFloorsHitPointsAtZero) {
    struct Case {
        const char* name;
        std::vector<int> hits;
        int hp;
        bool alive;
    };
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
        for (int damage : c.hits) robot.takeDamage(damage);
        EXPECT_EQ(robot.getHp(), c.hp) << c.name;
        EXPECT_EQ(robot.isAlive(), c.alive) << c.name;
    }
}

}  // namespace
}  // namespace quarlow
