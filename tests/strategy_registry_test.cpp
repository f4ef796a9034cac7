// The registry of strategies: the five built-in types under their numbers and names, found by
// either; the names it refuses; robots made by every registered factory start as a game
// starts a robot.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BaseRobot.h"
#include "Robot.h"
#include "SortBot.h"
#include "StrategyRegistry.h"
#include "World.h"

namespace quarlow {
namespace {

// Checks the registry in two ways: through the shared instance(), which holds the strategies
// registered in this process, and through local registries, where a test can add entries without
// touching the shared one. This factory serves entries whose kind of robot doesn't matter, and
// also the one whose robot bears the wrong name. The probe below joins the shared registry through
// a static object, so tests that walk all() meet it beside the five numbered types. The last two
// tests turn to Strategy::create, which checks the robot a factory returns.
RobotFactory sortBots() {
    return [](int x, int y) { return std::make_unique<SortBot>(x, y); };
}

// A strategy registered the way a file in bots/ registers one, from this test's own source.
class RegistrarProbe : public BaseRobot {
public:
    // The name must match the one given to the registrar below: the last test creates each
    // registered strategy, and create() refuses a robot whose name differs.
    RegistrarProbe(int x, int y) : BaseRobot("RegistrarProbe", x, y) {}
    int mine(World& world) override { return digDown(world, 1); }
};
// Constructing this object does the registering, so nothing has to call it. It passes no number or
// origin; a test below expects 0 and "built in" for them.
const StrategyRegistrar probe{"RegistrarProbe",
                              [](int x, int y) { return std::make_unique<RegistrarProbe>(x, y); }};

TEST(StrategyRegistry, HoldsTheFiveTypesUnderTheirNumbersAndNames) {
    const char* const names[] = {"SortBot", "DigDeepBot", "RandomBot", "SmartBot", "LookaheadBot"};
    const StrategyRegistry& registry = StrategyRegistry::instance();
    const std::vector<const Strategy*> numbered = registry.numbered();
    // Still five although the probe is registered too, because its number 0 means unnumbered. The
    // assertion also guards the indexing in the loop.
    ASSERT_EQ(numbered.size(), 5u);
    for (int number = 1; number <= 5; ++number) {
        const char* name = names[number - 1];
        EXPECT_EQ(numbered[number - 1]->name, name);
        EXPECT_EQ(numbered[number - 1]->number, number);
        // These compare pointers, so both ways of searching must lead to the same entry, not
        // merely to equal ones.
        EXPECT_EQ(registry.find(number), registry.find(name)) << name;
        EXPECT_EQ(registry.lookup(std::to_string(number)), registry.find(name)) << name;
        EXPECT_EQ(registry.lookup(name), registry.find(name)) << name;
    }
}

TEST(StrategyRegistry, FindsByExactNameOrDecimalNumberOnly) {
    const StrategyRegistry& registry = StrategyRegistry::instance();
    // "0" must find nothing even though unnumbered strategies such as the probe carry that number.
    // "1x" and "+1" would pass as 1 in a lenient conversion such as std::stoi.
    for (const char* word : {"sortbot", "SORTBOT", "SortBot ", "", "0", "6", "-1", "1x", "+1"}) {
        EXPECT_EQ(registry.lookup(word), nullptr) << "'" << word << "'";
    }
}

TEST(StrategyRegistry, ListsTheNumberedFirstThenTheOthersByName) {
    StrategyRegistry registry;
    // Added in the reverse of the expected order, as are Second and First, so a list in order of
    // addition would fail.
    for (const char* name : {"Zed", "Alpha"}) registry.add({name, 0, sortBots(), "test"});
    registry.add({"Second", 2, sortBots(), "test"});
    registry.add({"First", 1, sortBots(), "test"});
    EXPECT_EQ(registry.names(), "First, Second, Alpha, Zed");
    EXPECT_EQ(registry.names(","), "First,Second,Alpha,Zed");
    ASSERT_EQ(registry.numbered().size(), 2u);
    EXPECT_EQ(registry.numbered()[1]->name, "Second");
}

TEST(StrategyRegistry, TakesStrategiesRegisteredFromAnySourceFile) {
    const Strategy* found = StrategyRegistry::instance().find("RegistrarProbe");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->number, 0);
    EXPECT_EQ(found->origin, "built in");
}

TEST(StrategyRegistry, RefusesBadOrTakenNamesAndNumbers) {
    struct Case {
        const char* what;
        Strategy strategy;
        const char* message;  // part of the refusal
    };
    // One character over the limit; the name of 40 at the end of this test is accepted.
    const std::string tooLong(41, 'a');
    // Apart from its one fault each entry is valid: "taken name" has no number that could clash,
    // and "taken number" brings a new name. The message for a taken name shows both origins, "t"
    // for the newcomer and "first" for the holder.
    const Case cases[] = {
        {"empty name", {"", 0, sortBots(), "t"}, "cannot be empty"},
        {"digit first", {"9Lives", 0, sortBots(), "t"}, "must be a letter"},
        {"comma", {"Sort,Bot", 0, sortBots(), "t"}, "must be a letter"},
        {"space", {"Sort Bot", 0, sortBots(), "t"}, "must be a letter"},
        {"too long", {tooLong, 0, sortBots(), "t"}, "longer than 40"},
        {"taken name", {"Taken", 0, sortBots(), "t"}, "Taken (t) is taken by the one first"},
        {"taken number", {"Other", 1, sortBots(), "t"}, "number 1 is taken by Taken"},
        {"negative number", {"Negative", -2, sortBots(), "t"}, "negative number"},
        {"no factory", {"Empty", 0, RobotFactory{}, "t"}, "has no factory"},
    };
    for (const Case& c : cases) {
        // A new registry for each case, so that Taken with number 1 is the sole entry a case can
        // clash with.
        StrategyRegistry registry;
        registry.add({"Taken", 1, sortBots(), "first"});
        try {
            registry.add(c.strategy);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
        // A refused strategy must leave no trace, so Taken is still alone.
        EXPECT_EQ(registry.all().size(), 1u) << c.what;
    }
    StrategyRegistry registry;
    // Digits, hyphens and underscores are fine after the first letter. All four share one registry
    // and the number 0, which isn't subject to the check for taken numbers.
    for (const std::string& name :
         {std::string("A"), std::string("x-1"), std::string("Long_Name-2"), std::string(40, 'z')}) {
        EXPECT_NO_THROW(registry.add({name, 0, sortBots(), "t"})) << name;
    }
}

TEST(Strategy, RefusesAFactoryThatMakesNoRobotOrOneOfAnotherName) {
    // A factory may return a null pointer; create() must turn that into an exception instead of
    // handing it on.
    const Strategy none{"None", 0, [](int, int) { return std::unique_ptr<Robot>(); }, "t"};
    const Strategy misnamed{"Misnamed", 0, sortBots(), "t"};
    EXPECT_THROW(none.create(0, 0), std::runtime_error);
    try {
        misnamed.create(0, 0);
        ADD_FAILURE() << "a robot named SortBot was taken for Misnamed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "strategy Misnamed made a robot named 'SortBot'");
    }
}

// Every strategy of the process (the five and any other linked in) makes a robot that bears
// its name and starts as the game starts every robot.
TEST(Strategy, EveryRegisteredOneMakesARobotAsAGameStartsIt) {
    for (const Strategy* strategy : StrategyRegistry::instance().all()) {
        // Calls create() rather than the factory itself, so its check of the name runs for each
        // strategy too.
        const std::unique_ptr<Robot> robot = strategy->create(3, 1);
        ASSERT_NE(robot, nullptr) << strategy->name;
        EXPECT_EQ(robot->getName(), strategy->name);
        EXPECT_EQ(robot->getX(), 3) << strategy->name;
        EXPECT_EQ(robot->getY(), 1) << strategy->name;
        EXPECT_EQ(robot->getScore(), 0) << strategy->name;
        EXPECT_EQ(robot->getHp(), StartHp) << strategy->name;
        EXPECT_TRUE(robot->isAlive()) << strategy->name;
    }
}

}  // namespace
}  // namespace quarlow
