// The league's schema on both stores: a new league is made at the current version, an older
// one is migrated with its rows kept, and what is not a league, or is of a newer version, is
// refused. And the store layer itself: values of every kind read back as bound, `?` numbered
// outside literals only, a lost PostgreSQL connection said as such and reopened, and a URL
// shown without its password.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "LeagueRead.h"
#include "Postgres.h"
#include "PostgresServer.h"
#include "Schema.h"
#include "ScratchDir.h"
#include "Snapshots.h"
#include "Store.h"
#include "WorkQueue.h"

namespace quarlow::league {
namespace {

using testing::PostgresServer;
using testing::StoreKind;

bool hasIndex(Database& db, const std::string& name) {
    Statement row = db.prepare(
        db.dialect() == Dialect::Sqlite
            ? "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name = ?"
            : "SELECT count(*) FROM pg_indexes WHERE indexname = ?");
    row.bind(1, name);
    row.step();
    return row.integer(0) == 1;
}

// A fresh, empty database of the store: a new SQLite file, a new PostgreSQL database.
class LeagueSchemaOnStore : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (GetParam() == StoreKind::Postgres) QUARLOW_NEED_POSTGRES();
    }
    Database fresh() {
        return GetParam() == StoreKind::Sqlite
                   ? Database(scratch_.file(std::to_string(++files_) + ".db"),
                              Database::Mode::CreateIfMissing)
                   : Database(PostgresServer::instance().freshDatabase(),
                              Database::Mode::OpenExisting);
    }

    quarlow::testing::ScratchDir scratch_{"league_schema"};
    int files_ = 0;
};

TEST_P(LeagueSchemaOnStore, NewDatabaseIsMadeAtTheCurrentVersion) {
    Database db = fresh();
    EXPECT_TRUE(isEmptyDatabase(db));
    migrate(db);
    EXPECT_FALSE(isEmptyDatabase(db));
    EXPECT_EQ(schemaVersionOf(db), SchemaVersion);
    EXPECT_TRUE(hasIndex(db, "game_seats_by_entry"));
    // Foreign keys are enforced: a seat of no game is refused.
    EXPECT_THROW(db.execute("INSERT INTO game_seats VALUES (99, 0, 99, 0, 0, 0, 0, '')"),
                 StoreError);
    migrate(db);  // a league of this version is left as it is
    EXPECT_EQ(schemaVersionOf(db), SchemaVersion);
}

TEST_P(LeagueSchemaOnStore, RefusesWhatIsNotALeagueOrIsNewer) {
    {
        Database db = fresh();
        db.execute("CREATE TABLE other (x INTEGER)");
        EXPECT_THROW(migrate(db), StoreError) << "a database that is not a league";
    }
    {
        Database db = fresh();
        migrate(db);
        db.execute(db.dialect() == Dialect::Sqlite
                       ? "PRAGMA user_version=" + std::to_string(SchemaVersion + 1)
                       : "UPDATE schema_version SET version = " +
                             std::to_string(SchemaVersion + 1));
        EXPECT_THROW(migrate(db), StoreError) << "a league of a newer version";
    }
}

// Processes that open an older league at the same moment (workers starting together) migrate
// it once between them: each version's step reads the version again inside its transaction.
TEST_P(LeagueSchemaOnStore, OpenersAtTheSameMomentMigrateOnce) {
    for (int round = 0; round < 3; ++round) {
        Database db = fresh();
        migrate(db, 1);
        const std::string location = db.location();
        std::atomic<bool> go{false};
        std::vector<std::string> errors(4);
        std::vector<std::thread> openers;
        for (std::string& error : errors) {
            openers.emplace_back([&location, &go, &error] {
                try {
                    Database other(location, Database::Mode::OpenExisting);
                    while (!go) std::this_thread::yield();
                    migrate(other);
                } catch (const std::exception& e) {
                    error = e.what();
                }
            });
        }
        go = true;
        for (std::thread& opener : openers) opener.join();
        for (const std::string& error : errors) EXPECT_EQ(error, "") << "round " << round;
        EXPECT_EQ(schemaVersionOf(db), SchemaVersion);
    }
}

// What is bound reads back the same: 64-bit values of every sign, text with quotes and a
// question mark, bytes with zeros and high bits, a NULL; and ids come back by RETURNING.
TEST_P(LeagueSchemaOnStore, ValuesReadBackAsBoundAndIdsComeBackByReturning) {
    Database db = fresh();
    migrate(db);
    const std::string bytes("\0\x01\xff\x80 '?' \\x00", 13);
    storeSnapshot(db, "h", "library", bytes);
    Statement blob = db.prepare("SELECT content FROM snapshots WHERE hash = ?");
    blob.bind(1, std::string_view("h"));
    ASSERT_TRUE(blob.step());
    EXPECT_EQ(blob.blob(0), bytes);
    blob.reset();

    Statement insert = db.prepare(
        "INSERT INTO entries (name, version, kind, source, content_hash, added_at) "
        "VALUES (?, ?, 'program', ?, ?, '?') RETURNING id");
    std::vector<std::int64_t> ids;
    for (const char* name : {"A", "B"}) {
        insert.bind(1, std::string_view(name)).bind(2, std::int64_t{1}).bind(3, "it's \"?\"");
        insert.bindNull(4);
        ASSERT_TRUE(insert.step()) << name;
        ids.push_back(insert.integer(0));
        insert.reset();
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));
    Statement row = db.prepare(
        "SELECT source, content_hash, added_at, id = 2, CASE WHEN id = 2 THEN 1 ELSE 0 END "
        "FROM entries WHERE name = ?");
    row.bind(1, std::string_view("B"));
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), "it's \"?\"");
    EXPECT_TRUE(row.isNull(1));
    EXPECT_EQ(row.text(2), "?") << "a ? inside a literal is no parameter";
    EXPECT_EQ(row.integer(3), 1) << "a comparison reads as 1";
    EXPECT_EQ(row.integer(4), 1);
    EXPECT_FALSE(row.step());

    db.execute("INSERT INTO league VALUES (1, 0, 5, 2, 0.25, 't')");
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1} << 63, ~std::uint64_t{0}}) {
        Statement set = db.prepare("UPDATE league SET seed_key = ?");
        set.bindBits(1, seed).run();
        EXPECT_EQ(readPlan(db).seedKey, seed);
    }
    EXPECT_EQ(readPlan(db).precision, 0.25);
    Statement before = db.prepare("SELECT count(*) FROM entries");
    db.reconnect();
    EXPECT_EQ(readPlan(db).seedKey, ~std::uint64_t{0}) << "reconnected to the same database";
    ASSERT_TRUE(before.step()) << "a statement made before the reconnect";
    EXPECT_EQ(before.integer(0), 2);
    EXPECT_EQ(schemaVersionOf(db), SchemaVersion);
}

// Names sort by their bytes on both stores, whatever a PostgreSQL database's locale: the
// entries' order, and so every list of them, is the same.
TEST_P(LeagueSchemaOnStore, NamesSortByTheirBytes) {
    Database db = GetParam() == StoreKind::Sqlite
                      ? fresh()
                      : Database(PostgresServer::instance().freshDatabase(
                                     "TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'en-US' "
                                     "LOCALE 'C.UTF-8'"),
                                 Database::Mode::OpenExisting);
    migrate(db);
    db.execute("INSERT INTO entries (name, version, kind, source, added_at) VALUES "
               "('b', 1, 'strategy', '1', 't'), ('B', 1, 'strategy', '1', 't'), "
               "('a', 1, 'strategy', '1', 't'), ('_a', 1, 'strategy', '1', 't')");
    std::vector<std::string> names;
    for (const EntryRow& entry : readEntries(db)) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "_a", "a", "b"}));
}

INSTANTIATE_TEST_SUITE_P(Both, LeagueSchemaOnStore,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         testing::storeParamName<::testing::TestParamInfo<StoreKind>>);

// The fixture was written by the first version of the league: it must open, migrate, and keep
// its rows.
TEST(LeagueSchema, VersionOneFixtureOpensAfterMigration) {
    quarlow::testing::ScratchDir scratch("league_schema");
    const std::string copy = (scratch / "v1.db").string();
    std::filesystem::copy_file(std::string(QUARLOW_LEAGUE_FIXTURES) + "/league_v1.db", copy);
    {
        Database raw(copy, Database::Mode::OpenExisting);
        ASSERT_EQ(schemaVersionOf(raw), 1);
        ASSERT_FALSE(hasIndex(raw, "game_seats_by_entry"));
    }
    Database db = openLeague(copy);
    EXPECT_EQ(schemaVersionOf(db), SchemaVersion);
    EXPECT_TRUE(hasIndex(db, "game_seats_by_entry"));
    EXPECT_EQ(readPlan(db).seedKey, 12345u);
    EXPECT_EQ(readEntries(db).size(), 5u);
}

TEST(LeagueStore, NumbersPlaceholdersOutsideQuotesOnly) {
    struct Case {
        const char* sql;
        const char* numbered;
    };
    for (const Case& c : {
             Case{"SELECT ?", "SELECT $1"},
             Case{"a = ? AND b IN (?, ?)", "a = $1 AND b IN ($2, $3)"},
             Case{"x = '?' AND y = ?", "x = '?' AND y = $1"},
             Case{"x = 'it''s ?' AND y = ?", "x = 'it''s ?' AND y = $1"},
             Case{"SELECT \"odd?name\" FROM t WHERE z = ?",
                  "SELECT \"odd?name\" FROM t WHERE z = $1"},
             Case{"no parameters", "no parameters"},
         }) {
        EXPECT_EQ(detail::numberedPlaceholders(c.sql), c.numbered) << c.sql;
    }
}

// A snapshot's archive reads back as written, and one that would write outside its own
// directory, or is cut short, is refused before anything is written.
TEST(LeagueStore, SnapshotArchivesReadBackAndStayInTheirDirectory) {
    const std::vector<SnapshotFile> files{{"bot.py", 0755, std::string("x\0y", 3)},
                                          {"lib/util.py", 0644, ""}};
    const std::string archive = programArchive(files);
    const std::vector<SnapshotFile> read = readArchive(archive);
    ASSERT_EQ(read.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read[i].path, files[i].path);
        EXPECT_EQ(read[i].mode, files[i].mode);
        EXPECT_EQ(read[i].bytes, files[i].bytes);
    }
    EXPECT_EQ(programHash(read), programHash(files));
    for (const auto& [what, path] :
         {std::pair{"a parent", "../evil"}, {"an absolute path", "/etc/x"},
          {"a parent inside", "a/../../b"}, {"no name", ""}}) {
        EXPECT_THROW(readArchive(programArchive({{path, 0644, "x"}})), StoreError) << what;
    }
    EXPECT_THROW(readArchive(archive.substr(0, archive.size() - 1)), StoreError) << "cut short";
    EXPECT_THROW(readArchive("not an archive"), StoreError);
}

TEST(LeagueStore, ShowsALocationWithoutItsPassword) {
    struct Case {
        const char* url;
        const char* shown;
    };
    for (const Case& c : {
             Case{"postgresql://ann:secret@db.example:5433/league",
                  "postgresql://ann@db.example:5433/league"},
             Case{"postgres://ann:s%40cr%3At@host/league", "postgres://ann@host/league"},
             Case{"postgresql://ann:p@ss@host/league?sslmode=require",
                  "postgresql://ann@host/league?sslmode=require"},
             Case{"postgresql:///league?host=/run/pg&password=secret&user=ann",
                  "postgresql:///league?host=/run/pg&user=ann"},
             Case{"postgresql:///league?pass%77ord=secret", "postgresql:///league"},
             Case{"postgresql://host/league?password=a&password=b&user=u",
                  "postgresql://host/league?user=u"},
             Case{"postgresql://ann:p?w@host/league", "postgresql://ann@host/league"},
             Case{"postgresql://ann:p/w@host/league?user=x@y",
                  "postgresql://ann@host/league?user=x@y"},
             Case{"postgresql://host/league?user=x@y", "postgresql://host/league?user=x@y"},
             Case{"postgresql://ann@host/league", "postgresql://ann@host/league"},
             Case{"postgresql:///league?host=/tmp/x", "postgresql:///league?host=/tmp/x"},
             Case{"league.db", "league.db"},
             Case{"odd:name@x.db", "odd:name@x.db"},
         }) {
        EXPECT_EQ(shownLocation(c.url), c.shown) << c.url;
    }
}

// A server that went away is ConnectionLost, never a plain error; reconnect() opens the same
// database again, its statements prepared anew.
TEST(LeagueStore, ALostConnectionIsSaidAndReconnectOpensItAgain) {
    QUARLOW_NEED_POSTGRES();
    Database db(PostgresServer::instance().freshDatabase(), Database::Mode::OpenExisting);
    migrate(db);
    const auto plans = [&db] {
        Statement count = db.prepare("SELECT count(*) FROM league");
        count.step();
        return count.integer(0);
    };
    EXPECT_EQ(plans(), 0);
    PostgresServer::instance().restart();
    ASSERT_TRUE(PostgresServer::instance().available());
    EXPECT_THROW(plans(), ConnectionLost);
    db.reconnect();
    EXPECT_EQ(plans(), 0) << "the statement prepared before was prepared again";
    EXPECT_EQ(schemaVersionOf(db), SchemaVersion);
}

// Two transactions that wait for each other's rows: the server aborts one (SQLSTATE 40P01),
// and that is TransactionConflict, which a worker's step runs again, never a plain error that
// would end the worker.
TEST(LeagueStore, ADeadlockIsATransactionConflictThatAStepRunsAgain) {
    QUARLOW_NEED_POSTGRES();
    const std::string url = PostgresServer::instance().freshDatabase();
    Database a(url, Database::Mode::OpenExisting), b(url, Database::Mode::OpenExisting);
    a.execute("CREATE TABLE t (id BIGINT PRIMARY KEY, v BIGINT NOT NULL); "
              "INSERT INTO t VALUES (1, 0), (2, 0)");
    const auto bump = [](Database& db, int id) {
        db.prepare("UPDATE t SET v = v + 1 WHERE id = ?").bind(1, std::int64_t{id}).run();
    };
    std::atomic<int> conflicts{0}, others{0};
    const auto second = [&](Database& db, int id) {
        try {
            bump(db, id);
        } catch (const TransactionConflict&) {
            ++conflicts;
        } catch (const StoreError&) {
            ++others;
        }
    };
    {
        Transaction first(a), other(b);
        bump(a, 1);
        bump(b, 2);
        std::thread waiting([&] { second(a, 2); });
        second(b, 1);
        waiting.join();
    }
    EXPECT_EQ(conflicts.load(), 1) << "the server aborts one of the two";
    EXPECT_EQ(others.load(), 0);

    int calls = 0;
    const int result = retrying(a, "testing", [&] {
        if (++calls == 1) throw TransactionConflict("deadlock detected");
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(calls, 2);
}

TEST(LeagueStore, ACannotConnectMessageShowsNoPassword) {
    try {
        Database db("postgresql://ann:hunter2@127.0.0.1:1/none?connect_timeout=2",
                    Database::Mode::OpenExisting);
        FAIL() << "connected to a port nobody listens on";
    } catch (const ConnectionLost& lost) {
        EXPECT_EQ(std::string(lost.what()).find("hunter2"), std::string::npos) << lost.what();
        EXPECT_NE(std::string(lost.what()).find("ann@127.0.0.1"), std::string::npos) << lost.what();
    }
}

}  // namespace
}  // namespace quarlow::league
