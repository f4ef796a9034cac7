// Whole games with the real robot threads, on chosen worlds: how the threaded phase ends, what
// it logs, and that every point and every death is accounted for once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "BaseRobot.h"
#include "Game.h"
#include "GameTestAccess.h"
#include "TestText.h"
#include "TestWorlds.h"

namespace quarlow {
namespace {

constexpr int SortBotType = 1;
constexpr int DigDeepBotType = 2;
constexpr int SmartBotType = 4;
constexpr int LookaheadBotType = 5;

const std::string StallLine = "[STALL] No living robot can mine the remaining points. Game over.";
const std::string ScoresHeading = "\n--- Scores ---\n";

// Runs `play` on another thread and waits for it. A game still running after a minute is taken
// to hang: the test fails and the process ends, since the game's threads cannot be joined.
template <typename Play>
void runBounded(Play play) {
    std::future<void> done = std::async(std::launch::async, play);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the game did not end within 60 seconds";
        std::fflush(stdout);
        std::quick_exit(EXIT_FAILURE);
    }
    done.get();  // rethrows what the game threw
}

using testing::linesOf;

int countLines(const std::vector<std::string>& lines, const std::regex& pattern) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return std::regex_match(l, pattern);
    }));
}

// The lines a game logged between its world view and its score report.
std::vector<std::string> turnLog(const std::string& output, const std::string& view) {
    const std::size_t from = output.find(view);
    const std::size_t to = output.find(ScoresHeading);
    if (from == std::string::npos || to == std::string::npos) {
        ADD_FAILURE() << "no world view or score report in:\n" << output;
        return {};
    }
    const std::size_t start = from + view.size();
    return linesOf(output.substr(start, to - start));
}

std::string viewOf(Game& game) {
    std::ostringstream view;
    GameTestAccess::world(game).display(GameTestAccess::robots(game), view);
    return view.str();
}

// What every finished game must show: each dead robot recorded exactly once, by one "[DEAD]"
// line, and the conservation check holding.
void expectEveryDeathRecordedOnce(const Game& game, const std::string& output) {
    const std::vector<std::string> lines = linesOf(output);
    int dead = 0;
    for (const auto& robot : GameTestAccess::robots(game)) dead += robot->isAlive() ? 0 : 1;
    static const std::regex deathLine(
        R"(\[DEAD\] \w+ (final score \d+ recorded\.|killed by  effect; score recorded\.))");
    EXPECT_EQ(countLines(lines, deathLine), dead) << output;
    EXPECT_EQ(GameTestAccess::deadRobotScores(game).size(), static_cast<std::size_t>(dead));
    const GameOutcome& outcome = game.outcome();
    EXPECT_TRUE(game.conserved()) << output;
    EXPECT_EQ(outcome.initialSum, outcome.livingScore + outcome.deadScore + outcome.remainingSum);
    EXPECT_NE(output.find("Conservation check: OK\n"), std::string::npos) << output;
}

class GameRunTest : public ::testing::Test {
protected:
    void setWorld(const std::vector<testing::ColumnAt>& columns) {
        GameTestAccess::setWorld(game_, testing::worldOf(columns));
    }
    Robot& place(int type, int x, int y) { return GameTestAccess::addRobot(game_, type, x, y); }
    // Plays the game with the robots placed so far.
    void play() {
        runBounded([this] { game_.run({}); });
    }

    std::istringstream in_;
    std::ostringstream out_;
    Game game_{in_, out_, Game::Pause{0}};
};

std::string conservationBlock(int initial, int living, int dead, int remaining, bool ok) {
    return "\n--- Conservation Check ---\nInitial world sum   :" + std::to_string(initial) +
           "\nLiving robot scores :" + std::to_string(living) +
           "\nDead robot score    :" + std::to_string(dead) +
           "\nRemaining world sum :" + std::to_string(remaining) +
           "\nConserved total     :" + std::to_string(living + dead + remaining) +
           "\nConservation check: " + (ok ? "OK" : "MISMATCH") + "\n";
}

TEST_F(GameRunTest, EmptyWorldEndsEveryThreadSilently) {
    in_.str("5\n1\n2\n3\n4\n5\n");
    setWorld({});
    runBounded([this] { game_.run(); });
    const std::string output = out_.str();

    std::string dialogue = "=== PARALLEL QUARLOW ===\n\nNumber of robots (5-10): ";
    for (int i = 1; i <= 5; ++i) {
        dialogue += "Robot " + std::to_string(i) +
                    ":\n  Type (1=SortBot  2=DigDeepBot  3=RandomBot  4=SmartBot  "
                    "5=LookaheadBot): ";
    }
    const std::string expectedStart = dialogue + "Initial world sum: 0\n" + viewOf(game_) +
                                      ScoresHeading +
                                      "SortBot score= 0 hp=100\n"
                                      "DigDeepBot score= 0 hp=100\n"
                                      "RandomBot score= 0 hp=100\n"
                                      "SmartBot score= 0 hp=100\n"
                                      "LookaheadBot score= 0 hp=100\n"
                                      "\n--- Thread Timing ___\n";
    ASSERT_TRUE(output.starts_with(expectedStart)) << output;
    const std::vector<std::string> timing = linesOf(output.substr(
        expectedStart.size(), output.find("\n\n", expectedStart.size()) - expectedStart.size()));
    const char* const names[] = {"SortBot", "DigDeepBot", "RandomBot", "SmartBot", "LookaheadBot"};
    ASSERT_EQ(timing.size(), 5u) << output;
    for (int i = 0; i < 5; ++i) {
        const std::regex line("Thread " + std::to_string(i) + " \\[" + names[i] +
                              "\\]: [0-9.e+-]+ms");
        EXPECT_TRUE(std::regex_match(timing[i], line)) << timing[i];
    }
    EXPECT_TRUE(output.ends_with(conservationBlock(0, 0, 0, 0, true))) << output;
    EXPECT_EQ(GameTestAccess::round(game_), 0);
    EXPECT_TRUE(game_.conserved());
    EXPECT_FALSE(game_.outcome().stalled);
}

// Every column averages 4 or less and holds no hazard, so no SmartBot ever mines: only their
// moves and their fights change anything, until the game stalls.
std::vector<testing::ColumnAt> poorWorld() {
    std::vector<testing::ColumnAt> columns;
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 5; ++y) columns.push_back({x, y, {(x + 2 * y) % 5 + 1, 3, 2}});
    }
    return columns;
}

TEST(GameStallRun, OnlySmartBotsOnAPoorWorldStallOnceAndKeepThePoints) {
    for (const int robots : {5, 10}) {
        std::istringstream in;
        std::ostringstream out;
        Game game(in, out, Game::Pause{0});
        GameTestAccess::setWorld(game, testing::worldOf(poorWorld()));
        const std::vector<int> types(robots, SmartBotType);
        runBounded([&] { game.run(types); });
        const std::string output = out.str();
        const std::vector<std::string> lines = linesOf(output);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), StallLine), 1) << robots << " robots:\n"
                                                                        << output;
        EXPECT_EQ(countLines(lines, std::regex(".* mined [1-9][0-9]* points\\.")), 0)
            << robots << " robots";
        const GameOutcome& outcome = game.outcome();
        EXPECT_TRUE(outcome.stalled) << robots << " robots";
        EXPECT_GT(outcome.remainingSum, 0) << robots << " robots";
        EXPECT_EQ(outcome.remainingSum, outcome.initialSum) << robots << " robots";
        EXPECT_NE(output.find("Remaining world sum :" + std::to_string(outcome.initialSum)),
                  std::string::npos);
        expectEveryDeathRecordedOnce(game, output);
    }
}

// A robot placed on a chosen cell.
struct Placed {
    int type;
    int x;
    int y;
};

struct OutOfReachCase {
    const char* name;
    std::vector<testing::ColumnAt> columns;
    std::vector<Placed> robots;
};

// A LookaheadBot sees its column, its neighbours and theirs, nothing further: with every point
// farther away it stays put and takes nothing, until the game stalls. SortBots, DigDeepBots and
// RandomBots never stall: while points remain, each of their turns removes a cell of their own
// column or steps toward the nearest column holding a point.
TEST(GameStallRun, LookaheadBotsOutOfReachOfEveryPointStallOnceAndKeepThePoints) {
    const OutOfReachCase cases[] = {
        {"two LookaheadBots, the points three steps away",
         {{2, 4, {9, 8}}},
         {{LookaheadBotType, 0, 0}, {LookaheadBotType, 4, 0}}},
        {"a hazard under one of them is spent first",
         {{2, 4, {9, 8}}, {0, 0, {-3}}},
         {{LookaheadBotType, 0, 0}, {LookaheadBotType, 4, 0}}},
        {"a LookaheadBot and a SmartBot",
         {{2, 4, {9, 8}}},
         {{LookaheadBotType, 0, 0}, {SmartBotType, 4, 0}}},
    };
    for (const OutOfReachCase& c : cases) {
        std::istringstream in;
        std::ostringstream out;
        Game game(in, out, Game::Pause{0});
        GameTestAccess::setWorld(game, testing::worldOf(c.columns));
        for (const Placed& p : c.robots) GameTestAccess::addRobot(game, p.type, p.x, p.y);
        runBounded([&] { game.run({}); });
        const std::string output = out.str();
        const std::vector<std::string> lines = linesOf(output);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), StallLine), 1) << c.name << ":\n"
                                                                        << output;
        const GameOutcome& outcome = game.outcome();
        EXPECT_TRUE(outcome.stalled) << c.name;
        EXPECT_EQ(outcome.remainingSum, 17) << c.name;
        EXPECT_EQ(outcome.initialSum, 17) << c.name;
        for (std::size_t i = 0; i < c.robots.size(); ++i) {
            const Robot& robot = *GameTestAccess::robots(game)[i];
            EXPECT_EQ(std::pair(robot.getX(), robot.getY()),
                      std::pair(c.robots[i].x, c.robots[i].y))
                << c.name << ": robot " << i << " moved";
        }
        expectEveryDeathRecordedOnce(game, output);
    }
}

TEST(GameCombatRun, ARobotKilledInCombatIsRecordedOnceAndCountedOnce) {
    // Two SmartBots diagonally adjacent, each on a column it mines at once; the only other
    // points, on (4, 4), are too poor to mine and out of their way. Once their columns are
    // empty they stand still and fight until one of them dies, and then the game stalls.
    constexpr int Games = 10;
    for (int g = 0; g < Games; ++g) {
        std::istringstream in;
        std::ostringstream out;
        Game game(in, out, Game::Pause{0});
        GameTestAccess::setWorld(game, testing::worldOf({{1, 1, {9}}, {2, 2, {9}}, {4, 4, {1}}}));
        Robot& first = GameTestAccess::addRobot(game, SmartBotType, 1, 1);
        Robot& second = GameTestAccess::addRobot(game, SmartBotType, 2, 2);
        runBounded([&] { game.run({}); });
        const std::string output = out.str();
        const std::vector<std::string> lines = linesOf(output);

        ASSERT_NE(first.isAlive(), second.isAlive()) << "game " << g << ":\n" << output;
        const Robot& dead = first.isAlive() ? second : first;
        const Robot& living = first.isAlive() ? first : second;
        const std::string deathLine =
            "[DEAD] SmartBot final score " + std::to_string(dead.getScore()) + " recorded.";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), deathLine), 1) << "game " << g << ":\n"
                                                                        << output;
        EXPECT_EQ(countLines(lines, std::regex(R"(\[DEAD\].*)")), 1) << "game " << g;
        EXPECT_EQ(countLines(lines, std::regex(R"(SmartBot attacked SmartBotfor .* \[DEAD\])")), 1)
            << "game " << g;
        EXPECT_EQ(GameTestAccess::deadRobotScores(game), std::vector<int>{dead.getScore()});
        const GameOutcome& outcome = game.outcome();
        EXPECT_EQ(outcome.deadScore, dead.getScore()) << "game " << g;
        EXPECT_EQ(outcome.livingScore, living.getScore()) << "game " << g;
        EXPECT_EQ(outcome.initialSum, 19) << "game " << g;
        EXPECT_TRUE(outcome.stalled) << "game " << g;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), StallLine), 1) << "game " << g;
        expectEveryDeathRecordedOnce(game, output);
    }
}

TEST_F(GameRunTest, HazardDeathEndsTheRobotsTurnAndItsThread) {
    // The robot mines (3, 2), then heads for the 9 under the -3 on (2, 2), which kills it.
    setWorld({{3, 2, {4}}, {2, 2, {9, -3}}});
    place(DigDeepBotType, 3, 2).takeDamage(70);
    const std::string view = viewOf(game_);
    play();
    const std::string output = out_.str();
    const std::vector<std::string> expectedLog = {
        "DigDeepBot mined 4 points.", "[EFFECT -3] DigDeepBot takes 30 HP damage. HP=0",
        "[DEAD] DigDeepBot killed by  effect; score recorded."};
    EXPECT_EQ(turnLog(output, view), expectedLog);
    EXPECT_NE(output.find(ScoresHeading + "DigDeepBot score= 4 hp=0[DEAD]\n"), std::string::npos)
        << output;
    EXPECT_TRUE(output.ends_with(conservationBlock(13, 0, 4, 9, true))) << output;
    EXPECT_EQ(GameTestAccess::deadRobotScores(game_), std::vector<int>{4});
}

TEST_F(GameRunTest, ScoreFromOutsideTheWorldShowsAsAMismatch) {
    setWorld({{0, 0, {-1}}});
    place(DigDeepBotType, 0, 0).addScore(5);
    play();
    EXPECT_TRUE(out_.str().ends_with(conservationBlock(0, 5, 0, 0, false))) << out_.str();
    EXPECT_FALSE(game_.conserved());
}

// A thread rests the pause after every turn it played, except perhaps its last (a robot that
// dies in its own turn ends at once), so its run time is at least the pause times its turns
// minus one. Only a lower bound: a loaded machine makes the threads slower, never faster.
TEST(GamePause, EveryThreadRestsThePauseAfterEachTurn) {
    constexpr Game::Pause Pause{5000};
    constexpr float PauseMs = Pause.count() / 1000.0f;
    std::istringstream in;
    std::ostringstream out;
    Game game(in, out, Pause);
    // Four SortBots far apart, each on ten points of 1: about ten turns each, no fights.
    const std::pair<int, int> corners[] = {{0, 0}, {4, 4}, {0, 4}, {4, 0}};
    std::vector<testing::ColumnAt> columns;
    for (const auto& [x, y] : corners) columns.push_back({x, y, World::Column(10, 1)});
    GameTestAccess::setWorld(game, testing::worldOf(columns));
    for (const auto& [x, y] : corners) GameTestAccess::addRobot(game, SortBotType, x, y);
    runBounded([&] { game.run({}); });

    int mostTurns = 0;
    for (std::size_t i = 0; i < game.outcome().robots.size(); ++i) {
        const RobotOutcome& robot = game.outcome().robots[i];
        EXPECT_GE(robot.milliseconds, static_cast<float>(robot.turns - 1) * PauseMs)
            << "thread " << i << " played " << robot.turns << " turns";
        mostTurns = std::max(mostTurns, robot.turns);
    }
    EXPECT_GE(mostTurns, 2) << "no thread played two turns, so no pause was checked";
}

struct RandomGameCase {
    const char* input;
    int robots;
};

TEST(GameRandomRun, RandomGamesAccountForEveryPoint) {
    const RandomGameCase cases[] = {
        {"5\n1\n2\n3\n4\n5\n", 5},
        {"10\n1 2 3 4 5 1 2 3 4 5\n", 10},
        {"10\n3 3 3 3 3 3 3 3 3 3\n", 10},
    };
    for (const RandomGameCase& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        Game game(in, out, Game::Pause{0});
        runBounded([&] { game.run(); });
        EXPECT_EQ(game.outcome().robots.size(), static_cast<std::size_t>(c.robots));
        expectEveryDeathRecordedOnce(game, out.str());
    }
}

// A robot that stays put and takes nothing; its mine throws at its `failAt`-th call. Every throw
// is noted in `thrown` (mine runs under the game's turn mutex, so the list needs no lock).
class JammedBot : public BaseRobot {
public:
    JammedBot(int x, int y, int failAt, std::vector<std::string>& thrown)
        : BaseRobot("JammedBot", x, y), failAt_(failAt), thrown_(thrown) {}

    int decideNextMove(const World&) const override { return DirStay; }
    int mine(World&) override {
        if (++calls_ < failAt_) return 0;
        const std::string message =
            "drill jammed at (" + std::to_string(x_) + "," + std::to_string(y_) + ")";
        thrown_.push_back(message);
        throw std::runtime_error(message);
    }

private:
    int failAt_;
    int calls_ = 0;
    std::vector<std::string>& thrown_;
};

// A robot that steps right and left for ever and takes nothing: its turns are never quiet, so a
// game with one never ends by itself while points remain.
class PacingBot : public BaseRobot {
public:
    PacingBot(int x, int y) : BaseRobot("PacingBot", x, y) {}

    int decideNextMove(const World&) const override {
        right_ = !right_;
        return right_ ? DirRight : DirLeft;
    }
    int mine(World&) override { return 0; }

private:
    mutable bool right_ = false;
};

class GameFailureTest : public GameRunTest {
protected:
    GameFailureTest() {
        setWorld({{4, 4, {1}}});
        for (const auto& [x, y] : {std::pair{0, 0}, {0, 4}, {3, 0}}) {
            GameTestAccess::addRobot(game_, std::make_unique<PacingBot>(x, y));
        }
    }
    void addJammed(int x, int y, int failAt) {
        GameTestAccess::addRobot(game_, std::make_unique<JammedBot>(x, y, failAt, thrown_));
    }
    // Plays the game and returns the message of the exception it ended with.
    std::string playToFailure() {
        try {
            play();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        ADD_FAILURE() << "the game ended without an exception";
        return "";
    }

    std::vector<std::string> thrown_;
};

TEST_F(GameFailureTest, ARobotThreadsExceptionReachesTheCallerAfterEveryThreadEnded) {
    addJammed(2, 2, 3);
    EXPECT_EQ(playToFailure(), "drill jammed at (2,2)");
    // Each thread stores its time as the last thing it does, so every one has finished.
    for (const Timer::Duration time : GameTestAccess::threadTimes(game_)) {
        EXPECT_GT(time.count(), 0.0f);
    }
    EXPECT_EQ(out_.str().find(ScoresHeading), std::string::npos) << out_.str();
}

TEST_F(GameFailureTest, NoRobotPlaysAfterTheFirstFailure) {
    for (const auto& [x, y] : {std::pair{2, 2}, {2, 1}, {2, 3}, {1, 2}, {3, 2}, {4, 2}}) {
        addJammed(x, y, 1);
    }
    const std::string message = playToFailure();
    ASSERT_EQ(thrown_.size(), 1u) << "more than one robot played after the first failure";
    EXPECT_EQ(message, thrown_.front());
}

TEST_F(GameFailureTest, AThreadThatCannotStartEndsTheStartedOnesFirst) {
    // The pacing robots never stop by themselves: only the order to stop ends their threads,
    // and a game that failed to give it would hang here instead of throwing.
    GameTestAccess::failThreadStartsFrom(game_, 2);
    EXPECT_THROW(play(), std::system_error);
    const std::vector<Timer::Duration>& times = GameTestAccess::threadTimes(game_);
    EXPECT_GT(times[0].count(), 0.0f);
    EXPECT_GT(times[1].count(), 0.0f);
    EXPECT_EQ(times[2].count(), 0.0f);
    EXPECT_EQ(out_.str().find(ScoresHeading), std::string::npos) << out_.str();
}

}  // namespace
}  // namespace quarlow
