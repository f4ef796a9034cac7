// Seeded games: every draw comes from the seed, and in rotation a game is a pure function of
// its seed and its robots. The observer sees the turns in the order they are played.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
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

// The world every game starts on, as its observer is shown it.
struct StartWorlds : GameObserver {
    bool wantsLines() const override { return false; }
    void gameStarted(const World& world, const std::vector<std::unique_ptr<Robot>>&) override {
        std::vector<World::Column> columns;
        for (int x = 0; x < world.getSizeX(); ++x) {
            for (int y = 0; y < world.getSizeY(); ++y) columns.push_back(world.getColumn(x, y));
        }
        worlds.push_back(std::move(columns));
    }
    std::vector<std::vector<World::Column>> worlds;
};

// The games of a block share a world made once for them: whatever the games before played on
// it, or whichever block came between, each starts on the world its key names.
TEST(SeededGame, EachGameStartsOnTheUntouchedWorldOfItsKey) {
    const std::uint64_t a = 0xa5a500;
    const std::uint64_t b = 0x5a5a00;
    const std::uint64_t seeds[] = {a, a | 1, b | 2, a | 3, a | 4, b};
    StartWorlds seen;
    for (const std::uint64_t seed : seeds) {
        GameOptions options = rotation(seed);
        options.observer = &seen;
        std::istringstream in;
        std::ostream nowhere(nullptr);
        Game(in, nowhere, options).run(EveryType);
    }
    ASSERT_EQ(seen.worlds.size(), std::size(seeds));
    for (std::size_t i = 0; i < std::size(seeds); ++i) {
        const World fresh(5, 5, 10, engineFor(worldKey(seeds[i]), SeedStream::World));
        std::vector<World::Column> columns;
        for (int x = 0; x < 5; ++x) {
            for (int y = 0; y < 5; ++y) columns.push_back(fresh.getColumn(x, y));
        }
        EXPECT_EQ(seen.worlds[i], columns) << "game " << i << ", seed " << seeds[i];
    }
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

// An observer that counts the lines the game hands it and says whether it wants them.
struct LineReader : GameObserver {
    explicit LineReader(bool wants) : wants(wants) {}
    bool wantsLines() const override { return wants; }
    void logged(const std::string& line) override {
        lines += line + "\n";
        ++count;
    }
    bool wants;
    std::string lines;
    int count = 0;
};

// Everything a game's outcome says but its threads' times.
std::string summaryOf(const GameOutcome& o) {
    std::string summary = std::to_string(o.initialSum) + " " + std::to_string(o.livingScore) + " " +
                          std::to_string(o.deadScore) + " " + std::to_string(o.remainingSum) +
                          (o.stalled ? " stalled" : "");
    for (const RobotOutcome& r : o.robots) {
        summary += "; " + r.name + " " + std::to_string(r.score) + " " + std::to_string(r.hp) +
                   " " + std::to_string(r.turns);
    }
    return summary;
}

// A game whose output goes nowhere makes its lines only for an observer that wants them, and
// plays the same game whoever reads: the lines an observer is handed are the log's own.
TEST(SeededGame, LinesAreMadeOnlyWhereSomeoneReadsThem) {
    struct Case {
        const char* what;
        bool buffered;       // the output stream has a buffer
        bool observerWants;  // the observer wants lines
    };
    const Case cases[] = {{"nowhere, an observer that wants lines", false, true},
                          {"nowhere, an observer that wants none", false, false},
                          {"a stream, an observer that wants none", true, false}};
    for (std::uint64_t seed : {5u, 77u, 300u}) {
        std::istringstream in;
        std::ostringstream plainOut;
        Game plain(in, plainOut, rotation(seed));
        plain.run(EveryType);
        const std::string log = withoutTimes(plainOut.str());
        for (const Case& c : cases) {
            const std::string row = std::string(c.what) + ", seed " + std::to_string(seed);
            LineReader reader(c.observerWants);
            GameOptions options = rotation(seed);
            options.observer = &reader;
            std::ostringstream kept;
            std::ostream nowhere(nullptr);
            Game game(in, c.buffered ? static_cast<std::ostream&>(kept) : nowhere, options);
            game.run(EveryType);
            EXPECT_EQ(summaryOf(game.outcome()), summaryOf(plain.outcome())) << row;
            if (c.buffered) {
                EXPECT_EQ(withoutTimes(kept.str()), log) << row;
            }
            if (!c.buffered && !c.observerWants) {
                EXPECT_EQ(reader.count, 0) << row;
                EXPECT_TRUE(game.report().scores.empty() && game.report().timing.empty() &&
                            game.report().conservation.empty())
                    << row << ": reports made that nobody reads";
            } else {
                EXPECT_EQ(game.report().scores, plain.report().scores) << row;
                EXPECT_EQ(game.report().conservation, plain.report().conservation) << row;
                EXPECT_EQ(game.report().timing.size(), plain.report().timing.size()) << row;
            }
            if (c.buffered || c.observerWants) {
                EXPECT_GT(reader.count, 0) << row;
                EXPECT_NE(log.find(reader.lines), std::string::npos)
                    << row << ": the lines handed over are not the log's";
            }
        }
    }
}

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
