// The score report and the thread timing report.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Game.h"
#include "GameTestAccess.h"

namespace quarlow {
namespace {

// Fills a game with robots and compares a printed report with the exact text expected. Rows follow
// the order in which the robots were placed, so reordering the place calls changes the expected
// text. The robots share one cell, which does no harm because nothing moves or fights here.
class GameReportsTest : public ::testing::Test {
protected:
    Robot& place(int type) { return GameTestAccess::addRobot(game_, type, 0, 0); }

    std::istringstream in_;
    std::ostringstream out_;
    Game game_{in_, out_, Game::Pause{0}};
};

TEST_F(GameReportsTest, ScoresListEveryRobotWithDeadMarkedAfterItsHitPoints) {
    Robot& untouched = place(1);
    untouched.addScore(12);
    Robot& dead = place(2);
    // A dead robot keeps its score in the report.
    dead.addScore(7);
    dead.takeDamage(100);
    Robot& hurt = place(4);
    hurt.takeDamage(55);
    place(1);  // a second robot of one type has a line of its own
    GameTestAccess::printScores(game_);
    EXPECT_EQ(out_.str(),
              "\n--- Scores ---\n"
              "SortBot score= 12 hp=100\n"
              "DigDeepBot score= 7 hp=0[DEAD]\n"
              "SmartBot score= 0 hp=45\n"
              "SortBot score= 0 hp=100\n");
}

TEST_F(GameReportsTest, TimingListsEachThreadInMillisecondsFromIndexZero) {
    place(1);
    place(5);
    place(3);
    place(2);
    using Seconds = Timer::Duration;
    // Times are matched to robots by position, so there is one for each robot placed. 0.5234567
    // seconds prints as 523.457, six significant digits, while 1.5 prints as a plain 1500.
    GameTestAccess::setThreadTimes(
        game_, {Seconds{1.5f}, Seconds{0.5234567f}, Seconds{0.0f}, Seconds{0.012f}});
    GameTestAccess::printResults(game_);
    EXPECT_EQ(out_.str(),
              "\n--- Thread Timing ___\n"
              "Thread 0 [SortBot]: 1500ms\n"
              "Thread 1 [LookaheadBot]: 523.457ms\n"
              "Thread 2 [RandomBot]: 0ms\n"
              "Thread 3 [DigDeepBot]: 12ms\n");
}

}  // namespace
}  // namespace quarlow
