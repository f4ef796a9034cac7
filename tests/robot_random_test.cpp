// RandomBot digs a random number of cells, 1 to 9, each call. Its draws are checked by
// properties over many calls: every outcome lies in the allowed set and every dig limit
// shows up. No exact sequence is expected.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <latch>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RandomBot.h"
#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::worldOf;

// Ten blocks of 1 in a column ten cells deep: a dig never empties it, so the gain of a call is
// exactly its dig limit.
const World::Column TenOnes(10, 1);

// The dig limits of `calls` calls of mine by one RandomBot on the calling thread, the column
// refilled before each call.
std::vector<int> drawDigLimits(int calls) {
    World world = worldOf({{0, 0, TenOnes}}, 1, 1, 10);
    RandomBot robot(0, 0);
    std::vector<int> limits;
    limits.reserve(calls);
    for (int i = 0; i < calls; ++i) {
        world.setColumn(0, 0, TenOnes);
        limits.push_back(robot.mine(world));
    }
    return limits;
}

std::string describe(const World::Column& column) {
    std::string text = "[";
    for (int cell : column) text += std::to_string(cell) + " ";
    return text + "]";
}

TEST(RandomBotMine, EveryDigLimitFromOneToNineShowsUpAboutEquallyOften) {
    constexpr int Calls = 9000;
    const std::vector<int> limits = drawDigLimits(Calls);
    std::array<int, 10> counts{};
    for (int limit : limits) {
        ASSERT_GE(limit, 1);
        ASSERT_LE(limit, 9);
        ++counts[limit];
    }
    // Each limit is expected 1000 times (standard deviation about 30); half or one and a half
    // times that only catches a skewed or truncated range, never chance.
    for (int limit = 1; limit <= 9; ++limit) {
        EXPECT_GT(counts[limit], 500) << "dig limit " << limit;
        EXPECT_LT(counts[limit], 1500) << "dig limit " << limit;
    }
}

// Bottom first: the gain must be the sum of the top k cells for some k in 1..9, and exactly
// those cells are gone.
TEST(RandomBotMine, TakesTheTopOneToNineBlocksAndCreditsThem) {
    const World::Column column = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
    World world = worldOf({{2, 1, column}, {1, 2, {7}}}, 3, 3, 10);
    RandomBot robot(2, 1);
    std::set<int> taken;
    int credited = 0;
    for (int i = 0; i < 2000; ++i) {
        world.setColumn(2, 1, column);
        const int gain = robot.mine(world);
        const World::Column left = world.getColumn(2, 1);
        const int k = static_cast<int>(column.size() - left.size());
        ASSERT_GE(k, 1) << describe(left);
        ASSERT_LE(k, 9) << describe(left);
        ASSERT_TRUE(std::equal(left.begin(), left.end(), column.begin())) << describe(left);
        ASSERT_EQ(gain, std::accumulate(column.end() - k, column.end(), 0)) << describe(left);
        credited += gain;
        taken.insert(k);
    }
    EXPECT_EQ(robot.getScore(), credited);
    EXPECT_EQ(taken.size(), 9u);
    EXPECT_EQ(world.getColumn(1, 2), World::Column{7});
}

// [1, 2, 3, 4, 5] allows 5, 9, 12, 14 and 15; a limit above 5 ends on the empty column.
TEST(RandomBotMine, StopsWhenTheColumnRunsOut) {
    const World::Column column = {1, 2, 3, 4, 5};
    const std::set<int> allowed = {5, 9, 12, 14, 15};
    World world = worldOf({{0, 0, column}});
    RandomBot robot(0, 0);
    std::set<int> seen;
    for (int i = 0; i < 500; ++i) {
        world.setColumn(0, 0, column);
        const int gain = robot.mine(world);
        ASSERT_TRUE(allowed.contains(gain)) << "gain " << gain;
        if (gain == 15) {
            ASSERT_TRUE(world.getColumn(0, 0).empty());
        }
        seen.insert(gain);
    }
    EXPECT_EQ(seen, allowed);
}

// [2, -1, 7]: a limit of 1 takes the 7 and leaves the hazard on top; any larger limit also
// removes the hazard, for nothing and without effect, and stops there.
TEST(RandomBotMine, AHazardEndsTheDigWithoutEffect) {
    const World::Column column = {2, -1, 7};
    World world = worldOf({{0, 0, column}});
    RandomBot robot(0, 0);
    std::set<World::Column> outcomes;
    for (int i = 0; i < 500; ++i) {
        world.setColumn(0, 0, column);
        ASSERT_EQ(robot.mine(world), 7);
        const World::Column left = world.getColumn(0, 0);
        ASSERT_TRUE(left == World::Column({2}) || left == World::Column({2, -1})) << describe(left);
        outcomes.insert(left);
    }
    EXPECT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(robot.getScore(), 500 * 7);
    EXPECT_EQ(robot.getHp(), 100);
    EXPECT_EQ(robot.getX(), 0);
    EXPECT_EQ(robot.getY(), 0);
}

TEST(RandomBotMine, AnEmptyWorldGivesNothing) {
    World world = worldOf({});
    RandomBot robot(0, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(robot.mine(world), 0) << "call " << i;
    EXPECT_EQ(robot.getScore(), 0);
}

// Each fresh thread seeds a generator of its own from the random device, so two threads' dig
// limits agree on all 64 draws only if they got the same seed (about 1 in 2^32). A generator
// with a fixed seed repeats its sequence in every thread and fails here. (A generator shared by
// the threads passes: its draws differ too. The test below catches that.)
TEST(RandomBotMine, FreshThreadsDrawDifferentSequences) {
    constexpr int Draws = 64;
    std::vector<int> first;
    std::vector<int> second;
    std::latch start(2);
    const auto drawAfterStart = [&start](std::vector<int>& limits) {
        start.arrive_and_wait();
        limits = drawDigLimits(Draws);
    };
    std::thread a(drawAfterStart, std::ref(first));
    std::thread b(drawAfterStart, std::ref(second));
    a.join();
    b.join();

    ASSERT_EQ(first.size(), static_cast<std::size_t>(Draws));
    ASSERT_EQ(second.size(), static_cast<std::size_t>(Draws));
    const auto inRange = [](int limit) { return limit >= 1 && limit <= 9; };
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), inRange));
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), inRange));
    EXPECT_NE(first, second);
}

// The draws of this thread after fork(), in the child: another thread draws first, then this
// one. Written to `fd` as bytes, one per dig limit. Runs in a child forked from a process with
// one thread, so it may start threads and allocate.
void drawAfterAnotherThread(int fd, int draws) {
    std::thread other([draws] { drawDigLimits(draws); });
    other.join();
    const std::vector<int> limits = drawDigLimits(draws);
    const std::string bytes(limits.begin(), limits.end());
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    std::_Exit(written ? EXIT_SUCCESS : EXIT_FAILURE);
}

// A thread's generator is its own: another thread's draws do not move it. A generator cannot be
// seeded from outside, so fork() copies it: the parent and its child then hold this thread's
// generator in one state. In the child another thread draws first; still this thread draws the
// same sequence in both, which fails at once if the two threads shared one generator.
TEST(RandomBotMine, ThreadsDoNotShareAGenerator) {
    constexpr int Draws = 64;
    drawDigLimits(1);  // this thread's generator exists before the fork
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        drawAfterAnotherThread(fds[1], Draws);
    }
    close(fds[1]);
    const std::vector<int> here = drawDigLimits(Draws);
    std::string bytes;
    char chunk[256];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == EXIT_SUCCESS);
    EXPECT_EQ(std::vector<int>(bytes.begin(), bytes.end()), here);
}

}  // namespace
}  // namespace quarlow
