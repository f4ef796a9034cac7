#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
#include <thread>
#include <tuple>
#include <vector>

#include "ArenaOptions.h"
#include "CorePins.h"
#include "GamePool.h"
#include "OutcomeCodec.h"
#include "PendingGames.h"
#include "ResultRing.h"
#include "Outcomes.h"
#include "RobotFault.h"
#include "SeatedGame.h"
#include "StderrTail.h"
#include "StopSignals.h"
#include "Tally.h"
#include "TwoCores.h"

namespace quarlow::arena {
namespace {

using testing::gameOf;
using testing::robot;

// A stand-in game that tells which game it was: its remaining sum is the game index.
GameOutcome labelledGame(int game) { return gameOf({robot("SortBot", 1), robot("B", 2)}, game); }

// A game process as CorePins sees it: forked, in a game, telling its core and how many cores it
// may run on; told to, it leaves its game (then says so), and told again it ends.
struct PinnedChild {
    pid_t pid = -1;
    int core = -1;
    int allowed = 0;
    int told = -1;  // a byte written to it moves the child on
    int said = -1;  // the child's byte when it has left its first game
};

PinnedChild pinnedChild(CorePins& pins, int runningOn = -1) {
    int report[2];
    int hold[2];
    if (pipe(report) != 0 || pipe(hold) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        close(hold[1]);
        if (runningOn >= 0) {  // where the system happened to start it
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(runningOn, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(1);
        }
        const int fields[2] = {pins.enterGames(), [] {
                                   cpu_set_t set;
                                   CPU_ZERO(&set);
                                   sched_getaffinity(0, sizeof set, &set);
                                   return CPU_COUNT(&set);
                               }()};
        if (write(report[1], fields, sizeof fields) != sizeof fields) _exit(1);
        char byte;
        if (read(hold[0], &byte, 1) != 1) _exit(1);  // a later child shares the write end
        pins.leaveGames();
        if (write(report[1], &byte, 1) != 1) _exit(1);
        if (read(hold[0], &byte, 1) != 1) _exit(1);
        _exit(0);
    }
    close(report[1]);
    close(hold[0]);
    PinnedChild child{pid, -1, 0, hold[1], report[0]};
    int fields[2] = {-1, 0};
    if (read(report[0], fields, sizeof fields) == sizeof fields) {
        child.core = fields[0];
        child.allowed = fields[1];
    }
    return child;
}

// Tells `child` to move on; returns whether it did.
bool tell(PinnedChild& child) {
    const char byte = 0;
    char answer;
    return write(child.told, &byte, 1) == 1 && read(child.said, &answer, 1) == 1;
}

void end(PinnedChild& child) {
    kill(child.pid, SIGKILL);
    close(child.told);
    close(child.said);
    waitpid(child.pid, nullptr, 0);
}

// Game processes that play at once each run on a core of their own while there are cores for
// them, so that each shares its core only with its own programs. One that is done with its
// games (still ending its programs as the pool starts the next) leaves its core to the next.
TEST(CorePins, EachGameProcessPlaysOnACoreOfItsOwn) {
    // Two cores, so that every choice is between the two.
    testing::TwoCores cores;
    if (!cores.enter()) GTEST_SKIP() << "needs at least two cores in this process's affinity";
    {
        CorePins pins;
        ASSERT_EQ(pins.cores(), 2);
        PinnedChild first = pinnedChild(pins);
        PinnedChild second = pinnedChild(pins);
        EXPECT_GE(first.core, 0);
        EXPECT_EQ(first.allowed, 1);
        EXPECT_EQ(second.allowed, 1);
        EXPECT_NE(first.core, second.core);
        EXPECT_TRUE(tell(second));  // done with its games, still ending its programs
        PinnedChild third = pinnedChild(pins);
        EXPECT_EQ(third.core, second.core) << "a process out of its games kept its core";
        for (PinnedChild* child : {&first, &second, &third}) end(*child);
        // Of the cores where as few play, a process keeps the one it was started on.
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (!CPU_ISSET(core, &cores.two)) continue;
            CorePins fresh;
            PinnedChild started = pinnedChild(fresh, core);
            EXPECT_EQ(started.core, core) << "a process started on core " << core << " moved";
            end(started);
        }
        cpu_set_t now;
        CPU_ZERO(&now);
        sched_getaffinity(0, sizeof now, &now);
        EXPECT_EQ(CPU_COUNT(&now), 2) << "the parent pinned itself";
    }
    cores.leave();
}

constexpr std::chrono::minutes NoTimeLimit{10};

std::vector<GameResult> runAll(const PoolSettings& settings, const PlayGame& play) {
    std::vector<GameResult> results;
    runGames(
        settings, play, [&results](const GameResult& r) { results.push_back(r); }, [](int) {});
    return results;
}

// Settings that give up after a minute, short of the results, should the pool never end.
PoolSettings bounded(int games, int jobs, std::chrono::milliseconds limit = NoTimeLimit) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    return {games, jobs, limit, [giveUp] { return std::chrono::steady_clock::now() > giveUp; }};
}

std::vector<GameResult> runAll(int count, int jobs, const PlayGame& play) {
    return runAll({count, jobs, NoTimeLimit, {}}, play);
}

// True when this process has no child left, running or waiting to be reaped.
bool noChildLeft() {
    const bool none = waitpid(-1, nullptr, WNOHANG) == -1;
    return none && errno == ECHILD;
}

// In a game's process: writes a line that is no result to every pipe it may write to, which
// is the one to the parent when the test holds no pipe of its own open.
void writeToEveryPipe() {
    for (int fd = 3; fd < 1024; ++fd) {
        struct stat info {};
        const int flags = fcntl(fd, F_GETFL);
        if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) && (flags & O_ACCMODE) == O_WRONLY) {
            if (write(fd, "not a result\n", 13) < 0) _exit(9);
        }
    }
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

// A stand-in game that also tells which process played it: its initial sum is the pid.
GameOutcome gameWithItsProcess(int game) {
    GameOutcome outcome = labelledGame(game);
    outcome.initialSum = static_cast<int>(getpid());
    return outcome;
}

// Game -> the process that played it, for the games with a result.
std::map<int, int> processes(const std::vector<GameResult>& results) {
    std::map<int, int> played;
    for (const GameResult& r : results) {
        if (r.outcome) played[r.game] = r.outcome->initialSum;
    }
    return played;
}

// Each game process runs the start of its batch once, before its first game: a start run
// once per game, or not in the child that plays, counts wrong.
TEST(ArenaPool, EachChildStartsItsBatchOnceBeforeItsFirstGame) {
    static int starts = 0;  // in each child, its own copy
    PoolSettings settings{40, 3, NoTimeLimit, {}};
    settings.maxBatch = 8;
    settings.atChildStart = [] { ++starts; };
    const std::vector<GameResult> results = runAll(settings, [](int game) {
        GameOutcome outcome = labelledGame(game);
        outcome.livingScore = starts;
        return outcome;
    });
    ASSERT_EQ(results.size(), 40u);
    for (const GameResult& r : results) {
        ASSERT_TRUE(r.outcome) << "game " << r.game << ": " << r.error;
        EXPECT_EQ(r.outcome->livingScore, 1) << "game " << r.game;
    }
    EXPECT_EQ(starts, 0) << "the parent ran a child's start";
}

// No game runs in the parent. A child plays a batch of games, up to maxBatch of them; with a
// batch of one, every game has a process of its own.
TEST(ArenaPool, GamesRunInChildrenInBatchesOfAtMostMaxBatch) {
    const int parent = static_cast<int>(getpid());
    const int games = 60;
    for (const int maxBatch : {1, 7, DefaultMaxBatch}) {
        SCOPED_TRACE("maxBatch " + std::to_string(maxBatch));
        const std::map<int, int> played =
            processes(runAll({games, 3, NoTimeLimit, {}, maxBatch}, gameWithItsProcess));
        ASSERT_EQ(played.size(), static_cast<std::size_t>(games));
        std::map<int, int> gamesOf;
        for (const auto& [game, pid] : played) {
            EXPECT_NE(pid, parent) << "game " << game << " ran in the parent";
            ++gamesOf[pid];
        }
        for (const auto& entry : gamesOf) EXPECT_LE(entry.second, maxBatch);
        if (maxBatch == 1) {
            EXPECT_EQ(gamesOf.size(), static_cast<std::size_t>(games));
        } else {
            EXPECT_LT(gamesOf.size(), static_cast<std::size_t>(games));
        }
    }
}

// A floor keeps the tail's batches from shrinking to one game each (a run with robot
// programs starts them in every child), yet never gives a job more than its even share.
TEST(ArenaPool, BatchesShrinkNoFurtherThanMinBatchNorPastAnEvenShare) {
    const int games = 60;
    const struct {
        int minBatch;
        std::size_t children;  // each playing games / children
    } cases[] = {{15, 4}, {100, 3}};
    for (const auto& c : cases) {
        PoolSettings settings{games, 3, NoTimeLimit, {}};
        settings.minBatch = c.minBatch;
        const std::map<int, int> played = processes(runAll(settings, gameWithItsProcess));
        ASSERT_EQ(played.size(), static_cast<std::size_t>(games)) << "minBatch " << c.minBatch;
        std::map<int, int> gamesOf;
        for (const auto& entry : played) ++gamesOf[entry.second];
        EXPECT_EQ(gamesOf.size(), c.children) << "minBatch " << c.minBatch;
        for (const auto& entry : gamesOf) {
            EXPECT_EQ(entry.second, games / static_cast<int>(c.children))
                << "minBatch " << c.minBatch << ": a child played " << entry.second << " games";
        }
    }
}

// The next batch for a given floor (the games of 2 ms at the run's pace): a remainder of at
// most half the floor joins it rather than cost a process of its own; a larger one, or one
// left by the least a batch of a run with programs holds, stays for a batch of its own.
TEST(PendingGames, AFewGamesLeftJoinTheBatchBeforeThem) {
    const struct {
        const char* name;
        int games, jobs, maxBatch, minBatch, floor;
        int size;
    } cases[] = {
        {"one game left of a floor of 20", 21, 1, 1024, 1, 20, 21},
        {"ten left of a floor of 20", 30, 1, 1024, 1, 20, 30},
        {"eleven left of a floor of 20", 31, 1, 1024, 1, 20, 20},
        {"72 left by the least batch of programs, 8 games in 2 ms", 200, 1, 1024, 128, 8, 128},
        {"no batch past the most a batch holds", 21, 1, 20, 1, 20, 20},
        {"a guided share leaves many", 1000, 2, 1024, 1, 20, 125},
    };
    for (const auto& c : cases) {
        const PendingGames pending(c.games, c.jobs, c.maxBatch, c.minBatch);
        const Batch batch = pending.next(c.floor);
        EXPECT_EQ(batch.first, 0) << c.name;
        EXPECT_EQ(batch.size(), c.size) << c.name;
    }
}

// Near the end of a run a batch is still given a couple of milliseconds of games, at the pace
// of the games so far, instead of shrinking to one game: games that cost next to nothing share
// their processes to the last one.
TEST(ArenaPool, QuickGamesShareTheirProcessesToTheEndOfTheRun) {
    const int games = 2000;
    const int jobs = 2;
    const auto began = std::chrono::steady_clock::now();
    const std::map<int, int> played =
        processes(runAll({games, jobs, NoTimeLimit, {}}, gameWithItsProcess));
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(played.size(), static_cast<std::size_t>(games));
    // The pace counts the processes' forks and exits too, which on a loaded machine under a
    // sanitizer take about a millisecond a game: there no game costs next to nothing, and the
    // last batches rightly hold one game each. A quarter of the 2 ms a batch is given near the
    // end leaves the pace near the end room to differ from the whole run's.
    const double paceMs = took.count() * jobs / games;
    if (paceMs > 0.5) {
        GTEST_SKIP() << "a game takes " << paceMs << " ms here at the run's pace, forks "
                     << "included: not quick enough for the last batches to hold several";
    }
    const int last = played.at(games - 1);
    const auto sharing = std::count_if(played.begin(), played.end(),
                                       [last](const auto& entry) { return entry.second == last; });
    EXPECT_GT(sharing, 1) << "the last game had a process of its own";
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

// One process's games each send another kind of body: an outcome whose bytes hold newlines
// and the words the parent looks for at the start of a body, a robot's fault of each kind and
// an error. Each comes back as what it was.
TEST(ArenaPool, OutcomesFaultsAndErrorsCrossThePipeAsSent) {
    const auto awkward = [](int game) {
        GameOutcome outcome = labelledGame(game);
        outcome.initialSum = '\n' | ('\n' << 8);
        outcome.robots[0].name = "fault 0 threw x";
        outcome.robots[1].forfeit = "error \n game 1 9";
        outcome.robots[1].lastWords = {"game 0 1", "", "fault 1 cheated"};
        return outcome;
    };
    const std::vector<GameResult> results = runAll(8, 1, [&awkward](int game) -> GameOutcome {
        switch (game % 4) {
            case 1: throw RobotFault(RobotFault::Kind::Threw, 1, "B", "threw from mine: x", {});
            case 2: throw RobotFault(RobotFault::Kind::Cheated, 0, "A", "changed the world", {});
            case 3: throw std::runtime_error("no world");
            default: return awkward(game);
        }
    });
    ASSERT_EQ(results.size(), 8u);
    for (const GameResult& r : results) {
        const std::string game = "game " + std::to_string(r.game);
        switch (r.game % 4) {
            case 0: {
                ASSERT_TRUE(r.outcome) << game << ": " << r.error;
                const GameOutcome sent = awkward(r.game);
                EXPECT_EQ(r.outcome->initialSum, sent.initialSum) << game;
                EXPECT_EQ(r.outcome->remainingSum, r.game) << game;
                EXPECT_EQ(r.outcome->robots[0].name, sent.robots[0].name) << game;
                EXPECT_EQ(r.outcome->robots[1].forfeit, sent.robots[1].forfeit) << game;
                EXPECT_EQ(r.outcome->robots[1].lastWords, sent.robots[1].lastWords) << game;
                break;
            }
            case 1:
                EXPECT_EQ(std::tie(r.loss, r.seat, r.error),
                          std::make_tuple(Loss::Threw, 1, std::string("threw from mine: x")))
                    << game;
                break;
            case 2:
                EXPECT_EQ(std::tie(r.loss, r.seat, r.error),
                          std::make_tuple(Loss::Cheated, 0, std::string("changed the world")))
                    << game;
                break;
            default:
                EXPECT_EQ(std::tie(r.loss, r.error),
                          std::make_tuple(Loss::Error, std::string("no world")))
                    << game;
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
    const LineUp list{"1", "2", "3", "4", "5"};
    for (const TurnOrder order : {TurnOrder::Rotation, TurnOrder::Race}) {
        SCOPED_TRACE(turnOrderName(order));
        const Plan plan{list, 77, order, 0};
        const std::vector<GameResult> results =
            runAll(10, 3, [&plan](int game) { return playSeatedGame(plan, game); });
        ASSERT_EQ(results.size(), 10u);
        for (const GameResult& r : results) {
            ASSERT_TRUE(r.outcome) << r.error;
            EXPECT_TRUE(pointsConserved(*r.outcome)) << "game " << r.game;
            const LineUp seats = seatOrder(list, r.game);
            ASSERT_EQ(r.outcome->robots.size(), seats.size());
            for (std::size_t s = 0; s < seats.size(); ++s) {
                EXPECT_EQ(r.outcome->robots[s].name, strategyOf(seats[s]).name)
                    << "game " << r.game << " seat " << s;
            }
        }
    }
}

// A seeded game in rotation is the same whether its child played games before it or not:
// games played in batches give the outcomes they give with a process each.
TEST(ArenaPool, BatchedSeededGamesEqualGamesPlayedOneProcessEach) {
    const Plan plan{{"1", "2", "3", "4", "5"}, 2024, TurnOrder::Rotation, 0};
    const PlayGame play = [&plan](int game) { return playSeatedGame(plan, game); };
    const auto byGame = [](std::vector<GameResult> results) {
        std::sort(results.begin(), results.end(),
                  [](const GameResult& a, const GameResult& b) { return a.game < b.game; });
        return results;
    };
    constexpr int Games = 30;
    const std::vector<GameResult> alone = byGame(runAll({Games, 2, NoTimeLimit, {}, 1}, play));
    const std::vector<GameResult> batched =
        byGame(runAll({Games, 2, NoTimeLimit, {}, DefaultMaxBatch}, play));
    ASSERT_EQ(alone.size(), static_cast<std::size_t>(Games));
    ASSERT_EQ(batched.size(), static_cast<std::size_t>(Games));
    for (int game = 0; game < Games; ++game) {
        ASSERT_TRUE(alone[game].outcome && batched[game].outcome) << "game " << game;
        const GameOutcome& a = *alone[game].outcome;
        const GameOutcome& b = *batched[game].outcome;
        EXPECT_EQ(std::tie(a.initialSum, a.remainingSum, a.deadScore, a.stalled),
                  std::tie(b.initialSum, b.remainingSum, b.deadScore, b.stalled))
            << "game " << game;
        ASSERT_EQ(a.robots.size(), b.robots.size());
        for (std::size_t i = 0; i < a.robots.size(); ++i) {
            const RobotOutcome& x = a.robots[i];
            const RobotOutcome& y = b.robots[i];
            EXPECT_EQ(std::tie(x.name, x.score, x.hp, x.alive, x.turns),
                      std::tie(y.name, y.score, y.hp, y.alive, y.turns))
                << "game " << game << " robot " << i;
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
        const std::vector<GameResult> results =
            runAll(bounded(4, 4, std::chrono::seconds(1)), [hang](int game) {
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

// A game that fails in the middle of its child's batch costs that game alone: it is reported
// without a result (or with its error), and every other game of the batch is still played,
// by the same child when the game only threw, by a new one when the child is gone.
TEST(ArenaPool, AGameThatFailsInTheMiddleOfABatchLosesOnlyItself) {
    const struct {
        const char* name;
        void (*fail)();
        const char* error;
        bool childGoesOn;
    } cases[] = {
        {"throws", [] { throw std::runtime_error("robot thread failed"); }, "robot thread failed",
         true},
        {"is killed", [] { kill(getpid(), SIGKILL); },
         "no result: the game process killed by signal 9", false},
        {"exits silently", [] { _exit(3); }, "no result: the game process exited with status 3",
         false},
        {"exits with status 0", [] { _exit(0); },
         "no result: the game process exited with status 0", false},
        {"writes what is not a result", writeToEveryPipe,
         "no result: the game process sent output that is not a result", false},
    };
    // One job and many games: the first batch holds games 0 to 9 at least.
    constexpr int Games = 40;
    constexpr int Failing = 5;
    for (const bool byPipe : {false, true}) {
        for (const auto& c : cases) {
            // A child with a ring has no pipe to the parent for its robots to write into.
            if (!byPipe && c.fail == writeToEveryPipe) continue;
            SCOPED_TRACE(std::string(c.name) + (byPipe ? ", results by pipe" : ", by ring"));
            const auto fail = c.fail;
            PoolSettings settings = bounded(Games, 1);
            settings.resultsByPipe = byPipe;
            const std::vector<GameResult> results = runAll(settings, [fail](int game) {
                if (game == Failing) fail();
                return gameWithItsProcess(game);
            });
            ASSERT_EQ(results.size(), static_cast<std::size_t>(Games));
            std::set<int> seen;
            for (const GameResult& r : results) {
                EXPECT_TRUE(seen.insert(r.game).second) << "game " << r.game << " came twice";
                if (r.game == Failing) {
                    EXPECT_FALSE(r.outcome);
                    EXPECT_EQ(r.error.find(c.error), 0u) << r.error;
                } else {
                    EXPECT_TRUE(r.outcome) << "game " << r.game << ": " << r.error;
                }
            }
            std::map<int, int> played = processes(results);
            EXPECT_EQ(played[0], played[Failing - 1]) << "the failing game was not inside a batch";
            EXPECT_EQ(played[Failing - 1] == played[Failing + 1], c.childGoesOn);
            EXPECT_TRUE(noChildLeft());
        }
    }
}

// The time limit holds for each game of a batch, from the moment the one before it ended: a
// batch may take longer than the limit as long as each of its games takes less, and a game
// that hangs inside a batch is killed at the limit while the rest of the batch is played.
TEST(ArenaPool, TheTimeLimitHoldsForEachGameOfABatch) {
    constexpr int Games = 40;
    constexpr int Slow = 4;     // games 0 to 3 take 150 ms each, 600 ms in all
    constexpr int Hanging = 6;  // never ends
    const std::vector<GameResult> results =
        runAll(bounded(Games, 1, std::chrono::milliseconds(400)), [](int game) {
            if (game < Slow) usleep(150'000);
            while (game == Hanging) pause();
            return gameWithItsProcess(game);
        });
    ASSERT_EQ(results.size(), static_cast<std::size_t>(Games));
    for (const GameResult& r : results) {
        if (r.game == Hanging) {
            EXPECT_FALSE(r.outcome);
            EXPECT_EQ(r.error,
                      "no result: the game ran longer than the limit of 400 ms; its process was "
                      "killed");
        } else {
            EXPECT_TRUE(r.outcome) << "game " << r.game << ": " << r.error;
        }
    }
    std::map<int, int> played = processes(results);
    EXPECT_EQ(played[0], played[Hanging - 1]) << "the slow games were not one batch";
    EXPECT_NE(played[Hanging - 1], played[Hanging + 1]);
    EXPECT_TRUE(noChildLeft());
}

// A game lost with its process, killed past the time limit or dead of its own, carries what
// its robot programs last wrote to their standard error as the process left it, seat by seat;
// the games with a result carry none, nor a game whose process sent what is no result, which
// may have played on into another game before it was killed.
TEST(ArenaPool, AGameLostWithItsProcessKeepsItsProgramsLastLines) {
    const struct {
        const char* name;
        void (*fail)();
        bool kept;
    } cases[] = {
        {"hangs past the limit",
         [] {
             while (true) pause();
         },
         true},
        {"is killed", [] { kill(getpid(), SIGKILL); }, true},
        {"writes what is not a result", writeToEveryPipe, false},
    };
    constexpr int Failing = 2;
    const std::vector<SeatWords> written{
        {1, {"earlier", "Traceback (most recent call last):", "  oops"}}, {3, {"half a line"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fail = c.fail;
        const std::vector<SeatWords> expected = c.kept ? written : std::vector<SeatWords>{};
        PoolSettings settings = bounded(6, 1, std::chrono::milliseconds(500));
        settings.resultsByPipe = c.fail == writeToEveryPipe;  // only a pipe takes such output
        const std::vector<GameResult> results =
            runAll(settings, [fail](int game) {
                // A child may find no slot free while the one before it waits to be reaped.
                StderrTail* const tail = childStderrTail();
                if (!tail && game != Failing) return labelledGame(game);
                if (!tail) _exit(9);
                tail->clear();
                tail->add(1, "earlier\n");
                if (game != Failing) return labelledGame(game);
                tail->add(1, "Traceback (most recent call last):\n  oo");
                tail->add(3, "half a line");
                tail->add(1, "ps\n");
                fail();
                return labelledGame(game);
            });
        ASSERT_EQ(results.size(), 6u);
        for (const GameResult& r : results) {
            if (r.game == Failing) {
                EXPECT_FALSE(r.outcome);
                EXPECT_EQ(r.lastWords, expected) << r.error;
            } else {
                EXPECT_TRUE(r.outcome) << "game " << r.game << ": " << r.error;
                EXPECT_TRUE(r.lastWords.empty()) << "game " << r.game;
            }
        }
        EXPECT_TRUE(noChildLeft());
    }
}

// A ring in memory shared with the children the test forks, as the pool's slots are.
class SharedRing {
public:
    SharedRing() {
        void* const memory = mmap(nullptr, sizeof(ResultRing), PROT_READ | PROT_WRITE,
                                  MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) ring_ = new (memory) ResultRing();
    }
    ~SharedRing() {
        if (ring_) munmap(ring_, sizeof(ResultRing));
    }
    SharedRing(const SharedRing&) = delete;
    SharedRing& operator=(const SharedRing&) = delete;
    ResultRing* operator->() const { return ring_; }
    explicit operator bool() const { return ring_ != nullptr; }

private:
    ResultRing* ring_ = nullptr;
};

// Message `i` of a stream, of a length that varies, so that messages end all over the ring.
std::string ringMessage(int i) {
    const std::string padding(static_cast<std::size_t>(i % 97), 'x');
    return "message " + std::to_string(i) + " " + padding + "\n";
}

// A child's messages reach the parent whole and in order, several ringfuls of them while the
// parent takes them as they come, and what the child wrote before it was killed is still there
// after it.
TEST(ResultRing, CarriesAChildsMessagesInOrderAndKeepsThemPastItsDeath) {
    SharedRing ring;
    ASSERT_TRUE(ring) << "no shared mapping";
    constexpr int Messages = 40'000;  // about four ringfuls
    std::string expected;
    for (int i = 0; i < Messages; ++i) expected += ringMessage(i);
    ASSERT_GT(expected.size(), 3 * ResultRing::Capacity);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < Messages; ++i) {
            if (!ring->put(ringMessage(i), parent)) _exit(1);
        }
        kill(getpid(), SIGKILL);  // dies at once, with nothing flushed on its way out
    }
    std::string taken;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < giveUp) {
        ASSERT_TRUE(ring->takeInto(taken));
        usleep(200);
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    ASSERT_TRUE(ring->takeInto(taken));
    EXPECT_EQ(taken.size(), expected.size());
    EXPECT_TRUE(taken == expected) << "the stream differs";
}

// A child whose ring stays full while its parent is gone gives up instead of waiting for
// ever; and a ring whose counters were written over is refused, not read past its end.
TEST(ResultRing, AWriterWhoseParentIsGoneGivesUpAndBadCountersAreRefused) {
    SharedRing ring;
    ASSERT_TRUE(ring) << "no shared mapping";
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t middle = fork();
    if (middle == 0) {
        const pid_t maker = getpid();
        const pid_t writer = fork();
        if (writer == 0) {
            close(report[0]);
            const std::string ringful(ResultRing::Capacity, 'x');
            // The first fills the ring; the second waits for room until `middle` has gone.
            const bool first = ring->put(ringful, maker);
            const bool second = ring->put("more", maker);
            const char said = first && !second ? 'y' : 'n';
            if (write(report[1], &said, 1) != 1) _exit(1);
            _exit(0);
        }
        _exit(0);  // its writer is left waiting, with a parent that is no longer this process
    }
    close(report[1]);
    waitpid(middle, nullptr, 0);
    pollfd answer{report[0], POLLIN, 0};
    ASSERT_EQ(poll(&answer, 1, 30'000), 1) << "the writer still waits for room";
    char said = 0;
    EXPECT_EQ(read(report[0], &said, 1), 1);
    EXPECT_EQ(said, 'y');
    // The writer's end of the pipe closes as it exits; this process reaps it if it adopted it
    // (a pool makes it the reaper of its orphans).
    while (read(report[0], &said, 1) > 0) {
    }
    close(report[0]);
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }

    std::string taken;
    ASSERT_TRUE(ring->takeInto(taken));
    EXPECT_EQ(taken.size(), ResultRing::Capacity);
    // The child's end of the ring said to hold more than a ringful, or less than was taken.
    struct Counters {
        std::uint64_t written;
        char pad[56];
        std::uint64_t taken;
    };
    static_assert(sizeof(std::atomic<std::uint64_t>) == sizeof(std::uint64_t));
    auto* counters = reinterpret_cast<Counters*>(ring.operator->());
    for (const std::uint64_t written :
         {counters->taken + ResultRing::Capacity + 1, counters->taken - 1}) {
        counters->written = written;
        EXPECT_FALSE(ring->takeInto(taken)) << "written " << written;
    }
}

// The tail keeps each seat's last lines as the pieces read make them: a line may come in
// several pieces, and a piece may hold several lines or end within one.
TEST(StderrTail, KeepsTheLastLinesOfEachSeatAsThePiecesMakeThem) {
    std::string many;
    std::vector<std::string> lastOfMany;
    for (int line = 0; line < 25; ++line) {
        many += "line " + std::to_string(line) + "\n";
        if (line >= 5) lastOfMany.push_back("line " + std::to_string(line));
    }
    std::vector<std::string> afterMany(lastOfMany.begin() + 2, lastOfMany.end());
    afterMany.insert(afterMany.end(), {"a", "b"});
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing written", {}, {}},
        {"a line in pieces", {"ab", "c\nd", "e\n"}, {"abc", "de"}},
        {"a last piece without a newline", {"a\nb"}, {"a", "b"}},
        {"empty lines", {"\n\nx\n"}, {"", "", "x"}},
        {"only the last 20 lines", {many}, lastOfMany},
        {"the ring wrapped more than once", {many, "a\n", "b"}, afterMany},
        {"a long line cut, the next whole",
         {std::string(150, 'x'), std::string(150, 'y') + "\nnext\n"},
         {std::string(150, 'x') + std::string(50, 'y'), "next"}},
    };
    for (const auto& c : cases) {
        StderrTail tail;
        for (const std::string& piece : c.pieces) tail.add(2, piece);
        EXPECT_EQ(tail.lines(2), c.lines) << c.name;
        EXPECT_EQ(tail.lines(1), std::vector<std::string>{}) << c.name;
        std::vector<SeatWords> written;
        if (!c.lines.empty()) written.push_back({2, c.lines});
        EXPECT_EQ(tail.written(), written) << c.name;
        tail.clear();
        EXPECT_EQ(tail.written(), std::vector<SeatWords>{}) << c.name << ", cleared";
    }
    // A seat the game cannot have is not kept.
    StderrTail tail;
    tail.add(-1, "x\n");
    tail.add(StderrTail::Seats, "x\n");
    EXPECT_EQ(tail.written(), std::vector<SeatWords>{});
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
