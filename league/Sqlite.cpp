/*
 * Carries out the league's database interface on SQLite's C API. openSqlite() makes a
 * SqliteDatabase, which owns the connection, and prepare() hands out statements that borrow its
 * pointer, so statements should be gone before the database is. A statement is used in the order
 * bind, step, read columns, reset. SQLite's result codes become exceptions, with broken unique
 * constraints set apart from other errors.
 */
#include "Sqlite.h"

#include <sqlite3.h>

namespace quarlow::league::detail {

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void check(sqlite3* db, int code, const char* what) {
    if (code != SQLITE_OK) fail(db, what);
}

class SqliteStatement : public StatementBackend {
public:
    // If preparing fails, SQLite leaves `statement_` null, so nothing is left to finalize although
    // a throwing constructor runs no destructor. Only the first statement in `sql` is compiled.
    SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
        check(
            db_,
            sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr),
            "prepare");
    }
    ~SqliteStatement() override { sqlite3_finalize(statement_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bindInteger(int index, std::int64_t value) override {
        check(db_, sqlite3_bind_int64(statement_, index, value), "bind");
    }
    void bindReal(int index, double value) override {
        check(db_, sqlite3_bind_double(statement_, index, value), "bind");
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's buffer may go before
    // step() runs.
    void bindText(int index, std::string_view value) override {
        check(db_,
              sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT),
              "bind");
    }
    void bindBlob(int index, std::string_view value) override {
        check(db_,
              sqlite3_bind_blob64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT),
              "bind");
    }
    void bindNull(int index) override { check(db_, sqlite3_bind_null(statement_, index), "bind"); }
    bool step() override {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        // Message and code are read before the reset, as a further call on the connection may
        // change them.
        std::string message = sqlite3_errmsg(db_);
        const int extended = sqlite3_extended_errcode(db_);
        sqlite3_reset(statement_);
        // Only the extended code tells the constraints apart: a duplicate key becomes
        // UniqueViolation, a broken foreign key a plain StoreError.
        if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw UniqueViolation("step: " + message);
        throw StoreError("step: " + message);
    }
    // sqlite3_reset() alone keeps the old values; clearing them makes a parameter that is not
    // bound again NULL instead of the previous row's value.
    void reset() override {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    // A NULL column reads as 0 here and in real(), and as an empty string in text() and blob();
    // only isNull() tells them apart.
    std::int64_t integer(int column) const override {
        return sqlite3_column_int64(statement_, column);
    }
    double real(int column) const override { return sqlite3_column_double(statement_, column); }
    std::string text(int column) const override {
        // Must come before bytes(): fetching the text may convert the value, and the length is
        // that of the converted form. Using the length also keeps embedded zero bytes.
        const unsigned char* text = sqlite3_column_text(statement_, column);
        return text ? std::string(reinterpret_cast<const char*>(text), bytes(column))
                    : std::string();
    }
    std::string blob(int column) const override {
        const void* bytes = sqlite3_column_blob(statement_, column);
        return bytes ? std::string(static_cast<const char*>(bytes), this->bytes(column))
                     : std::string();
    }
    // Ask this before reading the column, since SQLite leaves the type undefined once a read has
    // converted the value.
    bool isNull(int column) const override {
        return sqlite3_column_type(statement_, column) == SQLITE_NULL;
    }

private:
    std::size_t bytes(int column) const {
        return static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase : public DatabaseBackend {
public:
    SqliteDatabase(const std::string& path, Database::Mode mode) : path_(path), mode_(mode) {
        open();
    }
    // sqlite3_close() refuses while a statement is not finalized, so the statements must be
    // destroyed first.
    ~SqliteDatabase() override { sqlite3_close(db_); }
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    Dialect dialect() const override { return Dialect::Sqlite; }
    // Runs the statements in `sql` in turn and stops at the first that fails; those before it keep
    // their effect unless a transaction is rolled back.
    void execute(const std::string& sql) override {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StoreError(message + " (in: " + sql.substr(0, 80) + ")");
        }
    }
    std::unique_ptr<StatementBackend> prepare(std::string_view sql) override {
        return std::make_unique<SqliteStatement>(db_, sql);
    }
    // Goes through open() again, so the settings made per connection are restored. A ":memory:"
    // database comes back empty.
    void reconnect() override {
        // Statements made before keep the old connection until they go (close_v2).
        sqlite3_close_v2(db_);
        db_ = nullptr;
        open();
    }
    std::string location() const override {
        const char* file = sqlite3_db_filename(db_, "main");
        return file ? file : "";
    }
    // Takes the write lock at the start, where the busy timeout applies. A transaction that began
    // by reading could fail at its first write without waiting.
    const char* beginText() const override { return "BEGIN IMMEDIATE"; }

private:
    void open() {
        // NOMUTEX leaves out SQLite's lock on the connection, so it must not be used by two
        // threads at once.
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (mode_ == Database::Mode::CreateIfMissing) flags |= SQLITE_OPEN_CREATE;
        if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string message = "cannot open '" + path_ + "'";
            message += db_ ? std::string(": ") + sqlite3_errmsg(db_) : "";
            // SQLite usually gives a handle even when opening fails, and it must be closed after
            // its message is read. Clearing `db_` keeps the destructor from closing it again after
            // a failed reconnect().
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError(message);
        }
        // A second writer (another run, the web pages reading) waits for the lock instead of
        // failing at once.
        sqlite3_busy_timeout(db_, 10000);
        // SQLite keeps this setting per connection, not in the file, so it is made on every open.
        execute("PRAGMA foreign_keys=ON");
        if (path_ != ":memory:") {
            execute("PRAGMA journal_mode=WAL");
            // In WAL mode NORMAL loses no committed transaction on a crash of the process;
            // FULL keeps it through a power cut as well, which the league promises.
            execute("PRAGMA synchronous=FULL");
            // Counted in pages: 8000 is about 32 MB at the default page size of 4096 bytes.
            // Checkpoints come less often, at the price of a longer log.
            execute("PRAGMA wal_autocheckpoint=8000");
        }
    }

    std::string path_;
    Database::Mode mode_;
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<DatabaseBackend> openSqlite(const std::string& path, Database::Mode mode) {
    return std::make_unique<SqliteDatabase>(path, mode);
}

}  // namespace quarlow::league::detail
