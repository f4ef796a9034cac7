// Robot programs in the arena, run as the user runs it: the starters ranked beside the
// built-ins, each hostile program contained and named while its run goes on, a seeded game
// with a program played again exactly by --replay and recorded for quarlow-view under the
// program's name, a program's standard error and exchange shown, recorded and dumped for
// debugging, and the command lines the arena refuses.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <system_error>
#include <thread>
#include <vector>

#include "Hostiles.h"
#include "ProgramProcess.h"
#include "ReplayReader.h"
#include "RunProgram.h"
#include "SandboxGroup.h"
#include "ShownText.h"

namespace quarlow::arena {
namespace {

namespace fs = std::filesystem;
using quarlow::testing::copyHostiles;
using quarlow::testing::Listener;
using quarlow::testing::processesWith;
using testing::readFile;
using testing::runArena;
using testing::ScratchDir;

const std::string Robots = QUARLOW_ROBOTS_DIR;
const std::string CRobots = QUARLOW_C_ROBOTS_DIR;
const std::string PythonStarter = "python3 " + Robots + "/python/starter.py";

#define SKIP_WITHOUT_SANDBOX()                                           \
    do {                                                                 \
        if (!sandboxProblem().empty()) GTEST_SKIP() << sandboxProblem(); \
    } while (false)

// The CSV's rows (header left out), each split at its commas.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string field; std::getline(cells, field, ',');) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// CSV columns, as docs/arena-seeds.md numbers them from 0.
constexpr std::size_t Game = 0;
constexpr std::size_t Strategy = 2;
constexpr std::size_t Score = 5;
constexpr std::size_t Hp = 6;
constexpr std::size_t Turns = 8;
constexpr std::size_t Seed = 12;

struct Starter {
    const char* name;
    std::string command;
};

class StarterInArena : public ::testing::TestWithParam<Starter> {};

TEST_P(StarterInArena, IsRankedBesideTheBuiltIns) {
    SKIP_WITHOUT_SANDBOX();
    const Starter& starter = GetParam();
    ScratchDir dir;
    const std::string csv = (dir / "games.csv").string();
    const testing::ProgramRun run =
        runArena({"--games", "20", "--jobs", "2", "--seed", "11", "--robots",
                  std::string(starter.name) + ",1,2,4,5", "--program",
                  std::string(starter.name) + "=" + starter.command, "--csv", csv});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(
        run.out.find("Quarlow arena: 20 games of robots " + std::string(starter.name) + ",1,2,4,5"),
        std::string::npos)
        << run.out;
    // The first line says which of the sandbox's limits are its own here.
    const std::string held = sandboxGroupProblem().empty()
                                 ? "robot programs in sandboxes with processes, memory and CPU"
                                 : "robot programs sandboxed, but " + sandboxGroupProblem();
    EXPECT_NE(run.out.substr(0, run.out.find('\n')).find(held), std::string::npos) << run.out;
    // A row of the ranked table: the rank, the name and its 20 games.
    EXPECT_NE(run.out.find(std::string(starter.name) + "  "), std::string::npos) << run.out;
    int rows = 0;
    int turns = 0;
    for (const auto& row : csvRows(readFile(csv))) {
        if (row.at(Strategy) != starter.name) continue;
        ++rows;
        turns += std::stoi(row.at(Turns));
    }
    EXPECT_EQ(rows, 20);
    EXPECT_GT(turns, 20 * 5);  // it played whole games, not a turn and a fault
}

INSTANTIATE_TEST_SUITE_P(Starters, StarterInArena,
                         ::testing::Values(Starter{"PyStarter", PythonStarter},
                                           Starter{"CStarter", CRobots + "/starter"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Hostile {
    const char* script;
    const char* detail;           // what the arena says it did
    bool refused;                 // it fails before its greeting: refused before any game
    const char* callMs = "1000";  // its limit per call: time enough to meet its own end
    const char* cpuMs = "100";    // its CPU budget per game: little enough to pass in any game
    // Its games in race with a pause after each turn: a spinner's CPU time grows with a game's
    // time, and a game in rotation lasts a few milliseconds, which on a busy machine may give
    // it less than its budget.
    bool longGames = false;
};

const Hostile HostileTable[] = {
    {"network.py", "exited with status 3", false},
    {"write_outside.py", "exited with status 3", false},
    {"read_files.py", "exited with status 3", false},
    {"fork_bomb.py", "fork failed after", false},
    {"allocate.py", "MemoryError after", false, "5000"},
    {"spin.py", "over its budget of 20 ms", false, "1000", "20", true},
    {"spin_in_child.py", "over its budget of 20 ms", false, "1000", "20", true},
    {"stderr_flood.py", "sent no reply to a decide request in time", false},
    {"garbage.py", "answered a decide request with", false},
    {"huge_line.py", "wrote a line longer than 65536 bytes", false},
    {"close_output.py", "closed its standard output", false},
    {"sleep_forever.py", "sent no reply to a decide request in time", false},
    {"exit_at_once.py", "exited with status 0 instead of its greeting", true},
    {"other_column.py", "it may mine only its own column", false},
    {"crash.py", "crashed: SIGSEGV", false},
};

class HostileInArena : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileInArena, IsContainedAndNamedWhileTheRunGoesOn) {
    SKIP_WITHOUT_SANDBOX();
    const Hostile& hostile = GetParam();
    ScratchDir dir;
    Listener listener;
    const std::string secret = "secret-" + std::to_string(getpid());
    std::ofstream(dir / "secret") << secret << "\n";
    copyHostiles(Robots, dir.path());
    const std::string script = (dir / "hostile" / hostile.script).string();
    // Outside its private /tmp: its own directory, which it sees read-only.
    const std::string outside = (dir / "hostile" / "escaped").string();
    std::string command = "python3 " + script;
    const std::string name = hostile.script;
    if (name == "network.py") command += " " + std::to_string(listener.port);
    if (name == "write_outside.py") command += " " + outside;
    if (name == "read_files.py") command += " " + (dir / "secret").string();
    if (name == "stderr_flood.py") command += " after-greeting";

    // Each program on a core of its own (--no-pin), so that one that spins uses up its budget
    // within its first game; on its game's core it shares the core (PinnedSpinner, below).
    std::vector<std::string> words{"--games", "2", "--jobs", "1", "--seed", "5", "--robots",
                                   "1,H,2,3,4", "--program", "H=" + command, "--program-call",
                                   hostile.callMs, "--program-cpu", hostile.cpuMs, "--csv",
                                   (dir / "games.csv").string(), "--no-pin"};
    if (hostile.longGames) words.insert(words.end(), {"--turn-order", "race", "--pause-us", "5000"});
    const testing::ProgramRun run = runArena(words);
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(run.err.find(hostile.detail), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    if (hostile.refused) {
        EXPECT_EQ(run.status, 64);
        EXPECT_NE(run.err.find("robot program H cannot play"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    } else {
        // It forfeits, named with its game's seed and its seat at once; the others play both
        // games to their end, which count in the ranking with its forfeits.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("(seed "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(": seat 1 H forfeited: "), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("Games played: 2, "), std::string::npos) << run.out;
        EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\n +\d  H +2 +2  )"))) << run.out;
        EXPECT_NE(run.out.find("Quarlow arena: 2 games of robots 1,H,2,3,4"), std::string::npos)
            << run.out;
        EXPECT_EQ(csvRows(readFile((dir / "games.csv").string())).size(), 10U);
    }
    // Nothing got out: no connection, no file outside its /tmp, no process left behind.
    EXPECT_FALSE(listener.connected());
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(dir / "hostile" / "scribbled"));
    EXPECT_EQ(processesWith(script), 0);
}

// A program that spins on its game's core takes the core's time from its own game alone, and
// within a game long enough for its spin to pass its budget (race games with a pause after
// each turn, which leaves it the core) that budget still ends its part; it leaves no process.
TEST(PinnedSpinner, ForfeitsOverItsBudgetAndLeavesNothing) {
    SKIP_WITHOUT_SANDBOX();
    ScratchDir dir;
    const std::string script = (copyHostiles(Robots, dir.path()) / "spin.py").string();
    const testing::ProgramRun run =
        runArena({"--games", "2", "--jobs", "1", "--seed", "5", "--robots", "1,H,2,3,4",
                  "--turn-order", "race", "--pause-us", "5000", "--program",
                  "H=python3 " + script, "--program-call", "1000", "--program-cpu", "20"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(" H forfeited: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("over its budget of 20 ms"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Games played: 2, "), std::string::npos) << run.out;
    EXPECT_EQ(processesWith(script), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInArena, ::testing::ValuesIn(HostileTable),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             std::string name = info.param.script;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name) {
                                 if (c == '_') c = 'X';
                             }
                             return name;
                         });

// A program that writes what a terminal acts on wherever the arena shows its text: refused
// before any game for its greeting or with its last line of standard error, forfeiting for its
// reply, or greeting with such a name, which the report shows. No byte of it reaches the
// terminal as it came; each shows as \xNN.
struct RawBytes {
    const char* where;  // raw_bytes.py's word
    const char* shown;  // what the arena shows of the bytes, and where
    bool refused;
};

void PrintTo(const RawBytes& raw, std::ostream* out) { *out << raw.where; }

class RawBytesInArena : public ::testing::TestWithParam<RawBytes> {};

// The first line of `text` that shownText would change, or an empty string.
std::string rawLine(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (shownText(line) != line) return line;
    }
    return {};
}

TEST_P(RawBytesInArena, ReachTheTerminalOnlyAsEscapes) {
    SKIP_WITHOUT_SANDBOX();
    const RawBytes& raw = GetParam();
    const testing::ProgramRun run =
        runArena({"--games", "2", "--jobs", "1", "--seed", "5", "--robots", "1,H,2,3,4",
                  "--program", "H=python3 " + Robots + "/tests/hostile/raw_bytes.py " + raw.where});
    EXPECT_EQ(run.status, raw.refused ? 64 : 0) << shownText(run.err);
    EXPECT_NE((run.err + run.out).find(raw.shown), std::string::npos)
        << raw.where << ": " << shownText(run.err) << "\n"
        << shownText(run.out);
    EXPECT_EQ(rawLine(run.err), "") << raw.where << ": " << shownText(rawLine(run.err));
    EXPECT_EQ(rawLine(run.out), "") << raw.where << ": " << shownText(rawLine(run.out));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RawBytesInArena,
    ::testing::Values(
        RawBytes{
            "greeting",
            R"(cannot play: it answered the game's start with a greeting with '{"type":"hello",)"
            R"("protocol":1,"name":"\x1b[2J\x7f\x9b31m\xc2\x9b\xff"}')",
            true},
        RawBytes{
            "stderr",
            R"(its standard error ended with "about to leave: \x1b[2J\x7f\x9b31m\xc2\x9b\xff")",
            true},
        RawBytes{"reply",
                 R"(seat 1 H forfeited: threw from decideNextMove: answered a decide request with )"
                 R"('\x1b[2J\x7f\x9b31m\xc2\x9b\xff')",
                 false},
        RawBytes{"name", "Robot program H greets as \"R\303\274be\\x1b[2J\\x7f\\xc2\\x9b31mxxx",
                 false}),
    [](const ::testing::TestParamInfo<RawBytes>& info) { return std::string(info.param.where); });


// The zombies among the children of `parent` that are not its game processes (which it reaps
// as it goes).
int zombiesOf(pid_t parent) {
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile((entry.path() / "stat").string());
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        const bool game = stat.find("(quarlow-arena)") != std::string::npos;
        if (state == 'Z' && ppid == parent && !game) ++zombies;
    }
    return zombies;
}

// The parent of `pid`, or 0 when it does not run.
pid_t parentOf(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

// Every sandbox group in this machine's cgroup hierarchies, with the pid of the process that
// made it.
std::vector<std::pair<fs::path, pid_t>> sandboxGroups() {
    std::vector<std::pair<fs::path, pid_t>> groups;
    for (const char* hierarchy : {"/sys/fs/cgroup/pids", "/sys/fs/cgroup/memory",
                                  "/sys/fs/cgroup/cpuacct", "/sys/fs/cgroup/unified"}) {
        std::error_code error;
        for (fs::recursive_directory_iterator entry(
                 hierarchy, fs::directory_options::skip_permission_denied, error);
             !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            if (!name.starts_with("quarlow-sandbox-")) continue;
            const std::string owner = name.substr(16, name.find('-', 16) - 16);
            if (owner.empty() || owner.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            groups.emplace_back(entry->path(), static_cast<pid_t>(std::stol(owner)));
        }
    }
    return groups;
}

TEST(ProgramsInALongRun, LeaveNoProcessUnreapedAndNoGroupBehind) {
    SKIP_WITHOUT_SANDBOX();
    // Game processes of batches of 256 games end every fraction of a second, each with its
    // program running.
    testing::ArenaProcess arena({"--games", "1000000", "--jobs", "2", "--robots", "P,1,2,3,4",
                                 "--program", "P=" + PythonStarter},
                                {});
    // The run's own groups are those made by the run or its game processes, watched while they
    // live: other tests running beside this one may leave groups of their killed processes for
    // their own runs to sweep.
    std::set<pid_t> seen, ours;
    const auto watchUntil = std::chrono::steady_clock::now() + std::chrono::seconds{3};
    while (std::chrono::steady_clock::now() < watchUntil) {
        for (const auto& [path, owner] : sandboxGroups()) {
            if (!seen.insert(owner).second) continue;
            if (owner == arena.pid() || parentOf(owner) == arena.pid()) ours.insert(owner);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
    }
    EXPECT_EQ(zombiesOf(arena.pid()), 0);
    kill(arena.pid(), SIGTERM);
    const testing::ProgramRun run = arena.wait(std::chrono::seconds{60});
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;  // a run stopped by a signal
    if (SandboxGroup::support().processes || SandboxGroup::support().memory ||
        SandboxGroup::support().cpu) {
        EXPECT_FALSE(ours.empty()) << "no group of the run was seen while it ran";
    }
    // No group of the run is left, the groups of the game processes it stopped included.
    for (const auto& [path, owner] : sandboxGroups()) {
        EXPECT_FALSE(ours.contains(owner)) << path;
    }
}

// A run with a robot program ends by SIGPIPE, quietly, when the reader of its output goes, as a
// run of built-ins does, instead of playing on to say that it cannot write.
TEST(ProgramsInARun, EndQuietlyWhenTheReaderOfTheOutputGoes) {
    SKIP_WITHOUT_SANDBOX();
    testing::ArenaSetup setup;
    setup.out = quarlow::testing::Output::PipeReaderGone;
    testing::ArenaProcess arena({"--games", "2000", "--jobs", "2", "--robots", "P,1,2,3,4",
                                 "--program", "P=" + PythonStarter, "--csv", "/dev/stdout"},
                                setup);
    const testing::ProgramRun run = arena.wait(std::chrono::seconds{60});
    EXPECT_EQ(run.signal, SIGPIPE) << "exit status " << run.status << ": " << run.err;
    EXPECT_EQ(run.err.find("cannot write"), std::string::npos) << run.err;
}

// The log of a replay without the thread times, which differ from run to run.
std::string withoutTimes(const std::string& log) {
    std::istringstream lines(log);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("Thread ")) kept += line + "\n";
    }
    return kept;
}

TEST(ProgramReplay, PlaysTheSeededGameAgainAndRecordsItUnderTheProgramsName) {
    SKIP_WITHOUT_SANDBOX();
    ScratchDir dir;
    const std::string program = "PyStarter=" + PythonStarter;
    const std::string csv = (dir / "games.csv").string();
    const testing::ProgramRun ranked =
        runArena({"--games", "5", "--jobs", "2", "--seed", "3", "--robots", "PyStarter,1,2,3,4",
                  "--program", program, "--csv", csv});
    ASSERT_EQ(ranked.status, 0) << ranked.err;
    // Game 2 seats the list rotated by two: 2,3,4,PyStarter,1.
    std::vector<std::vector<std::string>> game;
    for (const auto& row : csvRows(readFile(csv))) {
        if (row.at(Game) == "2") game.push_back(row);
    }
    ASSERT_EQ(game.size(), 5U);
    ASSERT_EQ(game[3].at(Strategy), "PyStarter");
    const std::string seed = game[0].at(Seed);

    const std::string replay = (dir / "game.jsonl").string();
    const std::vector<std::string> again{"--replay",  seed,    "--robots", "2,3,4,PyStarter,1",
                                         "--program", program, "--record", replay};
    const testing::ProgramRun first = runArena(again);
    const testing::ProgramRun second = runArena(again);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(withoutTimes(first.out), withoutTimes(second.out));

    // The recorded game is the one the run played: every seat's score, hit points and turns.
    const replay::Replay recorded = replay::readReplayFile(replay);
    ASSERT_EQ(recorded.header.robots.size(), 5U);
    EXPECT_EQ(recorded.header.robots[3].name, "PyStarter");
    EXPECT_EQ(recorded.header.robots[3].type, 0);
    ASSERT_EQ(recorded.end.robots.size(), 5U);
    for (std::size_t seat = 0; seat < 5; ++seat) {
        EXPECT_EQ(std::to_string(recorded.end.robots[seat].score), game[seat].at(Score));
        EXPECT_EQ(std::to_string(recorded.end.robots[seat].hp), game[seat].at(Hp));
        EXPECT_EQ(std::to_string(recorded.end.robots[seat].turns), game[seat].at(Turns));
    }

    // quarlow-view opens it like any other replay, the program under its name.
    const std::string page = (dir / "game.html").string();
    const testing::ProgramRun view = quarlow::testing::runShell(
        dir, quarlow::testing::quoted(QUARLOW_VIEW_BINARY) + " " +
                 quarlow::testing::quoted(replay) + " -o " + quarlow::testing::quoted(page));
    ASSERT_EQ(view.status, 0) << view.err;
    // The page holds the replay as one JSON string, its quotes escaped.
    EXPECT_NE(readFile(page).find(R"(\"name\":\"PyStarter\")"), std::string::npos);
}

// A game in which a program forfeits plays again from its seed through the forfeit, which its
// replay records as the forfeit event the viewer shows.
TEST(ProgramReplay, RecordsTheForfeitOfAProgram) {
    SKIP_WITHOUT_SANDBOX();
    ScratchDir dir;
    const std::string program = "Babbler=python3 " + Robots + "/tests/hostile/garbage.py";
    const std::string chart = (dir / "ranking.svg").string();
    const testing::ProgramRun ranked =
        runArena({"--games", "1", "--seed", "8", "--robots", "1,2,Babbler,4,5", "--program",
                  program, "--svg", chart});
    ASSERT_EQ(ranked.status, 0) << ranked.err;
    EXPECT_NE(readFile(chart).find("1 forfeit<"), std::string::npos) << readFile(chart);
    std::smatch named;
    ASSERT_TRUE(std::regex_search(
        ranked.err, named,
        std::regex(R"(game 0 \(seed (\d+); [^)]*\): seat 2 Babbler forfeited: ([^\n]+)\n)")))
        << ranked.err;

    const std::string replay = (dir / "game.jsonl").string();
    const testing::ProgramRun again = runArena({"--replay", named[1], "--robots", "1,2,Babbler,4,5",
                                                "--program", program, "--record", replay});
    ASSERT_EQ(again.status, 0) << again.err;
    const replay::Replay recorded = replay::readReplayFile(replay);
    int forfeits = 0;
    for (const replay::Record& record : recorded.records) {
        const auto* failure = std::get_if<replay::Failure>(&record);
        if (!failure) continue;
        ++forfeits;
        EXPECT_EQ(failure->robot, 2);
        EXPECT_EQ(failure->call, "decideNextMove");
        EXPECT_EQ(failure->reason, std::string(named[2]));
        EXPECT_EQ(failure->turn, 3);  // the third turn of the game, its first
    }
    EXPECT_EQ(forfeits, 1);
    EXPECT_FALSE(recorded.fault);
    EXPECT_TRUE(recorded.end.conserved);
    const std::string page = (dir / "game.html").string();
    const testing::ProgramRun view = quarlow::testing::runShell(
        dir, quarlow::testing::quoted(QUARLOW_VIEW_BINARY) + " " +
                 quarlow::testing::quoted(replay) + " -o " + quarlow::testing::quoted(page));
    ASSERT_EQ(view.status, 0) << view.err;
    EXPECT_NE(readFile(page).find(R"(\"type\":\"forfeit\")"), std::string::npos);
}

const std::string Debugger =
    "Dbg=python3 " + Robots + "/tests/hostile/debug_then_fault.py";

// What debug_then_fault.py writes before its third decision raises, in order.
std::vector<std::string> debugLines() {
    return {"debug 1 decide",
            "debug 2 mine",
            "debug 3 decide",
            "debug 4 mine",
            "debug 5 decide",
            "Traceback (most recent call last):",
            "  File \"" + fs::canonical(Robots + "/tests/hostile/debug_then_fault.py").string() +
                "\", line 24, in <module>",
            "    raise RuntimeError(\"gave up at its third decision\")",
            "RuntimeError: gave up at its third decision"};
}

// The lines of `text` that `pattern` matches whole, as its first group (a turn) and its second
// (the text).
std::vector<std::pair<int, std::string>> matchedLines(const std::string& text,
                                                      const std::string& pattern) {
    std::vector<std::pair<int, std::string>> found;
    const std::regex line(pattern);
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (std::regex_match(l, m, line)) found.emplace_back(std::stoi(m[1]), m[2]);
    }
    return found;
}

std::vector<std::string> textsOf(const std::vector<std::pair<int, std::string>>& lines) {
    std::vector<std::string> texts;
    for (const auto& [turn, text] : lines) texts.push_back(text);
    return texts;
}

// A program that writes debug lines and then raises: its lines show in --replay in order with
// the turn and the seat, go to --program-stderr prefixed with the game too, and are kept in the
// recorded replay with the calls they belong to, the traceback with the failed call.
TEST(ProgramDebugging, ItsStandardErrorShowsRecordedAndFiledByTurnAndSeat) {
    SKIP_WITHOUT_SANDBOX();
    ScratchDir dir;
    const std::string replay = (dir / "game.jsonl").string();
    const std::string file = (dir / "stderr.txt").string();
    const testing::ProgramRun run =
        runArena({"--replay", "7", "--robots", "1,2,3,4,Dbg", "--program", Debugger, "--record",
                  replay, "--program-stderr", file});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto shown = matchedLines(run.err, R"(\[turn (\d+) seat 4\] (.*))");
    EXPECT_EQ(textsOf(shown), debugLines()) << run.err;
    const auto filed = matchedLines(readFile(file), R"(game 7 seat 4 turn (\d+): (.*))");
    EXPECT_EQ(filed, shown);

    // In the replay, each line is with its call, at the turn it was shown with.
    const replay::Replay recorded = replay::readReplayFile(replay);
    std::vector<std::pair<int, std::string>> kept;
    const replay::Failure* forfeit = nullptr;
    for (const replay::Record& record : recorded.records) {
        const auto* turn = std::get_if<replay::Turn>(&record);
        const auto* failure = std::get_if<replay::Failure>(&record);
        if (failure) forfeit = failure;
        const std::vector<replay::Call>& calls = turn ? turn->calls : failure ? failure->calls
                                                                              : std::vector<replay::Call>{};
        const int number = turn ? turn->number : failure ? failure->turn.value_or(0) : 0;
        for (const replay::Call& call : calls) {
            for (const std::string& line : call.stderrLines) kept.emplace_back(number, line);
        }
    }
    EXPECT_EQ(kept, shown);
    ASSERT_NE(forfeit, nullptr);
    ASSERT_EQ(forfeit->calls.size(), 1U);
    EXPECT_EQ(forfeit->calls[0].request, "decide");
    EXPECT_FALSE(forfeit->calls[0].reply);
    EXPECT_EQ(forfeit->calls[0].stderrLines.back(), "RuntimeError: gave up at its third decision");
}

// A program that floods its standard error is kept to the caps in the replay's record and on
// the terminal, the rest counted and marked, and plays its game to the end.
TEST(ProgramDebugging, AFloodStaysWithinTheCapsOfTheRecordAndTheTerminal) {
    SKIP_WITHOUT_SANDBOX();
    ScratchDir dir;
    const std::string replay = (dir / "game.jsonl").string();
    const testing::ProgramRun run = runArena({"--replay", "7", "--robots", "1,2,3,4,Dbg",
                                              "--program", Debugger + " flood", "--record", replay});
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    const replay::Replay recorded = replay::readReplayFile(replay);
    std::size_t kept = 0;
    std::int64_t cut = 0;
    for (const replay::Record& record : recorded.records) {
        const auto* turn = std::get_if<replay::Turn>(&record);
        ASSERT_FALSE(std::holds_alternative<replay::Failure>(record)) << "it forfeited";
        if (!turn) continue;
        for (const replay::Call& call : turn->calls) {
            std::size_t bytes = 0;
            for (const std::string& line : call.stderrLines) bytes += line.size() + 1;
            EXPECT_LE(bytes, replay::Call::StderrBytes) << "turn " << turn->number;
            kept += bytes;
            cut += call.stderrCut;
        }
    }
    EXPECT_LE(kept, CallStderr::GameBytes);
    EXPECT_GE(cut, std::int64_t{1} << 20);
    // On the terminal: the kept lines and a mark for each cut, nothing more.
    EXPECT_LT(run.err.size(), 2 * CallStderr::GameBytes);
    EXPECT_NE(run.err.find("[turn 5 seat 4] ... "), std::string::npos);
    EXPECT_NE(run.err.find(" more bytes of standard error cut\n"), std::string::npos);
}

// In a run, a program's forfeit is named with its last lines of standard error, the whole
// traceback, and with the command that replays its game.
TEST(ProgramDebugging, ARunNamesAForfeitWithItsTracebackAndItsReplay) {
    SKIP_WITHOUT_SANDBOX();
    const testing::ProgramRun run = runArena(
        {"--games", "1", "--seed", "4", "--robots", "1,2,3,4,Dbg", "--program", Debugger});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected = "seat 4 Dbg forfeited: ";
    const std::size_t named = run.err.find(expected);
    ASSERT_NE(named, std::string::npos) << run.err;
    std::string block = "    its standard error ended with:\n";
    for (const std::string& line : debugLines()) block += "    | " + line + "\n";
    block += "    replay: " + std::string(QUARLOW_ARENA_BINARY) + " --replay ";
    EXPECT_NE(run.err.find(block, named), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--robots 1,2,3,4,Dbg --program 'Dbg=python3 ", named),
              std::string::npos)
        << run.err;
}

// A game lost with its process, killed at the time limit while a program sleeps in its call,
// names under it what each of its programs last wrote to standard error, on standard error
// (with the replay, as a forfeit) and in the report: the lines of every call so far and of the
// call that never ended, a last piece without a newline too, raw bytes only as escapes; a
// program that wrote nothing gets no block.
struct LostWords {
    const char* word;                // debug_then_hang.py's
    std::vector<std::string> lines;  // the block's lines; none: no block
};

void PrintTo(const LostWords& lost, std::ostream* out) { *out << lost.word; }

class LostGameOfAProgram : public ::testing::TestWithParam<LostWords> {};

TEST_P(LostGameOfAProgram, NamesItsLastLinesOfStandardError) {
    SKIP_WITHOUT_SANDBOX();
    const LostWords& lost = GetParam();
    // Its own limit a call far above the game's, so that the game's comes first; the game's
    // well above a program's start on a busy machine, so that it sleeps when the limit comes.
    const testing::ProgramRun run = runArena(
        {"--games", "1", "--seed", "4", "--robots", "1,2,3,4,H", "--game-timeout", "2",
         "--program-call", "30000", "--program",
         "H=python3 " + Robots + "/tests/hostile/debug_then_hang.py " + lost.word});
    EXPECT_EQ(run.status, 2) << shownText(run.err);
    const std::string named =
        ": seat 4 H was playing its turn when the game passed the time limit of 2 s";
    ASSERT_NE(run.err.find(named), std::string::npos) << shownText(run.err);
    ASSERT_NE(run.out.find(named), std::string::npos) << shownText(run.out);
    EXPECT_EQ(rawLine(run.err), "") << lost.word << ": " << shownText(rawLine(run.err));
    EXPECT_EQ(rawLine(run.out), "") << lost.word << ": " << shownText(rawLine(run.out));
    if (lost.lines.empty()) {
        EXPECT_EQ(run.err.find("standard error ended with"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("standard error ended with"), std::string::npos) << run.out;
        return;
    }
    std::string block = named + "; its process was killed\n" +
                        "    seat 4 H: its standard error ended with:\n";
    for (const std::string& line : lost.lines) block += "    | " + line + "\n";
    EXPECT_NE(run.err.find(block + "    replay: " + std::string(QUARLOW_ARENA_BINARY) +
                           " --replay "),
              std::string::npos)
        << lost.word << ":\n" << shownText(run.err);
    EXPECT_NE(run.out.find(block + "    replay: "), std::string::npos)
        << lost.word << ":\n" << shownText(run.out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostGameOfAProgram,
    ::testing::Values(LostWords{"debug",
                                {"debug 1 decide", "debug 2 mine", "debug 3 decide",
                                 "debug 4 mine", "debug 5 decide", "going to sleep"}},
                      LostWords{"raw", {R"(about to sleep: \x1b[2J\x7f\x9b31m\xc2\x9b\xff)"}},
                      LostWords{"quiet", {}}),
    [](const ::testing::TestParamInfo<LostWords>& info) { return std::string(info.param.word); });

// The requests dumped for a seat, fed to its program offline, give its replies in the game
// line for line: the author's debugger sees the same decisions.
TEST(ProgramDebugging, DumpedRequestsFedBackGiveTheSameReplies) {
    SKIP_WITHOUT_SANDBOX();
    ScratchDir dir;
    const std::string port = Robots + "/ports/smartbot.py";
    const std::string requests = (dir / "requests.jsonl").string();
    const std::string replay = (dir / "game.jsonl").string();
    const testing::ProgramRun run =
        runArena({"--replay", "11", "--robots", "1,Port,3,4,5", "--program",
                  "Port=python3 " + port, "--dump-requests", "1=" + requests, "--record", replay});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> sent = quarlow::testing::linesOf(readFile(requests));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].rfind(R"({"type":"start")", 0), 0U) << sent[0];

    std::vector<std::string> inGame;
    std::vector<std::string> sentInGame;
    for (const replay::Record& record : replay::readReplayFile(replay).records) {
        const auto* turn = std::get_if<replay::Turn>(&record);
        if (!turn) continue;
        for (const replay::Call& call : turn->calls) {
            if (turn->robot != 1) ADD_FAILURE() << "calls of seat " << turn->robot;
            sentInGame.insert(sentInGame.end(), call.sent.begin(), call.sent.end());
            inGame.push_back(call.reply.value_or(""));
        }
    }
    EXPECT_EQ(sent, sentInGame);
    const testing::ProgramRun offline = quarlow::testing::runShell(
        dir, "python3 " + quarlow::testing::quoted(port), readFile(requests));
    ASSERT_EQ(offline.status, 0) << offline.err;
    std::vector<std::string> replies = quarlow::testing::linesOf(offline.out);
    ASSERT_FALSE(replies.empty());
    replies.erase(replies.begin());  // its greeting
    EXPECT_EQ(replies, inGame);
}

// A replay that a robot past its limit ends still writes the requests the dumped seat was sent
// so far, whole lines, the same as the replay's record of them.
TEST(ProgramDebugging, AReplayEndedAtALimitDumpsTheRequestsSentSoFar) {
    SKIP_WITHOUT_SANDBOX();
    ScratchDir dir;
    const std::string requests = (dir / "requests.jsonl").string();
    const std::string replay = (dir / "game.jsonl").string();
    const testing::ProgramRun run =
        testing::ArenaProcess({"--load", MISBEHAVING_ROBOTS, "--replay", "11", "--robots",
                               "Port,Sleeper,3,4,5", "--program",
                               "Port=python3 " + Robots + "/ports/smartbot.py", "--dump-requests",
                               "0=" + requests, "--record", replay, "--call-timeout", "500"},
                              {})
            .wait(std::chrono::seconds(60));
    ASSERT_EQ(run.status, 2) << run.err;
    ASSERT_TRUE(std::filesystem::exists(requests)) << run.err;
    const std::string dumped = readFile(requests);
    EXPECT_TRUE(dumped.ends_with("\n"));
    std::vector<std::string> sentInGame;
    for (const replay::Record& record : replay::readReplayFile(replay).records) {
        if (const auto* turn = std::get_if<replay::Turn>(&record)) {
            for (const replay::Call& call : turn->calls)
                sentInGame.insert(sentInGame.end(), call.sent.begin(), call.sent.end());
        }
    }
    EXPECT_FALSE(sentInGame.empty());
    EXPECT_EQ(quarlow::testing::linesOf(dumped), sentInGame);
}

struct Refused {
    std::vector<std::string> args;
    const char* error;
    bool starts = false;  // the refusal comes of starting the program, in its sandbox
};

class ProgramCommandLine : public ::testing::TestWithParam<Refused> {};

TEST_P(ProgramCommandLine, IsRefusedWithTheReason) {
    if (GetParam().starts) SKIP_WITHOUT_SANDBOX();
    const testing::ProgramRun run = runArena(GetParam().args);
    EXPECT_EQ(run.status, 64);
    EXPECT_NE(run.err.find(GetParam().error), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramCommandLine,
    ::testing::Values(
        Refused{{"--program", "SortBot=python3 x.py"},
                "--program SortBot: the name is taken by the strategy SortBot (built in)"},
        Refused{{"--program", "P=" + PythonStarter, "--program", "P=" + PythonStarter},
                "--program P: the name is taken by the strategy P (robot program)", true},
        Refused{{"--program", "Nameless"}, "is not NAME=COMMAND"},
        Refused{{"--program", "P=python3 'open"}, "the command of program P"},
        Refused{{"--program", "1x=python3 a.py"}, "program name '1x'"},
        Refused{{"--unsandboxed"}, "--unsandboxed is used only with --program"},
        Refused{{"--program-call", "0", "--program", "P=" + PythonStarter},
                "--program-call must be a positive integer"},
        Refused{{"--program", "P=/nonexistent/robot", "--robots", "P,1,2,3,4"},
                "robot program P cannot play", true},
        Refused{{"--robots", "P,1,2,3,4"}, "unknown strategy 'P'"},
        Refused{{"--robots", "robots/mine.py,1,2,3,4"},
                "unknown strategy 'robots/mine.py' in --robots; the strategies are "},
        Refused{{"--robots", "mine.py,1,2,3,4"},
                "; a robot program plays under a name of its own: --program NAME=COMMAND, then "
                "NAME in --robots (--program Mine='python3 mine.py' --robots Mine,1,2,3,4)"},
        Refused{{"--replay", "1", "--robots", "1,2,3,4,5", "--dump-requests", "1=f"},
                "--dump-requests is used only with --program"},
        Refused{{"--games", "1", "--program", "P=" + PythonStarter, "--dump-requests", "1=f"},
                "--dump-requests is used only with --replay"},
        Refused{{"--replay", "1", "--robots", "1,2,3,4,5", "--program", "P=" + PythonStarter,
                 "--dump-requests", "10=f"},
                "--dump-requests must be SEAT=FILE, a seat from 0 to 9 and a file, got '10=f'"},
        Refused{{"--replay", "1", "--robots", "1,2,3,4,5", "--program", "P=" + PythonStarter,
                 "--dump-requests", "1=-"},
                "--dump-requests cannot be '-'"},
        Refused{{"--program-stderr", "e.txt"}, "--program-stderr is used only with --program"}));

}  // namespace
}  // namespace quarlow::arena
