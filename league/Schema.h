// Schema: the league database's tables, by version, and the migrations between versions. A
// database records its version in PRAGMA user_version; opening one of an older version runs
// each later migration in order, each in one transaction with its new version number, so a
// migration stopped half way leaves the database at the version before it. Pure functions
// over a connection the caller owns.
#pragma once

#include "Sqlite.h"

namespace quarlow::league {

// The version this build writes and reads.
inline constexpr int SchemaVersion = 4;

// The tables of a new league at version 1, the first; migrate() takes it to SchemaVersion.
const char* schemaVersion1();

// The version recorded in `db`: 0 for an empty database.
int schemaVersionOf(Database& db);

// Creates the tables in an empty database, or brings one of an older version to
// SchemaVersion; throws for a database of a newer version than this build knows, or for one
// that is not empty and has no version (not a league).
void migrate(Database& db);

}  // namespace quarlow::league
