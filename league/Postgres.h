// Postgres: the league's PostgreSQL store behind Store.h's interface, over libpq. The backend
// owns one PGconn and the names of the statements prepared on it (each SQL text prepared once
// per connection, its `?` placeholders rewritten to $1..$n); a reconnect forgets them, so they
// are prepared again as they are next used. Used by one thread at a time, like Database.
#pragma once

#include <string_view>

#include "Store.h"

namespace quarlow::league::detail {

std::unique_ptr<DatabaseBackend> openPostgres(const std::string& url);

// `sql` with each `?` outside quoted literals and identifiers written as $1, $2, ...
std::string numberedPlaceholders(std::string_view sql);

}  // namespace quarlow::league::detail
