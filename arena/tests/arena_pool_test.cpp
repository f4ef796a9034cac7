#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "GamePool.h"
#include "Outcomes.h"
#include "Tally.h"

namespace quarlow::arena {
namespace {

using testing::gameOf;
using testing::robot;

// A stand-in game that tells which game it was: its remaining sum is the game index.
GameOutcome labelledGame(int game) { return gameOf({robot("SortBot", 1), robot("B", 2)}, game); }

std::vector<GameResult> runAll(int count, int jobs, const PlayGame& play) {
    std::vector<GameResult> results;
    runGames(
        count, jobs, play, [&results](const GameResult& r) { results.push_back(r); }, [](int) {});
    return results;
}

TEST(ArenaPool, EveryGameComesBackOnceWithItsOwnOutcome) {
    const std::vector<GameResult> results = runAll(25, 4, labelledGame);
    ASSERT_EQ(results.size(), 25u);
    std::map<int, int> seen;
    for (const GameResult& r : results) {
        ++seen[r.game];
        ASSERT_TRUE(r.outcome) << "game " << r.game << ": " << r.error;
        EXPECT_EQ(r.outcome->remainingSum, r.game);
    }
    for (int game = 0; game < 25; ++game) EXPECT_EQ(seen[game], 1) << "game " << game;
}

TEST(ArenaPool, OneJobPlaysTheGamesInOrder) {
    const std::vector<GameResult> results = runAll(6, 1, labelledGame);
    ASSERT_EQ(results.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(results[i].game, i);
}

TEST(ArenaPool, EachGameRunsInAProcessOfItsOwn) {
    const pid_t parent = getpid();
    const std::vector<GameResult> results = runAll(8, 3, [parent](int game) {
        GameOutcome outcome = labelledGame(game);
        outcome.initialSum = getpid() == parent ? -1 : static_cast<int>(getpid());
        return outcome;
    });
    ASSERT_EQ(results.size(), 8u);
    for (const GameResult& r : results) {
        ASSERT_TRUE(r.outcome) << r.error;
        EXPECT_GT(r.outcome->initialSum, 0) << "game " << r.game << " ran in the parent";
    }
}

TEST(ArenaPool, AFailingGameIsReportedAndTheOthersStillCome) {
    const struct {
        const char* name;
        void (*fail)();
        const char* error;
    } cases[] = {
        {"throws", [] { throw std::runtime_error("robot thread failed"); }, "robot thread failed"},
        {"is killed", [] { kill(getpid(), SIGKILL); },
         "no result: the game process killed by signal 9"},
        {"exits silently", [] { _exit(3); }, "no result: the game process exited with status 3"},
    };
    for (const auto& c : cases) {
        const auto fail = c.fail;
        const std::vector<GameResult> results = runAll(5, 2, [fail](int game) {
            if (game == 2) fail();
            return labelledGame(game);
        });
        ASSERT_EQ(results.size(), 5u) << c.name;
        for (const GameResult& r : results) {
            if (r.game == 2) {
                EXPECT_FALSE(r.outcome) << c.name;
                EXPECT_EQ(r.error.find(c.error), 0u) << c.name << ": " << r.error;
            } else {
                EXPECT_TRUE(r.outcome) << c.name << " game " << r.game << ": " << r.error;
            }
        }
    }
}

TEST(ArenaPool, TicksReportTheGamesDone) {
    std::vector<int> ticks;
    runGames(
        4, 2, labelledGame, [](const GameResult&) {},
        [&ticks](int done) { ticks.push_back(done); });
    ASSERT_FALSE(ticks.empty());
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
    EXPECT_EQ(ticks.back(), 4);
}

// Real games, fast: the seats follow the rotation and every game conserves its points, in
// either turn order.
TEST(ArenaPool, SeatedRealGamesRotateAndConserve) {
    const std::vector<int> list{1, 2, 3, 4, 5};
    const char* names[] = {"", "SortBot", "DigDeepBot", "RandomBot", "SmartBot", "LookaheadBot"};
    for (const TurnOrder order : {TurnOrder::Rotation, TurnOrder::Race}) {
        SCOPED_TRACE(turnOrderName(order));
        const Plan plan{list, 77, order, 0};
        const std::vector<GameResult> results =
            runAll(10, 3, [&plan](int game) { return playSeatedGame(plan, game); });
        ASSERT_EQ(results.size(), 10u);
        for (const GameResult& r : results) {
            ASSERT_TRUE(r.outcome) << r.error;
            EXPECT_TRUE(pointsConserved(*r.outcome)) << "game " << r.game;
            const std::vector<int> seats = seatOrder(list, r.game);
            ASSERT_EQ(r.outcome->robots.size(), seats.size());
            for (std::size_t s = 0; s < seats.size(); ++s) {
                EXPECT_EQ(r.outcome->robots[s].name, names[seats[s]])
                    << "game " << r.game << " seat " << s;
            }
        }
    }
}

}  // namespace
}  // namespace quarlow::arena
