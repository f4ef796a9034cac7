// Runs of the built quarlow-arena program: real games in child processes, end to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ArenaOptions.h"
#include "RunProgram.h"
#include "TwoCores.h"
#include "Tally.h"
#include "XmlCheck.h"

namespace quarlow::arena {
namespace {

using testing::ArenaProcess;
using testing::Output;
using testing::ProgramRun;
using testing::readFile;
using testing::runArena;
using testing::ScratchDir;
using testing::writeFile;

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

std::string lastLine(const std::string& text) {
    const std::vector<std::string> lines = split(text, '\n');
    return lines.empty() ? "" : lines.back();
}

struct CsvRow {
    int game, seat, score, initialSum, remainingSum, startX, startY;
    std::string strategy;
    std::string seed;
};

std::vector<CsvRow> readCsv(const std::string& path, std::string& header) {
    std::vector<std::string> lines = split(readFile(path), '\n');
    header = lines.empty() ? "" : lines.front();
    std::vector<CsvRow> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = split(lines[i], ',');
        EXPECT_EQ(f.size(), 19u) << "line " << i + 1 << ": " << lines[i];
        if (f.size() != 19) continue;
        rows.push_back({std::stoi(f[0]), std::stoi(f[1]), std::stoi(f[5]), std::stoi(f[10]),
                        std::stoi(f[11]), std::stoi(f[3]), std::stoi(f[4]), f[2], f[12]});
    }
    return rows;
}

// The whitespace-separated words of the report line ranking `name`, or none.
std::vector<std::string> rowWords(const std::string& report, const std::string& name) {
    for (const std::string& line : split(report, '\n')) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        if (words.size() > 2 && words[1] == name) return words;
    }
    return {};
}

void checkReport(const ProgramRun& run) {
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");  // not a terminal: no progress line
    const std::string last = lastLine(run.out);
    const std::string played = "Games played: 200, ended by stall: ";
    EXPECT_TRUE(last.starts_with(played)) << run.out;
    EXPECT_TRUE(last.ends_with(", conservation failures: 0")) << run.out;
    const std::string stalled =
        last.substr(played.size(), last.find(',', played.size()) - played.size());
    EXPECT_LE(std::stoi(stalled), 200) << last;
    for (const char* name : {"SortBot", "DigDeepBot", "RandomBot", "SmartBot", "LookaheadBot"}) {
        const std::vector<std::string> words = rowWords(run.out, name);
        ASSERT_FALSE(words.empty()) << name << " row missing:\n" << run.out;
        EXPECT_EQ(words[2], "200") << name << " games";
    }
}

// Every game of the CSV has its five robots on seats 0 to 4 and conserves its points; returns
// the games.
std::set<int> checkWholeGames(const std::vector<CsvRow>& rows) {
    std::map<int, std::vector<CsvRow>> games;
    for (const CsvRow& row : rows) games[row.game].push_back(row);
    std::set<int> found;
    for (const auto& [game, robots] : games) {
        found.insert(game);
        EXPECT_EQ(robots.size(), 5u) << "game " << game;
        int scores = 0;
        std::set<int> seats;
        for (const CsvRow& r : robots) {
            scores += r.score;
            seats.insert(r.seat);
            EXPECT_EQ(r.initialSum, robots[0].initialSum) << "game " << game;
            EXPECT_EQ(r.remainingSum, robots[0].remainingSum) << "game " << game;
            EXPECT_EQ(r.seed, robots[0].seed) << "game " << game;
        }
        EXPECT_EQ(seats, (std::set<int>{0, 1, 2, 3, 4})) << "game " << game;
        EXPECT_EQ(scores + robots[0].remainingSum, robots[0].initialSum) << "game " << game;
    }
    return found;
}

void checkGamesAddUp(const std::vector<CsvRow>& rows) {
    ASSERT_EQ(rows.size(), 200u * 5u);
    EXPECT_EQ(checkWholeGames(rows).size(), 200u);
}

// Seats rotate: over 200 games every strategy starts 40 times on each of the 5 start cells.
void checkSeatsRotate(const std::vector<CsvRow>& rows) {
    std::map<std::pair<std::string, std::string>, int> placements;  // (strategy, cell) -> games
    for (const CsvRow& r : rows) {
        ++placements[{r.strategy, std::to_string(r.startX) + "," + std::to_string(r.startY)}];
    }
    EXPECT_EQ(placements.size(), 25u);
    for (const auto& [key, count] : placements) {
        EXPECT_EQ(count, 40) << key.first << " at (" << key.second << ")";
    }
}

void checkSvg(const std::string& path) {
    const testing::XmlDocument doc = testing::checkXml(readFile(path));
    ASSERT_EQ(doc.error, "");
    ASSERT_FALSE(doc.elements.empty());
    EXPECT_EQ(doc.elements[0].name, "svg");
    int bars = 0;
    for (const auto& e : doc.elements) {
        const auto found = e.attributes.find("class");
        if (e.name == "rect" && found != e.attributes.end() && found->second == "bar") ++bars;
    }
    EXPECT_EQ(bars, 5);
}

const char* const CsvHeader =
    "game,seat,strategy,start_x,start_y,score,hp,alive,turns,thread_ms,initial_sum,"
    "remaining_sum,seed,type,stalled,conserved,run_seed,turn_order,pause_us";

TEST(ArenaRun, TwoHundredGamesOnTwoJobsAllConservedWithCsvAndSvg) {
    for (const char* order : {"rotation", "race"}) {
        SCOPED_TRACE(order);
        const ScratchDir dir;
        const std::string csvPath = dir.file("games.csv");
        const std::string svgPath = dir.file("chart.svg");
        const ProgramRun run = runArena({"--games", "200", "--jobs", "2", "--turn-order", order,
                                         "--csv", csvPath, "--svg", svgPath});
        checkReport(run);
        EXPECT_NE(run.out.find(std::string(", ") + order), std::string::npos) << run.out;

        std::string header;
        const std::vector<CsvRow> rows = readCsv(csvPath, header);
        EXPECT_EQ(header, CsvHeader);
        checkGamesAddUp(rows);
        checkSeatsRotate(rows);
        checkSvg(svgPath);
        // The files were put in place under their names; no temporary file is left beside them.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"chart.svg", "games.csv"}));
    }
}

// A pseudo-terminal: the program gets `terminal` as its standard error, the test reads what
// was drawn on it from `master`.
struct Terminal {
    Terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() {
        if (terminal >= 0) close(terminal);
        if (master >= 0) close(master);
    }

    // Waits up to `ms` for something to be drawn and returns all that was drawn so far.
    const std::string& read(int ms) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, ms) > 0) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
                drawn.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return drawn;
    }

    int master = -1;
    int terminal = -1;
    std::string drawn;
};

// With standard error on a terminal, the progress line is drawn and redrawn in place.
TEST(ArenaRun, ProgressLineIsDrawnInPlaceOnATerminal) {
    Terminal pty;
    ASSERT_GE(pty.terminal, 0);
    const ProgramRun run = runArena({"--games", "20", "--jobs", "2"}, {.stderrFd = pty.terminal});
    const std::string drawn = pty.read(0);

    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(drawn.find("\r\033[K"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("/20 games, "), std::string::npos) << drawn;
    EXPECT_TRUE(drawn.ends_with("\r\033[K")) << drawn;  // cleared before the report
    EXPECT_EQ(drawn.find('\n'), std::string::npos) << drawn;
    EXPECT_EQ(lastLine(run.out).find("Games played: 20, "), 0u) << run.out;
}

TEST(ArenaRun, UnwritableOutputFailsBeforeAnyGameAndSaysWhy) {
    const ScratchDir dir;
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {"/nonexistent-dir/out.txt", "No such file or directory"},
        {dir.file(""), "Is a directory"},
    };
    for (const auto& c : cases) {
        for (const char* option : {"--csv", "--svg"}) {
            SCOPED_TRACE(std::string(option) + " " + c.path);
            const ProgramRun run = runArena({option, c.path, "--games", "100000"});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "quarlow-arena: cannot write '" + c.path + "': " + c.reason + "\n");
            EXPECT_EQ(run.out, "");
        }
    }
}

// A report that cannot be written is an error, whether standard output is full or closed;
// with it closed, the CSV still gets its own descriptor and holds only its rows.
TEST(ArenaRun, AReportThatCannotBeWrittenIsAnError) {
    const struct {
        Output out;
        const char* reason;
    } outputs[] = {{Output::DevFull, "No space left on device"},
                   {Output::Closed, "Bad file descriptor"}};
    for (const auto& o : outputs) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--help"}, std::vector<std::string>{"--games", "20"}}) {
            SCOPED_TRACE(args.back() + std::string(", ") + o.reason);
            const ScratchDir dir;
            std::vector<std::string> withCsv = args;
            withCsv.insert(withCsv.end(), {"--csv", dir.file("games.csv")});
            const ProgramRun run = runArena(withCsv, {.out = o.out});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, std::string("quarlow-arena: cannot write standard output: ") +
                                   o.reason + "\n");
            if (args.front() == "--help") continue;
            std::string header;
            const std::vector<CsvRow> rows = readCsv(dir.file("games.csv"), header);
            EXPECT_EQ(header, CsvHeader);
            EXPECT_EQ(checkWholeGames(rows).size(), 20u);
        }
    }
}

// The largest N of "N/M games" drawn by the progress line so far, or -1.
int gamesShown(const std::string& drawn) {
    static const std::regex shown(R"((\d+)/\d+ games)");
    int most = -1;
    for (auto it = std::sregex_iterator(drawn.begin(), drawn.end(), shown);
         it != std::sregex_iterator(); ++it) {
        most = std::max(most, std::stoi((*it)[1]));
    }
    return most;
}

// SIGINT or SIGTERM while games run: the run stops with the report of the games finished,
// headed as interrupted, and the matching status; no game process outlives it; the CSV that
// was there stays untouched while the run goes on, and is then replaced whole by the rows of
// exactly the games reported.
TEST(ArenaRun, ASignalStopsTheRunWithTheReportAndFilesOfTheFinishedGames) {
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        const ScratchDir dir;
        const std::string csvPath = dir.file("keep.csv");
        const std::string svgPath = dir.file("chart.svg");
        writeFile(csvPath, "an earlier run\n");
        Terminal pty;
        ASSERT_GE(pty.terminal, 0);
        ArenaProcess arena({"--games", "100000", "--jobs", "4", "--csv", csvPath, "--svg", svgPath},
                           {.stderrFd = pty.terminal, .ownGroup = true});
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (gamesShown(pty.read(100)) < 3 && !arena.ended() &&
               std::chrono::steady_clock::now() < giveUp) {
        }
        ASSERT_GT(arena.pid(), 0);  // a pid of -1 would signal every process
        ASSERT_GE(gamesShown(pty.drawn), 3) << pty.drawn;
        EXPECT_EQ(readFile(csvPath), "an earlier run\n");
        const pid_t group = arena.pid();  // its process group has the same number
        kill(arena.pid(), c.signal);
        const ProgramRun run = arena.wait(std::chrono::seconds(60));

        EXPECT_EQ(run.status, c.status) << run.out;
        // The arena's process group is empty: every game process it started has ended.
        const int signalled = kill(-group, 0);
        const int error = errno;
        EXPECT_EQ(signalled, -1);
        EXPECT_EQ(error, ESRCH);

        std::smatch header;
        const std::regex interrupted(R"(^Quarlow arena: interrupted after (\d+) of 100000 games )");
        ASSERT_TRUE(std::regex_search(run.out, header, interrupted)) << run.out;
        const int finished = std::stoi(header[1]);
        EXPECT_GE(finished, 3);
        EXPECT_TRUE(
            lastLine(run.out).starts_with("Games played: " + std::to_string(finished) + ", "))
            << run.out;

        std::string csvHeader;
        const std::vector<CsvRow> rows = readCsv(csvPath, csvHeader);
        EXPECT_EQ(csvHeader, CsvHeader);
        EXPECT_EQ(checkWholeGames(rows).size(), static_cast<std::size_t>(finished));
        EXPECT_EQ(rows.size(), 5u * finished);
        checkSvg(svgPath);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"chart.svg", "keep.csv"}));
    }
}

// The parent and the state letter of process `pid` from /proc, or a state of 0 when it is gone.
struct ProcState {
    pid_t parent = 0;
    char state = 0;
};

ProcState procState(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(')');  // the command name may hold spaces and brackets
    ProcState found;
    if (name == std::string::npos) return found;
    std::istringstream rest(stat.substr(name + 1));
    rest >> found.state >> found.parent;
    return found;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (procState(pid).parent == parent) children.push_back(pid);
    }
    return children;
}

// How many cores process `pid` may run on, from /proc; 0 when it is gone.
int coresAllowed(pid_t pid) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("Cpus_allowed_list:")) continue;
        int cores = 0;
        std::istringstream ranges(line.substr(line.find(':') + 1));
        for (std::string range; std::getline(ranges >> std::ws, range, ',');) {
            const std::size_t dash = range.find('-');
            cores += dash == std::string::npos
                         ? 1
                         : std::stoi(range.substr(dash + 1)) - std::stoi(range.substr(0, dash)) + 1;
        }
        return cores;
    }
    return 0;
}

// A run with a job for every core it may use keeps each game process on a core of its own,
// unless --no-pin; a run with fewer jobs than cores leaves the placing to the system.
TEST(ArenaRun, GameProcessesArePinnedWhenTheJobsFillTheCores) {
    testing::TwoCores cores;  // the run's cores, which its processes inherit
    if (!cores.enter()) GTEST_SKIP() << "needs at least two cores in this process's affinity";
    const struct {
        std::vector<std::string> words;
        bool pinned;
    } cases[] = {
        {{"--jobs", "2"}, true},
        {{"--jobs", "2", "--no-pin"}, false},
        {{"--jobs", "1"}, false},
    };
    for (const auto& c : cases) {
        const std::string row = ::testing::PrintToString(c.words);
        std::vector<std::string> words{"--games", "1000000"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        ArenaProcess arena(words, {});
        // The cores the game processes may use, looked at for a while: a game process just
        // forked may still be looked at before it pins itself.
        std::set<int> seen;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (!arena.ended() && std::chrono::steady_clock::now() < until) {
            for (const pid_t child : childrenOf(arena.pid())) {
                if (const int cores = coresAllowed(child); cores > 0) seen.insert(cores);
            }
        }
        kill(arena.pid(), SIGTERM);
        arena.wait(std::chrono::seconds(60));
        ASSERT_FALSE(seen.empty()) << row << ": no game process seen";
        EXPECT_EQ(seen.contains(1), c.pinned) << row;
        EXPECT_FALSE(seen.contains(0)) << row;
    }
    cores.leave();
}

// Stops one of the arena's running game processes, as `kill -STOP` would; returns its pid, or
// 0 when the arena ended first. The probe that makes a robot of each strategy before the games
// is a child of the arena too, and stopped, it would end the run before any game; it ends
// before the first game process starts, so that children seen together are game processes.
pid_t stopAGame(const ArenaProcess& arena) {
    while (arena.pid() > 0 && !arena.ended()) {
        const std::vector<pid_t> children = childrenOf(arena.pid());
        if (children.size() < 2) continue;
        for (const pid_t child : children) {
            if (kill(child, SIGSTOP) != 0) continue;
            for (int tries = 0; tries < 100; ++tries) {
                const ProcState now = procState(child);
                if (now.state == 'T' && now.parent == arena.pid()) return child;
                if (now.state != 'R' && now.state != 'S' && now.state != 'D') break;  // ended
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    return 0;
}

// A game process that stops (kill -STOP) is killed at the time limit and reported with its
// game number and line-up; the run ends with the status of a game without a result.
TEST(ArenaRun, AStoppedGameIsKilledAtTheTimeLimitAndNamedWithItsLineUp) {
    // Games three at once, each sleeping between turns: long enough to be found together among
    // the machine's processes while they play, short of the limit on a busy machine too.
    ArenaProcess arena({"--games", "6", "--jobs", "3", "--turn-order", "race", "--pause-us",
                        "10000", "--game-timeout", "3"},
                       {.ownGroup = true});
    const pid_t stopped = stopAGame(arena);
    const ProgramRun run = arena.wait(std::chrono::seconds(120));
    if (stopped == 0 && run.status == 0) {
        GTEST_SKIP() << "every game ended before one could be stopped";
    }
    ASSERT_NE(stopped, 0) << "the arena ended before a game was stopped:\n" << run.out << run.err;

    EXPECT_EQ(run.status, 2) << run.out << run.err;
    // Stopped between turns, no robot is named; stopped in one's turn, that robot is.
    std::smatch line;
    const std::regex timedOut(
        R"(quarlow-arena: game (\d) \(seed (\d+); ([^)]*)\): )"
        R"((no result: the game ran longer than the limit|seat \d \w+ was playing its turn when )"
        R"(the game passed the time limit) of 3 s; its process was killed\n)");
    ASSERT_TRUE(std::regex_search(run.err, line, timedOut)) << run.err;
    const int game = std::stoi(line[1]);
    std::string lineUp;
    for (const std::string& word : seatOrder({"1", "2", "3", "4", "5"}, game)) {
        lineUp += (lineUp.empty() ? "" : ", ") + strategyOf(word).name;
    }
    EXPECT_EQ(line[3], lineUp);
    EXPECT_NE(run.out.find("game " + std::string(line[1]) + " (seed " + std::string(line[2])),
              std::string::npos)
        << "the report lists the game:\n"
        << run.out;
    EXPECT_NE(lastLine(run.out).find(", games without a result: "), std::string::npos) << run.out;
}

// Two runs writing one CSV at once: the file ends up as one run's, whole.
TEST(ArenaRun, TwoRunsOnOneCsvLeaveOneRunsWholeFile) {
    const ScratchDir dir;
    const std::string csvPath = dir.file("shared.csv");
    const std::vector<std::string> args{"--games", "40", "--jobs", "2", "--csv", csvPath};
    ArenaProcess first(args, {});
    ArenaProcess second(args, {});
    EXPECT_EQ(first.wait().status, 0);
    EXPECT_EQ(second.wait().status, 0);

    std::string header;
    const std::vector<CsvRow> rows = readCsv(csvPath, header);
    EXPECT_EQ(header, CsvHeader);
    EXPECT_EQ(rows.size(), 40u * 5u);
    EXPECT_EQ(checkWholeGames(rows).size(), 40u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"shared.csv"}));
}

}  // namespace
}  // namespace quarlow::arena
