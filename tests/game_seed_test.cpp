// Seeded games: every draw comes from the seed, and in rotation a game is a pure function of
// its seed and its robots. The observer sees the turns in the order they are played.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Game.h"
#include "GameObserver.h"
#include "Robot.h"
#include "Seeds.h"
#include "World.h"

namespace quarlow {
namespace {

const std::vector<int> EveryType{1, 2, 3, 4, 5, 3, 3, 1, 2, 5};

// The log of a whole game with `options`, bounded so that a game that never ends fails.
std::string playLog(const std::vector<int>& types, const GameOptions& options) {
    auto play = [&] {
        std::istringstream in;
        std::ostringstream out;
        Game game(in, out, options);
        game.run(types);
        return out.str();
    };
    std::future<std::string> log = std::async(std::launch::async, play);
    if (log.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the game did not end within 60 s";
        std::abort();
    }
    return log.get();
}

GameOptions rotation(std::uint64_t seed, std::chrono::microseconds pause = {}) {
    return GameOptions{pause, seed, TurnOrder::Rotation, nullptr};
}

// The log with each thread's run time masked: the one figure a seeded game does not fix.
std::string withoutTimes(const std::string& log) {
    static const std::regex time(R"((Thread \d+ \[\w+\]: )[^\n]*ms)");
    return std::regex_replace(log, time, "$1<time>");
}

// The banner, the initial sum and the start view: everything the world decides before play.
std::string startOf(const std::string& log) { return log.substr(0, log.find(" @ (")); }

TEST(SeededGame, SameSeedGivesTheSameLogWithAndWithoutAPause) {
    const std::string first = withoutTimes(playLog(EveryType, rotation(42)));
    EXPECT_EQ(first, withoutTimes(playLog(EveryType, rotation(42))));
    EXPECT_EQ(first, withoutTimes(playLog(EveryType, rotation(42, std::chrono::microseconds(50)))));
    EXPECT_NE(first.find("Conservation check: OK"), std::string::npos);
}

TEST(SeededGame, DifferentSeedsGiveDifferentWorlds) {
    std::set<std::string> starts;
    for (std::uint64_t seed = 0; seed < 8; ++seed) {
        starts.insert(startOf(playLog(EveryType, rotation(seed << 8))));
    }
    EXPECT_EQ(starts.size(), 8u);
}

TEST(SeededGame, SeedsSharingTheirWorldKeyShareTheWorldOnly) {
    const std::string a = playLog(EveryType, rotation(0x1234500));
    const std::string b = playLog(EveryType, rotation(0x1234507));
    EXPECT_EQ(startOf(a), startOf(b));
    EXPECT_NE(withoutTimes(a), withoutTimes(b));  // combat and RandomBots draw differently
}

TEST(SeededGame, RaceOnASeedStartsOnTheSameWorldAsRotation) {
    GameOptions race = rotation(99);
    race.order = TurnOrder::Race;
    race.pause = std::chrono::microseconds(0);
    EXPECT_EQ(startOf(playLog(EveryType, race)), startOf(playLog(EveryType, rotation(99))));
}

TEST(SeededWorld, TheSameEngineGivesTheSameWorldAndRearrangement) {
    World a(5, 5, 10, seededEngine(7));
    World b(5, 5, 10, seededEngine(7));
    a.rearrange(seededEngine(8));
    b.rearrange(seededEngine(8));
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 5; ++y) EXPECT_EQ(a.getColumn(x, y), b.getColumn(x, y));
    }
}

TEST(Seeds, DerivedSeedsDifferByStreamAndIndex) {
    std::set<std::uint64_t> seen;
    for (std::uint64_t index = 0; index < 100; ++index) {
        seen.insert(deriveSeed(5, SeedStream::Rearrange, index));
        seen.insert(deriveSeed(5, SeedStream::Robot, index));
        seen.insert(deriveSeed(6, SeedStream::Robot, index));
    }
    EXPECT_EQ(seen.size(), 300u);
}

// Records who played each turn, and checks the observer's view against the game's.
class TurnLog : public GameObserver {
public:
    void turnStarted(int robot, int turn) override {
        EXPECT_EQ(turn, static_cast<int>(players.size()) + 1);
        players.push_back(robot);
    }
    void mined(int robot, int points, Cell, const World&) override { minedBy[robot] += points; }
    void died(int robot, int score) override {
        dead.insert(robot);
        deathScores[robot] = score;
    }
    void logged(const std::string& line) override { lines += line + "\n"; }
    void lockTaken(int, TimePoint asked, TimePoint got) override { EXPECT_LE(asked, got); }

    std::vector<int> players;
    std::vector<int> minedBy = std::vector<int>(EveryType.size(), 0);
    std::set<int> dead;
    std::map<int, int> deathScores;
    std::string lines;
};

TEST(Rotation, RobotsPlayInSeatOrderSkippingThoseWhoseTurnsEnded) {
    TurnLog seen;
    GameOptions options = rotation(2024);
    options.observer = &seen;
    std::istringstream in;
    std::ostringstream out;
    Game game(in, out, options);
    game.run(EveryType);

    // From one turn to the next the rotation moves on to the next robot in seat order; every
    // robot it passes over has played its last turn.
    const int n = static_cast<int>(EveryType.size());
    const auto& players = seen.players;
    ASSERT_GT(players.size(), 1u);
    for (std::size_t t = 0; t + 1 < players.size(); ++t) {
        for (int skipped = (players[t] + 1) % n; skipped != players[t + 1];
             skipped = (skipped + 1) % n) {
            EXPECT_EQ(std::find(players.begin() + t + 1, players.end(), skipped), players.end())
                << "robot " << skipped << " was passed over at turn " << t + 2
                << " but played later";
        }
    }
    const GameOutcome& outcome = game.outcome();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(seen.minedBy[i], outcome.robots[i].score) << "robot " << i;
        EXPECT_EQ(seen.dead.count(i) == 1, !outcome.robots[i].alive) << "robot " << i;
        if (seen.dead.count(i) == 1) {
            EXPECT_EQ(seen.deathScores[i], outcome.robots[i].score) << "robot " << i;
        }
    }
    // Every event line the game printed reached the observer, in order.
    const std::string log = out.str();
    EXPECT_NE(log.find(seen.lines), std::string::npos);
    EXPECT_FALSE(seen.lines.empty());
}

}  // namespace
}  // namespace quarlow
