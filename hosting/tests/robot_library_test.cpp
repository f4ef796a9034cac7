// Robots from shared libraries: a library of this interface version adds its strategies and
// its robots play; one of another version, one without the entry point, one that cannot be
// opened and one whose robots bear another name are refused, each saying which and why, and
// add nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Game.h"
#include "RobotChecks.h"
#include "RobotLibrary.h"
#include "StrategyRegistry.h"

namespace quarlow {
namespace {

std::string refusal(const std::string& path, StrategyRegistry& registry) {
    try {
        RobotLibrary::load(path, registry);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "accepted";
}

TEST(RobotLibrary, AddsTheStrategiesOfALibraryOfThisVersion) {
    StrategyRegistry registry;
    const std::vector<const Strategy*> added = RobotLibrary::load(GOOD_ROBOTS, registry);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->name, "LibraryDigger");
    EXPECT_EQ(added[1]->name, "LibrarySitter");
    EXPECT_EQ(registry.names(), "LibraryDigger, LibrarySitter");
    for (const Strategy* strategy : added) {
        EXPECT_EQ(strategy->origin, GOOD_ROBOTS);
        EXPECT_EQ(strategy->number, 0);
        EXPECT_EQ(registry.find(strategy->name), strategy);
    }

    // Their robots play a whole game beside the built-in ones, checked.
    std::vector<RobotFactory> seats;
    for (const Strategy* strategy : {added[0], added[1], StrategyRegistry::instance().find(1),
                                     added[0], StrategyRegistry::instance().find(4)}) {
        seats.push_back([strategy](int x, int y) { return strategy->create(x, y); });
    }
    GameOptions options;
    options.pause = Game::Pause{0};
    options.seed = 8;
    options.order = TurnOrder::Rotation;
    RobotChecks checks(options.seed);
    options.observer = &checks;
    std::istringstream in;
    std::ostringstream out;
    Game game(in, out, options);
    game.runWith(checks.seat(seats));
    EXPECT_TRUE(game.conserved());
    EXPECT_EQ(game.outcome().robots[1].name, "LibrarySitter");
    EXPECT_GT(game.outcome().robots[0].turns, 0);
}

TEST(RobotLibrary, RefusesOtherLibrariesSayingWhichAndWhy) {
    const std::string versions = std::to_string(RobotLibraryVersion + 1) +
                                 "; this program loads version " +
                                 std::to_string(RobotLibraryVersion);
    struct Case {
        std::string path;
        std::string why;
    };
    const Case cases[] = {
        {OTHER_VERSION_ROBOTS, "is built for robot interface version " + versions +
                                   " (rebuild the library with this program's headers)"},
        {NO_ENTRY_ROBOTS,
         "is not a Quarlow robot library: it exports no quarlow_robot_library() "
         "(define it with QUARLOW_ROBOT_LIBRARY)"},
        {MISNAMED_ROBOTS, "cannot make a robot: strategy Impostor made a robot named 'SortBot'"},
        {"/nonexistent/robots.so", "cannot be loaded: "},
    };
    for (const Case& c : cases) {
        StrategyRegistry registry;
        const std::string message = refusal(c.path, registry);
        // The whole message, but for the system's own reason after "cannot be loaded: ".
        const std::string expected = "robot library '" + c.path + "' " + c.why;
        EXPECT_EQ(message.substr(0, expected.size()), expected);
        EXPECT_TRUE(registry.all().empty()) << c.path;
    }
}

TEST(RobotLibrary, RefusesAWholeLibraryWhenOneOfItsNamesIsTaken) {
    StrategyRegistry registry;
    registry.add({"LibrarySitter", 0, StrategyRegistry::instance().find(1)->make, "built in"});
    EXPECT_EQ(refusal(GOOD_ROBOTS, registry),
              "robot library '" + std::string(GOOD_ROBOTS) +
                  "' has strategy LibrarySitter, a name taken by the one built in");
    EXPECT_EQ(registry.names(), "LibrarySitter");

    StrategyRegistry twice;
    RobotLibrary::load(GOOD_ROBOTS, twice);
    EXPECT_NE(
        refusal(GOOD_ROBOTS, twice).find("a name taken by the one " + std::string(GOOD_ROBOTS)),
        std::string::npos);
    EXPECT_EQ(twice.all().size(), 2u);
}

}  // namespace
}  // namespace quarlow
