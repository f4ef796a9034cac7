// The league's schema: a new league is made at the current version, an older one is migrated
// with its rows kept, and what is not a league, or is of a newer version, is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "LeagueRead.h"
#include "Schema.h"
#include "ScratchDir.h"
#include "Sqlite.h"

namespace quarlow::league {
namespace {

bool hasIndex(Database& db, const std::string& name) {
    Statement row =
        db.prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name = ?");
    row.bind(1, name);
    row.step();
    return row.integer(0) == 1;
}

TEST(LeagueSchema, NewDatabaseIsMadeAtTheCurrentVersion) {
    Database db(":memory:", Database::Mode::CreateIfMissing);
    migrate(db);
    EXPECT_EQ(schemaVersionOf(db), SchemaVersion);
    EXPECT_TRUE(hasIndex(db, "game_seats_by_entry"));
    // Foreign keys are enforced: a seat of no game is refused.
    EXPECT_THROW(db.execute("INSERT INTO game_seats VALUES (99, 0, 99, 0, 0, 0, 0, '')"),
                 SqliteError);
}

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

TEST(LeagueSchema, RefusesWhatIsNotALeagueOrIsNewer) {
    {
        Database db(":memory:", Database::Mode::CreateIfMissing);
        db.execute("CREATE TABLE other (x)");
        EXPECT_THROW(migrate(db), SqliteError) << "a database that is not a league";
    }
    {
        Database db(":memory:", Database::Mode::CreateIfMissing);
        db.execute("PRAGMA user_version=" + std::to_string(SchemaVersion + 1));
        EXPECT_THROW(migrate(db), SqliteError) << "a league of a newer version";
    }
}

}  // namespace
}  // namespace quarlow::league
