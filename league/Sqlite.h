// Sqlite: a thin RAII layer over SQLite's C API, the league's only way to its database. A
// Database owns one connection (opened with foreign keys on and, for a file, in WAL mode); a
// Statement owns one prepared statement of it, every value bound, never spliced into the
// text; a Transaction is BEGIN IMMEDIATE .. COMMIT, rolled back when it is left without
// commit(). Errors throw SqliteError with SQLite's message. A connection and its statements
// are used by one thread at a time (the caller's); nothing here locks.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace quarlow::league {

class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connection to the database server went away; reconnect() and try the step again. A file
// database never loses its connection, so SQLite never throws it.
class ConnectionLost : public SqliteError {
public:
    using SqliteError::SqliteError;
};

class Statement;

class Database {
public:
    enum class Mode { OpenExisting, CreateIfMissing };
    // Opens `path` (":memory:" for a private database in memory); throws when it cannot.
    Database(const std::string& path, Mode mode);
    ~Database();
    Database(Database&& other) noexcept : db_(other.db_), path_(std::move(other.path_)) {
        other.db_ = nullptr;
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database& operator=(Database&&) = delete;

    // Runs `sql`, one or more statements without parameters (schema text, pragmas).
    void execute(const std::string& sql);
    Statement prepare(std::string_view sql);
    std::int64_t lastInsertId() const;
    sqlite3* handle() const { return db_; }
    // Closes the connection and opens the same database again; statements prepared before are
    // void. Throws when it cannot.
    void reconnect();

private:
    void open(Mode mode);

    sqlite3* db_ = nullptr;
    std::string path_;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;

    // Binds parameter `index` (from 1); returns *this so binds chain.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view value);
    Statement& bindNull(int index);
    // An unsigned 64-bit value (a seed) is stored as the signed integer of the same bits.
    Statement& bindBits(int index, std::uint64_t value) {
        return bind(index, static_cast<std::int64_t>(value));
    }

    // Steps once: true while a row is there to read, false when done.
    bool step();
    // Runs a statement that returns no rows, then resets it for the next use.
    void run();
    // Makes the statement ready to run again with new values.
    void reset();

    std::int64_t integer(int column) const;
    std::uint64_t bits(int column) const { return static_cast<std::uint64_t>(integer(column)); }
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& db_;
    bool done_ = false;
};

}  // namespace quarlow::league
