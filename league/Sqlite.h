// Sqlite: the league's SQLite store behind Store.h's interface (the name kept for the code
// that includes it); openSqlite() is what Database uses for a location that is no URL. The
// backend owns one sqlite3 connection (foreign keys on; a file in WAL mode); like Database it
// is used by one thread at a time and locks nothing.
#pragma once

#include "Store.h"

namespace quarlow::league::detail {

std::unique_ptr<DatabaseBackend> openSqlite(const std::string& path, Database::Mode mode);

}  // namespace quarlow::league::detail
