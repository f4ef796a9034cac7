// Store: the league's only way to its database, one interface over two stores: SQLite (a file,
// or ":memory:") and PostgreSQL (a libpq URL, postgresql://...). A Database owns one
// connection through its backend; a Statement owns one prepared statement of it, every value
// bound, never spliced into the text, `?` its placeholders on both stores; a Transaction is
// BEGIN (IMMEDIATE on SQLite) .. COMMIT, rolled back when it is left without commit(). Errors
// throw StoreError with the store's message; a PostgreSQL connection that is gone throws
// ConnectionLost, and reconnect() opens it again; a transaction the server aborted for a
// deadlock or a serialization failure throws TransactionConflict. A connection and its
// statements are used by one thread at a time (the caller's); nothing here locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarlow::league {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
using SqliteError = StoreError;

// The PostgreSQL server cannot be reached any more: reconnect() and try again.
class ConnectionLost : public StoreError {
public:
    using StoreError::StoreError;
};

// The server aborted the transaction to break a deadlock with another one (SQLSTATE 40P01) or
// for a serialization failure (40001): nothing of it was kept, and running it again is right.
class TransactionConflict : public StoreError {
public:
    using StoreError::StoreError;
};

// A row that a unique key refuses (SQLSTATE 23505; SQLite's UNIQUE constraint failed).
class UniqueViolation : public StoreError {
public:
    using StoreError::StoreError;
};

enum class Dialect { Sqlite, Postgres };

// Whether `location` names a PostgreSQL database (postgresql:// or postgres://).
bool isPostgresUrl(std::string_view location);
// `location` as it may be shown: a URL without its password (user:pw@, ?password=...).
std::string shownLocation(std::string_view location);

namespace detail {

// What a store does for a Statement.
class StatementBackend {
public:
    virtual ~StatementBackend() = default;
    virtual void bindInteger(int index, std::int64_t value) = 0;
    virtual void bindReal(int index, double value) = 0;
    virtual void bindText(int index, std::string_view value) = 0;
    virtual void bindBlob(int index, std::string_view value) = 0;
    virtual void bindNull(int index) = 0;
    virtual bool step() = 0;
    virtual void reset() = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual std::string text(int column) const = 0;
    virtual std::string blob(int column) const = 0;
    virtual bool isNull(int column) const = 0;
};

// What a store does for a Database.
class DatabaseBackend {
public:
    virtual ~DatabaseBackend() = default;
    virtual Dialect dialect() const = 0;
    virtual void execute(const std::string& sql) = 0;
    virtual std::unique_ptr<StatementBackend> prepare(std::string_view sql) = 0;
    virtual void reconnect() = 0;
    // The file (absolute) for SQLite, empty for a database in memory; the URL for PostgreSQL.
    virtual std::string location() const = 0;
    virtual const char* beginText() const = 0;
};

}  // namespace detail

class Statement;

class Database {
public:
    enum class Mode { OpenExisting, CreateIfMissing };
    using Dialect = league::Dialect;  // Database::Dialect::Postgres reads as well
    // Opens `location`: a PostgreSQL URL, or a SQLite file (":memory:" for a private database
    // in memory; created only with CreateIfMissing); throws StoreError when it cannot.
    Database(const std::string& location, Mode mode);
    ~Database();
    Database(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database& operator=(Database&&) = delete;

    Dialect dialect() const { return backend_->dialect(); }
    // Runs `sql`, one or more statements without parameters (schema text, pragmas).
    void execute(const std::string& sql);
    Statement prepare(std::string_view sql);
    // Opens the connection again (the same file, the same URL). Statements made before it go
    // on working: on PostgreSQL over the new connection (prepared again as they are next
    // run), on SQLite over the old one, closed once the last of them goes.
    void reconnect();
    // See DatabaseBackend::location(); shownLocation() of it for any text a user reads.
    std::string location() const { return backend_->location(); }
    // Where the snapshots of the entries are played from: FILE.store for SQLite, a cache
    // directory for PostgreSQL (setSnapshotCache(), else the user's cache directory).
    std::string snapshotCache() const;
    void setSnapshotCache(std::string directory) { cache_ = std::move(directory); }

private:
    friend class Transaction;
    std::unique_ptr<detail::DatabaseBackend> backend_;
    std::string cache_;
};

class Statement {
public:
    explicit Statement(std::unique_ptr<detail::StatementBackend> backend);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;

    // Binds parameter `index` (from 1); returns *this so binds chain.
    Statement& bind(int index, std::int64_t value) {
        backend_->bindInteger(index, value);
        return *this;
    }
    Statement& bind(int index, double value) {
        backend_->bindReal(index, value);
        return *this;
    }
    Statement& bind(int index, std::string_view value) {
        backend_->bindText(index, value);
        return *this;
    }
    // Bytes (a BLOB, a bytea), any byte allowed.
    Statement& bindBlob(int index, std::string_view bytes) {
        backend_->bindBlob(index, bytes);
        return *this;
    }
    Statement& bindNull(int index) {
        backend_->bindNull(index);
        return *this;
    }
    // An unsigned 64-bit value (a seed) is stored as the signed integer of the same bits.
    Statement& bindBits(int index, std::uint64_t value) {
        return bind(index, static_cast<std::int64_t>(value));
    }

    // Steps once: true while a row is there to read, false when done.
    bool step() { return backend_->step(); }
    // Runs a statement that returns no rows, then resets it for the next use.
    void run();
    // Makes the statement ready to run again with new values.
    void reset() { backend_->reset(); }

    // A boolean column reads as 0 or 1.
    std::int64_t integer(int column) const { return backend_->integer(column); }
    std::uint64_t bits(int column) const { return static_cast<std::uint64_t>(integer(column)); }
    double real(int column) const { return backend_->real(column); }
    std::string text(int column) const { return backend_->text(column); }
    std::string blob(int column) const { return backend_->blob(column); }
    bool isNull(int column) const { return backend_->isNull(column); }

private:
    std::unique_ptr<detail::StatementBackend> backend_;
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
