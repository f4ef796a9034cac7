// The league's run as a user runs it: the program itself, on a database of the test's own.
// Its games are the arena's (each stored game played again by quarlow-arena --replay gives the
// stored rows), candidates are compared on identical blocks, and a run killed at any moment
// and started again ends with exactly the rows of a run never interrupted; so do runs started
// together on one league, a worker killed in the middle of its blocks, a worker that pauses
// past its lease while another plays its blocks, and, on PostgreSQL, workers whose server
// restarts or cuts off a commit. What tests the store runs on both, a SQLite file and a
// PostgreSQL database (the tests' names end /Sqlite or /Postgres).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

#include "League.h"
#include "LeagueRead.h"
#include "PostgresServer.h"
#include "ProgramProcess.h"
#include "ProgramRun.h"
#include "ScratchDir.h"
#include "Store.h"

extern char** environ;

namespace quarlow::league {
namespace {

using quarlow::testing::ProgramRun;
using quarlow::testing::quoted;
using quarlow::testing::runShell;
using quarlow::testing::ScratchDir;
using testing::PostgresServer;
using testing::StoreKind;

const std::string League = QUARLOW_LEAGUE_BINARY;

ProgramRun league(const ScratchDir& dir, const std::string& arguments) {
    return runShell(dir, quoted(League) + " " + arguments);
}

// A league of the five built-ins with two candidates, Cand (SmartBot's play) and Cand v2
// (LookaheadBot's), made by `league`.
template <typename Run>
void makeLeagueWith(const Run& league, int maxBlocks) {
    ASSERT_EQ(league("init --seed 424242 --max-blocks " + std::to_string(maxBlocks)).status, 0);
    ASSERT_EQ(league("add Cand --strategy SmartBot").status, 0);
    const ProgramRun second = league("add Cand --strategy LookaheadBot");
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_NE(second.out.find("Cand v2"), std::string::npos) << second.out;
}

void makeLeague(const ScratchDir& dir, int maxBlocks) {
    makeLeagueWith([&dir](const std::string& arguments) { return league(dir, arguments); },
                   maxBlocks);
}

// A league of the test's own on the store of the parameter: the program run in `dir` with
// --db naming it (and, on PostgreSQL, --cache a directory in `dir`).
class LeagueRunOnStore : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (GetParam() == StoreKind::Postgres) QUARLOW_NEED_POSTGRES();
        location_ = freshLocation();
    }
    // Another league's location, for a test of several.
    std::string freshLocation() {
        return GetParam() == StoreKind::Sqlite
                   ? dir.file("league" + std::to_string(++leagues_) + ".db")
                   : PostgresServer::instance().freshDatabase();
    }
    std::string options() const {
        std::string words = " --db " + quoted(location_);
        if (GetParam() == StoreKind::Postgres) words += " --cache " + quoted(dir.file("cache"));
        return words;
    }
    ProgramRun run(const std::string& arguments) const {
        return runShell(dir, quoted(League) + " " + arguments + options());
    }
    void makeLeague(int maxBlocks) {
        makeLeagueWith([this](const std::string& arguments) { return run(arguments); },
                       maxBlocks);
    }
    Database open() const {
        Database db = openLeague(location_);
        if (GetParam() == StoreKind::Postgres) db.setSnapshotCache(dir.file("cache"));
        return db;
    }

    ScratchDir dir{"league_store"};
    std::string location_;
    int leagues_ = 0;
};

// Every stored result, one line per seat, in a fixed order: what two runs must agree on.
std::string rowsOf(const std::string& path) {
    Database db(path, Database::Mode::OpenExisting);
    Statement rows = db.prepare(
        "SELECT v.entry_id, g.block, g.candidate_seat, g.seed, g.stalled, g.remaining_sum, s.seat, "
        "s.entry_id, s.score, s.hp, s.alive, s.turns, s.forfeit FROM games g "
        "JOIN evaluations v ON v.id = g.evaluation_id JOIN game_seats s ON s.game_id = g.id "
        "ORDER BY v.entry_id, g.block, g.candidate_seat, s.seat");
    std::ostringstream text;
    while (rows.step()) {
        for (int column = 0; column < 13; ++column) text << rows.text(column) << ' ';
        text << '\n';
    }
    Statement ends = db.prepare("SELECT entry_id, ended FROM evaluations ORDER BY entry_id");
    while (ends.step()) text << "evaluation " << ends.text(0) << ' ' << ends.text(1) << '\n';
    return text.str();
}

// The "NAME score= N hp=H" lines of a replayed game's scores, in seat order.
std::vector<std::pair<int, int>> replayedScores(const std::string& log) {
    std::vector<std::pair<int, int>> scores;
    std::istringstream lines(log.substr(log.rfind("--- Scores ---")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty()) {
        const std::size_t score = line.find("score= ");
        const std::size_t hp = line.find("hp=");
        if (score == std::string::npos || hp == std::string::npos) break;
        scores.push_back({std::stoi(line.substr(score + 7)), std::stoi(line.substr(hp + 3))});
    }
    return scores;
}

TEST_P(LeagueRunOnStore, StoredGamesAreTheArenasGames) {
    makeLeague(3);
    const ProgramRun played = run("run --jobs 2");
    ASSERT_EQ(played.status, 0) << played.err;
    Database db = open();
    const std::vector<GameRow> games = readGames(db, GameFilter{{}, {}, {}, 0, 1000});
    ASSERT_EQ(games.size(), 2u * 3u * 5u);
    for (const GameRow& game : games) {
        std::string command = quoted(QUARLOW_ARENA_BINARY);
        for (const std::string& word : replayArguments(db, game.id)) command += " " + quoted(word);
        const ProgramRun replay = runShell(dir, command);
        ASSERT_EQ(replay.status, 0) << "game " << game.id << ": " << replay.err;
        const std::vector<std::pair<int, int>> scores = replayedScores(replay.out);
        ASSERT_EQ(scores.size(), game.seats.size()) << "game " << game.id;
        for (std::size_t seat = 0; seat < scores.size(); ++seat) {
            EXPECT_EQ(scores[seat].first, game.seats[seat].score)
                << "game " << game.id << " seat " << seat << " (" << command << ")";
            EXPECT_EQ(scores[seat].second, game.seats[seat].hp)
                << "game " << game.id << " seat " << seat;
        }
    }
}

TEST_P(LeagueRunOnStore, CandidatesPlayIdenticalBlocks) {
    makeLeague(4);
    ASSERT_EQ(run("run --jobs 2").status, 0);
    Database db = open();
    const EntryRow first = *readEntry(db, 6), second = *readEntry(db, 7);
    ASSERT_EQ(first.label(), "Cand");
    ASSERT_EQ(second.label(), "Cand v2");
    const std::vector<GameRow> a = readGames(db, GameFilter{first.id, {}, {}, 0, 1000});
    const std::vector<GameRow> b = readGames(db, GameFilter{second.id, {}, {}, 0, 1000});
    ASSERT_EQ(a.size(), 20u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].seed, b[i].seed) << "game " << i;
        EXPECT_EQ(a[i].candidateSeat, b[i].candidateSeat) << "game " << i;
        for (std::size_t seat = 0; seat < a[i].seats.size(); ++seat) {
            const bool candidate = static_cast<int>(seat) == a[i].candidateSeat;
            EXPECT_EQ(a[i].seats[seat].entryId, candidate ? first.id : a[i].seats[seat].entryId);
            if (!candidate) {
                EXPECT_EQ(a[i].seats[seat].entryId, b[i].seats[seat].entryId)
                    << "game " << i << " seat " << seat;
            }
        }
    }
    // Every block seats the candidate once on every seat.
    for (std::size_t block = 0; block < 4; ++block)
        for (int seat = 0; seat < 5; ++seat)
            EXPECT_EQ(a[block * 5 + static_cast<std::size_t>(seat)].candidateSeat, seat);
    const PairedDifference pair = readPairedDifference(db, second.id, first.id);
    EXPECT_EQ(pair.blocks, 4);
    EXPECT_EQ(pair.games, 20);
    // LookaheadBot's play against SmartBot's, on the games both played.
    const std::string status = statusText(db);
    const std::size_t line = status.find("Cand v2 is ");
    ASSERT_NE(line, std::string::npos) << status;
    const std::string said = status.substr(line, status.find('\n', line) - line);
    EXPECT_NE(said.find("over 20 games"), std::string::npos) << said;
}

// Starts `run` and sends it `signal` after `delay`; returns whether it had ended first.
bool killedRun(const ScratchDir& dir, std::chrono::microseconds delay, int signal) {
    const std::string db = dir.file("quarlow-league.db");
    std::vector<std::string> words{League, "run", "--jobs", "2", "--db", db};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::this_thread::sleep_for(delay);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    kill(pid, signal);
    waitpid(pid, &status, 0);
    // Stopped by SIGINT, it keeps what it finished and says so with the shell's status.
    if (signal == SIGINT && WIFEXITED(status)) {
        EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 128 + SIGINT)
            << "status " << WEXITSTATUS(status) << " after SIGINT";
    }
    return false;
}

TEST(LeagueRun, StoppedRunsEndWithTheRowsOfAnUninterruptedOne) {
    ScratchDir whole("league_whole");
    makeLeague(whole, 40);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(league(whole, "run --jobs 2").status, 0);
    // Kills land anywhere in the time a whole run takes: in its start, in a block, between.
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const std::string expected = rowsOf(whole.file("quarlow-league.db"));

    const unsigned seed = std::random_device{}();
    std::mt19937 engine(seed);
    for (const auto& [signal, name] :
         {std::pair{SIGKILL, "SIGKILL"}, std::pair{SIGINT, "SIGINT"}}) {
        auto killed = std::make_unique<ScratchDir>("league_killed");
        makeLeague(*killed, 40);
        int kills = 0;
        long latest = took.count() * 9 / 10;
        for (int attempt = 0; attempt < 12; ++attempt) {
            const std::chrono::microseconds delay(
                std::uniform_int_distribution<long>(0, latest)(engine));
            if (!killedRun(*killed, delay, signal)) {
                ++kills;
                continue;
            }
            if (kills > 0) break;
            // Its first run ended before the stop, as a run may where the whole one met a busier
            // machine: again on a fresh league, with stops that come sooner.
            killed = std::make_unique<ScratchDir>("league_killed");
            makeLeague(*killed, 40);
            latest /= 2;
        }
        EXPECT_GE(kills, 1) << name << ": no run was stopped before it ended (random seed " << seed
                            << ")";
        const ProgramRun last = league(*killed, "run --jobs 2");
        ASSERT_EQ(last.status, 0) << name << ": " << last.err;
        EXPECT_EQ(rowsOf(killed->file("quarlow-league.db")), expected)
            << name << ", after " << kills << " stops (random seed " << seed << ")";
    }
}

TEST_P(LeagueRunOnStore, AddRefusesWhatCannotPlayAndStoresNothing) {
    ASSERT_EQ(run("init --seed 1").status, 0);
    std::ofstream(dir / "mute.py") << "import sys\nsys.stdout.write('hello\\n')\n";
    struct Case {
        const char* what;
        const char* arguments;
        const char* reason;
    };
    for (const Case& c :
         {Case{"an unknown strategy", "add X --strategy NoSuchBot", "no strategy"},
          Case{"a name no strategy can have", "add 9lives --strategy 1", "must be a letter"},
          Case{"a program that greets wrongly",
               "add Mute --unsandboxed --program 'python3 mute.py'", "Mute cannot play"},
          Case{"a missing library", "add L --load nothere.so", "no library"}}) {
        const ProgramRun refused = run(c.arguments);
        EXPECT_EQ(refused.status, 1) << c.what << ": " << refused.out;
        EXPECT_NE(refused.err.find(c.reason), std::string::npos) << c.what << ": " << refused.err;
    }
    Database db = open();
    EXPECT_EQ(readEntries(db).size(), 5u) << "a refused entry was stored";
}

TEST_P(LeagueRunOnStore, ProgramSnapshotIgnoresLaterEdits) {
    ASSERT_EQ(run("init --seed 1 --max-blocks 2").status, 0);
    const std::string starter = std::string(QUARLOW_ROBOTS_DIR) + "/python/starter.py";
    std::filesystem::create_directories(dir / "bot");
    std::filesystem::copy_file(starter, dir / "bot/starter.py");
    std::filesystem::copy_file(std::string(QUARLOW_ROBOTS_DIR) + "/python/quarlow_robot.py",
                               dir / "bot/quarlow_robot.py");
    const ProgramRun added = run("add Py --unsandboxed --program 'python3 bot/starter.py'");
    ASSERT_EQ(added.status, 0) << added.err;
    std::ofstream(dir / "bot/starter.py", std::ios::app) << "\nraise SystemExit(3)\n";
    const ProgramRun again = run("add Py --unsandboxed --program 'python3 bot/starter.py'");
    ASSERT_EQ(again.status, 0) << again.err;
    Database db = open();
    const EntryRow first = *readEntry(db, 6), second = *readEntry(db, 7);
    EXPECT_EQ(second.label(), "Py v2");
    EXPECT_NE(first.contentHash, second.contentHash) << "an edited program is a new snapshot";
    const std::string stored = storeDirectory(db) + "/" + first.contentHash + "/starter.py";
    EXPECT_EQ(quarlow::testing::readFile(stored), quarlow::testing::readFile(starter))
        << "the first snapshot changed with the file it was copied from";
    // The first version still plays as it was added (the edited file would exit at once).
    const ProgramRun played = run("run --unsandboxed --jobs 1");
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_NE(played.out.find("Py: the cap of 2 blocks reached"), std::string::npos) << played.out;
}

// With every benchmark retired a candidate has nothing to be compared with: the run refuses
// it and begins no evaluation, so one begun after a benchmark is added has that pool.
TEST_P(LeagueRunOnStore, NoEvaluationBeginsWithoutABenchmark) {
    ASSERT_EQ(run("init --seed 1 --max-blocks 2").status, 0);
    for (const char* name : {"SortBot", "DigDeepBot", "RandomBot", "SmartBot", "LookaheadBot"})
        ASSERT_EQ(run(std::string("retire ") + name).status, 0) << name;
    ASSERT_EQ(run("add C --strategy 1").status, 0);
    const ProgramRun refused = run("run");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("C has no benchmark"), std::string::npos) << refused.err;
    ASSERT_EQ(run("add B --strategy 2 --benchmark").status, 0);
    const ProgramRun played = run("run");
    ASSERT_EQ(played.status, 0) << played.err;
    Database db = open();
    const std::vector<Standing> standings = readStandings(db, entryNamed(db, "C").id);
    ASSERT_EQ(standings.size(), 1u);
    EXPECT_EQ(standings[0].benchmark, "B");
    EXPECT_EQ(standings[0].blocks, 2);
}

// A library is played from its copy in the store, whatever becomes of the file it was added
// from, and the replay command loads that copy.
TEST_P(LeagueRunOnStore, LibraryEntryPlaysFromItsSnapshot) {
    ASSERT_EQ(run("init --seed 5 --max-blocks 2").status, 0);
    std::filesystem::copy_file(GOOD_ROBOTS, dir / "robots.so");
    const ProgramRun missing = run("add Nope --load robots.so");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("has no strategy named Nope"), std::string::npos) << missing.err;
    const ProgramRun added = run("add LibraryDigger --load robots.so");
    ASSERT_EQ(added.status, 0) << added.err;
    std::filesystem::remove(dir / "robots.so");
    const ProgramRun played = run("run --jobs 2");
    ASSERT_EQ(played.status, 0) << played.err;
    Database db = open();
    const std::vector<GameRow> games = readGames(db, GameFilter{{}, {}, {}, 0, 1});
    ASSERT_EQ(games.size(), 1u);
    std::string command = quoted(QUARLOW_ARENA_BINARY);
    for (const std::string& word : replayArguments(db, games[0].id)) command += " " + quoted(word);
    EXPECT_NE(command.find(storeDirectory(db) + "/"), std::string::npos) << command;
    const ProgramRun replay = runShell(dir, command);
    ASSERT_EQ(replay.status, 0) << replay.err;
    const std::vector<std::pair<int, int>> scores = replayedScores(replay.out);
    ASSERT_EQ(scores.size(), 5u);
    for (std::size_t seat = 0; seat < 5; ++seat)
        EXPECT_EQ(scores[seat].first, games[0].seats[seat].score) << "seat " << seat;
}

// How an evaluation ends, and that the command says which.
TEST_P(LeagueRunOnStore, EvaluationEndsAtItsPrecisionOrItsCap) {
    struct Case {
        const char* name;
        const char* init;
        int blocks;
        const char* said;
    };
    for (const Case& c :
         {Case{"a precision any ten blocks reach", "--max-blocks 30 --precision 1000", 10,
               "precision reached after 10 blocks"},
          Case{"a precision no block reaches", "--max-blocks 12 --precision 0.001", 12,
               "the cap of 12 blocks reached"}}) {
        location_ = freshLocation();
        ASSERT_EQ(run(std::string("init --seed 3 ") + c.init).status, 0) << c.name;
        ASSERT_EQ(run("add C --strategy SmartBot").status, 0) << c.name;
        const ProgramRun played = run("run --jobs 2");
        ASSERT_EQ(played.status, 0) << c.name << ": " << played.err;
        EXPECT_NE(played.out.find(c.said), std::string::npos) << c.name << ": " << played.out;
        Database db = open();
        EXPECT_EQ(readEntry(db, 6)->blocks, c.blocks) << c.name;
        const ProgramRun again = run("run --jobs 2");
        EXPECT_NE(again.out.find("No evaluation left"), std::string::npos)
            << c.name << ": an ended evaluation played on";
    }
}

// A promoted candidate joins the pools of later evaluations only; the earlier ones keep the
// pool they were played against, and status says so. A retired entry plays no more.
TEST_P(LeagueRunOnStore, PromotionChangesOnlyLaterPools) {
    ASSERT_EQ(run("init --seed 77 --max-blocks 2").status, 0);
    ASSERT_EQ(run("add Early --strategy SmartBot").status, 0);
    ASSERT_EQ(run("run --jobs 1").status, 0);
    const ProgramRun promoted = run("promote Early");
    ASSERT_EQ(promoted.status, 0) << promoted.err;
    ASSERT_EQ(run("add Late --strategy SortBot").status, 0);
    ASSERT_EQ(run("add Gone --strategy RandomBot").status, 0);
    ASSERT_EQ(run("retire Gone").status, 0);
    const ProgramRun played = run("run --jobs 1");
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out.find("Gone"), std::string::npos)
        << "a retired entry played: " << played.out;

    Database db = open();
    const EntryRow early = entryNamed(db, "Early"), late = entryNamed(db, "Late");
    EXPECT_EQ(readStandings(db, early.id).size(), 5u) << "the earlier evaluation's pool changed";
    const std::vector<Standing> lateStandings = readStandings(db, late.id);
    ASSERT_EQ(lateStandings.size(), 6u);
    EXPECT_EQ(lateStandings.back().benchmark, "Early");
    EXPECT_EQ(readGames(db, GameFilter{{}, early.id, {}, 0, 1000}).size(), 20u)
        << "Early's own 10 games and the 10 it sat in for Late";

    const ProgramRun status = run("status");
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("played against the pool it had when it began"), std::string::npos)
        << status.out;
}

// A program's snapshot lives in the database: an entry whose copy is only in the cache plays
// from it (a league of version 3, whose migration stored no snapshot), a missing copy is made
// again from the stored bytes, and bytes that do not give the entry's hash are refused.
TEST_P(LeagueRunOnStore, SnapshotsAreCopiedFromTheDatabaseOnlyWhenTheirBytesGiveTheirHash) {
    ASSERT_EQ(run("init --seed 1 --max-blocks 2").status, 0);
    std::filesystem::create_directories(dir / "bot");
    for (const char* file : {"starter.py", "quarlow_robot.py"})
        std::filesystem::copy_file(std::string(QUARLOW_ROBOTS_DIR) + "/python/" + file,
                                   dir / "bot" / file);
    const ProgramRun added = run("add Py --unsandboxed --program 'python3 bot/starter.py'");
    ASSERT_EQ(added.status, 0) << added.err;
    std::string hash, content;
    {
        Database db = open();
        hash = entryNamed(db, "Py").contentHash;
        Statement row = db.prepare("SELECT kind, content FROM snapshots WHERE hash = ?");
        row.bind(1, hash);
        ASSERT_TRUE(row.step()) << "add stored no snapshot";
        EXPECT_EQ(row.text(0), "program");
        content = row.blob(1);
        row.reset();
        db.execute("DELETE FROM snapshots");
    }
    const std::string copy = open().snapshotCache() + "/" + hash;
    ASSERT_TRUE(std::filesystem::exists(copy + "/starter.py"));
    const ProgramRun played = run("run --unsandboxed --jobs 2");
    ASSERT_EQ(played.status, 0) << "no snapshot stored, the copy there: " << played.err;

    const auto store = [&](const std::string& bytes) {
        Database db = open();
        db.execute("DELETE FROM snapshots");
        Statement insert = db.prepare("INSERT INTO snapshots VALUES (?, 'program', ?)");
        insert.bind(1, hash).bindBlob(2, bytes).run();
        std::filesystem::remove_all(copy);
    };
    store(content);
    const ProgramRun replayed = run("replay 1");
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(quarlow::testing::readFile(copy + "/starter.py"),
              quarlow::testing::readFile(dir.file("bot/starter.py")))
        << "the copy made again from the database";
    EXPECT_TRUE(std::filesystem::status(copy + "/starter.py").permissions() ==
                std::filesystem::status(dir.file("bot/starter.py")).permissions());

    std::string tampered = content;
    tampered[tampered.size() - 2] ^= 1;
    for (const auto& [what, bytes] : {std::pair<const char*, std::string>{"tampered", tampered},
                                      {"not an archive", "junk"}}) {
        store(bytes);
        const ProgramRun refused = run("replay 1");
        EXPECT_EQ(refused.status, 1) << what;
        EXPECT_NE(refused.err.find("the stored snapshot of Py "), std::string::npos)
            << what << ": " << refused.err;
        EXPECT_FALSE(std::filesystem::exists(copy)) << what << ": a refused copy was written";
    }
}

INSTANTIATE_TEST_SUITE_P(Both, LeagueRunOnStore,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         testing::storeParamName<::testing::TestParamInfo<StoreKind>>);

// Starts `run` with `arguments` on the league at `location`, its output into files named after
// `name` in `dir`; returns its pid.
pid_t startRunOn(const ScratchDir& dir, const std::string& location,
                 std::vector<std::string> arguments, const std::string& name) {
    std::vector<std::string> words{League, "run", "--db", location};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string out = dir.file(name + ".out"), err = dir.file(name + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for `pid` up to two minutes (then kills it); its exit status, or -1.
int exitOf(pid_t pid) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::int64_t countOf(const std::string& location, const std::string& sql) {
    Database db(location, Database::Mode::OpenExisting);
    Statement row = db.prepare(sql);
    row.step();
    return row.integer(0);
}

// Waits up to a minute for `sql` to count more than `least`.
void awaitCount(const std::string& location, const std::string& sql, std::int64_t least = 0) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (countOf(location, sql) <= least && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Every block is stored by one worker once: the workers' counts add up to the blocks kept, and
// nothing is left to claim.
void expectEachBlockOnce(const std::string& location, const std::string& what) {
    const std::int64_t blocks = countOf(location, "SELECT count(*) FROM blocks");
    EXPECT_EQ(countOf(location, "SELECT count(*) FROM work"), 0) << what << ": work left";
    EXPECT_EQ(countOf(location, "SELECT count(*) FROM games"),
              countOf(location, "SELECT count(*) FROM (SELECT DISTINCT evaluation_id, block, "
                                "candidate_seat FROM games) AS g"))
        << what;
    // A worker counts what its transactions stored, the blocks deleted past an ending too.
    EXPECT_GE(countOf(location, "SELECT coalesce(sum(blocks_stored), 0) FROM workers"), blocks)
        << what;
}

// Lets the sandbox's user into `dir`, whose robot files it plays.
void openToTheSandbox(const ScratchDir& dir) {
    std::filesystem::permissions(dir.path(),
                                 std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
}

// Copies the Python starter into `dir`/bot, for a program entry.
void copyStarter(const ScratchDir& dir) {
    openToTheSandbox(dir);
    std::filesystem::create_directories(dir / "bot");
    for (const char* file : {"starter.py", "quarlow_robot.py"})
        std::filesystem::copy_file(std::string(QUARLOW_ROBOTS_DIR) + "/python/" + file,
                                   dir / "bot" / file);
}

// The Python starter's words for `add` and `run`: sandboxed where the sandbox works here.
std::string programWords() {
    return quarlow::sandboxProblem().empty() ? "" : " --unsandboxed";
}

// A command of the league, its arguments given.
using Cli = std::function<ProgramRun(const std::string&)>;

// The workers of one league on the store of the parameter, against the rows of ONE worker on
// SQLite: every worker has a --cache of its own that starts empty, so each makes its copies of
// the snapshots from the database.
class LeagueWorkersOnStore : public LeagueRunOnStore {
protected:
    // A worker on this league, its output in `name`.out and .err.
    pid_t startWorker(std::vector<std::string> arguments, const std::string& name) {
        if (GetParam() == StoreKind::Postgres) {
            arguments.push_back("--cache");
            arguments.push_back(dir.file("cache-" + name));
        }
        return startRunOn(dir, location_, arguments, name);
    }
    // The rows of one worker alone on SQLite, its league made by `make` with a run of it.
    std::string rowsAlone(const std::function<void(const Cli&)>& make,
                          const std::string& runWords) {
        ScratchDir alone("league_alone");
        openToTheSandbox(alone);
        make([&](const std::string& arguments) { return league(alone, arguments); });
        const ProgramRun played = league(alone, "run " + runWords);
        EXPECT_EQ(played.status, 0) << played.err;
        return rowsOf(alone.file("quarlow-league.db"));
    }
    std::string said(const std::string& name) const {
        return quarlow::testing::readFile(dir / (name + ".err"));
    }
};

// Runs started at once share the league: each block is claimed by one of them, and the
// evaluations end where one run ends them, also when the end comes before the cap and blocks
// past it were stored by another worker, and when the candidates are several, so that stores of
// different evaluations meet in the totals they update. A program candidate is copied from the
// database by each worker into its own empty cache.
TEST_P(LeagueWorkersOnStore, RunsStartedTogetherEndWithTheRowsOfOne) {
    struct Case {
        const char* name;
        const char* init;
        bool program;  // a Python candidate beside the built-in ones
    };
    copyStarter(dir);
    for (const Case& c : {Case{"to the cap", "--max-blocks 30", false},
                          Case{"ended at a precision before the cap",
                               "--max-blocks 40 --precision 1000", false},
                          Case{"with a program candidate", "--max-blocks 8", true}}) {
        const std::string program = programWords();
        location_ = freshLocation();
        const auto make = [&](const Cli& cli) {
            ASSERT_EQ(cli(std::string("init --seed 424242 ") + c.init).status, 0);
            ASSERT_EQ(cli("add Cand --strategy SmartBot").status, 0);
            ASSERT_EQ(cli("add Cand --strategy LookaheadBot").status, 0);
            ASSERT_EQ(cli("add Other --strategy RandomBot").status, 0);
            if (!c.program) return;
            const ProgramRun added =
                cli("add Py --program 'python3 " + dir.file("bot/starter.py") + "'" + program);
            ASSERT_EQ(added.status, 0) << added.err;
        };
        const std::string runWords = std::string("--jobs 2") + (c.program ? program : "");
        const std::string expected = rowsAlone(make, runWords);
        make([this](const std::string& arguments) { return run(arguments); });
        std::vector<std::string> arguments{"--jobs", "1"};
        if (c.program && !program.empty()) arguments.push_back("--unsandboxed");
        std::vector<pid_t> runs;
        for (const char* name : {"first", "second", "third"})
            runs.push_back(startWorker(arguments, name));
        for (std::size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(exitOf(runs[i]), 0) << c.name << ": run " << i << ": " << said("first")
                                          << said("second") << said("third");
        EXPECT_EQ(rowsOf(location_), expected) << c.name;
        expectEachBlockOnce(location_, c.name);
        // Each run that found something to play is a worker of the league; on a busy machine
        // the last may start only once the others have ended the evaluations, and has none.
        int playing = 0;
        for (const char* name : {"first", "second", "third"}) {
            const std::string out = quarlow::testing::readFile(dir / (std::string(name) + ".out"));
            if (out.find("No evaluation left to play.") == std::string::npos) ++playing;
        }
        EXPECT_GE(playing, 1) << c.name;
        EXPECT_EQ(countOf(location_, "SELECT count(*) FROM workers"), playing) << c.name;
        // status names each worker with what it stored, and the league's rate.
        const ProgramRun status = run("status");
        ASSERT_EQ(status.status, 0) << status.err;
        Database db(location_, Database::Mode::OpenExisting);
        Statement workers = db.prepare("SELECT id, blocks_stored FROM workers");
        while (workers.step()) {
            const std::string line = workers.text(0) + "  host ";
            const std::size_t at = status.out.find(line);
            ASSERT_NE(at, std::string::npos) << c.name << ": " << status.out;
            const std::string shown = status.out.substr(at, status.out.find('\n', at) - at);
            EXPECT_NE(shown.find("0 claims held, " + workers.text(1) + " blocks stored"),
                      std::string::npos)
                << c.name << ": " << shown;
        }
        EXPECT_NE(status.out.find("the league's rate: "), std::string::npos) << status.out;
    }
}

// A worker stopped in the middle of its blocks: killed, its claims stay until its lease runs
// out (or a worker of its host finds its process gone, as here); stopped by SIGINT, it gives
// them back. Either way the next run ends with the rows of one uninterrupted run.
TEST_P(LeagueWorkersOnStore, AWorkerStoppedInItsBlocksLeavesThemToTheNext) {
    // Enough that the stop comes before the end: a game process plays many of a program's
    // games, a few milliseconds each, while the test sees the first block and stops the run.
    constexpr int Blocks = 100;
    copyStarter(dir);
    const auto make = [&](const Cli& cli) {
        ASSERT_EQ(cli("init --seed 99 --max-blocks " + std::to_string(Blocks)).status, 0);
        const ProgramRun added =
            cli("add Py --unsandboxed --program 'python3 " + dir.file("bot/starter.py") + "'");
        ASSERT_EQ(added.status, 0) << added.err;
    };
    const std::string expected = rowsAlone(make, "--unsandboxed --jobs 2");
    for (const auto& [signal, name, claimsLeft] :
         {std::tuple{SIGKILL, "SIGKILL", true}, std::tuple{SIGINT, "SIGINT", false}}) {
        location_ = freshLocation();
        make([this](const std::string& arguments) { return run(arguments); });
        const pid_t pid = startWorker({"--unsandboxed", "--jobs", "2"}, "stopped");
        awaitCount(location_, "SELECT count(*) FROM blocks");
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::int64_t stored = countOf(location_, "SELECT count(*) FROM blocks");
        ASSERT_GT(stored, 0) << name;
        ASSERT_LT(stored, Blocks) << name << ": the run ended before it was stopped";
        EXPECT_EQ(countOf(location_, "SELECT count(*) FROM work WHERE worker_id IS NOT NULL") > 0,
                  claimsLeft)
            << name;
        const pid_t next = startWorker({"--unsandboxed", "--jobs", "2"}, "next");
        ASSERT_EQ(exitOf(next), 0) << name << ": " << said("next");
        EXPECT_EQ(rowsOf(location_), expected) << name;
        expectEachBlockOnce(location_, name);
    }
}

// A worker that pauses past its lease before storing (a hook of the test) loses its claims to
// another worker, and its results are refused: while the other still plays those blocks (the
// claim's token is the other's), and after the other stored them and ended the evaluation.
// The rows are those of one run.
TEST_P(LeagueWorkersOnStore, AResultStoredAfterItsLeaseWasTakenIsRefused) {
    struct Case {
        const char* name;
        bool program;      // the candidate a Python program, so that the other plays a while
        bool otherEnds;    // the hook returns once the other has ended, or once it has claimed
    };
    copyStarter(dir);
    for (const Case& c : {Case{"while the other worker plays them", true, false},
                          Case{"after the other worker ended the evaluation", false, true}}) {
        const auto make = [&](const Cli& cli) {
            ASSERT_EQ(cli("init --seed 31 --max-blocks 5").status, 0);
            const ProgramRun added =
                c.program ? cli("add Py --unsandboxed --program 'python3 " +
                                dir.file("bot/starter.py") + "'")
                          : cli("add Cand --strategy SmartBot");
            ASSERT_EQ(added.status, 0) << added.err;
        };
        const std::string expected =
            rowsAlone(make, std::string(c.program ? "--unsandboxed" : "") + " --jobs 1");
        location_ = freshLocation();
        make([this](const std::string& arguments) { return run(arguments); });
        Database db = open();
        RunRequest request;
        request.jobs = 1;
        request.progress = true;
        request.unsandboxed = c.program;
        request.lease = std::chrono::seconds(1);
        pid_t other = -1;
        std::vector<std::int64_t> paused;
        request.beforeStore = [&](std::int64_t, const std::vector<std::int64_t>& blocks) {
            if (!paused.empty()) return;
            paused = blocks;
            // The other worker waits for this one's lease to run out, then takes its blocks.
            std::vector<std::string> arguments{"--jobs", "1", "--lease", "1"};
            if (c.program) arguments.push_back("--unsandboxed");
            other = startWorker(arguments, "other");
            if (c.otherEnds) return;
            awaitCount(location_, "SELECT count(*) FROM work k JOIN workers w ON w.id = "
                                  "k.worker_id WHERE w.pid = " + std::to_string(other));
        };
        if (c.otherEnds) {
            request.beforeStore = [&, start = request.beforeStore](
                                      std::int64_t candidate,
                                      const std::vector<std::int64_t>& blocks) {
                const bool first = paused.empty();
                start(candidate, blocks);
                if (first) {
                    EXPECT_EQ(exitOf(other), 0) << c.name;
                }
            };
        }
        ::testing::internal::CaptureStderr();
        const std::vector<RunEnd> ends = runLeague(db, request);
        const std::string shown = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(paused.empty()) << c.name;
        if (!c.otherEnds) {
            EXPECT_EQ(exitOf(other), 0) << c.name << ": " << said("other");
        }
        ASSERT_EQ(ends.size(), 1u) << c.name;
        EXPECT_EQ(ends[0].state, EvaluationState::Cap) << c.name;
        EXPECT_NE(shown.find("block " + std::to_string(paused[0]) + " refused"), std::string::npos)
            << c.name << ": " << shown;
        EXPECT_EQ(rowsOf(location_), expected) << c.name;
        expectEachBlockOnce(location_, c.name);
        Statement mine = db.prepare("SELECT blocks_stored FROM workers WHERE pid = ?");
        mine.bind(1, std::int64_t{getpid()});
        ASSERT_TRUE(mine.step()) << c.name;
        EXPECT_EQ(mine.integer(0), 0) << c.name << ": the worker whose lease ran out stored blocks";
    }
}

// A worker that plays for longer than its lease renews the lease as it plays: another worker
// started beside it claims none of its blocks, and every block is stored once, by it.
TEST_P(LeagueWorkersOnStore, ASlowWorkerKeepsItsClaimsByRenewingItsLease) {
    copyStarter(dir);
    {
        // The starter, sleeping 15 ms before each decision.
        std::string source = quarlow::testing::readFile(dir / "bot" / "starter.py");
        const std::string def = "def decide(request: q.Request) -> int:\n";
        const std::size_t at = source.find(def);
        ASSERT_NE(at, std::string::npos) << "the starter changed: no decide() to slow";
        source.insert(at + def.size(), "    time.sleep(0.015)\n");
        std::ofstream(dir / "bot" / "slow.py") << "import time\n" << source;
    }
    const auto make = [&](const Cli& cli) {
        ASSERT_EQ(cli("init --seed 31 --max-blocks 3").status, 0);
        const ProgramRun added = cli("add Slow --unsandboxed --program 'python3 " +
                                     dir.file("bot/slow.py") + "'");
        ASSERT_EQ(added.status, 0) << added.err;
    };
    const std::string expected = rowsAlone(make, "--unsandboxed --jobs 1");
    location_ = freshLocation();
    make([this](const std::string& arguments) { return run(arguments); });
    Database db = open();
    RunRequest request;
    request.jobs = 1;
    request.progress = true;
    request.unsandboxed = true;
    request.lease = std::chrono::seconds(1);
    pid_t other = -1;
    // Asked while this worker plays, after its claim.
    request.stopRequested = [&] {
        if (other < 0) {
            other = startWorker({"--jobs", "1", "--lease", "1", "--unsandboxed"}, "other");
        }
        return false;
    };
    const auto began = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStderr();
    const std::vector<RunEnd> ends = runLeague(db, request);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_GT(other, 0) << "nothing was asked while the worker played";
    EXPECT_EQ(exitOf(other), 0) << said("other");
    ASSERT_GT(took, std::chrono::seconds(3)) << "the play was shorter than three leases";
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].state, EvaluationState::Cap);
    EXPECT_EQ(shown.find("refused"), std::string::npos) << shown;
    EXPECT_EQ(rowsOf(location_), expected);
    expectEachBlockOnce(location_, "a slow worker");
    Statement mine = db.prepare("SELECT blocks_stored FROM workers WHERE pid = ?");
    mine.bind(1, std::int64_t{getpid()});
    ASSERT_TRUE(mine.step());
    EXPECT_EQ(mine.integer(0), 3) << "the slow worker did not store every block itself";
}

// A command that greeted a robot program ends by SIGPIPE, quietly, when the reader of its
// output goes, as one of built-ins does, instead of going on unheard.
TEST(LeagueRun, CommandsWithProgramsEndQuietlyWhenTheReaderOfTheOutputGoes) {
    ScratchDir dir("league_sigpipe");
    copyStarter(dir);
    const std::string db = dir.file("quarlow-league.db");
    ASSERT_EQ(league(dir, "init --seed 5 --max-blocks 2").status, 0);
    const std::string program = "python3 " + dir.file("bot/starter.py");
    ASSERT_EQ(league(dir, "add Py --unsandboxed --program " + quoted(program)).status, 0);
    quarlow::testing::ProcessSetup setup;
    setup.out = quarlow::testing::Output::PipeReaderGone;
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{League, "add", "Py", "--unsandboxed", "--program", program,
                                   "--db", db},
          std::vector<std::string>{League, "run", "--unsandboxed", "--jobs", "1", "--db", db}}) {
        quarlow::testing::Process command(words, setup);
        const ProgramRun ended = command.wait(std::chrono::seconds(120));
        EXPECT_EQ(ended.signal, SIGPIPE)
            << words[1] << ": exit status " << ended.status << ": " << ended.err;
    }
}

// Two adds of one name at once (two machines, say) store two versions, or one of them says in
// a sentence why it could not; neither fails on the unique key.
TEST_P(LeagueWorkersOnStore, AddsOfOneNameAtOnceStoreTheNextVersions) {
    ASSERT_EQ(run("init --seed 1").status, 0);
    copyStarter(dir);
    const std::string add = quoted(League) + " add Py --unsandboxed --program 'python3 " +
                            dir.file("bot/starter.py") + "'" + options();
    std::string both;
    for (const char* name : {"a", "b", "c"})
        both += "(" + add + " >" + name + ".out 2>" + name + ".err; echo $? >" + name + ".rc) & ";
    ASSERT_EQ(runShell(dir, "sh -c " + quoted(both + "wait")).status, 0);
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_EQ(quarlow::testing::readFile(dir / (std::string(name) + ".rc")), "0\n")
            << "add " << name << ": "
            << quarlow::testing::readFile(dir / (std::string(name) + ".err"));
    }
    EXPECT_EQ(countOf(location_, "SELECT count(DISTINCT version) FROM entries WHERE name = 'Py'"),
              3);
}

INSTANTIATE_TEST_SUITE_P(Both, LeagueWorkersOnStore,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         testing::storeParamName<::testing::TestParamInfo<StoreKind>>);

// The league `make` makes, twice: on SQLite in `alone`, played there by one run, and on
// PostgreSQL at `location`, whose copies of snapshots go to a cache of the test's own in `dir`,
// not the user's under $HOME.
void makeAloneAndOnPostgres(const ScratchDir& alone, const ScratchDir& dir,
                            const std::string& location,
                            const std::function<void(const Cli&)>& make) {
    make([&](const std::string& arguments) { return league(alone, arguments); });
    ASSERT_EQ(league(alone, "run --jobs 2").status, 0);
    make([&](const std::string& arguments) {
        return league(dir, arguments + " --db " + quoted(location) + " --cache " +
                               quoted(dir.file("cache")));
    });
}

// The server restarted while three workers play: each says it lost the connection, reconnects
// and goes on, and the league ends with the rows of one worker on SQLite, each block once. A
// store whose commit the restart cut off is stored again after the reconnect; one whose commit
// went through finds its claim's token gone, and is refused rather than counted twice.
TEST(LeagueWorkersOnPostgres, AServerRestartedMidRunLosesAndDoublesNothing) {
    QUARLOW_NEED_POSTGRES();
    ScratchDir alone("league_restart_alone"), dir("league_restart");
    const std::string location = PostgresServer::instance().freshDatabase();
    const auto make = [](const Cli& cli) {
        ASSERT_EQ(cli("init --seed 4711 --max-blocks 200").status, 0);
        ASSERT_EQ(cli("add Cand --strategy SmartBot").status, 0);
        ASSERT_EQ(cli("add Other --strategy LookaheadBot").status, 0);
    };
    ASSERT_NO_FATAL_FAILURE(makeAloneAndOnPostgres(alone, dir, location, make));
    std::vector<pid_t> runs;
    for (const char* name : {"first", "second", "third"})
        runs.push_back(startRunOn(dir, location,
                                  {"--jobs", "1", "--lease", "5", "--cache", dir.file("cache")},
                                  name));
    awaitCount(location, "SELECT count(*) FROM blocks", 3);
    const std::int64_t before = countOf(location, "SELECT count(*) FROM blocks");
    PostgresServer::instance().restart();
    ASSERT_TRUE(PostgresServer::instance().available()) << "the server did not start again";
    std::string said;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string name = i == 0 ? "first" : i == 1 ? "second" : "third";
        const int status = exitOf(runs[i]);
        const std::string err = quarlow::testing::readFile(dir / (name + ".err"));
        EXPECT_EQ(status, 0) << name << ": " << err;
        said += err;
    }
    EXPECT_LT(before, countOf(location, "SELECT count(*) FROM blocks"))
        << "the workers had stored every block before the restart";
    EXPECT_NE(said.find("lost the connection to the league"), std::string::npos) << said;
    EXPECT_NE(said.find("reconnected;"), std::string::npos) << said;
    EXPECT_EQ(rowsOf(location), rowsOf(alone.file("quarlow-league.db")));
    expectEachBlockOnce(location, "after the restart");
}

// `init` on PostgreSQL makes the league in an empty database only, and no command shows the
// URL's password.
TEST(LeagueRunOnPostgres, InitTakesAnEmptyDatabaseAndShowsNoPassword) {
    QUARLOW_NEED_POSTGRES();
    ScratchDir dir("league_pg_init");
    std::string url = PostgresServer::instance().freshDatabase();
    // The server trusts its socket: the password is carried, never checked.
    url.replace(url.find(":///"), 4, "://postgres:hunter2@/");
    url.replace(url.find("&user=postgres"), 14, "&password=hunter3");
    const auto cli = [&](const std::string& arguments) {
        return league(dir, arguments + " --db " + quarlow::testing::quoted(url));
    };
    const ProgramRun made = cli("init --seed 9");
    ASSERT_EQ(made.status, 0) << made.err;
    const ProgramRun again = cli("init --seed 9");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("holds tables already"), std::string::npos) << again.err;
    const ProgramRun missing = cli("replay 99");
    EXPECT_EQ(missing.status, 1);
    std::string wrong = url;
    wrong.replace(wrong.find("/league_"), 8, "/nosuch_");
    const ProgramRun absent = league(dir, "status --db " + quarlow::testing::quoted(wrong));
    EXPECT_EQ(absent.status, 1);
    EXPECT_NE(absent.err.find("nosuch_"), std::string::npos) << absent.err;
    for (const ProgramRun& shown : {made, again, missing, absent}) {
        EXPECT_EQ((shown.out + shown.err).find("hunter"), std::string::npos)
            << shown.out << shown.err;
    }
}

// A store whose commit the server cut off (its connection ended in the commit, here by a
// trigger of the test that the commit runs, once) kept nothing: the worker says so, reconnects,
// stores the same blocks again under the claim it still holds, and ends with the rows of one
// worker on SQLite, each block once.
TEST(LeagueWorkersOnPostgres, AStoreWhoseCommitWasCutOffIsStoredAgain) {
    QUARLOW_NEED_POSTGRES();
    ScratchDir alone("league_cut_alone"), dir("league_cut");
    const std::string location = PostgresServer::instance().freshDatabase();
    const auto make = [](const Cli& cli) {
        ASSERT_EQ(cli("init --seed 8 --max-blocks 12").status, 0);
        ASSERT_EQ(cli("add Cand --strategy SmartBot").status, 0);
    };
    ASSERT_NO_FATAL_FAILURE(makeAloneAndOnPostgres(alone, dir, location, make));
    {
        Database db(location, Database::Mode::OpenExisting);
        db.execute(
            // A sequence counts the commits across the transactions they abort.
            "CREATE SEQUENCE cut; "
            "CREATE FUNCTION cut_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF nextval('cut') = 1 THEN "
            "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF; "
            "RETURN NULL; END $$; "
            "CREATE CONSTRAINT TRIGGER cut_commit AFTER INSERT ON blocks DEFERRABLE INITIALLY "
            "DEFERRED FOR EACH ROW EXECUTE FUNCTION cut_commit()");
    }
    const pid_t worker =
        startRunOn(dir, location, {"--jobs", "2", "--cache", dir.file("cache")}, "worker");
    const int status = exitOf(worker);
    const std::string said = quarlow::testing::readFile(dir / "worker.err");
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("lost the connection to the league while storing blocks"),
              std::string::npos)
        << said;
    EXPECT_GT(countOf(location, "SELECT last_value FROM cut"), 1) << "no commit was cut off";
    EXPECT_EQ(rowsOf(location), rowsOf(alone.file("quarlow-league.db")));
    expectEachBlockOnce(location, "after the cut-off commit");
}

}  // namespace
}  // namespace quarlow::league
