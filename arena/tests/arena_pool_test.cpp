#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ArenaOptions.h"
#include "GamePool.h"
#include "Outcomes.h"
#include "Tally.h"

namespace quarlow::arena {
namespace {

using testing::gameOf;
using testing::robot;

// A stand-in game that tells which game it was: its remaining sum is the game index.
GameOutcome labelledGame(int game) { return gameOf({robot("SortBot", 1), robot("B", 2)}, game); }

constexpr std::chrono::minutes NoTimeLimit{10};

std::vector<GameResult> runAll(const PoolSettings& settings, const PlayGame& play) {
    std::vector<GameResult> results;
    runGames(
        settings, play, [&results](const GameResult& r) { results.push_back(r); }, [](int) {});
    return results;
}

std::vector<GameResult> runAll(int count, int jobs, const PlayGame& play) {
    return runAll({count, jobs, NoTimeLimit, {}}, play);
}

// True when this process has no child left, running or waiting to be reaped.
bool noChildLeft() {
    const bool none = waitpid(-1, nullptr, WNOHANG) == -1;
    return none && errno == ECHILD;
}

// A pipe that the games' processes write lines to ("start 3", "end 3") and the test reads
// once they are all gone.
class GameLog {
public:
    GameLog() {
        if (pipe(fds_) != 0) throw std::runtime_error("no pipe");
    }
    GameLog(const GameLog&) = delete;
    GameLog& operator=(const GameLog&) = delete;
    ~GameLog() {
        close(fds_[0]);
        if (fds_[1] >= 0) close(fds_[1]);
    }

    // In a game process: one line, written at once so that lines of games never mix.
    void note(const std::string& what, int game) const {
        const std::string line = what + " " + std::to_string(game) + "\n";
        if (write(fds_[1], line.data(), line.size()) < 0) _exit(9);
    }
    // In the test, after every game process ended: the games noted with `what`.
    std::set<int> games(const std::string& what) {
        if (text_.empty()) {
            close(fds_[1]);
            fds_[1] = -1;
            char buffer[4096];
            for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;)
                text_.append(buffer, n);
        }
        std::set<int> found;
        std::istringstream in(text_);
        std::string tag;
        for (int game; in >> tag >> game;) {
            if (tag == what) found.insert(game);
        }
        return found;
    }

private:
    int fds_[2];
    std::string text_;
};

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
        {4, 2, NoTimeLimit, {}}, labelledGame, [](const GameResult&) {},
        [&ticks](int done) { ticks.push_back(done); });
    ASSERT_FALSE(ticks.empty());
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
    EXPECT_EQ(ticks.back(), 4);
}

// Real games, fast: the seats follow the rotation and every game conserves its points, in
// either turn order.
TEST(ArenaPool, SeatedRealGamesRotateAndConserve) {
    const std::vector<int> list{1, 2, 3, 4, 5};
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
                EXPECT_EQ(r.outcome->robots[s].name, robotName(seats[s]))
                    << "game " << r.game << " seat " << s;
            }
        }
    }
}

// A game process that hangs, stopped or asleep, is killed at the time limit and reported
// without a result; the other games still come, and no process is left behind.
TEST(ArenaPool, AGamePastTheTimeLimitIsKilledAndReported) {
    const struct {
        const char* name;
        void (*hang)();
    } cases[] = {
        {"stops itself", [] { raise(SIGSTOP); }},
        {"sleeps for ever",
         [] {
             while (true) pause();
         }},
    };
    for (const auto& c : cases) {
        const auto hang = c.hang;
        // Bounds the test should the limit fail: the run is stopped, short of its results.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto watchdog = [giveUp] { return std::chrono::steady_clock::now() > giveUp; };
        const std::vector<GameResult> results =
            runAll({4, 4, std::chrono::seconds(1), watchdog}, [hang](int game) {
                if (game == 1) hang();
                return labelledGame(game);
            });
        ASSERT_EQ(results.size(), 4u) << c.name;
        for (const GameResult& r : results) {
            if (r.game == 1) {
                EXPECT_FALSE(r.outcome) << c.name;
                EXPECT_EQ(r.error,
                          "no result: the game ran longer than the limit of 1 s; its process was "
                          "killed")
                    << c.name;
            } else {
                EXPECT_TRUE(r.outcome) << c.name << " game " << r.game << ": " << r.error;
            }
        }
        EXPECT_TRUE(noChildLeft()) << c.name;
    }
}

// Once the caller asks to stop, no game is started and the running ones are killed, without a
// result; runGames returns the games done, with every process it started reaped.
TEST(ArenaPool, AStopRequestEndsTheRunningGamesAndStartsNoMore) {
    GameLog log;
    std::vector<GameResult> results;
    const int jobs = 4;
    // Games 0 and 1 end at once; the others would take 5 s, long enough to be seen killed.
    const PlayGame play = [&log](int game) {
        log.note("start", game);
        if (game >= 2) sleep(5);
        log.note("end", game);
        return labelledGame(game);
    };
    const PoolSettings settings{20, jobs, NoTimeLimit, [&results] { return results.size() >= 2; }};
    const int done = runGames(
        settings, play, [&results](const GameResult& r) { results.push_back(r); }, [](int) {});

    EXPECT_EQ(done, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ((std::set<int>{results[0].game, results[1].game}), (std::set<int>{0, 1}));
    EXPECT_TRUE(noChildLeft());
    EXPECT_EQ(log.games("end"), (std::set<int>{0, 1}));  // the others were killed, not awaited
    // At most `jobs` games beyond the two done were started: none after the stop.
    EXPECT_LE(log.games("start").size(), 2u + jobs);
}

// While a StopSignals lives, SIGINT and SIGTERM are recorded (the first one) instead of ending
// the process; afterwards they have their former effect again.
TEST(ArenaPool, StopSignalsRecordTheFirstSignalWhileTheyLive) {
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    {
        const StopSignals signals;
        EXPECT_EQ(StopSignals::received(), 0);
        raise(SIGTERM);
        EXPECT_EQ(StopSignals::received(), SIGTERM);
        raise(SIGINT);
        EXPECT_EQ(StopSignals::received(), SIGTERM);
    }
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace quarlow::arena
