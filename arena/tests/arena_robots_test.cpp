// The arena with strategies beyond the five: names and numbers in --robots, the example robots
// of bots/, robot libraries loaded or refused before any game, and robots that throw, cheat,
// crash or never return, each ending only its own game and named with the game's seed on
// standard error and in the report, whose replay command plays the game again. The program is
// run as a process, in a directory of its own each time.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ReplayReader.h"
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

// Whether process `pid` still runs: a zombie has ended, and only its reaping is left, which
// falls to the machine's init once the arena is gone, and some inits never reap.
bool runsStill(pid_t pid) {
    const std::string stat = testing::readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(')');  // the command name may hold spaces and brackets
    if (name == std::string::npos) return false;   // gone
    std::istringstream rest(stat.substr(name + 1));
    char state = 0;
    rest >> state;
    return state != 'Z';
}

// Waits up to ten seconds for process `pid` to end; whether it did.
bool ends(pid_t pid) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runsStill(pid) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !runsStill(pid);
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
                         "' is built for robot interface version 0; this program loads version 2 "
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

// Each robot that breaks the rules (or crashes its game, or runs out of time), in a line-up of
// five where it plays every game: every game is played, has no result and names the robot in its
// seat with the game's seed, on standard error and in the report; the run exits with 2.
TEST(ArenaRobots, AMisbehavingRobotEndsItsGamesAndIsNamedInEach) {
    struct Case {
        const char* strategy;
        const char* what;  // the rest of the line, a regular expression
        const char* blame;
        int timeout = 60;
        int callTimeoutMs = 1000;
    };
    const Case cases[] = {
        {"Peeker", "changed the world from decideNextMove", "cheated 5"},
        {"Forger", R"(gained 7 points while its column \(\d,\d\) gave 0)", "cheated 5"},
        {"Glutton", R"(gained 10\d points while its column \(\d,\d\) gave \d)", "cheated 5"},
        // The crashes have a call limit far above the call: a sanitizer's report of a crash,
        // written inside the call, can take over a second on a busy machine.
        {"Aborter", R"(crashed the game process: SIGABRT \(Aborted\))", "crashed 5", 60, 60'000},
        // A sanitizer reports the write and ends the process itself, with its own exit status
        // (1 for AddressSanitizer, 66 for ThreadSanitizer).
        {"NullWriter",
         R"((crashed the game process: SIGSEGV \(Segmentation fault\)|ended the game process )"
         R"(without its result \(exit status \d+\)))",
         "crashed 5", 60, 60'000},
        {"Quitter", R"(ended the game process without its result \(exit status 3\))", "crashed 5",
         60, 60'000},
        {"Sleeper",
         "was playing its turn when the game passed the time limit of 2 s; its process was killed",
         "timed out 5", 2, 60'000},
        {"Sleeper",
         "did not return from decideNextMove within the call limit of 300 ms; its process was "
         "killed",
         "timed out 5", 60, 300},
        {"Lingerer",
         "did not return from destructor within the call limit of 300 ms; its process was killed",
         "timed out 5", 60, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strategy);
        const ProgramRun run = runArena(
            {"--load", MISBEHAVING_ROBOTS, "--games", "5", "--jobs", "5", "--seed", "9", "--robots",
             std::string("1,2,") + c.strategy + ",4,5", "--game-timeout", std::to_string(c.timeout),
             "--call-timeout", std::to_string(c.callTimeoutMs)});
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

// A robot whose call throws with the world intact forfeits: in a line-up of five where it
// plays every game, each game is played to its end by the others and has its result, the robot
// is named in its seat with the game's seed at once, and its forfeits are counted in its row.
TEST(ArenaRobots, ARobotThatThrowsForfeitsAndTheOthersPlayOn) {
    struct Case {
        const char* strategy;
        const char* what;
    };
    const Case cases[] = {
        {"Thrower", "threw from mine: pick broke"},
        {"IntThrower", "threw from mine: an exception of type int"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strategy);
        const ProgramRun run =
            runArena({"--load", MISBEHAVING_ROBOTS, "--games", "5", "--jobs", "5", "--seed", "9",
                      "--robots", std::string("1,2,") + c.strategy + ",4,5"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::regex named(std::string(R"(quarlow-arena: game (\d) \(seed (\d+); [^)]*\): )") +
                               R"(seat (\d) )" + c.strategy + " forfeited: " + c.what + "\n");
        int games = 0;
        for (std::sregex_iterator it(run.err.begin(), run.err.end(), named), end; it != end; ++it) {
            const int game = std::stoi((*it)[1]);
            EXPECT_EQ((*it)[2], std::to_string(gameSeed(9, game, 5))) << "game " << game;
            EXPECT_EQ(std::stoi((*it)[3]), (2 - game + 5) % 5) << "game " << game;
            ++games;
        }
        EXPECT_EQ(games, 5) << run.err;
        EXPECT_TRUE(std::regex_search(
            run.out, std::regex(std::string(R"(\n +\d  )") + c.strategy + R"( +5 +5  )")))
            << run.out;
        EXPECT_NE(run.out.find("forfeits: games in which a robot of the strategy left early"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Games played: 5, "), std::string::npos) << run.out;
    }
}

// A robot that fails in one game of five forfeits that game alone; all five are played and
// ranked, the robot with them.
TEST(ArenaRobots, OnlyTheGameOfTheForfeitHasOne) {
    const ProgramRun run = runArena({"--load", MISBEHAVING_ROBOTS, "--games", "5", "--seed", "4",
                                     "--robots", "Unlucky,1,2,3,4"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("): seat 0 Unlucky forfeited: threw from mine: bad luck"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\n +\d  Unlucky +5 +1  )"))) << run.out;
    EXPECT_NE(run.out.find("Games played: 5, "), std::string::npos) << run.out;
}

// The report's replay command of a lost game plays it again up to the fault and names the
// robot as the run did.
TEST(ArenaRobots, TheReplayOfALostGameShowsItsFault) {
    const ProgramRun run = runArena({"--load", MISBEHAVING_ROBOTS, "--games", "2", "--seed", "6",
                                     "--robots", "1,Peeker,3,4,5"});
    ASSERT_EQ(run.status, 2) << run.err;
    std::smatch found;
    // The command begins with the program as it was invoked, here by its whole path.
    const std::regex replay(std::string(R"(\n    replay: )") + QUARLOW_ARENA_BINARY +
                            R"( (--replay (\d+) --robots (\S+) --load (\S+))\n)");
    ASSERT_TRUE(std::regex_search(run.out, found, replay)) << run.out;
    EXPECT_EQ(found[4], MISBEHAVING_ROBOTS);
    const ProgramRun again =
        runArena({"--replay", found[2], "--robots", found[3], "--load", found[4]});
    EXPECT_EQ(again.status, 2) << again.err;
    EXPECT_TRUE(again.out.starts_with("=== PARALLEL QUARLOW ===\n\nInitial world sum: "))
        << again.out;
    EXPECT_TRUE(std::regex_match(
        again.err, std::regex(R"(quarlow-arena: seat \d Peeker changed the world from )"
                              R"(decideNextMove \(game seed )" +
                              std::string(found[2]) + R"(\)\n)")))
        << again.err;
}

// A game with a forfeit plays again from its seed through the forfeit and to its end, the
// robot named as the run named it.
TEST(ArenaRobots, TheReplayOfAGameWithAForfeitPlaysThroughIt) {
    const ProgramRun run = runArena({"--load", MISBEHAVING_ROBOTS, "--games", "1", "--seed", "6",
                                     "--robots", "1,Thrower,3,4,5"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::regex named(R"(\(seed (\d+); [^)]*\): seat 1 Thrower forfeited: ([^\n]*)\n)");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(run.err, found, named)) << run.err;
    const ProgramRun again = runArena(
        {"--replay", found[1], "--robots", "1,Thrower,3,4,5", "--load", MISBEHAVING_ROBOTS});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("[FORFEIT] Thrower left the game: " + std::string(found[2]) + "\n"),
              std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("Conservation check: OK"), std::string::npos) << again.out;
    EXPECT_EQ(again.err, "quarlow-arena: seat 1 Thrower forfeited: " + std::string(found[2]) +
                             " (game seed " + std::string(found[1]) + ")\n");
}

// A game that a robot's fault ends is recorded up to the fault, which is the replay's last line:
// the cut turn's move, when it got that far, and the call that failed, so that the game one most
// wants to step through opens in the viewer.
TEST(ArenaRobots, AGameEndedByAFaultIsRecordedUpToTheFault) {
    struct Case {
        const char* robot;
        const char* call;
        bool moved;  // the fault cut the turn after its move
    };
    const Case cases[] = {
        {"Peeker", "decideNextMove", false},
        {"Forger", "mine", true},
        {"Glutton", "mine", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.robot);
        ScratchDir dir;
        const std::string path = dir.file("fault.jsonl");
        const ProgramRun run = runArena({"--load", MISBEHAVING_ROBOTS, "--replay", "77", "--robots",
                                         std::string("1,2,") + c.robot + ",4,5", "--record", path});
        EXPECT_EQ(run.status, 2) << run.err;
        const replay::Replay played = replay::readReplay(testing::readFile(path));
        ASSERT_TRUE(played.fault.has_value());
        EXPECT_EQ(played.fault->robot, 2);
        EXPECT_EQ(played.fault->call, c.call);
        EXPECT_NE(played.fault->reason.find(c.robot), std::string::npos) << played.fault->reason;
        EXPECT_EQ(played.fault->turn.has_value(), true);
        EXPECT_EQ(played.fault->direction.has_value(), c.moved);
    }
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

// A library that is hostile while it loads, or while its robot is made, is refused before any
// game with its path and what it did (a usage error); the arena itself never runs its code,
// so it lives to say so.
TEST(ArenaRobots, ALibraryHostileAtLoadIsNamedAndRefused) {
    struct Case {
        const char* library;
        std::string what;  // after "robot library 'PATH' ", a regular expression
        // The call limit, ten of which bound the probe: far above what a sanitizer's report
        // of a crash takes on a busy machine, but for the library that hangs.
        const char* callMs = "3000";
    };
    const Case cases[] = {
        // A sanitizer may end a null write itself, with its own exit status, after its report.
        {HOSTILE_CONSTRUCTOR_CRASH,
         R"((crashed making a robot of Hostile: SIGSEGV \(Segmentation fault\))"
         R"(|ended the process making a robot of Hostile \(exit status \d+\)))"},
        {HOSTILE_STATIC_SEGV, R"((crashed while loading: SIGSEGV \(Segmentation fault\))"
                              R"(|ended the process while loading \(exit status \d+\)))"},
        {HOSTILE_EXIT, R"(ended the process while loading \(exit status 0\))"},
        {HOSTILE_HANG, R"(did not finish loading within 1 s; its process was killed)", "100"},
        {HOSTILE_THROW_INT, R"(cannot make a robot: an exception of type int)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        const ScratchDir dir;
        const ProgramRun run =
            runArena({"--load", c.library, "--games", "5", "--robots", "Hostile,1,2,3,4",
                      "--call-timeout", c.callMs, "--csv", dir.file("games.csv")});
        EXPECT_EQ(run.status, 64);
        // The path is matched as text: it may hold characters a pattern gives a meaning to.
        // The arena's message is the last line, after any report of a sanitizer's.
        const std::string prefix = std::string("quarlow-arena: robot library '") + c.library + "' ";
        const std::size_t line = run.err.rfind(prefix);
        ASSERT_NE(line, std::string::npos) << run.err;
        EXPECT_TRUE(
            std::regex_match(run.err.substr(line + prefix.size()), std::regex(c.what + "\n")))
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(dir.names().empty()) << "a game was played";
    }
}

// A library that starts a thread while it loads, which holds a lock its robots take: each game
// process opens the library itself, so no game inherits the lock held by a thread it lacks.
TEST(ArenaRobots, EachGameProcessOpensTheLibrariesItself) {
    const ProgramRun run =
        runArena({"--load", HOSTILE_THREAD, "--games", "10", "--jobs", "5", "--seed", "3",
                  "--robots", "Hostile,1,2,3,4", "--game-timeout", "60"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Games played: 10, "), std::string::npos) << run.out;
}

// What a robot starts ends with its game, even a process that ignores SIGTERM and holds the
// game process's pipe open: the run ends at once and leaves none of them behind.
TEST(ArenaRobots, EveryProcessAGameStartsEndsWithTheGame) {
    const ProgramRun run =
        runArena({"--load", MISBEHAVING_ROBOTS, "--games", "4", "--jobs", "2", "--seed", "5",
                  "--robots", "Spawner,1,2,3,4", "--game-timeout", "60"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<pid_t> spawned;
    const std::regex line(R"(spawned (\d+)\n)");
    for (std::sregex_iterator it(run.err.begin(), run.err.end(), line), end; it != end; ++it) {
        spawned.push_back(static_cast<pid_t>(std::stol((*it)[1])));
    }
    EXPECT_EQ(spawned.size(), 4u) << run.err;
    for (const pid_t pid : spawned) {
        EXPECT_TRUE(ends(pid)) << "process " << pid << " outlived its game";
    }
}

// The pids that "spawned PID" lines name.
std::vector<pid_t> spawnedIn(const std::string& err) {
    std::vector<pid_t> spawned;
    const std::regex line(R"(spawned (\d+)\n)");
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) {
        spawned.push_back(static_cast<pid_t>(std::stol((*it)[1])));
    }
    return spawned;
}

// What a robot starts ends with the run or the replay, even processes in a session of their
// own, outside every group the arena makes, that ignored SIGTERM when the game processes did.
TEST(ArenaRobots, EveryProcessARobotStartsEndsWithTheRunOrTheReplay) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::size_t spawned;
    };
    const Case cases[] = {
        {"a run, setsid and fork",
         {"--load", MISBEHAVING_ROBOTS, "--games", "2", "--jobs", "2", "--seed", "5", "--robots",
          "Daemon,1,2,3,4", "--game-timeout", "60"},
         4},
        {"a replay, setsid and fork",
         {"--load", MISBEHAVING_ROBOTS, "--replay", "3", "--robots", "Daemon,1,2,3,4"},
         2},
        {"a replay, a plain fork",
         {"--load", MISBEHAVING_ROBOTS, "--replay", "3", "--robots", "Forker,1,2,3,4"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runArena(c.words);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<pid_t> spawned = spawnedIn(run.err);
        EXPECT_EQ(spawned.size(), c.spawned) << run.err;
        for (const pid_t pid : spawned) {
            if (!ends(pid)) {
                ADD_FAILURE() << "process " << pid << " outlived the program";
                kill(pid, SIGKILL);
            }
        }
    }
}

// Robot code runs with every signal at its default and none blocked, in a game process of
// either turn order and in a replay: a robot that finds otherwise throws, and would forfeit.
TEST(ArenaRobots, RobotCodeRunsWithTheDefaultSignals) {
    const std::vector<std::string> runs[] = {
        {"--load", MISBEHAVING_ROBOTS, "--games", "3", "--seed", "8", "--robots",
         "Inspector,1,2,3,4"},
        {"--load", MISBEHAVING_ROBOTS, "--games", "3", "--seed", "8", "--turn-order", "race",
         "--robots", "Inspector,1,2,3,4"},
        {"--load", MISBEHAVING_ROBOTS, "--replay", "8", "--robots", "Inspector,1,2,3,4"},
    };
    for (const std::vector<std::string>& words : runs) {
        SCOPED_TRACE(words[3] + " " + words[4]);
        const ProgramRun run = runArena(words);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("Inspector forfeited"), std::string::npos) << run.err;
    }
}

// A robot's constructor and destructor are calls like the others: past the call limit each
// ends its game in a run, and its replay as well, which names the robot and the call.
TEST(ArenaRobots, TheCallLimitEndsARunsGameAndItsReplayInEveryCall) {
    struct Case {
        bool replay;
        const char* strategy;
        const char* call;
    };
    const Case cases[] = {
        {false, "Sluggard", "constructor"}, {false, "Lingerer", "destructor"},
        {true, "Sleeper", "decideNextMove"}, {true, "Sluggard", "constructor"},
        {true, "Lingerer", "destructor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.replay ? "a replay, " : "a run, ") + c.strategy);
        const std::string robots = std::string("1,2,") + c.strategy + ",4,5";
        std::vector<std::string> words{"--load", MISBEHAVING_ROBOTS, "--robots", robots,
                                       "--call-timeout", "300"};
        const std::vector<std::string> what =
            c.replay ? std::vector<std::string>{"--replay", "77"}
                     : std::vector<std::string>{"--games", "1", "--seed", "77"};
        words.insert(words.end(), what.begin(), what.end());
        const ProgramRun run = testing::ArenaProcess(words, {}).wait(std::chrono::seconds(60));
        EXPECT_EQ(run.status, 2) << run.err;
        const std::string named = std::string("seat 2 ") + c.strategy + " did not return from " +
                                  c.call + " within the call limit of 300 ms";
        const std::string ending =
            c.replay ? named + " (game seed 77)\n" : named + "; its process was killed\n";
        EXPECT_TRUE(run.err.ends_with(ending)) << run.err;
        if (c.replay) {
            EXPECT_TRUE(run.out.starts_with("=== PARALLEL QUARLOW ===\n")) << run.out;
        }
    }
}

// The replay command of a game lost to a limit carries the limits that differ from the
// defaults, and ends as the run did, instead of waiting on the robot for ever.
TEST(ArenaRobots, TheReplayOfAGameLostToALimitIsWatchedAlike) {
    struct Case {
        const char* name;
        std::vector<std::string> limits;  // as the run is given them and its replay says them
        std::string what;                 // after "seat 4 Sleeper "
    };
    const Case cases[] = {
        {"the call limit",
         {"--call-timeout", "500"},
         "did not return from decideNextMove within the call limit of 500 ms"},
        {"the time limit",
         {"--game-timeout", "2", "--call-timeout", "600000"},
         "was playing its turn when the game passed the time limit of 2 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words{"--load", MISBEHAVING_ROBOTS, "--robots",
                                       "1,2,3,4,Sleeper", "--games", "1", "--seed", "7"};
        words.insert(words.end(), c.limits.begin(), c.limits.end());
        const ProgramRun run = runArena(words);
        ASSERT_EQ(run.status, 2) << run.err;
        std::string limits;
        for (const std::string& word : c.limits) limits += " " + word;
        std::smatch found;
        const std::regex replay(std::string(R"(\n    replay: )") + QUARLOW_ARENA_BINARY +
                                R"( --replay (\d+) --robots (\S+))" + limits +
                                R"( --load (\S+)\n)");
        ASSERT_TRUE(std::regex_search(run.out, found, replay)) << run.out;
        std::vector<std::string> again{"--replay", found[1], "--robots", found[2], "--load",
                                       found[3]};
        again.insert(again.end(), c.limits.begin(), c.limits.end());
        const ProgramRun replayed =
            testing::ArenaProcess(again, {}).wait(std::chrono::seconds(60));
        EXPECT_EQ(replayed.status, 2) << replayed.err;
        EXPECT_EQ(replayed.err, "quarlow-arena: seat 4 Sleeper " + c.what + " (game seed " +
                                    std::string(found[1]) + ")\n");
    }
}

// A replay ended at a limit keeps the game so far as a replay the reader takes, with the call
// stopped as its fault, when a turn was in progress; stopped before the game (a constructor)
// it leaves no file, and stopped after it (a destructor) the whole game with its end.
TEST(ArenaRobots, AReplayEndedAtALimitRecordsTheGameSoFarOrNothing) {
    enum class Kept { Nothing, Fault, End };
    struct Case {
        const char* name;
        const char* strategy;
        std::vector<std::string> limits;
        Kept kept;
        const char* reason = "";  // of the fault
    };
    const Case cases[] = {
        {"a call past the call limit", "Sleeper", {"--call-timeout", "300"}, Kept::Fault,
         "Sleeper did not return from decideNextMove within the call limit of 300 ms"},
        {"a turn past the time limit", "Sleeper", {"--game-timeout", "2", "--call-timeout", "600000"},
         Kept::Fault, "Sleeper was playing its turn when the game passed the time limit of 2 s"},
        {"a constructor past the call limit", "Sluggard", {"--call-timeout", "300"},
         Kept::Nothing},
        {"a destructor past the call limit", "Lingerer", {"--call-timeout", "300"}, Kept::End},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir dir;
        const std::string path = dir.file("game.jsonl");
        std::vector<std::string> words{"--load", MISBEHAVING_ROBOTS,
                                       "--replay", "77",
                                       "--robots", std::string("1,2,") + c.strategy + ",4,5",
                                       "--record", path};
        words.insert(words.end(), c.limits.begin(), c.limits.end());
        const ProgramRun run = testing::ArenaProcess(words, {}).wait(std::chrono::seconds(60));
        EXPECT_EQ(run.status, 2) << run.err;
        if (c.kept == Kept::Nothing) {
            EXPECT_TRUE(dir.names().empty()) << "a file was left";
            continue;
        }
        try {
            const replay::Replay played = replay::readReplayFile(path);
            EXPECT_EQ(played.fault.has_value(), c.kept == Kept::Fault);
            if (!played.fault) continue;
            EXPECT_EQ(played.fault->robot, 2);
            EXPECT_EQ(played.fault->turn, 3);  // seat 2's first turn, in rotation
            EXPECT_EQ(played.fault->call, "decideNextMove");
            EXPECT_EQ(played.fault->reason, c.reason);
            EXPECT_EQ(played.records.size(), 2U);
        } catch (const replay::ReplayError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// SIGTERM ends a replay at once while a robot's destructor sleeps with SIGTERM blocked.
TEST(ArenaRobots, SigtermEndsAReplayWhoseRobotBlocksIt) {
    testing::ArenaProcess replay({"--load", MISBEHAVING_ROBOTS, "--replay", "77", "--robots",
                                  "1,2,Lingerer,4,5", "--call-timeout", "600000"},
                                 {});
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (testing::readFile(replay.dir().file("err")).find("lingering") == std::string::npos &&
           !replay.ended() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(replay.ended()) << "the replay ended before the destructor";
    ASSERT_GT(replay.pid(), 0);
    kill(replay.pid(), SIGTERM);
    const ProgramRun run = replay.wait(std::chrono::seconds(30));
    EXPECT_FALSE(run.timedOut) << "SIGTERM was ignored";
    EXPECT_EQ(run.signal, SIGTERM) << run.err;
}

// Stopped by a signal while every game waits on a robot that never returns (and a call limit
// far away), the report names for each unfinished game the robot and the call it waited on.
TEST(ArenaRobots, AnInterruptedReportNamesTheRobotEachUnfinishedGameWaitedOn) {
    testing::ArenaProcess arena(
        {"--load", MISBEHAVING_ROBOTS, "--games", "6", "--jobs", "2", "--seed", "2", "--robots",
         "1,2,Dreamer,4,5", "--call-timeout", "600000"},
        {testing::Output::Captured, -1, true});
    // Signalled once both games wait on it, however long a busy machine takes to get there.
    const auto asleep = [&arena] {
        const std::string err = testing::readFile(arena.dir().file("err"));
        const std::size_t first = err.find("asleep\n");
        return first != std::string::npos && err.find("asleep\n", first + 1) != std::string::npos;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!asleep() && !arena.ended() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(asleep()) << "the games did not both reach the robot that never returns:\n"
                          << testing::readFile(arena.dir().file("err"));
    kill(arena.pid(), SIGINT);
    const ProgramRun run = arena.wait(std::chrono::seconds(60));
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_NE(run.out.find("\nGames unfinished when the run stopped: 2. Each was waiting on:\n"),
              std::string::npos)
        << run.out;
    const std::regex waiting(R"(\n  game (\d) \(seed \d+; [^)]*\): seat (\d) Dreamer in )"
                             R"(decideNextMove for \d+\.\d s\n    replay: \S+ --replay \d+ )");
    int games = 0;
    for (std::sregex_iterator it(run.out.begin(), run.out.end(), waiting), end; it != end; ++it) {
        EXPECT_EQ(std::stoi((*it)[2]), (2 - std::stoi((*it)[1]) + 5) % 5) << run.out;
        ++games;
    }
    EXPECT_EQ(games, 2) << run.out;
}

// The last games a run can number: every sum of the first game and an index stays in range.
TEST(ArenaRobots, TheGamesAtTheTopOfTheRangeArePlayedAndNumbered) {
    const ScratchDir dir;
    const std::string csv = dir.file("hi.csv");
    const ProgramRun run =
        runArena({"--seed", "9", "--games", "5", "--first-game", "2147483643", "--csv", csv});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(2147483643 to 2147483647"), std::string::npos) << run.out;
    std::vector<std::string> games;
    for (const std::vector<std::string>& row : csvRows(csv)) games.push_back(row.at(0));
    std::sort(games.begin(), games.end());
    games.erase(std::unique(games.begin(), games.end()), games.end());
    EXPECT_EQ(games, (std::vector<std::string>{"2147483643", "2147483644", "2147483645",
                                               "2147483646", "2147483647"}));
}

}  // namespace
}  // namespace quarlow::arena
