// A game that checks its robots names the one that throws or breaks a rule, and ends there:
// each rule broken by a small robot built for it, on a fixture world; then whole games, where
// the fault leaves run() naming the robot and the game's seed, and well-behaved games that play
// the same with the checks and the timing on as off.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BaseRobot.h"
#include "CheckedRobot.h"
#include "Game.h"
#include "GameTestAccess.h"
#include "LogCheck.h"
#include "RobotChecks.h"
#include "RobotFault.h"
#include "RobotTimings.h"
#include "SortBot.h"
#include "StrategyRegistry.h"
#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::worldOf;

// What a Rogue does wrong; None digs one cell a turn and stays, by the rules.
enum class Sin {
    None,
    ThrowsInDecision,
    ThrowsInMine,
    ThrowsSomethingElse,
    DigsThenThrowsInMine,
    ThrowsRawBytesInMine,
    ChangesWorldInDecision,
    ChangesWorldInMove,
    AddsScoreInDecision,
    AddsScoreWithoutMining,
    MinesMoreThanItsColumnHeld,
    MinesAnotherColumn,
    MisreportsWhatItMined,
    SplitsItsTopBlock,
    MinesItsBottomBlock,
    SkipsTwoCells,
    MovesWhileMining,
    IgnoresDamage,
    AddsScoreWhenHit,
};

class Rogue : public BaseRobot {
public:
    Rogue(int x, int y, Sin sin) : BaseRobot("Rogue", x, y), sin_(sin) {}

    int decideNextMove(const World& world) const override {
        switch (sin_) {
            case Sin::ThrowsInDecision: throw std::runtime_error("no idea where to go");
            case Sin::ThrowsSomethingElse: throw 42;
            case Sin::ChangesWorldInDecision: const_cast<World&>(world).mine(x_, y_); break;
            case Sin::AddsScoreInDecision: const_cast<Rogue*>(this)->score_ += 5; break;
            default: break;
        }
        return DirStay;
    }

    void move(int direction, const World& world) override {
        if (sin_ == Sin::ChangesWorldInMove) const_cast<World&>(world).sortPositiveValues(0, 0);
        if (sin_ == Sin::SkipsTwoCells) {
            x_ += 2;
            return;
        }
        BaseRobot::move(direction, world);
    }

    int mine(World& world) override {
        switch (sin_) {
            case Sin::ThrowsInMine: throw std::runtime_error("pick broke");
            case Sin::ThrowsRawBytesInMine: throw std::runtime_error("pick\nbroke \xff");
            case Sin::DigsThenThrowsInMine:
                digDown(world, 1);
                throw std::runtime_error("pick broke halfway");
            case Sin::AddsScoreWithoutMining: score_ += 10; return 10;
            case Sin::MinesMoreThanItsColumnHeld: {
                const int mined = digDown(world, 1) + 100;
                score_ += 100;
                return mined;
            }
            case Sin::MinesAnotherColumn: {
                const int mined = world.mine(x_ + 1, y_);
                score_ += mined;
                return mined;
            }
            case Sin::MisreportsWhatItMined: return digDown(world, 1) + 1;
            case Sin::SplitsItsTopBlock: {  // no point leaves the world, none is credited
                World::Column column = world.getColumn(x_, y_);
                --column.back();
                column.push_back(1);
                world.setColumn(x_, y_, column);
                return 0;
            }
            case Sin::MinesItsBottomBlock: {
                World::Column column = world.getColumn(x_, y_);
                const int bottom = column.front();
                column.erase(column.begin());
                world.setColumn(x_, y_, column);
                score_ += bottom;
                return bottom;
            }
            case Sin::MovesWhileMining: ++y_; return 0;
            default: return digDown(world, 1);
        }
    }

    void takeDamage(int damage) override {
        if (sin_ == Sin::IgnoresDamage) return;
        if (sin_ == Sin::AddsScoreWhenHit) ++score_;
        BaseRobot::takeDamage(damage);
    }

private:
    Sin sin_;
};

RobotFactory roguesOf(Sin sin) {
    return [sin](int x, int y) { return std::make_unique<Rogue>(x, y, sin); };
}

GameOptions unpaced() {
    GameOptions options;
    options.pause = Game::Pause{0};
    return options;
}

// Rogue (seat 0) on (2, 2) over {4, 5, 6}, a SortBot (seat 1) on (2, 3) over {1}, points on
// (3, 2). The SortBot plays first: it steps onto the Rogue's column, hits the Rogue and takes
// the 6; then the Rogue stays and mines, and so on for `rounds` rounds. Returns the fault, or
// nothing when the rounds were played without one.
std::optional<RobotFault> playRogue(Sin sin, int rounds = 2) {
    std::istringstream in;
    std::ostringstream out;
    Game game(in, out, unpaced());
    GameTestAccess::setWorld(game, worldOf({{2, 2, {4, 5, 6}}, {3, 2, {7, 8}}, {2, 3, {1}}}));
    GameTestAccess::addRobot(
        game, std::make_unique<CheckedRobot>(std::make_unique<Rogue>(2, 2, sin), 0, std::nullopt));
    GameTestAccess::addRobot(
        game, std::make_unique<CheckedRobot>(GameTestAccess::createRobot(game, 1, 2, 3), 1,
                                             std::nullopt));
    GameTestAccess::prepareTurns(game);
    try {
        for (int round = 0; round < rounds; ++round) {
            GameTestAccess::takeTurn(game, 1);
            GameTestAccess::takeTurn(game, 0);
        }
    } catch (const RobotFault& fault) {
        return fault;
    }
    return {};
}

TEST(RobotChecks, NameTheRobotThatThrowsOrBreaksARule) {
    struct Case {
        const char* what;
        Sin sin;
        RobotFault::Kind kind;
        const char* detail;
    };
    using Kind = RobotFault::Kind;
    const Case cases[] = {
        {"throws from mine after digging", Sin::DigsThenThrowsInMine, Kind::Threw,
         "threw from mine: pick broke halfway"},
        {"world in decision", Sin::ChangesWorldInDecision, Kind::Cheated,
         "changed the world from decideNextMove"},
        {"world in move", Sin::ChangesWorldInMove, Kind::Cheated, "changed the world from move"},
        {"score in decision", Sin::AddsScoreInDecision, Kind::Cheated,
         "changed its score in decideNextMove or move"},
        {"score without mining", Sin::AddsScoreWithoutMining, Kind::Cheated,
         "gained 10 points while its column (2,2) gave 0"},
        {"more than held", Sin::MinesMoreThanItsColumnHeld, Kind::Cheated,
         "gained 105 points while its column (2,2) gave 5"},
        {"another column", Sin::MinesAnotherColumn, Kind::Cheated,
         "changed the world outside its column (2,2) while mining"},
        {"misreports", Sin::MisreportsWhatItMined, Kind::Cheated,
         "said it mined 6 points but gained 5"},
        {"splits its top block", Sin::SplitsItsTopBlock, Kind::Cheated,
         "turned its column (2,2) from [4,5] into [4,4,1], which the world's mining cannot do"},
        {"mines its bottom block", Sin::MinesItsBottomBlock, Kind::Cheated,
         "turned its column (2,2) from [4,5] into [5], which the world's mining cannot do"},
        {"skips two cells", Sin::SkipsTwoCells, Kind::Cheated,
         "moved from (2,2) to (4,2) on direction 0, which leads to (2,2)"},
        {"moves while mining", Sin::MovesWhileMining, Kind::Cheated,
         "stood on (2,3) at the start of its turn instead of (2,2), where the game left it"},
        {"ignores damage", Sin::IgnoresDamage, Kind::Cheated, "has 100 HP after taking"},
        {"score when hit", Sin::AddsScoreWhenHit, Kind::Cheated,
         "had score 1 at the start of its turn, where its mining left 0"},
    };
    for (const Case& c : cases) {
        const std::optional<RobotFault> fault = playRogue(c.sin);
        if (!fault) {
            ADD_FAILURE() << c.what << ": no fault";
            continue;
        }
        EXPECT_EQ(fault->seat(), 0) << c.what;
        EXPECT_EQ(fault->robot(), "Rogue") << c.what;
        EXPECT_EQ(fault->kind(), c.kind) << c.what;
        EXPECT_EQ(fault->detail().substr(0, std::string(c.detail).size()), c.detail)
            << c.what << ": " << fault->detail();
        EXPECT_EQ(std::string(fault->what()), "seat 0 Rogue " + fault->detail()) << c.what;
        EXPECT_FALSE(fault->gameSeed().has_value()) << c.what;
    }
}

// A robot whose decision or mining throws while the world is as it was leaves the game: the
// turn ends there, the game goes on, and the robot takes no more turns and is hit no more.
TEST(RobotChecks, ARobotThatThrowsWithTheWorldIntactForfeits) {
    struct Case {
        const char* what;
        Sin sin;
        const char* reason;
    };
    const Case cases[] = {
        {"throws in decision", Sin::ThrowsInDecision,
         "threw from decideNextMove: no idea where to go"},
        {"throws in mine", Sin::ThrowsInMine, "threw from mine: pick broke"},
        {"throws control and raw bytes", Sin::ThrowsRawBytesInMine,
         "threw from mine: pick\\x0abroke \\xff"},
        {"throws an int", Sin::ThrowsSomethingElse,
         "threw from decideNextMove: an exception of type int"},
    };
    for (const Case& c : cases) {
        std::istringstream in;
        std::ostringstream out;
        Game game(in, out, unpaced());
        GameTestAccess::setWorld(game, worldOf({{2, 2, {4, 5, 6}}, {3, 2, {7, 8}}, {2, 3, {1}}}));
        GameTestAccess::addRobot(game, std::make_unique<CheckedRobot>(
                                           std::make_unique<Rogue>(2, 2, c.sin), 0, std::nullopt));
        GameTestAccess::addRobot(
            game, std::make_unique<CheckedRobot>(GameTestAccess::createRobot(game, 1, 2, 3), 1,
                                                 std::nullopt));
        GameTestAccess::prepareTurns(game);
        EXPECT_TRUE(GameTestAccess::takeTurn(game, 1)) << c.what;   // the SortBot hits the Rogue
        EXPECT_FALSE(GameTestAccess::takeTurn(game, 0)) << c.what;  // the Rogue leaves
        EXPECT_EQ(GameTestAccess::forfeit(game, 0), c.reason) << c.what;
        const Robot& rogue = *GameTestAccess::robots(game)[0];
        const int hp = rogue.getHp();
        EXPECT_TRUE(GameTestAccess::takeTurn(game, 1)) << c.what;
        EXPECT_EQ(rogue.getHp(), hp) << c.what << ": a robot that left was hit";
        EXPECT_NE(out.str().find("[FORFEIT] Rogue left the game: " + std::string(c.reason)),
                  std::string::npos)
            << c.what << ":\n"
            << out.str();
    }
}

TEST(RobotChecks, PassARobotThatKeepsTheRules) {
    EXPECT_FALSE(playRogue(Sin::None, 3).has_value());
}

// A whole game with the robots of `seats`, bounded so that a game that never ends fails;
// returns its log.
std::string playBounded(Game& game, const std::vector<RobotFactory>& seats,
                        const std::ostringstream& out) {
    std::future<void> played = std::async(std::launch::async, [&] { game.runWith(seats); });
    if (played.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the game did not end within 60 s";
        std::abort();
    }
    played.get();
    return out.str();
}

std::vector<RobotFactory> builtInsAnd(const RobotFactory& third) {
    std::vector<RobotFactory> seats;
    for (int number = 1; number <= 5; ++number) {
        const Strategy* type = StrategyRegistry::instance().find(number);
        seats.push_back([type](int x, int y) { return type->create(x, y); });
    }
    seats[2] = third;
    return seats;
}

// In rotation the seeded game reaches the Rogue's mining for sure; racing threads may never give
// a robot a turn before the game ends, so there the Rogue plays alone and fails at once.
TEST(RobotChecks, AFaultEndsTheWholeGameNamingTheRobotAndTheSeed) {
    struct Case {
        TurnOrder order;
        std::vector<RobotFactory> seats;
        const char* message;
    };
    const Case cases[] = {
        {TurnOrder::Rotation, builtInsAnd(roguesOf(Sin::DigsThenThrowsInMine)),
         "seat 2 Rogue threw from mine: pick broke halfway (game seed 77)"},
        {TurnOrder::Race,
         {roguesOf(Sin::ChangesWorldInDecision)},
         "seat 0 Rogue changed the world from decideNextMove (game seed 77)"},
    };
    for (const Case& c : cases) {
        std::istringstream in;
        std::ostringstream out;
        GameOptions options = unpaced();
        options.seed = 77;
        options.order = c.order;
        RobotChecks checks(options.seed);
        options.observer = &checks;
        Game game(in, out, options);
        try {
            playBounded(game, checks.seat(c.seats), out);
            ADD_FAILURE() << c.message << ": no fault";
        } catch (const RobotFault& fault) {
            EXPECT_STREQ(fault.what(), c.message);
            EXPECT_EQ(fault.gameSeed(), 77u);
        }
        EXPECT_EQ(out.str().find("--- Scores ---"), std::string::npos) << "the game went on";
    }
}

// A forfeit ends only the robot's part: the others play the game to its end, whose points add
// up with the score the robot left with.
TEST(RobotChecks, AForfeitLeavesTheGameToTheOthers) {
    for (const TurnOrder order : {TurnOrder::Rotation, TurnOrder::Race}) {
        std::istringstream in;
        std::ostringstream out;
        GameOptions options = unpaced();
        options.seed = 77;
        options.order = order;
        RobotChecks checks(options.seed);
        options.observer = &checks;
        Game game(in, out, options);
        playBounded(game, checks.seat(builtInsAnd(roguesOf(Sin::ThrowsInMine))), out);
        const GameOutcome& outcome = game.outcome();
        EXPECT_TRUE(outcome.conserved);
        if (order == TurnOrder::Race && outcome.robots[2].turns == 0) continue;  // never played
        EXPECT_EQ(outcome.robots[2].forfeit, "threw from mine: pick broke");
        EXPECT_EQ(outcome.robots[2].turns, 1);
        for (const std::size_t other : {0u, 1u, 3u, 4u}) {
            EXPECT_EQ(outcome.robots[other].forfeit, "");
        }
        EXPECT_NE(out.str().find("--- Conservation Check ---"), std::string::npos);
    }
}

// A SortBot whose pick breaks at its third mining, before it digs.
class BrittleSortBot : public SortBot {
public:
    using SortBot::SortBot;
    int mine(World& world) override {
        if (++minings_ == 3) throw std::runtime_error("pick broke");
        return SortBot::mine(world);
    }

private:
    int minings_ = 0;
};

// The log of a game with a forfeit is a consistent log: the robot's last turn ends on the
// forfeit line, and it acts and is hit no more; a log where it acts again is refused.
TEST(RobotChecks, TheLogOfAGameWithAForfeitChecks) {
    std::istringstream in;
    std::ostringstream out;
    GameOptions options = unpaced();
    options.seed = 5;
    options.order = TurnOrder::Rotation;
    RobotChecks checks(options.seed);
    options.observer = &checks;
    Game game(in, out, options);
    // The five built-ins, the SortBot of seat 0 a brittle one: every name is told apart.
    std::vector<RobotFactory> seats = builtInsAnd(StrategyRegistry::instance().find(3)->make);
    seats[0] = [](int x, int y) { return std::make_unique<BrittleSortBot>(x, y); };
    playBounded(game, checks.seat(seats), out);
    const std::string forfeit = "[FORFEIT] SortBot left the game: threw from mine: pick broke\n";
    const std::size_t at = out.str().find(forfeit);
    ASSERT_NE(at, std::string::npos) << out.str();
    std::istringstream log(out.str());
    const auto problem = checkGameLog(log);
    EXPECT_FALSE(problem.has_value()) << describe("forfeit", *problem);

    std::string acting = out.str();
    acting.insert(at + forfeit.size(), "SortBot mined 0 points.\n");
    std::istringstream again(acting);
    const auto refused = checkGameLog(again);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->message.find("SortBot acts after it left the game"), std::string::npos)
        << refused->message;
}

// The seats marked trusted are left as they are, the others checked: a cheat in a checked seat
// ends the game, the same cheat in a trusted seat plays on to the end.
TEST(RobotChecks, OnlySeatsNotTrustedAreChecked) {
    struct Case {
        const char* what;
        std::vector<bool> trusted;
        bool fault;
    };
    const Case cases[] = {
        {"the others trusted", {true, true, false, true, true}, true},
        {"none trusted", {}, true},
        {"the cheat's seat trusted", {false, false, true, false, false}, false},
    };
    for (const Case& c : cases) {
        std::istringstream in;
        std::ostringstream out;
        GameOptions options = unpaced();
        options.seed = 77;
        options.order = TurnOrder::Rotation;
        RobotChecks checks(options.seed);
        options.observer = &checks;
        Game game(in, out, options);
        bool faulted = false;
        try {
            playBounded(game,
                        checks.seat(builtInsAnd(roguesOf(Sin::MisreportsWhatItMined)), c.trusted),
                        out);
        } catch (const RobotFault& fault) {
            faulted = true;
            EXPECT_EQ(fault.seat(), 2) << c.what;
        }
        EXPECT_EQ(faulted, c.fault) << c.what;
    }
}

TEST(RobotChecks, WhenOffARobotsExceptionLeavesTheGameAsItIs) {
    std::istringstream in;
    std::ostringstream out;
    GameOptions options = unpaced();
    options.order = TurnOrder::Rotation;
    Game game(in, out, options);
    try {
        playBounded(game, builtInsAnd(roguesOf(Sin::ThrowsInMine)), out);
        ADD_FAILURE() << "no exception";
    } catch (const RobotFault&) {
        ADD_FAILURE() << "a RobotFault from a game that does not check";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "pick broke");
    }
}

std::string withoutTimes(const std::string& log) {
    static const std::regex time(R"((Thread \d+ \[\w+\]: )[^\n]*ms)");
    return std::regex_replace(log, time, "$1<time>");
}

// Checking and timing well-behaved robots changes nothing they do: the same seeded game logs
// the same lines. Timing samples every TimingSample-th turn of each robot.
TEST(RobotChecks, ChecksAndTimingLeaveAWellBehavedGameAsItIs) {
    const std::vector<int> types{1, 2, 3, 4, 5, 5, 4, 3, 2, 1};
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        std::string logs[2];
        for (bool watched : {false, true}) {
            std::istringstream in;
            std::ostringstream out;
            GameOptions options;
            options.pause = Game::Pause{0};
            options.seed = seed;
            options.order = TurnOrder::Rotation;
            RobotChecks checks(options.seed);
            RobotTimings timings;
            std::vector<RobotFactory> seats;
            for (int type : types) {
                const Strategy* strategy = StrategyRegistry::instance().find(type);
                seats.push_back([strategy](int x, int y) { return strategy->create(x, y); });
            }
            if (watched) {
                options.observer = &checks;
                seats = checks.seat(timings.seat(seats));
            }
            Game game(in, out, options);
            game.runWith(seats);
            logs[watched] = withoutTimes(out.str());
            GameOutcome outcome = game.outcome();
            timings.addTo(outcome);
            for (const RobotOutcome& robot : outcome.robots) {
                const auto expected =
                    static_cast<std::uint64_t>(watched ? robot.turns / TimingSample : 0);
                EXPECT_EQ(robot.decisionTimes.count(), expected) << robot.name;
                EXPECT_LE(robot.miningTimes.count(), expected) << robot.name;
            }
        }
        EXPECT_EQ(logs[0], logs[1]) << "seed " << seed;
    }
}

}  // namespace
}  // namespace quarlow
