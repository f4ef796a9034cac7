// The step between the command line and the first game, in this process: a strategy whose
// robot does not bear its name is refused once, before any game; and the wrapper the arena
// seats around each robot marks each of its calls while it runs (its constructor and its
// destructor among them), and only then.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "ArenaOptions.h"
#include "BaseRobot.h"
#include "CallMarker.h"
#include "RobotSetup.h"
#include "StrategyRegistry.h"
#include "WatchedRobot.h"
#include "World.h"

namespace quarlow::arena {
namespace {

// Reports a name other than its strategy's, and on each call notes what the marker holds.
class Observed : public BaseRobot {
public:
    Observed(std::string name, int x, int y, CallMarker* marker)
        : BaseRobot(std::move(name), x, y), marker_(marker) {
        seen = marker_ ? marker_->current() : std::nullopt;
    }
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;
    ~Observed() override { seen = marker_ ? marker_->current() : std::nullopt; }
    int decideNextMove(const World& world) const override {
        seen = marker_ ? marker_->current() : std::nullopt;
        return BaseRobot::decideNextMove(world);
    }
    int mine(World&) override {
        seen = marker_ ? marker_->current() : std::nullopt;
        throw 42;
    }
    static inline std::optional<CallInProgress> seen;

private:
    CallMarker* marker_;
};

TEST(ArenaSetup, ARobotThatMisreportsItsNameIsRefusedOnceBeforeAnyGame) {
    StrategyRegistry::instance().add(Strategy{
        "Misnamed", 0,
        [](int x, int y) { return std::make_unique<Observed>("Othername", x, y, nullptr); },
        "a test"});
    ParsedCommand parsed = parseArguments(std::vector<std::string>{"--robots", "Misnamed,1,2,3,4"});
    ASSERT_EQ(parsed.action, ParsedCommand::Action::Run) << parsed.error;
    EXPECT_EQ(prepareRobots(parsed.options),
              "quarlow-arena: strategy Misnamed made a robot named 'Othername'");
}

TEST(ArenaSetup, TheWrapperMarksEachCallWhileItRunsAndNamesWhatItThrows) {
    CallMarker marker;
    const RobotFactory make = watchedFactory(
        [&marker](int x, int y) { return std::make_unique<Observed>("Observed", x, y, &marker); },
        3, &marker);
    std::unique_ptr<Robot> robot = make(0, 0);
    ASSERT_TRUE(Observed::seen) << "the constructor ran unmarked";
    EXPECT_EQ(Observed::seen->call, RobotCall::Make);
    EXPECT_STREQ(callName(Observed::seen->call), "constructor");
    EXPECT_FALSE(marker.current()) << "the factory's call ended";
    Observed::seen.reset();
    World world(5, 5, 5);

    robot->decideNextMove(world);
    ASSERT_TRUE(Observed::seen);
    EXPECT_EQ(Observed::seen->seat, 3);
    EXPECT_EQ(Observed::seen->call, RobotCall::Decide);
    EXPECT_LE(Observed::seen->startMs, coarseNowMs());
    EXPECT_FALSE(marker.current());

    Observed::seen.reset();
    try {
        robot->mine(world);
        ADD_FAILURE() << "mine threw nothing";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "an exception of type int");
    }
    ASSERT_TRUE(Observed::seen);
    EXPECT_EQ(Observed::seen->call, RobotCall::Mine);
    EXPECT_FALSE(marker.current()) << "a call that threw still marked";
    EXPECT_EQ(robot->getName(), "Observed");

    Observed::seen.reset();
    robot.reset();
    ASSERT_TRUE(Observed::seen) << "the destructor ran unmarked";
    EXPECT_EQ(Observed::seen->seat, 3);
    EXPECT_EQ(Observed::seen->call, RobotCall::Destroy);
    EXPECT_STREQ(callName(Observed::seen->call), "destructor");
    EXPECT_FALSE(marker.current()) << "the destructor's call ended";
}

}  // namespace
}  // namespace quarlow::arena
