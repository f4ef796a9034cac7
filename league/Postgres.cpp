/*
 * Runs SQL written with `?` placeholders on a PostgreSQL server through libpq. A statement numbers
 * its placeholders when built, gathers the bound values as strings and sends them on its first
 * step(); the database object then prepares the text under a short name, or reuses the name it
 * has. Later steps only move through rows already fetched. Values travel as text, except that
 * blobs are sent as raw bytes and read back from hex. A statement keeps a reference to its
 * database, so it must not outlive it.
 */
#include "Postgres.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quarlow::league::detail {

namespace {

// libpq ends its messages with a newline, which would split the exception text built around them.
// A null or blank message still yields something to show.
std::string trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "unknown error" : text;
}

// Results freed when they go.
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Expects a hex digit: whatever fails the first two tests is taken as 'A' to 'F'.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// `sql` with its `?` numbered, and their count.
std::string numbered(std::string_view sql, int& count) {
    // For example, `a = ? AND b = '?' AND c = ?` becomes `a = $1 AND b = '?' AND c = $2`, with a
    // count of 2.
    std::string text;
    int next = 0;
    char quote = 0;  // the quote that opened the literal or identifier we are in
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;  // a doubled quote closes and opens again: the same
            text += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            text += c;
        } else if (c == '?') {
            text += '$';
            text += std::to_string(++next);
        } else {
            text += c;
        }
    }
    count = next;
    return text;
}

// Declared ahead because the two classes use each other; step() and the constructor are defined
// below, where the database's members are known.
class PostgresDatabase;

class PostgresStatement : public StatementBackend {
public:
    PostgresStatement(PostgresDatabase& db, std::string_view sql);

    void bindInteger(int index, std::int64_t value) override {
        slot(index) = std::to_string(value);
    }
    void bindReal(int index, double value) override {
        char text[40];
        // Seventeen significant digits are enough for a double to read back as the same value.
        std::snprintf(text, sizeof text, "%.17g", value);
        slot(index) = text;
    }
    void bindText(int index, std::string_view value) override { slot(index) = value; }
    void bindBlob(int index, std::string_view value) override {
        // slot() has to run first: it checks the index before binary_ is touched, and it clears
        // the flag set on the next line.
        slot(index) = value;
        binary_[static_cast<std::size_t>(index - 1)] = 1;
    }
    void bindNull(int index) override { slot(index).reset(); }
    bool step() override;
    // Forgets the bindings as well as the rows, so a parameter not bound again is sent as NULL.
    // With no result held, the next step() runs the statement anew.
    void reset() override {
        result_.reset();
        row_ = -1;
        for (auto& value : values_) value.reset();
        std::fill(binary_.begin(), binary_.end(), 0);
    }
    // Results arrive as text, where a boolean is "t" or "f". A NULL arrives as an empty string and
    // reads as 0, so only isNull() tells the two apart.
    std::int64_t integer(int column) const override {
        const char* value = cell(column);
        if (value[0] == 't' && value[1] == '\0') return 1;  // a boolean
        if (value[0] == 'f' && value[1] == '\0') return 0;
        return std::strtoll(value, nullptr, 10);
    }
    double real(int column) const override { return std::strtod(cell(column), nullptr); }
    std::string text(int column) const override {
        return std::string(cell(column),
                           static_cast<std::size_t>(PQgetlength(result_.get(), row_, column)));
    }
    std::string blob(int column) const override;
    bool isNull(int column) const override { return PQgetisnull(result_.get(), row_, column) == 1; }

private:
    // Indexes count from 1, like $1. The binary flag is cleared on each bind, so a parameter that
    // held a blob and is then given text goes out as text.
    std::optional<std::string>& slot(int index) {
        if (index < 1 || index > static_cast<int>(values_.size()))
            throw StoreError("bind: no parameter " + std::to_string(index) + " in " + sql_);
        binary_[static_cast<std::size_t>(index - 1)] = 0;
        return values_[static_cast<std::size_t>(index - 1)];
    }
    // The pointer belongs to result_ and dies with it at reset(). There is a row to read only
    // after step() has returned true.
    const char* cell(int column) const { return PQgetvalue(result_.get(), row_, column); }

    PostgresDatabase& db_;
    std::string sql_;  // numbered
    // An empty optional is a parameter that is NULL or was never bound.
    std::vector<std::optional<std::string>> values_;
    // One flag per value, 1 for raw bytes and 0 for text; int because libpq takes the formats as
    // an int array.
    std::vector<int> binary_;
    Result result_;
    int row_ = -1;
};

class PostgresDatabase : public DatabaseBackend {
public:
    explicit PostgresDatabase(std::string url) : url_(std::move(url)) { connect(); }
    ~PostgresDatabase() override { PQfinish(conn_); }
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    Dialect dialect() const override { return Dialect::Postgres; }
    void execute(const std::string& sql) override {
        // PQexec accepts several statements in one string, which a prepared statement does not. A
        // null result reports a fatal status, so it reaches fail() too.
        Result result(PQexec(conn_, sql.c_str()));
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(result.get(), " (in: " + sql.substr(0, 80) + ")");
    }
    std::unique_ptr<StatementBackend> prepare(std::string_view sql) override {
        return std::make_unique<PostgresStatement>(*this, sql);
    }
    void reconnect() override {
        // Prepared names live in the server's session, so they are dropped with it; a kept name
        // would be unknown to the new connection. If connect() throws, conn_ stays null and the
        // object can still be reconnected or destroyed.
        PQfinish(conn_);
        conn_ = nullptr;
        prepared_.clear();
        connect();
    }
    std::string location() const override { return url_; }
    const char* beginText() const override { return "BEGIN"; }

    // Runs the numbered `sql` with `values`, prepared once per connection.
    Result run(const std::string& sql, const std::vector<const char*>& values,
               const std::vector<int>& lengths, const std::vector<int>& formats) {
        const std::string& name = preparedName(sql);
        // The final 0 asks for results as text, the form the statement's readers decode.
        Result result(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()),
                                     values.data(), lengths.data(), formats.data(), 0));
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result.get(), "");
        return result;
    }

    // Throws for the failed `result`: ConnectionLost when the connection is gone.
    [[noreturn]] void fail(const PGresult* result, const std::string& context) const {
        const std::string message =
            trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
        // Tested before the other codes, so that a dead connection is never reported as a fault of
        // the SQL.
        if (lost(result))
            throw ConnectionLost("the connection to the league's database is lost: " + message);
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const std::string_view code(state ? state : "");
        // A deadlock (40P01) or a serialization failure (40001) leaves the whole transaction to be
        // run again, hence a type of its own.
        if (code == "40P01" || code == "40001") throw TransactionConflict(message + context);
        if (code == "23505") throw UniqueViolation(message + context);
        throw StoreError(message + context);
    }

private:
    // Whether the failure of `result` is the connection's: libpq's own errors carry no
    // SQLSTATE (a server gone away), the server's say so by class 08 or by its shutdown (57P).
    bool lost(const PGresult* result) const {
        if (PQstatus(conn_) == CONNECTION_BAD || !result) return true;
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        if (!state) return true;
        const std::string_view code(state);
        // 57P01 matches by its first three characters, while 57014, a cancelled query, does not
        // and stays a StoreError.
        return code.substr(0, 2) == "08" || code.substr(0, 3) == "57P";
    }

    void connect() {
        conn_ = PQconnectdb(url_.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            // The message is copied first because PQfinish frees it. The connection is freed here
            // since a constructor that throws runs no destructor.
            const std::string message = trimmed(PQerrorMessage(conn_));
            PQfinish(conn_);
            conn_ = nullptr;
            throw ConnectionLost("cannot connect to '" + shownLocation(url_) + "': " + message);
        }
        // The server's notices (an index that exists already) are no news to a user.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }

    const std::string& preparedName(const std::string& sql) {
        const auto found = prepared_.find(sql);
        if (found != prepared_.end()) return found->second;
        // Names run q1, q2 and so on. Entries are only ever removed all together, on reconnect, so
        // the map's size plus one is always unused on this connection.
        std::string name = "q";
        name += std::to_string(prepared_.size() + 1);
        // No parameter types are given, so the server infers them from the SQL; this is what lets
        // every value be bound as a string.
        Result result(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            fail(result.get(), " (in: " + sql.substr(0, 80) + ")");
        // Recorded only once the server has accepted it, so a failed prepare leaves the map as it
        // was. A rollback does not undo a prepare, so entries hold across transactions.
        return prepared_.emplace(sql, name).first->second;
    }

    std::string url_;
    PGconn* conn_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_;  // numbered text -> name
};

PostgresStatement::PostgresStatement(PostgresDatabase& db, std::string_view sql) : db_(db) {
    int count = 0;
    sql_ = numbered(sql, count);
    values_.resize(static_cast<std::size_t>(count));
    binary_.resize(static_cast<std::size_t>(count));
}

bool PostgresStatement::step() {
    // Only the first step after construction or reset() reaches the server. If run() throws,
    // result_ stays null and another step sends the same bindings again.
    if (!result_) {
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (const auto& value : values_) {
            // These pointers borrow from values_, which is not changed until run() returns. A null
            // pointer is how libpq is told of an SQL NULL.
            values.push_back(value ? value->data() : nullptr);
            lengths.push_back(value ? static_cast<int>(value->size()) : 0);
        }
        result_ = db_.run(sql_, values, lengths, binary_);
        row_ = -1;
    }
    // With two rows, row_ becomes 0, 1, then 2, giving true, true, false. Further calls stay false
    // and do not run the statement again.
    return ++row_ < PQntuples(result_.get());
}

std::string PostgresStatement::blob(int column) const {
    const char* value = cell(column);
    const std::size_t length = static_cast<std::size_t>(PQgetlength(result_.get(), row_, column));
    std::string bytes;
    // Expects the server's hex form of bytea; anything else, a NULL included, gives an empty
    // string.
    if (length < 2 || value[0] != '\\' || value[1] != 'x') return bytes;
    bytes.reserve((length - 2) / 2);
    // Skips the `\x` and joins digits in pairs: `\x4a6f` has length 6 and gives two bytes, 4*16+10
    // = 74 and 6*16+15 = 111, which is "Jo".
    for (std::size_t i = 2; i + 1 < length; i += 2)
        bytes += static_cast<char>(hexDigit(value[i]) * 16 + hexDigit(value[i + 1]));
    return bytes;
}

}  // namespace

std::unique_ptr<DatabaseBackend> openPostgres(const std::string& url) {
    return std::make_unique<PostgresDatabase>(url);
}

// Pure text work that needs no connection; the count is dropped.
std::string numberedPlaceholders(std::string_view sql) {
    int count = 0;
    return numbered(sql, count);
}

}  // namespace quarlow::league::detail
