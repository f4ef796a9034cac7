// The arena with strategies beyond the five: names and numbers in --robots, the example robots
// of bots/, robot libraries loaded or refused before any game, and robots that throw, cheat,
// crash or never return, each ending only its own game and named with the game's seed on
// standard error and in the report, whose replay command plays the game again. The program is
// run as a process, in a directory of its own each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "Schedule.h"

namespace quarlow::arena {
namespace {

using testing::ProgramRun;
using testing::runArena;
using testing::ScratchDir;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

// The rows of a CSV (header left out), each split into its fields.
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = linesOf(testing::readFile(path));
    for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(fieldsOf(lines[i]));
    return rows;
}

TEST(ArenaRobots, NamesAndNumbersMixInTheLineUpAndItsReplays) {
    const ScratchDir dir;
    const std::string csv = dir.file("games.csv");
    const ProgramRun run = runArena({"--games", "10", "--jobs", "2", "--seed", "11", "--robots",
                                     "SortBot,SmartBot,Miser,1,5", "--csv", csv});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("Quarlow arena: 10 games of robots 1,4,Miser,1,5 ")) << run.out;
    EXPECT_NE(run.out.find("SortBot had 2 seats in each game"), std::string::npos) << run.out;
    for (const char* name : {"SortBot", "SmartBot", "Miser", "LookaheadBot"}) {
        const std::regex row(std::string(R"(\n +\d  )") + name + R"( +10  )");
        EXPECT_TRUE(std::regex_search(run.out, row)) << name << " ranked\n" << run.out;
    }

    // Game 3, played again from its rows: its seed and its type column, seat 0 first. Games
    // come in the order they finished, each game's rows together in seat order.
    const std::vector<std::vector<std::string>> rows = csvRows(csv);
    ASSERT_EQ(rows.size(), 50u);
    const auto first = std::find_if(
        rows.begin(), rows.end(), [](const std::vector<std::string>& r) { return r.at(0) == "3"; });
    ASSERT_LE(first + 5, rows.end());
    std::string types;
    for (auto row = first; row != first + 5; ++row) {
        types += (types.empty() ? "" : ",") + row->at(13);
    }
    EXPECT_EQ(types, "1,5,1,4,Miser");  // the list rotated left by 3
    const std::vector<std::string>& miser = *(first + 4);
    const ProgramRun replay = runArena({"--replay", miser.at(12), "--robots", types});
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_NE(replay.out.find("\nMiser score= " + miser.at(5) + " hp=" + miser.at(6)),
              std::string::npos)
        << replay.out;
}

// The examples prove it: a file dropped into bots/ is a strategy of the arena, in its help,
// its --robots and its report, with no other file edited.
TEST(ArenaRobots, TheRobotsOfBotsArePlayedByName) {
    const ProgramRun help = runArena({"--help"});
    for (const char* name : {" CautiousBot", " Miser"}) {
        EXPECT_NE(help.out.find(name), std::string::npos) << name << "\n" << help.out;
    }
    const ProgramRun run = runArena({"--games", "5", "--robots", "CautiousBot,Miser,1,2,3"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"CautiousBot", "Miser"}) {
        EXPECT_NE(run.out.find(std::string("  ") + name + " "), std::string::npos) << run.out;
    }
}

TEST(ArenaRobots, LibrariesAreLoadedOrRefusedBeforeAnyGame) {
    const std::string prefix = "quarlow-arena: robot library '";
    struct Case {
        std::string library;
        std::string error;  // empty: loaded
    };
    const Case cases[] = {
        {MISBEHAVING_ROBOTS, ""},
        {OLD_ROBOTS, prefix + OLD_ROBOTS +
                         "' is built for robot interface version 0; this program loads version 1 "
                         "(rebuild the library with this program's headers)\n"},
        {PLAIN_LIBRARY, prefix + PLAIN_LIBRARY +
                            "' is not a Quarlow robot library: it exports no "
                            "quarlow_robot_library() (define it with QUARLOW_ROBOT_LIBRARY)\n"},
    };
    for (const Case& c : cases) {
        const ScratchDir dir;
        const ProgramRun run = runArena({"--load", c.library, "--games", "5", "--robots",
                                         "Dawdler,1,2,3,4", "--csv", dir.file("games.csv")});
        if (c.error.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("  Dawdler "), std::string::npos) << run.out;
            continue;
        }
        EXPECT_EQ(run.status, 64) << c.library;
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "") << c.library;
        EXPECT_TRUE(dir.names().empty()) << "a game was played with " << c.library;
    }
}

// Each robot that breaks the rules, in a line-up of five where it plays every game: every game
// is played, has no result and names the robot in its seat with the game's seed, on standard
// error and in the report; the run exits with 2.
TEST(ArenaRobots, AMisbehavingRobotEndsItsGamesAndIsNamedInEach) {
    struct Case {
        const char* strategy;
        const char* what;  // the rest of the line, a regular expression
        const char* blame;
        int timeout = 60;
    };
    const Case cases[] = {
        {"Thrower", "threw from mine: pick broke", "threw 5"},
        {"Peeker", "changed the world from decideNextMove", "cheated 5"},
        {"Forger", R"(gained 7 points while its column \(\d,\d\) gave 0)", "cheated 5"},
        {"Glutton", R"(gained 10\d points while its column \(\d,\d\) gave \d)", "cheated 5"},
        {"Aborter", R"(crashed the game process: SIGABRT \(Aborted\))", "crashed 5"},
        // A sanitizer reports the write and ends the process itself, with its own exit status
        // (1 for AddressSanitizer, 66 for ThreadSanitizer).
        {"NullWriter",
         R"((crashed the game process: SIGSEGV \(Segmentation fault\)|ended the game process )"
         R"(without its result \(exit status \d+\)))",
         "crashed 5"},
        {"Quitter", R"(ended the game process without its result \(exit status 3\))", "crashed 5"},
        {"Sleeper",
         "was playing its turn when the game passed the time limit of 2 s; its process was killed",
         "timed out 5", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strategy);
        const ProgramRun run =
            runArena({"--load", MISBEHAVING_ROBOTS, "--games", "5", "--jobs", "5", "--seed", "9",
                      "--robots", std::string("1,2,") + c.strategy + ",4,5", "--game-timeout",
                      std::to_string(c.timeout)});
        EXPECT_EQ(run.status, 2) << run.err;
        const std::regex named(std::string(R"(quarlow-arena: game (\d) \(seed (\d+); [^)]*\): )") +
                               R"(seat (\d) )" + c.strategy + " " + c.what + "\n");
        int games = 0;
        for (std::sregex_iterator it(run.err.begin(), run.err.end(), named), end; it != end; ++it) {
            const int game = std::stoi((*it)[1]);
            EXPECT_EQ((*it)[2], std::to_string(gameSeed(9, game, 5))) << "game " << game;
            EXPECT_EQ(std::stoi((*it)[3]), (2 - game + 5) % 5) << "game " << game;
            ++games;
        }
        EXPECT_EQ(games, 5) << run.err;
        EXPECT_NE(run.out.find("\nGames without a result: 5."), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::string("  ") + c.strategy + " was to blame for 5 games (" +
                               c.blame + ").\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Games played: 0, "), std::string::npos) << run.out;
    }
}

// A robot that fails in one game of five: that game alone has no result; the four others are
// played and ranked, the robot with them.
TEST(ArenaRobots, OnlyTheGameOfTheFaultIsLost) {
    const ProgramRun run = runArena({"--load", MISBEHAVING_ROBOTS, "--games", "5", "--seed", "4",
                                     "--robots", "Unlucky,1,2,3,4"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("): seat 0 Unlucky threw from mine: bad luck"), std::string::npos)
        << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\n +\d  Unlucky +4  )"))) << run.out;
    EXPECT_NE(run.out.find("Games played: 4, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", games without a result: 1\n"), std::string::npos) << run.out;
}

// The report's replay command of a lost game plays it again up to the fault and names the
// robot as the run did.
TEST(ArenaRobots, TheReplayOfALostGameShowsItsFault) {
    const ProgramRun run = runArena({"--load", MISBEHAVING_ROBOTS, "--games", "2", "--seed", "6",
                                     "--robots", "1,Thrower,3,4,5"});
    ASSERT_EQ(run.status, 2) << run.err;
    std::smatch found;
    const std::regex replay(
        R"(\n    replay: quarlow-arena (--replay (\d+) --robots (\S+) --load (\S+))\n)");
    ASSERT_TRUE(std::regex_search(run.out, found, replay)) << run.out;
    EXPECT_EQ(found[4], MISBEHAVING_ROBOTS);
    const ProgramRun again =
        runArena({"--replay", found[2], "--robots", found[3], "--load", found[4]});
    EXPECT_EQ(again.status, 2) << again.err;
    EXPECT_TRUE(again.out.starts_with("=== PARALLEL QUARLOW ===\n\nInitial world sum: "))
        << again.out;
    EXPECT_TRUE(std::regex_match(
        again.err, std::regex(R"(quarlow-arena: seat \d Thrower threw from mine: pick )"
                              R"(broke \(game seed )" +
                              std::string(found[2]) + R"(\)\n)")))
        << again.err;
}

// The report shows each strategy's median time per decision: a robot that takes 3 ms over each
// decision shows at least that, whatever the load. Only some games and turns are timed, so the
// run is seeded and long enough that every strategy has timed calls.
TEST(ArenaRobots, TheReportShowsASlowRobotsDecisionTime) {
    const ProgramRun run = runArena({"--load", MISBEHAVING_ROBOTS, "--games", "20", "--jobs", "5",
                                     "--seed", "1", "--robots", "Dawdler,1,2,3,4"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::smatch row;
    const std::regex dawdler(R"(\n +\d  Dawdler +(\d+\.\d+) (ms|s) +\S+ \S+ +(\d+) +\d+\n)");
    ASSERT_TRUE(std::regex_search(run.out, row, dawdler)) << run.out;
    if (row[2] == "ms") {
        EXPECT_GE(std::stod(row[1]), 3.0) << run.out;
    }
    EXPECT_GT(std::stoi(row[3]), 0);
    for (const char* name : {"SortBot", "DigDeepBot", "RandomBot", "SmartBot"}) {
        const std::regex timed(
            std::string(R"(\n +\d  )") + name +
            R"( +\d+(\.\d+)? (ns|us|ms|s) +\d+(\.\d+)? (ns|us|ms|s) +\d+ +\d+\n)");
        EXPECT_TRUE(std::regex_search(run.out, timed)) << name << "\n" << run.out;
    }
}

}  // namespace
}  // namespace quarlow::arena
