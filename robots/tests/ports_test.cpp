// The Python ports of SortBot, DigDeepBot, SmartBot and LookaheadBot, seated over the robot
// protocol, play the same seeded games as the built-in strategies: the same log line for line,
// and the same scores, hit points, turns and final world, seat by seat.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Game.h"
#include "GameTestAccess.h"
#include "ProgramRobot.h"
#include "RobotChecks.h"
#include "StrategyRegistry.h"
#include "TestWorlds.h"

namespace quarlow {
namespace {

const std::map<int, std::string> Ports{
    {1, "sortbot.py"}, {2, "digdeepbot.py"}, {4, "smartbot.py"}, {5, "lookaheadbot.py"}};

struct Played {
    std::string log;  // everything printed but the thread times
    std::vector<World::Column> world;
    GameOutcome outcome;
};

std::string withoutThreadTimes(const std::string& text) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Thread ", 0) != 0) kept += line + "\n";
    }
    return kept;
}

Played play(std::uint64_t seed, const std::vector<RobotFactory>& seats) {
    std::istringstream in;
    std::ostringstream out;
    GameOptions options = testing::seededRotation(seed);
    RobotChecks checks(options.seed);
    options.observer = &checks;
    Game game(in, out, options);
    game.runWith(checks.seat(seats));
    return {withoutThreadTimes(out.str()), testing::columnsOf(GameTestAccess::world(game)),
            game.outcome()};
}

// The types of a game's seats, drawn from the seed: five to seven robots of all five types.
std::vector<int> typesFor(std::uint64_t seed) {
    std::vector<int> types(5 + seed % 3);
    std::uint64_t digits = seed * 2654435761u;
    for (int& type : types) {
        type = 1 + static_cast<int>(digits % 5);
        digits /= 5;
    }
    return types;
}

class PortsPlayAsBuiltIns : public ::testing::Test {
protected:
    static bool sandboxed() { return sandboxProblem().empty(); }

    // The seat's program of a ported type, one process per seat and type across the games.
    std::shared_ptr<ProgramSeat> seatFor(int seat, int type) {
        auto& kept = seats_[{seat, type}];
        if (!kept) {
            ProgramSetup setup;
            setup.name = StrategyRegistry::instance().find(type)->name;
            setup.command = {"python3",
                             std::string(QUARLOW_ROBOTS_DIR) + "/ports/" + Ports.at(type)};
            setup.sandboxed = sandboxed();
            kept = std::make_shared<ProgramSeat>(setup);
        }
        return kept;
    }

    std::map<std::pair<int, int>, std::shared_ptr<ProgramSeat>> seats_;
};

TEST_F(PortsPlayAsBuiltIns, SameGamesForTheSameSeeds) {
    int programSeats = 0;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        const std::vector<int> types = typesFor(seed);
        std::vector<RobotFactory> builtIn;
        std::vector<RobotFactory> ported;
        auto roster = std::make_shared<SeatRoster>();
        for (std::size_t seat = 0; seat < types.size(); ++seat) {
            const Strategy* strategy = StrategyRegistry::instance().find(types[seat]);
            const RobotFactory make = [strategy](int x, int y) { return strategy->create(x, y); };
            builtIn.push_back(make);
            if (Ports.count(types[seat])) {
                ported.push_back(
                    programFactory(seatFor(static_cast<int>(seat), types[seat]), roster));
                ++programSeats;
            } else {
                ported.push_back(roster->seated(make));
            }
        }
        const Played expected = play(seed, builtIn);
        const Played actual = play(seed, ported);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_EQ(actual.log, expected.log);
        ASSERT_EQ(actual.world, expected.world);
        ASSERT_EQ(actual.outcome.robots.size(), expected.outcome.robots.size());
        for (std::size_t i = 0; i < expected.outcome.robots.size(); ++i) {
            const RobotOutcome& e = expected.outcome.robots[i];
            const RobotOutcome& a = actual.outcome.robots[i];
            EXPECT_EQ(a.name, e.name) << "seat " << i;
            EXPECT_EQ(a.score, e.score) << "seat " << i;
            EXPECT_EQ(a.hp, e.hp) << "seat " << i;
            EXPECT_EQ(a.alive, e.alive) << "seat " << i;
            EXPECT_EQ(a.turns, e.turns) << "seat " << i;
        }
    }
    EXPECT_GT(programSeats, 600);  // the games did seat the ports, many times each
    // One process per seat and type served every game: none was started twice.
    for (const auto& [key, seat] : seats_) EXPECT_EQ(seat->starts(), 1);
}

}  // namespace
}  // namespace quarlow
