// Games of robots made by factories: seated on the start cells in order, seeded like the
// program's, played by the same turns as run(types); factories that make no robot, or (in a
// checked game) one not as a game starts it, are refused before any turn.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BaseRobot.h"
#include "Game.h"
#include "RobotChecks.h"
#include "StrategyRegistry.h"
#include "World.h"

namespace quarlow {
namespace {

// Plays whole games through runWith, where a callable per seat makes the robot, and checks them by
// the outcome, the printed text or the exception thrown. The small helpers remove what could vary
// between runs: options with no pause, a given seed and rotation order, and a log with its run
// times masked, so that two games can be compared as plain text. The refusal test passes
// deliberately wrong robots through checks that both wrap the factories and observe the game.
GameOptions seeded(std::uint64_t seed) {
    GameOptions options;
    options.pause = Game::Pause{0};
    options.seed = seed;
    options.order = TurnOrder::Rotation;
    return options;
}

RobotFactory factoryOf(int number) {
    const Strategy* type = StrategyRegistry::instance().find(number);
    // The lambda keeps a pointer to the registry's entry, not the number, so the entry must
    // outlive each factory made from it.
    return [type](int x, int y) { return type->create(x, y); };
}

std::string withoutTimes(const std::string& log) {
    // The first group keeps the thread's number and robot name; the rest, up to the last "ms" on
    // the same line, is replaced, since [^\n] cannot run into the next line.
    static const std::regex time(R"((Thread \d+ \[\w+\]: )[^\n]*ms)");
    return std::regex_replace(log, time, "$1<time>");
}

TEST(GameSeats, SeatsEachFactorysRobotOnTheStartCellsInOrder) {
    std::vector<std::pair<int, int>> asked;
    std::vector<RobotFactory> seats;
    for (int i = 0; i < 10; ++i) {
        // Holds `asked` by reference, so the list must outlive the seats. It records the cell
        // passed in, while the outcome below shows where the robot really started.
        seats.push_back([&asked](int x, int y) {
            asked.emplace_back(x, y);
            return StrategyRegistry::instance().find(2)->create(x, y);
        });
    }
    std::istringstream in;
    std::ostringstream out;
    Game game(in, out, seeded(5));
    game.runWith(seats);
    const std::vector<std::pair<int, int>> starts = {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {2, 2},
                                                     {0, 2}, {4, 2}, {2, 0}, {2, 4}, {1, 1}};
    EXPECT_EQ(asked, starts);
    ASSERT_EQ(game.outcome().robots.size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(game.outcome().robots[i].startX, starts[i].first) << "seat " << i;
        EXPECT_EQ(game.outcome().robots[i].startY, starts[i].second) << "seat " << i;
    }
}

// The registry's factories play exactly the game the program's types play, RandomBots seeded
// the same way.
TEST(GameSeats, FactoriesPlayTheSameGameAsTheTypes) {
    // Type 3 sits in seats 0, 2 and 6, so a RandomBot seeded differently on one of the two paths
    // could show up in the log.
    const std::vector<int> types{3, 1, 3, 2, 4, 5, 3};
    for (std::uint64_t seed : {11u, 12u}) {
        std::vector<RobotFactory> seats;
        for (int type : types) seats.push_back(factoryOf(type));
        std::istringstream in;
        std::ostringstream byTypes;
        std::ostringstream byFactories;
        Game first(in, byTypes, seeded(seed));
        first.run(types);
        Game second(in, byFactories, seeded(seed));
        second.runWith(seats);
        EXPECT_EQ(withoutTimes(byTypes.str()), withoutTimes(byFactories.str())) << "seed " << seed;
    }
}

// A robot a factory should not have made: somewhere else, with a score, or other hit points.
class Misfit : public BaseRobot {
public:
    Misfit(int x, int y, int score, int damage) : BaseRobot("Misfit", x, y) {
        // Set after the base constructor, so 0 and 0 leave a normal start, while a damage of 40
        // gives the 60 HP named in the message below.
        score_ = score;
        hp_ -= damage;
    }
    int mine(World& world) override { return digDown(world, 1); }
};

TEST(GameSeats, RefusesAFactoryThatMakesNoRobotOrOneNotAsAGameStartsIt) {
    struct Case {
        const char* what;
        RobotFactory factory;
        // False plays without RobotChecks: a missing robot is still refused, but a misplaced one
        // is accepted.
        bool checkRobots;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {"no robot", [](int, int) { return std::unique_ptr<Robot>(); }, false,
         "The factory of seat 1 made no robot."},
        {"elsewhere", [](int, int) { return std::make_unique<Misfit>(3, 3, 0, 0); }, true,
         "The factory of seat 1 made Misfit on (3,3) with score 0 and 100 HP, not on (4,4) with "
         "0 and 100."},
        {"with a score", [](int x, int y) { return std::make_unique<Misfit>(x, y, 9, 0); }, true,
         "The factory of seat 1 made Misfit on (4,4) with score 9 and 100 HP, not on (4,4) with "
         "0 and 100."},
        {"hurt", [](int x, int y) { return std::make_unique<Misfit>(x, y, 0, 40); }, true,
         "The factory of seat 1 made Misfit on (4,4) with score 0 and 60 HP, not on (4,4) with 0 "
         "and 100."},
        {"elsewhere, unchecked", [](int, int) { return std::make_unique<Misfit>(3, 3, 0, 0); },
         false, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in;
        std::ostringstream out;
        GameOptions options = seeded(3);
        RobotChecks checks(options.seed);
        // A sound robot takes seat 0, so the factory under test gets seat 1 and its start cell
        // (4,4), as the messages expect.
        std::vector<RobotFactory> seats{factoryOf(1), c.factory};
        if (c.checkRobots) {
            options.observer = &checks;
            seats = checks.seat(seats);
        }
        Game game(in, out, options);
        if (*c.message == '\0') {
            EXPECT_NO_THROW(game.runWith(seats)) << c.what;
            continue;
        }
        try {
            game.runWith(seats);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        // The sum is printed before the first turn, so its absence shows that the refusal came
        // before play.
        EXPECT_EQ(out.str().find("Initial world sum"), std::string::npos) << c.what;
    }
}

}  // namespace
}  // namespace quarlow
