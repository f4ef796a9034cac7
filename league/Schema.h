// Schema: the league database's tables, by version, and the migrations between versions, the
// same on both stores (each in its own DDL). A database records its version in PRAGMA
// user_version (SQLite) or the one row of schema_version (PostgreSQL); opening one of an older
// version runs each later migration in order, each in one transaction with its new version
// number, so a migration stopped half way leaves the database at the version before it. Pure
// functions over a connection the caller owns.
#pragma once

#include "Store.h"

namespace quarlow::league {

// The version this build writes and reads.
inline constexpr int SchemaVersion = 5;

// The tables of a new league at version 1, the first; migrate() takes it to SchemaVersion.
const char* schemaVersion1();

// The version recorded in `db`: 0 for an empty database.
int schemaVersionOf(Database& db);

// Whether `db` holds no table (nor anything else of a schema).
bool isEmptyDatabase(Database& db);

// Creates the tables in an empty database, or brings one of an older version to `upTo`
// (SchemaVersion but in tests of a migration); throws for a database of a newer version than
// this build knows, or for one that is not empty and has no version (not a league).
void migrate(Database& db, int upTo = SchemaVersion);

}  // namespace quarlow::league
