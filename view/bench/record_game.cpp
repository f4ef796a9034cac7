// record_game: plays games with the robots given, recording each, until one has a number of
// turns in the range asked for, and keeps its replay: the material of the viewer's
// measurements (a 250-turn game of ten robots, a race at pause 0 of tens of thousands of
// turns). Every game is a real Game with the recorder of quarlow --record.
//
// Games of the rules end within a few hundred turns, so for the longest replays the viewer must
// stay usable with (tens of thousands of turns) it can also write a synthetic replay: ten
// robots wandering over a generated world without hazards for TURNS turns, taking the top
// block of a column now and then, timed as a race would be, then standing still until the
// stall rule ends the game; a game the strict reader accepts (every move, mining,
// rearrangement, log line, stall and exit follows the rules), though not one the robots play.
//
// Usage: record_game [--robots 1,2,3,4,5] [--pause-us P] [--order race|rotation] [--seed S]
//                    [--turns MIN:MAX] [--tries N] -o FILE
//        record_game --synthetic TURNS -o FILE
// Prints the turns and the size of the replay kept. Exit status 0 when a game in range was
// found, 3 when none was in N tries, 64 for a bad command line.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Game.h"
#include "OutputFile.h"
#include "Recorder.h"
#include "ReplayFile.h"
#include "ReplayWriter.h"
#include "Rules.h"
#include "World.h"

namespace {

using namespace quarlow::replay;
using quarlow::OutputFile;

struct Settings {
    std::vector<int> robots{1, 2, 3, 4, 5, 1, 2, 3, 4, 5};
    int pauseUs = 100;
    quarlow::TurnOrder order = quarlow::TurnOrder::Race;
    std::optional<std::uint64_t> seed;
    int minTurns = 0;
    int maxTurns = 1 << 30;
    int tries = 50;
    int synthetic = 0;
    std::string output;
};

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "record_game: " << problem
              << "\nusage: record_game [--robots LIST] [--pause-us P] [--order race|rotation]"
                 " [--seed S] [--turns MIN:MAX] [--tries N] -o FILE\n";
    std::exit(64);
}

Settings parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) usage("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--robots") {
            s.robots.clear();
            std::istringstream list(value);
            for (std::string item; std::getline(list, item, ',');)
                s.robots.push_back(std::stoi(item));
        } else if (arg == "--pause-us") {
            s.pauseUs = std::stoi(value);
        } else if (arg == "--order") {
            s.order = value == "rotation" ? quarlow::TurnOrder::Rotation : quarlow::TurnOrder::Race;
        } else if (arg == "--seed") {
            s.seed = std::stoull(value);
        } else if (arg == "--turns") {
            const std::size_t colon = value.find(':');
            s.minTurns = std::stoi(value.substr(0, colon));
            if (colon != std::string::npos) s.maxTurns = std::stoi(value.substr(colon + 1));
        } else if (arg == "--tries") {
            s.tries = std::stoi(value);
        } else if (arg == "--synthetic") {
            s.synthetic = std::stoi(value);
        } else if (arg == "-o") {
            s.output = value;
        } else {
            usage("unknown option " + arg);
        }
    }
    if (s.output.empty()) usage("-o FILE is required");
    return s;
}

// Plays one recorded game into `path`; returns its number of turns.
int playOne(const Settings& s, std::optional<std::uint64_t> seed, const std::string& path) {
    std::ostringstream log;
    quarlow::GameOptions options;
    options.pause = std::chrono::microseconds(s.pauseUs);
    options.seed = seed;
    options.order = s.order;
    Recorder recorder(options);
    options.observer = &recorder;
    ReplayFile replay(path);
    recorder.addSink(replay);
    std::istringstream in;
    quarlow::Game game(in, log, options);
    game.run(s.robots);
    int turns = 0;
    for (const auto& robot : game.outcome().robots) turns += robot.turns;
    return turns;
}

// The synthetic replay of `turns` turns (see the top of the file).
void writeSynthetic(int turns, const std::string& path) {
    std::mt19937 rng(12345);
    const quarlow::World world(5, 5, 10, rng);
    Header header;
    header.sizeX = header.sizeY = 5;
    header.sizeZ = 10;
    header.world.assign(5, std::vector<Column>(5));
    // Point blocks only: a hazard would have to be met and applied as the game does.
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 5; ++y) {
            for (const int cell : world.getColumn(x, y))
                if (cell > 0) header.world[x][y].push_back(cell);
        }
    }
    const char* const names[] = {"SortBot", "DigDeepBot", "RandomBot", "SmartBot", "LookaheadBot"};
    const int starts[][2] = {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {2, 2},
                             {0, 2}, {4, 2}, {2, 0}, {2, 4}, {1, 1}};
    for (int i = 0; i < 10; ++i)
        header.robots.push_back({names[i % 5], i % 5 + 1, starts[i][0], starts[i][1], 100});
    header.pauseUs = 0;
    header.timed = true;
    header.initialSum = 0;
    for (const auto& row : header.world)
        for (const Column& c : row)
            for (const int v : c) header.initialSum += v;

    OutputFile file(path);
    file.stream() << headerLine(header);
    Grid grid = header.world;
    std::vector<FinalRobot> robots(10);
    std::vector<std::pair<int, int>> at;
    for (const StartRobot& r : header.robots) at.emplace_back(r.x, r.y);
    std::int64_t clock = 1000;
    int blocks = 0;  // point blocks left: the last one is never taken, so the game goes on
    for (const auto& row : grid)
        for (const Column& c : row) blocks += static_cast<int>(c.size());
    int threshold = 0;  // the highest score / 50 reached, as the game's rearrangement rule
    for (int n = 1; n <= turns; ++n) {
        Turn turn;
        turn.number = n;
        turn.robot = static_cast<int>(rng() % 10);
        turn.direction = static_cast<int>(rng() % 5);
        auto& [x, y] = at[turn.robot];
        // Every wandering turn moves, so that none is quiet and the stall rule waits for the end.
        for (int d = 1;
             d <= 4 && quarlow::step({x, y}, turn.direction, 5, 5) == quarlow::Cell{x, y}; ++d)
            turn.direction = d;
        const quarlow::Cell to = quarlow::step({x, y}, turn.direction, 5, 5);
        x = to.x;
        y = to.y;
        turn.x = x;
        turn.y = y;
        Column& column = grid[x][y];
        const bool mines = rng() % 20 == 0 && !column.empty() && blocks > 1;
        turn.mined = mines ? column.back() : 0;
        if (mines) {
            column.pop_back();
            --blocks;
        }
        turn.column = column;
        robots[turn.robot].score += *turn.mined;
        // Every new multiple of 50 rearranges the world; here its columns stay as they are.
        if (robots[turn.robot].score / 50 > threshold) {
            threshold = robots[turn.robot].score / 50;
            turn.world = grid;
        }
        ++robots[turn.robot].turns;
        turn.log = {names[turn.robot % 5] + std::string(" mined ") + std::to_string(*turn.mined) +
                    " points."};
        if (turn.world)
            turn.log.push_back("*** " + std::string(names[turn.robot % 5]) +
                               " reached a 50-point threshold. World rearranged. ***");
        turn.timing = Timing{clock, clock + 200, clock + 1200};
        clock += 1500;
        file.stream() << recordLine(turn);
    }
    // Each robot stands still and mines nothing: the last of these quiet turns stalls the game,
    // and every thread leaves.
    for (int r = 0; r < 10; ++r) {
        Turn turn;
        turn.number = turns + r + 1;
        turn.robot = r;
        turn.x = at[r].first;
        turn.y = at[r].second;
        turn.mined = 0;
        turn.column = grid[turn.x][turn.y];
        turn.stall = r == 9;
        turn.log = {names[r % 5] + std::string(" mined 0 points.")};
        if (turn.stall)
            turn.log.push_back("[STALL] No living robot can mine the remaining points. Game over.");
        ++robots[r].turns;
        turn.timing = Timing{clock, clock + 200, clock + 1200};
        clock += 1500;
        file.stream() << recordLine(turn);
    }
    for (int r = 0; r < 10; ++r) {
        file.stream() << recordLine(Exit{r, {}, Timing{clock, clock + 200, clock + 300}});
        clock += 500;
    }
    End end;
    end.turns = turns + 10;
    end.stalled = true;
    end.initialSum = header.initialSum;
    for (FinalRobot& r : robots) {
        r.hp = 100;
        r.alive = true;
        end.livingScore += r.score;
    }
    int left = 0;
    for (const auto& row : grid)
        for (const Column& c : row)
            for (const int v : c) left += std::max(v, 0);
    end.remainingSum = left;
    end.conserved = true;
    end.robots = robots;
    end.scoresReport = {"", "--- Scores ---"};
    end.timingReport = {"", "--- Thread Timing ___"};
    for (int i = 0; i < 10; ++i) {
        end.scoresReport.push_back(header.robots[i].name +
                                   " score= " + std::to_string(robots[i].score) + " hp=100");
        end.timingReport.push_back("Thread " + std::to_string(i) + " [" + header.robots[i].name +
                                   "]: 0ms");
    }
    const auto figure = [](const char* label, int value) { return label + std::to_string(value); };
    end.conservationReport = {"",
                              "--- Conservation Check ---",
                              figure("Initial world sum   :", end.initialSum),
                              figure("Living robot scores :", end.livingScore),
                              figure("Dead robot score    :", 0),
                              figure("Remaining world sum :", end.remainingSum),
                              figure("Conserved total     :", end.livingScore + end.remainingSum),
                              "Conservation check: OK"};
    file.stream() << endLine(end);
    file.commit();
}

}  // namespace

int main(int argc, char** argv) {
    const Settings s = parse(argc, argv);
    if (s.synthetic > 0) {
        writeSynthetic(s.synthetic, s.output);
        std::cout << s.synthetic << " turns, " << std::filesystem::file_size(s.output)
                  << " bytes (synthetic)\n";
        return 0;
    }
    for (int attempt = 0; attempt < s.tries; ++attempt) {
        const std::optional<std::uint64_t> seed =
            s.seed ? std::optional<std::uint64_t>(*s.seed + attempt) : std::nullopt;
        const int turns = playOne(s, seed, s.output);
        if (turns >= s.minTurns && turns <= s.maxTurns) {
            std::cout << turns << " turns, " << std::filesystem::file_size(s.output) << " bytes"
                      << (seed ? ", seed " + std::to_string(*seed) : std::string()) << "\n";
            return 0;
        }
        std::cerr << "game " << attempt + 1 << ": " << turns << " turns\n";
    }
    std::filesystem::remove(s.output);
    std::cerr << "record_game: no game in range in " << s.tries << " tries\n";
    return 3;
}
