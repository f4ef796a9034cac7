// Seeded tournaments end to end, through the built program: a game of a run is played again
// from its CSV rows with --replay, shards of a run merged rank exactly as the run, and a
// malformed CSV is refused with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Game.h"
#include "ReplayReader.h"
#include "RunProgram.h"

namespace quarlow::arena {
namespace {

using testing::ProgramRun;
using testing::readFile;
using testing::runArena;
using testing::ScratchDir;

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

// The log with each thread's run time masked: the one figure a seeded game does not fix.
std::string withoutTimes(const std::string& log) {
    static const std::regex time(R"((Thread \d+ \[\w+\]: )[^\n]*ms)");
    return std::regex_replace(log, time, "$1<time>");
}

// The world's surface as the start view shows it, before the robots are listed.
std::string worldOf(const std::string& log) {
    const std::size_t start = log.find("World surface values");
    const std::size_t robots = log.rfind('\n', log.find(" @ ("));
    return log.substr(start, robots - start);
}

// The rows of one game of a CSV, in seat order, split into columns.
using GameRows = std::vector<std::vector<std::string>>;

std::map<int, GameRows> gamesOf(const std::string& csv) {
    std::map<int, GameRows> games;
    const std::vector<std::string> lines = split(csv, '\n');
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = split(lines[i], ',');
        games[std::stoi(f.at(0))].push_back(f);
    }
    return games;
}

// The --replay command of a game's rows: its seed column, and its type column down the
// rows, seat 0 first.
std::vector<std::string> replayOf(const GameRows& rows) {
    std::string types;
    for (const auto& row : rows) types += (types.empty() ? "" : ",") + row.at(13);
    return {"--replay", rows.front().at(12), "--robots", types};
}

std::string bodyOf(const std::string& report) { return report.substr(report.find('\n')); }

std::string headerOf(const std::string& report) { return report.substr(0, report.find('\n')); }

// The report without its section of call times: they are measured as the games are played,
// so only a run has them, never a merge of its CSV files.
std::string withoutCallTimes(const std::string& report) {
    const std::size_t start = report.find("\nTime per call, ");
    if (start == std::string::npos) return report;
    const std::size_t end = report.find("\n\n", report.find("\n\n", start + 1) + 2);
    return report.substr(0, start) + report.substr(end + 1);
}

TEST(ArenaReplay, TheSameSeedGivesTheSameLogAsAGamePlayedInProcess) {
    const std::vector<std::string> replay{"--replay", "12345678901234567", "--robots",
                                          "3,3,5,1,2,4"};
    const ProgramRun first = runArena(replay);
    const ProgramRun second = runArena(replay);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(withoutTimes(first.out), withoutTimes(second.out));

    std::istringstream noInput;
    std::ostringstream log;
    Game game(noInput, log,
              GameOptions{Game::Pause{0}, 12345678901234567u, TurnOrder::Rotation, nullptr});
    game.run({3, 3, 5, 1, 2, 4});
    EXPECT_EQ(withoutTimes(first.out), withoutTimes(log.str()));
    EXPECT_TRUE(first.out.starts_with("=== PARALLEL QUARLOW ===\n\nInitial world sum: "));
    EXPECT_TRUE(first.out.ends_with("Conservation check: OK\n")) << first.out;
}

// --record writes the replay of the game that --replay prints: the strict reader takes it, it
// holds every event line printed and the reports, and a second recording is the same file
// apart from its timing fields.
TEST(ArenaReplay, RecordWritesTheReplayOfTheGamePrinted) {
    const ScratchDir dir;
    const std::vector<std::string> replay{"--replay", "12345678901234567", "--robots",
                                          "3,3,5,1,2,4", "--record"};
    std::vector<std::string> first = replay;
    first.push_back(dir.file("first.jsonl"));
    std::vector<std::string> second = replay;
    second.push_back(dir.file("second.jsonl"));
    const ProgramRun played = runArena(first);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err, "");
    EXPECT_EQ(
        withoutTimes(played.out),
        withoutTimes(runArena({"--replay", "12345678901234567", "--robots", "3,3,5,1,2,4"}).out));
    ASSERT_EQ(runArena(second).status, 0);

    const quarlow::replay::Replay game = quarlow::replay::readReplayFile(dir.file("first.jsonl"));
    EXPECT_EQ(game.header.seed, 12345678901234567u);
    EXPECT_EQ(game.header.order, TurnOrder::Rotation);
    std::string lines;
    for (const auto& record : game.records) {
        for (const std::string& line : std::visit([](const auto& r) { return r.log; }, record))
            lines += line + "\n";
    }
    EXPECT_NE(played.out.find(lines), std::string::npos) << "the event lines are not as printed";
    EXPECT_TRUE(played.out.ends_with(game.end.conservationReport.back() + "\n"));

    const std::regex ms(R"("ms":[0-9.e+-]+)");
    const std::regex timing(R"(("timing_report":\[).*?(\],"conservation_report"))");
    const auto untimed = [&](const std::string& text) {
        return std::regex_replace(std::regex_replace(text, ms, ""), timing, "$1$2");
    };
    EXPECT_EQ(untimed(readFile(dir.file("first.jsonl"))),
              untimed(readFile(dir.file("second.jsonl"))));
}

TEST(ArenaReplay, RecordToAPathThatCannotBeWrittenFailsBeforeTheGame) {
    const ProgramRun run = runArena(
        {"--replay", "5", "--robots", "1,2,3,4,5", "--record", "/nonexistent-dir/game.jsonl"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot write '/nonexistent-dir/game.jsonl'"), std::string::npos)
        << run.err;
}

// Every game of a tournament, replayed from its CSV rows, ends with the scores and hit points
// the rows hold; the games of a block share their world and the blocks do not.
TEST(ArenaReplay, ACsvRowsGameReplaysWithItsScoresAndHitPoints) {
    const ScratchDir dir;
    const std::string csv = dir.file("games.csv");
    const ProgramRun run = runArena({"--games", "10", "--jobs", "3", "--seed", "99", "--csv", csv});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::map<int, GameRows> games = gamesOf(readFile(csv));
    ASSERT_EQ(games.size(), 10u);

    std::map<int, std::string> worlds;
    for (const auto& [game, rows] : games) {
        SCOPED_TRACE("game " + std::to_string(game));
        const ProgramRun replay = runArena(replayOf(rows));
        ASSERT_EQ(replay.status, 0) << replay.err;
        worlds[game] = worldOf(replay.out);
        EXPECT_NE(replay.out.find("Initial world sum: " + rows[0].at(10) + "\n"),
                  std::string::npos);
        EXPECT_NE(replay.out.find("Remaining world sum :" + rows[0].at(11) + "\n"),
                  std::string::npos);
        const std::size_t scores = replay.out.find("--- Scores ---\n");
        ASSERT_NE(scores, std::string::npos);
        const std::vector<std::string> lines = split(replay.out.substr(scores), '\n');
        for (std::size_t seat = 0; seat < rows.size(); ++seat) {
            const auto& row = rows[seat];
            const std::string expected = row.at(2) + " score= " + row.at(5) + " hp=" + row.at(6) +
                                         (row.at(7) == "1" ? "" : "[DEAD]");
            EXPECT_EQ(lines.at(seat + 1), expected) << "seat " << seat;
        }
    }
    for (int game = 0; game < 10; ++game) {
        EXPECT_EQ(worlds[game] == worlds[0], game < 5) << "game " << game;
        EXPECT_EQ(worlds[game] == worlds[5], game >= 5) << "game " << game;
    }
}

TEST(ArenaReplay, DifferentRunSeedsPlayDifferentWorlds) {
    const ScratchDir dir;
    std::set<std::string> worlds;
    for (const char* seed : {"1", "2", "3"}) {
        const std::string csv = dir.file(std::string("run") + seed + ".csv");
        ASSERT_EQ(runArena({"--games", "1", "--seed", seed, "--csv", csv}).status, 0);
        const ProgramRun replay = runArena(replayOf(gamesOf(readFile(csv)).at(0)));
        worlds.insert(worldOf(replay.out));
    }
    EXPECT_EQ(worlds.size(), 3u);
}

// The rows of a CSV without the thread times, the one column a seeded game does not fix, in
// an order of their own.
std::multiset<std::string> rowsWithoutTimes(const std::string& csv) {
    std::multiset<std::string> rows;
    for (const std::string& line : split(csv, '\n')) {
        std::vector<std::string> f = split(line, ',');
        if (f.size() > 9) f[9] = "";
        std::string row;
        for (const std::string& field : f) row += field + ",";
        rows.insert(row);
    }
    return rows;
}

// One run of 23 games (four blocks of five and three games of a fifth) and the same run in
// two shards that cut a block in two, on different numbers of jobs.
TEST(ArenaShards, ShardsMergedRankExactlyAsOneRun) {
    const ScratchDir dir;
    const std::string all = dir.file("all.csv");
    const std::string a = dir.file("a.csv");
    const std::string b = dir.file("b.csv");
    const ProgramRun whole =
        runArena({"--games", "23", "--seed", "2024", "--jobs", "3", "--csv", all});
    const ProgramRun first = runArena(
        {"--games", "8", "--first-game", "0", "--seed", "2024", "--jobs", "2", "--csv", a});
    const ProgramRun second = runArena(
        {"--games", "15", "--first-game", "8", "--seed", "2024", "--jobs", "1", "--csv", b});
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(headerOf(second.out).starts_with("Quarlow arena: 15 games (8 to 22) of robots"))
        << second.out;
    EXPECT_EQ(rowsWithoutTimes(readFile(all)),
              rowsWithoutTimes(readFile(a) + readFile(b).substr(readFile(b).find('\n') + 1)));

    const std::string seedClause = ", rotation, seed 2024, ";
    const std::string head = "Quarlow arena: 23 games of robots 1,2,3,4,5 (seats rotate each game)";
    EXPECT_EQ(headerOf(whole.out).find(head + seedClause + "3 jobs, "), 0u) << whole.out;
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{a, b}, std::vector<std::string>{b, a},
          std::vector<std::string>{all}}) {
        std::vector<std::string> args{"--merge"};
        args.insert(args.end(), files.begin(), files.end());
        const ProgramRun merged = runArena(args);
        SCOPED_TRACE(::testing::PrintToString(files));
        EXPECT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(merged.err, "");
        const std::string source = files.size() == 1 ? "merged from 1 file" : "merged from 2 files";
        EXPECT_EQ(headerOf(merged.out), head + seedClause + source);
        EXPECT_EQ(bodyOf(merged.out), bodyOf(withoutCallTimes(whole.out)));
    }
    EXPECT_NE(whole.out.find("over 4 complete blocks."), std::string::npos) << whole.out;
    EXPECT_NE(first.out.find("left out of it: 3 games in 1 incomplete block."), std::string::npos)
        << first.out;
}

TEST(ArenaShards, MergeRefusesWhatIsNotOneRunsWholeCsv) {
    const ScratchDir dir;
    const std::string good = dir.file("good.csv");
    const std::string other = dir.file("other.csv");
    // One job: the rows come in game order, so the first game of each file is known.
    ASSERT_EQ(runArena({"--games", "6", "--seed", "5", "--jobs", "1", "--csv", good}).status, 0);
    ASSERT_EQ(runArena({"--games", "3", "--first-game", "6", "--seed", "6", "--jobs", "1", "--csv",
                        other})
                  .status,
              0);
    std::vector<std::string> lines = split(readFile(good), '\n');
    std::vector<std::string> fields = split(lines.at(3), ',');
    fields.at(5) = "x";
    std::string row;
    for (const std::string& f : fields) row += (row.empty() ? "" : ",") + f;
    lines.at(3) = row;
    const std::string bad = dir.file("bad.csv");
    std::ofstream(bad) << [&lines] {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }();

    const struct {
        std::vector<std::string> files;
        std::string error;
    } cases[] = {
        {{good, bad}, bad + ":4: column score: expected a number from 0 to 2250, got 'x'"},
        {{good, other},
         other + ":2: game 6 is of another run: run seed 6, unlike the games from " + good +
             " line 2"},
        {{good, good}, good + ":2: game 0 was read before"},
        {{dir.file("missing.csv")},
         "cannot read '" + dir.file("missing.csv") + "': No such file or directory"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--merge"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const ProgramRun merged = runArena(args);
        EXPECT_EQ(merged.status, 1) << c.error;
        EXPECT_EQ(merged.err, "quarlow-arena: " + c.error + "\n");
        EXPECT_EQ(merged.out, "") << c.error;
    }

    // The chart written over a file to merge would destroy it: refused before anything.
    const std::string before = readFile(good);
    const std::string sameFile = dir.file("./good.csv");
    const ProgramRun overwrite = runArena({"--svg", sameFile, "--merge", good});
    EXPECT_EQ(overwrite.status, 64);
    EXPECT_EQ(overwrite.err,
              "quarlow-arena: --svg '" + sameFile + "' is one of the files to merge\n");
    EXPECT_EQ(readFile(good), before);
}

}  // namespace
}  // namespace quarlow::arena
