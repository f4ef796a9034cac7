// The pages' reading of a real league database: the games list's filters (entry, block,
// forfeits, seat, score range, together, and paging) select exactly the games a plain reading
// of the rows selects; the leaderboard's figures are those of the stored seats; a game and its
// seats read back as stored; a writer beside the reader is seen on the next read. On both
// stores (the tests' names end /Sqlite or /Postgres).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "FakeLeague.h"
#include "Json.h"
#include "LeagueSite.h"
#include "PostgresServer.h"
#include "Schema.h"
#include "ScratchDir.h"
#include "Store.h"
#include "Statistics.h"
#include "StoreLeague.h"

namespace {

using namespace quarlow::league;
using namespace quarlow::league::web;
using quarlow::testing::ScratchDir;

using quarlow::league::testing::PostgresServer;
using quarlow::league::testing::StoreKind;

// A league of four entries (the last a second version), one evaluation per candidate, blocks
// of five-seat games with made-up scores and a forfeit in some.
void fillLeague(Database& db) {
    // The tables must exist before the rows go in and before the statements below are prepared.
    migrate(db);
    db.execute(
        "INSERT INTO league VALUES (1, 42, 5, 20, NULL, '2027-01-01T00:00:00Z');"
        "INSERT INTO entries (id, name, version, kind, source, benchmark, added_at) VALUES"
        " (1, 'SortBot', 1, 'builtin', 'sort', 1, 't'), (2, 'SmartBot', 1, 'builtin', 'smart', 1, 't'),"
        " (3, '<b>Py</b>', 1, 'program', 'python3 bot.py', 0, 't'),"
        " (4, '<b>Py</b>', 2, 'program', 'python3 bot2.py', 0, 't');"
        "INSERT INTO evaluations (id, entry_id, started_at) VALUES (1, 3, 't'), (2, 4, 't');");
    // Rows go in from the outside inwards: a block, then its games, then the seats of each game.
    Statement block = db.prepare("INSERT INTO blocks VALUES (?, ?, 7, 't')");
    Statement game = db.prepare("INSERT INTO games VALUES (?, ?, ?, ?, ?, 0, 0)");
    Statement seat = db.prepare("INSERT INTO game_seats VALUES (?, ?, ?, ?, 0, 1, 10, ?)");
    // Ids run on across both evaluations: 2 evaluations of 6 blocks of 5 games make 60, with games
    // 1 to 30 in the first and 31 to 60 in the second. Tests below rely on these numbers.
    std::int64_t id = 0;
    for (std::int64_t evaluation = 1; evaluation <= 2; ++evaluation) {
        for (std::int64_t b = 0; b < 6; ++b) {
            block.bind(1, evaluation).bind(2, b).run();
            for (std::int64_t c = 0; c < 5; ++c) {
                ++id;
                // Game 1 gets the seed -6, which read as an unsigned 64-bit number is 2^64 - 6.
                game.bind(1, id).bind(2, evaluation).bind(3, b).bind(4, c)
                    .bind(5, std::int64_t{-5} - id).run();  // seeds past 2^63 read back
                for (std::int64_t s = 0; s < 5; ++s) {
                    // The candidate, entry 3 or 4, takes seat c, so it sits once at each seat in a
                    // block; entries 1 and 2 alternate over the rest. In game 1, where c is 0,
                    // seats 0 to 4 hold entries 3, 1, 2, 1, 2.
                    const std::int64_t entry = s == c ? evaluation + 2 : 1 + (s + id) % 2;
                    // Scores stay between 0 and 39, which is why a filter with a minimum of 40
                    // must find nothing. Game 1 scores 31 at seat 0 and (31 + 17) % 40 = 8 at seat
                    // 1.
                    const std::int64_t score = (id * 31 + s * 17) % 40;
                    // Every sixth game has a forfeit, at its last seat: 10 of the 60 games, from
                    // game 6 to game 60.
                    seat.bind(1, id).bind(2, s).bind(3, entry).bind(4, score)
                        .bind(5, std::string_view(id % 6 == 0 && s == 4 ? "timeout" : ""))
                        .run();
                }
            }
        }
    }
}

// The tests on one kind of store share one filled database, while each test opens its own reader
// on it. A test that writes to the database therefore changes what later tests read.
class Store : public ::testing::TestWithParam<StoreKind> {
protected:
    static void SetUpTestSuite() { dir_ = new ScratchDir("quarlow_league_web"); }
    static void TearDownTestSuite() {
        delete paths_;
        delete dir_;
    }
    // The league of the store, made at the first test on it.
    void SetUp() override {
        // Comes before anything below asks the PostgreSQL server for a database.
        if (GetParam() == StoreKind::Postgres) QUARLOW_NEED_POSTGRES();
        if (!paths_) paths_ = new std::map<StoreKind, std::string>;
        if (!paths_->count(GetParam())) {
            const std::string path = GetParam() == StoreKind::Sqlite
                                         ? dir_->file("league.db")
                                         : PostgresServer::instance().freshDatabase();
            // This connection lasts only for the block, so the writer is closed before the reader
            // below opens the same database.
            Database db(path, Database::Mode::CreateIfMissing);
            fillLeague(db);
            (*paths_)[GetParam()] = path;
        }
        path_ = (*paths_)[GetParam()];
        // No program exists at this path, so a replay through this reader has to fail; the test of
        // a replay that cannot run depends on it.
        league.emplace(path_, "/nonexistent/quarlow-arena");
    }

    // Kept so that a test can open a second connection, or another reader, on the same database.
    std::string path_;
    // Optional because the reader can be built only in SetUp, once the database it opens has been
    // made and filled.
    std::optional<StoreLeague> league;
    static ScratchDir* dir_;
    // One database for each kind of store, filled once; a kind that is missing from the map has
    // not been made yet.
    static std::map<StoreKind, std::string>* paths_;
};

ScratchDir* Store::dir_ = nullptr;
std::map<StoreKind, std::string>* Store::paths_ = nullptr;

// Keeps the order of the page, so comparing two of these lists checks the order of the games as
// well as which were chosen.
std::vector<std::int64_t> idsOf(const GamePage& page) {
    std::vector<std::int64_t> ids;
    for (const GameRow& g : page.rows) ids.push_back(g.id);
    return ids;
}

TEST_P(Store, FiltersSelectWhatThePlainReadingOfTheRowsSelects) {
    GameFilter everything;
    // Above the 60 games stored, so that one page holds them all and can serve as the plain
    // reading.
    everything.limit = 1000;
    const GamePage all = league->games(everything);
    ASSERT_EQ(all.total, 60);
    ASSERT_EQ(all.rows.size(), 60u);
    // The first row is game 1, whose seed was stored as -6 and must come back as the same 64 bits,
    // unsigned.
    EXPECT_EQ(all.rows[0].seed, static_cast<std::uint64_t>(std::int64_t{-6}));
    EXPECT_EQ(all.rows[0].seats.size(), 5u);

    struct Case {
        const char* what;
        GameFilter filter;
    };
    const auto with = [](auto change) {
        GameFilter f;
        f.limit = 1000;
        change(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"entry", with([](GameFilter& f) { f.entry = 4; })},
        {"block", with([](GameFilter& f) { f.block = 0; })},
        {"forfeits", with([](GameFilter& f) { f.forfeits = true; })},
        {"no forfeits", with([](GameFilter& f) { f.forfeits = false; })},
        {"seat", with([](GameFilter& f) { f.seat = 3; })},
        {"entry at a seat", with([](GameFilter& f) { f.entry = 3; f.seat = 2; })},
        {"score range", with([](GameFilter& f) { f.minScore = 10; f.maxScore = 12; })},
        {"entry's score range",
         with([](GameFilter& f) { f.entry = 1; f.minScore = 30; f.maxScore = 35; })},
        {"everything at once", with([](GameFilter& f) {
             // In block 3 of the two evaluations entry 2 sits at seat 1 in games 16, 18, 20, 46,
             // 48 and 50, of which 18 and 48 hold a forfeit. The score range covers every score,
             // so it must not remove a game when joined to the other conditions.
             f.entry = 2; f.block = 3; f.forfeits = false; f.seat = 1; f.minScore = 0; f.maxScore = 39; })},
        {"nothing matches", with([](GameFilter& f) { f.minScore = 40; })},
    };
    // The expected ids come from testing each row of the full list in C++, apart from the store's
    // own selection. Any condition that the two read differently shows up as a different list.
    for (const Case& c : cases) {
        std::vector<std::int64_t> expected;
        for (const GameRow& g : all.rows)
            if (quarlow::league::web::testing::FakeLeague::matches(g, c.filter)) expected.push_back(g.id);
        const GamePage page = league->games(c.filter);
        EXPECT_EQ(page.total, static_cast<std::int64_t>(expected.size())) << c.what;
        EXPECT_EQ(idsOf(page), expected) << c.what;
    }

    // A page of a filtered list: the right slice, the total of every page.
    GameFilter paged = with([](GameFilter& f) { f.forfeits = false; });
    // The whole filtered list is read first, as the page taken from it is checked against it.
    // Fifty games have no forfeit, so it reaches well past the 27th place needed below.
    const std::vector<std::int64_t> whole = idsOf(league->games(paged));
    paged.offset = 20;
    paged.limit = 7;
    const GamePage page = league->games(paged);
    // The total counts the whole filtered list, not the 7 rows on this page.
    EXPECT_EQ(page.total, static_cast<std::int64_t>(whole.size()));
    EXPECT_EQ(idsOf(page), std::vector<std::int64_t>(whole.begin() + 20, whole.begin() + 27));
}

TEST_P(Store, TheLeaderboardsFiguresAreThoseOfTheStoredSeats) {
    GameFilter everything;
    everything.limit = 1000;
    const GamePage all = league->games(everything);
    const Leaderboard board = league->leaderboard();
    // Block numbers start again at 0 in each evaluation, so the two sets of 6 must count as 12 and
    // not as 6.
    EXPECT_EQ(board.blocks, 12);
    EXPECT_EQ(board.games, 60);
    ASSERT_EQ(board.rows.size(), 4u);
    for (const Standing& s : board.rows) {
        // Counted again from the seats for each entry. They are doubles so that the mean below is
        // not cut to a whole number.
        double n = 0, sum = 0, forfeits = 0;
        for (const GameRow& g : all.rows)
            for (const Seat& seat : g.seats)
                if (seat.entryId == s.entryId) {
                    ++n;
                    sum += seat.score;
                    forfeits += seat.forfeit;
                }
        EXPECT_EQ(s.games, static_cast<std::int64_t>(n)) << s.name;
        EXPECT_EQ(s.forfeits, static_cast<std::int64_t>(forfeits)) << s.name;
        // The tolerance allows for rounding when the mean is reached by another order of
        // operations.
        EXPECT_NEAR(s.mean, sum / n, 1e-9) << s.name;
        // Strict on both sides: the scores vary, so an interval of no width would mean that their
        // spread was lost.
        EXPECT_LT(s.low, s.mean) << s.name;
        EXPECT_GT(s.high, s.mean) << s.name;
    }
    // Gives an empty name for an entry that is not on the board, which fails the comparison
    // instead of reading past the rows.
    const auto named = [&](std::int64_t id) {
        for (const Standing& s : board.rows)
            if (s.entryId == id) return s.name;
        return std::string();
    };
    EXPECT_EQ(named(3), "<b>Py</b>");
    // Entries 3 and 4 share a name, and the suffix for the second version is what tells them
    // apart.
    EXPECT_EQ(named(4), "<b>Py</b> v2");
}

TEST_P(Store, AnEntryShowsItsVersionsAndItsIntervalAfterEachBlock) {
    const auto entry = league->entry(4);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->versions.size(), 2u);
    EXPECT_EQ(entry->versions[1].source, "python3 bot2.py");
    // Over the blocks' means, since a block's games share a world: no interval after one block.
    ASSERT_EQ(entry->narrowing.size(), 5u);
    // Blocks count from 0, so the first interval belongs to the second block, and six blocks give
    // five intervals.
    EXPECT_EQ(entry->narrowing.front().block, 1);
    // Its six blocks' means as the fixture scored them (games 31 to 60, the candidate in seat c
    // of game c of each block), and the t interval over them.
    std::vector<double> means;
    // Works the scores out from the fixture's formula instead of reading them back. In block 0 the
    // candidate scores 1, 9, 17, 25 and 33 in games 31 to 35, a sum of 85 and a block mean of 17.
    // Changing the formula in fillLeague means changing it here too.
    for (std::int64_t b = 0; b < 6; ++b) {
        double sum = 0;
        for (std::int64_t c = 0; c < 5; ++c) {
            const std::int64_t game = 31 + 5 * b + c;
            sum += static_cast<double>((game * 31 + c * 17) % 40);
        }
        means.push_back(sum / 5);
    }
    double mean = 0;
    for (double m : means) mean += m / 6;
    double squares = 0;
    for (double m : means) squares += (m - mean) * (m - mean);
    // Six means leave 5 degrees of freedom: squares / 5 is their sample variance, and dividing by
    // 6 again gives the variance of the overall mean. The root of that, times the 97.5% point of
    // Student's t, is half of a 95% interval.
    const double half = quarlow::arena::studentT975(5) * std::sqrt(squares / 5 / 6);
    // The last interval is the one that takes in all six blocks.
    EXPECT_NEAR(entry->narrowing.back().low, mean - half, 1e-9);
    EXPECT_NEAR(entry->narrowing.back().high, mean + half, 1e-9);
    EXPECT_FALSE(league->entry(99));
}

TEST_P(Store, AGameReadsBackAsStoredAndAReplayThatCannotRunSaysWhy) {
    // Game 7 is the second game of block 1 in evaluation 1, so its candidate sits at seat 1.
    const auto game = league->game(7);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->block, 1);
    ASSERT_EQ(game->seats.size(), 5u);
    EXPECT_EQ(game->seats[1].entryId, 3);  // the candidate of evaluation 1 at its seat
    // One past the last game stored.
    EXPECT_FALSE(league->game(61));
    std::string why;
    // The game exists but the arena program does not, so the failure comes from starting it, and
    // the reason must be filled in.
    EXPECT_FALSE(league->replay(7, why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(league->replay(61, why));
}

TEST_P(Store, PlaysNoMoreThanTwoGamesAgainAtOnce) {
    // An arena that takes a second and writes nothing.
    const std::string slow = dir_->file("slow-arena");
    {
        // The inner scope closes the script before it is run: its text is then written out, and
        // Linux refuses to execute a file that is still open for writing.
        std::ofstream script(slow);
        script << "#!/bin/sh\nsleep 1\n";
    }
    // A file made by a stream has no execute permission, so it is added here.
    std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
    StoreLeague slowLeague(path_, slow);
    // Sized before any thread starts, since each thread holds a reference to its own string and a
    // vector that grew would move them. There is one more asker than the bound allows.
    std::vector<std::string> whys(MaxReplaysAtOnce + 1);
    // The one-second sleep in the script keeps the first replays running while the last asker
    // arrives. All ask for game 7, so the bound counts replays and not different games.
    std::vector<std::thread> askers;
    for (std::string& why : whys)
        askers.emplace_back([&slowLeague, &why] { EXPECT_FALSE(slowLeague.replay(7, why)); });
    // The reasons may be read only after every thread that writes them has ended.
    for (std::thread& t : askers) t.join();
    int refused = 0, wroteNothing = 0;
    for (const std::string& why : whys) {
        refused += why.find("other games") != std::string::npos;
        wroteNothing += why == "quarlow-arena wrote no replay";
    }
    EXPECT_EQ(refused, 1) << "three at once: one must wait";
    EXPECT_EQ(wroteNothing, MaxReplaysAtOnce);
    std::string why;
    // Had a finished or refused replay kept its place, this one would be refused too.
    EXPECT_FALSE(slowLeague.replay(7, why));
    EXPECT_EQ(why, "quarlow-arena wrote no replay") << "the bound is given back after each";
}

TEST_P(Store, SeesWhatAWriterBesideItCommitted) {
    // The change made here stays in the database that the suite shares. Game 1 lies outside games
    // 31 to 60, whose scores the interval test works out from the fixture's formula.
    Database db(path_, Database::Mode::OpenExisting);
    StoreLeague reader(path_, "quarlow-arena");
    // Reads once before the write, so that the reader is already in use when the change comes; a
    // snapshot or cached row kept from here would show the old score.
    reader.leaderboard();
    // A reader beside a writer: the writer's change is seen on the next read.
    db.execute("UPDATE game_seats SET score = 39 WHERE game_id = 1 AND seat = 0");
    // The fixture stored 31 at this seat, so 39 can come only from the update.
    EXPECT_EQ(reader.game(1)->seats[0].score, 39);
}

// The pages read on after the PostgreSQL server restarted: the lost connection is opened again.
TEST(StoreOnPostgres, ReadsOnAfterTheServerRestarted) {
    QUARLOW_NEED_POSTGRES();
    const std::string url = PostgresServer::instance().freshDatabase();
    {
        // The database already exists, unlike the SQLite file of the suite above, so it is opened
        // and not created.
        Database db(url, Database::Mode::OpenExisting);
        fillLeague(db);
    }
    StoreLeague league(url, "/nonexistent/quarlow-arena");
    // This read makes sure that the reader has used its connection before the restart; otherwise
    // the later reads might simply open their first one.
    const Leaderboard before = league.leaderboard();
    ASSERT_EQ(before.games, 60);
    PostgresServer::instance().restart();
    ASSERT_TRUE(PostgresServer::instance().available());
    // The same reader is used on purpose, since a new one would not show that a lost connection is
    // replaced.
    EXPECT_EQ(league.leaderboard().games, before.games);
    ASSERT_TRUE(league.game(7));
    EXPECT_EQ(league.game(7)->seats.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Both, Store, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
    quarlow::league::testing::storeParamName<::testing::TestParamInfo<StoreKind>>);

}  // namespace

namespace {

using namespace quarlow::league;
using namespace quarlow::league::web;
using quarlow::testing::ScratchDir;

// A league of the five built-in strategies and one stored game, played again by the real
// quarlow-arena.
TEST(StoreReplay, AStoredGamePlaysAgainFromItsSeedAndThePageComparesItsScores) {
    ScratchDir dir("quarlow_league_replay");
    const std::string path = dir.file("league.db");
    {
        Database db(path, Database::Mode::CreateIfMissing);
        migrate(db);
        // The scores of 0 are only there to fill the rows: they are overwritten below by what the
        // replay gives. The seed, 12345, and the entries at the five seats are what the replay
        // needs.
        db.execute(
            "INSERT INTO league VALUES (1, 42, 5, 20, NULL, 't');"
            "INSERT INTO entries (id, name, version, kind, source, benchmark, added_at) VALUES"
            " (1, 'SortBot', 1, 'builtin', 'SortBot', 1, 't'),"
            " (2, 'DigDeepBot', 1, 'builtin', 'DigDeepBot', 1, 't'),"
            " (3, 'RandomBot', 1, 'builtin', 'RandomBot', 1, 't'),"
            " (4, 'SmartBot', 1, 'builtin', 'SmartBot', 1, 't'),"
            " (5, 'LookaheadBot', 1, 'builtin', 'LookaheadBot', 0, 't');"
            "INSERT INTO evaluations (id, entry_id, started_at) VALUES (1, 5, 't');"
            "INSERT INTO blocks VALUES (1, 0, 7, 't');"
            "INSERT INTO games VALUES (1, 1, 0, 4, 12345, 0, 0);"
            "INSERT INTO game_seats VALUES (1, 0, 1, 0, 0, 1, 1, ''), (1, 1, 2, 0, 0, 1, 1, ''),"
            " (1, 2, 3, 0, 0, 1, 1, ''), (1, 3, 4, 0, 0, 1, 1, ''), (1, 4, 5, 0, 0, 1, 1, '');");
    }
    StoreLeague league(path, QUARLOW_ARENA_BINARY);
    std::string why;
    // The scores of this first replay serve as the reference for the rest of the test, so no score
    // of the real arena is written into it.
    const auto first = league.replay(1, why);
    ASSERT_TRUE(first) << why;
    ASSERT_EQ(first->scores.size(), 5u);
    const auto again = league.replay(1, why);
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(again->scores, first->scores) << "a seeded game of built-ins replays exactly";

    // The site reads through the same store, so the updates made below on other connections must
    // reach its answers.
    const LeagueSite site(league);
    const auto matches = [&] {
        const SiteResponse answer = site.answer("/api/game", {{"id", "1"}});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return quarlow::parseJson(answer.body).find("matches")->boolean();
    };
    {
        Database db(path, Database::Mode::OpenExisting);
        // Makes the stored game agree with its replay, seat by seat.
        Statement set = db.prepare("UPDATE game_seats SET score = ? WHERE game_id = 1 AND seat = ?");
        for (std::int64_t s = 0; s < 5; ++s)
            set.bind(1, std::int64_t{first->scores[static_cast<std::size_t>(s)]}).bind(2, s).run();
    }
    EXPECT_TRUE(matches()) << "the stored scores are the replay's";
    {
        Database db(path, Database::Mode::OpenExisting);
        // A single point at a single seat must be enough to break the match.
        db.execute("UPDATE game_seats SET score = score + 1 WHERE game_id = 1 AND seat = 2");
    }
    EXPECT_FALSE(matches()) << "one stored score differs from the replay's";
    // The viewer's page of it.
    const SiteResponse viewer = site.answer("/replay", {{"id", "1"}});
    EXPECT_EQ(viewer.status, 200);
    // The quote after the tag shows that the replay is embedded as a JSON string, not as a bare
    // object.
    EXPECT_NE(viewer.body.find("<script id=\"replay\" type=\"application/json\">\""), std::string::npos);
}

}  // namespace

namespace {

using namespace quarlow::league;
using quarlow::testing::ScratchDir;

// Each entry's totals and the league's, read back from the seat and game rows themselves.
std::vector<std::int64_t> totalsAsKept(Database& db) {
    // One flat list: five numbers for each entry in order of id, then the league's games and
    // blocks. The recount below builds the same layout, so the two compare with one equality.
    std::vector<std::int64_t> kept;
    // Entries without a game are left out because the recount, which groups the seat rows, has no
    // row for them.
    Statement rows = db.prepare(
        "SELECT entry_id, games, forfeits, score_sum, score_squares FROM entry_totals "
        "WHERE games > 0 ORDER BY entry_id");
    while (rows.step())
        for (int c = 0; c < 5; ++c) kept.push_back(rows.integer(c));
    Statement league = db.prepare("SELECT games, blocks FROM league_totals");
    // The query gives one row, and it must be stepped to before its columns can be read.
    league.step();
    kept.push_back(league.integer(0));
    kept.push_back(league.integer(1));
    return kept;
}

std::vector<std::int64_t> totalsRecounted(Database& db) {
    std::vector<std::int64_t> counted;
    // A forfeit is any text that is not empty, whatever its reason, as the fixture's "exit" and
    // "timeout" are.
    Statement rows = db.prepare(
        "SELECT entry_id, count(*), sum(CASE WHEN forfeit <> '' THEN 1 ELSE 0 END), sum(score), "
        "sum(score * score) "
        "FROM game_seats GROUP BY entry_id ORDER BY entry_id");
    while (rows.step())
        for (int c = 0; c < 5; ++c) counted.push_back(rows.integer(c));
    Statement league = db.prepare("SELECT (SELECT count(*) FROM games), (SELECT count(*) FROM blocks)");
    league.step();
    counted.push_back(league.integer(0));
    counted.push_back(league.integer(1));
    return counted;
}

// Holds nothing shared: each test changes its league, so each makes its own.
class StoreTotals : public ::testing::TestWithParam<quarlow::league::testing::StoreKind> {};

// The league of version 1: the fixture's file, or the same made on PostgreSQL.
Database leagueOfVersionOne(quarlow::league::testing::StoreKind store, const ScratchDir& dir) {
    if (store == quarlow::league::testing::StoreKind::Sqlite) {
        const std::string path = dir.file("league.db");
        // Works on a copy, since the migration rewrites the database and the fixture must stay at
        // version 1 for the next run.
        std::filesystem::copy_file(QUARLOW_LEAGUE_FIXTURES "/league_v1.db", path);
        return Database(path, Database::Mode::OpenExisting);
    }
    Database db(quarlow::league::testing::PostgresServer::instance().freshDatabase(),
                Database::Mode::OpenExisting);
    // Stops at version 1, so that the rows added next are there before the totals exist.
    migrate(db, 1);
    db.execute("INSERT INTO league VALUES (1, 12345, 5, 200, NULL, 't');"
               "INSERT INTO entries (id, name, version, kind, source, benchmark, added_at) VALUES"
               " (1, 'SortBot', 1, 'builtin', '1', 1, 't'),"
               " (2, 'DigDeepBot', 1, 'builtin', '2', 1, 't'),"
               " (3, 'RandomBot', 1, 'builtin', '3', 1, 't'),"
               " (4, 'SmartBot', 1, 'builtin', '4', 1, 't'),"
               " (5, 'LookaheadBot', 1, 'builtin', '5', 1, 't')");
    return db;
}

TEST_P(StoreTotals, TheTotalsThePagesReadAreThoseOfTheRowsAfterMigrationAndEveryChange) {
    if (GetParam() == quarlow::league::testing::StoreKind::Postgres) QUARLOW_NEED_POSTGRES();
    ScratchDir dir("quarlow_league_totals");
    Database db = leagueOfVersionOne(GetParam(), dir);
    // From a later version the migration would have no old rows to total, and the test would prove
    // nothing about it.
    ASSERT_EQ(schemaVersionOf(db), 1);
    // Games stored at version 1, before the totals were kept.
    db.execute(
        "INSERT INTO entries (id, name, version, kind, source, added_at) VALUES (100, 'Py', 1, 'program', 'py', 't');"
        "INSERT INTO evaluations (id, entry_id, started_at) VALUES (1, 100, 't');"
        "INSERT INTO blocks VALUES (1, 0, 7, 't'), (1, 1, 8, 't');");
    // The block is id % 2 and the candidate's seat id % 5, so the ten games cover each pair of
    // block and seat once.
    Statement game = db.prepare("INSERT INTO games VALUES (?, 1, ?, ?, ?, 0, 0)");
    Statement seat = db.prepare("INSERT INTO game_seats VALUES (?, ?, ?, ?, 0, 1, 10, ?)");
    for (std::int64_t id = 1; id <= 10; ++id) {
        game.bind(1, id).bind(2, id % 2).bind(3, id % 5).bind(4, id).run();
        for (std::int64_t s = 0; s < 5; ++s) {
            // Entry 100 takes the candidate's seat and the built-ins fill the others in turn. In
            // game 1 seats 0 to 4 hold entries 2, 100, 4, 5, 1.
            const std::int64_t entry = s == id % 5 ? 100 : (s + id) % 5 + 1;
            seat.bind(1, id).bind(2, s).bind(3, entry).bind(4, (id * 13 + s * 7) % 30)
                .bind(5, std::string_view(s == 3 && id % 3 == 0 ? "exit" : "")).run();
        }
    }
    // The totals of the ten games already stored have to be worked out here, as no later insert
    // will count them.
    migrate(db);
    EXPECT_EQ(totalsAsKept(db), totalsRecounted(db)) << "after the migration of a league of version 1";
    // Six entries of five numbers and the league's two make 32. This rules out two lists that
    // agree only because rows are missing from both.
    ASSERT_EQ(totalsAsKept(db).size(), 6u * 5 + 2);

    // Touches the score sum, the sum of squares and the forfeits at once: a score x must leave the
    // squares as x * x and enter them as (x + 3) * (x + 3).
    db.execute("UPDATE game_seats SET score = score + 3, forfeit = 'timeout' WHERE seat = 1");
    EXPECT_EQ(totalsAsKept(db), totalsRecounted(db)) << "after scores and forfeits changed";
    // Each row moved must be taken from its old entry's totals and added to entry 1's. Game 1 then
    // seats entry 1 twice, at seats 2 and 4, and both count, since the recount goes by seat rows.
    db.execute("UPDATE game_seats SET entry_id = (SELECT min(id) FROM entries) WHERE seat = 2");
    EXPECT_EQ(totalsAsKept(db), totalsRecounted(db)) << "after seats changed entry";
    // The seats go first: once the game's row is gone, max(id) names game 9, and the wrong seats
    // would be deleted.
    db.execute("DELETE FROM game_seats WHERE game_id = (SELECT max(id) FROM games);"
               "DELETE FROM games WHERE id = (SELECT max(id) FROM games);");
    EXPECT_EQ(totalsAsKept(db), totalsRecounted(db)) << "after a game was removed";
}

INSTANTIATE_TEST_SUITE_P(Both, StoreTotals,
                         ::testing::Values(quarlow::league::testing::StoreKind::Sqlite,
                                           quarlow::league::testing::StoreKind::Postgres),
                         quarlow::league::testing::storeParamName<
                             ::testing::TestParamInfo<quarlow::league::testing::StoreKind>>);

}  // namespace
