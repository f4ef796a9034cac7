/*
 * Hands database work to a backend picked once, from the form of the location: a PostgreSQL URL
 * opens one, other text is taken as an SQLite location. A Statement owns the backend object that
 * Database::prepare gets for it. A Transaction sends its BEGIN, COMMIT and ROLLBACK through the
 * Database it refers to, which must outlive it and not be moved meanwhile. The text helpers at the
 * top serve shownLocation.
 */
#include "Store.h"

#include <cstdlib>
#include <vector>

#include "Postgres.h"
#include "Sqlite.h"

namespace quarlow::league {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `text` with its %XX escapes read, as libpq reads a URL's parts.
std::string percentDecoded(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the '%'; otherwise the '%' is kept as it stands, so
        // "5%" and "%zz" come through unchanged. "%40" gives 4 * 16 + 0 = 64, an '@'.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            plain += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// The query's parameters but `password`, in order.
std::string withoutPassword(std::string_view query) {
    std::string kept;
    std::size_t start = 0;
    // The last pair sets end to size(), so start becomes size() + 1 and the loop ends; an empty
    // query makes one pass and keeps nothing.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        // The key is compared decoded, so pass%77ord is dropped too; the pairs kept are copied as
        // written.
        const std::string key = percentDecoded(pair.substr(0, pair.find('=')));
        if (!pair.empty() && key != "password") {
            if (!kept.empty()) kept += '&';
            kept += pair;
        }
        start = end + 1;
    }
    return kept;
}

}  // namespace

bool isPostgresUrl(std::string_view location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::string shownLocation(std::string_view location) {
    if (!isPostgresUrl(location)) return std::string(location);
    const std::size_t authority = location.find("://") + 3;
    std::string_view rest = location.substr(authority);
    // The user's part ends at an '@' before the path; a password should write its own '@',
    // '/' and '?' as %40, %2F and %3F, but one that does not is still left out: the last '@'
    // before the first '/', else the last before the first '?'.
    std::size_t at = rest.substr(0, rest.find('/')).rfind('@');
    if (at == std::string_view::npos) at = rest.substr(0, rest.find('?')).rfind('@');
    std::string shown(location.substr(0, authority));
    if (at != std::string_view::npos) {
        // After the scheme, u:pw@h/games?password=x&a=1 becomes u@h/games?a=1: the user is cut at
        // its first ':', and rest goes on from the '@'.
        const std::string_view user = rest.substr(0, at);
        shown += user.substr(0, user.find(':'));
        rest = rest.substr(at);
    }
    const std::size_t queryMark = rest.find('?');
    shown += rest.substr(0, queryMark);
    if (queryMark != std::string_view::npos) {
        const std::string query = withoutPassword(rest.substr(queryMark + 1));
        if (!query.empty()) shown += "?" + query;
    }
    return shown;
}

Database::Database(const std::string& location, Mode mode)
    : backend_(isPostgresUrl(location) ? detail::openPostgres(location)
                                       : detail::openSqlite(location, mode)) {}

Database::~Database() = default;

// The moved-from Database has no backend left, so calls that reach its backend are no longer
// valid.
Database::Database(Database&& other) noexcept
    : backend_(std::move(other.backend_)), cache_(std::move(other.cache_)) {}

void Database::execute(const std::string& sql) { backend_->execute(sql); }

Statement Database::prepare(std::string_view sql) { return Statement(backend_->prepare(sql)); }

void Database::reconnect() { backend_->reconnect(); }

std::string Database::snapshotCache() const {
    if (!cache_.empty()) return cache_;
    if (dialect() == Dialect::Sqlite) return location() + ".store";
    // A variable that is set but empty counts as unset; with no HOME either, the path is relative
    // to the working directory.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return std::string(xdg) + "/quarlow-league";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.cache/quarlow-league";
}

Statement::Statement(std::unique_ptr<detail::StatementBackend> backend)
    : backend_(std::move(backend)) {}

Statement::~Statement() = default;

Statement::Statement(Statement&& other) noexcept : backend_(std::move(other.backend_)) {}

void Statement::run() {
    // Rows are stepped over and dropped, so a SELECT run only for its row lock works here too.
    while (step()) {
    }
    reset();
}

// If BEGIN throws, the destructor does not run and no ROLLBACK is sent.
Transaction::Transaction(Database& db) : db_(db) { db_.execute(db_.backend_->beginText()); }

Transaction::~Transaction() {
    if (!done_) {
        // The destructor may run while another exception unwinds; one escaping from here would end
        // the program.
        try {
            db_.execute("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    db_.execute("COMMIT");
    // Set only once COMMIT has succeeded: after a failed one the destructor still tries a
    // ROLLBACK.
    done_ = true;
}

}  // namespace quarlow::league
