#include "Schema.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace quarlow::league {

namespace {

// Version 1. Seeds are 64-bit unsigned values stored as the signed integer of the same bits.
// An entry is immutable once added: what it plays is its kind, its source (a built-in's type
// word, a program's command, a library's file name) and the content hash of its copy in the
// league's store; only its role and whether it is retired change. An evaluation is one
// candidate's play of the block sequence against the benchmark pool it had when it began
// (evaluation_pool keeps that pool, so a later promotion changes no earlier evaluation). A
// game row and its seat rows are written with the block's other games in one transaction.
constexpr const char* Version1 = R"sql(
CREATE TABLE league (
    id          INTEGER PRIMARY KEY CHECK (id = 1),
    seed_key    INTEGER NOT NULL,
    seats       INTEGER NOT NULL CHECK (seats BETWEEN 5 AND 10),
    max_blocks  INTEGER NOT NULL CHECK (max_blocks >= 2),
    precision   REAL CHECK (precision IS NULL OR precision > 0),
    created_at  TEXT NOT NULL
);
CREATE TABLE entries (
    id            INTEGER PRIMARY KEY,
    name          TEXT NOT NULL,
    version       INTEGER NOT NULL CHECK (version >= 1),
    kind          TEXT NOT NULL CHECK (kind IN ('builtin', 'strategy', 'program', 'library')),
    source        TEXT NOT NULL,
    content_hash  TEXT,
    benchmark     INTEGER NOT NULL DEFAULT 0 CHECK (benchmark IN (0, 1)),
    retired       INTEGER NOT NULL DEFAULT 0 CHECK (retired IN (0, 1)),
    added_at      TEXT NOT NULL,
    UNIQUE (name, version)
);
CREATE TABLE evaluations (
    id          INTEGER PRIMARY KEY,
    entry_id    INTEGER NOT NULL UNIQUE REFERENCES entries(id),
    ended       TEXT CHECK (ended IS NULL OR ended IN ('settled', 'precision', 'cap')),
    started_at  TEXT NOT NULL,
    ended_at    TEXT
);
CREATE TABLE evaluation_pool (
    evaluation_id  INTEGER NOT NULL REFERENCES evaluations(id),
    position       INTEGER NOT NULL,
    entry_id       INTEGER NOT NULL REFERENCES entries(id),
    PRIMARY KEY (evaluation_id, position)
);
CREATE TABLE blocks (
    evaluation_id  INTEGER NOT NULL REFERENCES evaluations(id),
    block          INTEGER NOT NULL CHECK (block >= 0),
    world_seed     INTEGER NOT NULL,
    finished_at    TEXT NOT NULL,
    PRIMARY KEY (evaluation_id, block)
);
CREATE TABLE games (
    id             INTEGER PRIMARY KEY,
    evaluation_id  INTEGER NOT NULL,
    block          INTEGER NOT NULL,
    candidate_seat INTEGER NOT NULL,
    seed           INTEGER NOT NULL,
    stalled        INTEGER NOT NULL CHECK (stalled IN (0, 1)),
    remaining_sum  INTEGER NOT NULL,
    UNIQUE (evaluation_id, block, candidate_seat),
    FOREIGN KEY (evaluation_id, block) REFERENCES blocks(evaluation_id, block)
);
CREATE TABLE game_seats (
    game_id    INTEGER NOT NULL REFERENCES games(id),
    seat       INTEGER NOT NULL,
    entry_id   INTEGER NOT NULL REFERENCES entries(id),
    score      INTEGER NOT NULL,
    hp         INTEGER NOT NULL,
    alive      INTEGER NOT NULL CHECK (alive IN (0, 1)),
    turns      INTEGER NOT NULL,
    forfeit    TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (game_id, seat)
);
)sql";

// Version 2: the pages and status read one entry's games (every game a benchmark sat in, the
// games two versions share); without this index each such read scans every seat row.
constexpr const char* Version2 = R"sql(
CREATE INDEX game_seats_by_entry ON game_seats (entry_id, game_id);
)sql";

// Version 3: what the web pages read on every refresh, kept as the seats land so that no page
// reads every seat row: each entry's totals (games, forfeits, the sum and the sum of squares of
// its scores) and the league's (games, blocks), kept by triggers in the block's own
// transaction; and indexes for the games list's filters (a block, a seat, the games with a
// forfeit).
constexpr const char* Version3 = R"sql(
CREATE TABLE entry_totals (
    entry_id       INTEGER PRIMARY KEY REFERENCES entries(id),
    games          INTEGER NOT NULL,
    forfeits       INTEGER NOT NULL,
    score_sum      INTEGER NOT NULL,
    score_squares  INTEGER NOT NULL
);
INSERT INTO entry_totals
    SELECT entry_id, count(*), sum(forfeit <> ''), sum(score), sum(score * score)
    FROM game_seats GROUP BY entry_id;
CREATE TABLE league_totals (
    id      INTEGER PRIMARY KEY CHECK (id = 1),
    games   INTEGER NOT NULL,
    blocks  INTEGER NOT NULL
);
INSERT INTO league_totals VALUES (1, (SELECT count(*) FROM games), (SELECT count(*) FROM blocks));
CREATE TRIGGER seat_added AFTER INSERT ON game_seats BEGIN
    INSERT INTO entry_totals VALUES (NEW.entry_id, 1, NEW.forfeit <> '', NEW.score, NEW.score * NEW.score)
    ON CONFLICT (entry_id) DO UPDATE SET games = games + 1, forfeits = forfeits + excluded.forfeits,
        score_sum = score_sum + excluded.score_sum, score_squares = score_squares + excluded.score_squares;
END;
CREATE TRIGGER seat_changed AFTER UPDATE OF entry_id, score, forfeit ON game_seats BEGIN
    UPDATE entry_totals SET games = games - 1, forfeits = forfeits - (OLD.forfeit <> ''),
        score_sum = score_sum - OLD.score, score_squares = score_squares - OLD.score * OLD.score
    WHERE entry_id = OLD.entry_id;
    INSERT INTO entry_totals VALUES (NEW.entry_id, 1, NEW.forfeit <> '', NEW.score, NEW.score * NEW.score)
    ON CONFLICT (entry_id) DO UPDATE SET games = games + 1, forfeits = forfeits + excluded.forfeits,
        score_sum = score_sum + excluded.score_sum, score_squares = score_squares + excluded.score_squares;
END;
CREATE TRIGGER seat_removed AFTER DELETE ON game_seats BEGIN
    UPDATE entry_totals SET games = games - 1, forfeits = forfeits - (OLD.forfeit <> ''),
        score_sum = score_sum - OLD.score, score_squares = score_squares - OLD.score * OLD.score
    WHERE entry_id = OLD.entry_id;
END;
CREATE TRIGGER game_added AFTER INSERT ON games BEGIN
    UPDATE league_totals SET games = games + 1;
END;
CREATE TRIGGER game_removed AFTER DELETE ON games BEGIN
    UPDATE league_totals SET games = games - 1;
END;
CREATE TRIGGER block_added AFTER INSERT ON blocks BEGIN
    UPDATE league_totals SET blocks = blocks + 1;
END;
CREATE TRIGGER block_removed AFTER DELETE ON blocks BEGIN
    UPDATE league_totals SET blocks = blocks - 1;
END;
CREATE INDEX games_by_block ON games (block);
CREATE INDEX game_seats_by_seat ON game_seats (seat, score);
CREATE INDEX game_seats_with_forfeit ON game_seats (game_id) WHERE forfeit <> '';
)sql";

// Version 4: the snapshots of the entries in the database itself (an archive of a program's
// directory, a library's file), so that every machine of a shared league can play them.
constexpr const char* Version4 = R"sql(
CREATE TABLE snapshots (
    hash     TEXT PRIMARY KEY,
    kind     TEXT NOT NULL CHECK (kind IN ('program', 'library')),
    content  BLOB NOT NULL
);
)sql";

// Version 5: a league shared by workers, any number at once on any machine. `work` holds one row
// per block an unended evaluation may still need (made when it begins, dropped when the block
// is stored or the evaluation ends), with the claim on it: the worker, a token drawn for the
// claim and the end of its lease on the database's clock, in milliseconds. Rows rather than
// claims alone, so that a claim is an update of rows that exist (which a server locks and
// skips) and the blocks left are counted without the plan. It has no index but its key: every
// store deletes rows of it, and the reads by worker are few. `workers` is every worker seen:
// when it began, when it last wrote, the blocks it stored. The text is the same for both stores. The work of the evaluations a run
// of an earlier version left unended is made here, every block up to the cap not stored.
constexpr const char* Version5 = R"sql(
CREATE TABLE workers (
    id             TEXT PRIMARY KEY,
    host           TEXT NOT NULL,
    pid            BIGINT NOT NULL,
    started_ms     BIGINT NOT NULL,
    seen_ms        BIGINT NOT NULL,
    blocks_stored  BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE work (
    evaluation_id  BIGINT NOT NULL REFERENCES evaluations(id),
    block          BIGINT NOT NULL CHECK (block >= 0),
    worker_id      TEXT REFERENCES workers(id),
    token          BIGINT,
    lease_end_ms   BIGINT,
    PRIMARY KEY (evaluation_id, block)
);
INSERT INTO work (evaluation_id, block)
    WITH RECURSIVE numbers (block) AS (
        SELECT 0 UNION ALL
        SELECT block + 1 FROM numbers WHERE block + 1 < (SELECT max_blocks FROM league))
    SELECT v.id, n.block FROM evaluations v, numbers n
    WHERE v.ended IS NULL AND (SELECT max_blocks FROM league) > 0 AND NOT EXISTS
        (SELECT 1 FROM blocks b WHERE b.evaluation_id = v.id AND b.block = n.block);
)sql";

constexpr const char* Migrations[] = {Version1, Version2, Version3, Version4, Version5};

// The same versions for PostgreSQL: the same tables, columns and keys, in its types (64-bit
// integers throughout, identities for the ids SQLite gives by rowid), the totals kept by
// plpgsql functions, and the version in a table of its own. Names sort by their bytes, as in
// SQLite, whatever the database's locale.
constexpr const char* PostgresVersion1 = R"sql(
CREATE TABLE schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version VALUES (0);
CREATE TABLE league (
    id          BIGINT PRIMARY KEY CHECK (id = 1),
    seed_key    BIGINT NOT NULL,
    seats       BIGINT NOT NULL CHECK (seats BETWEEN 5 AND 10),
    max_blocks  BIGINT NOT NULL CHECK (max_blocks >= 2),
    precision   DOUBLE PRECISION CHECK (precision IS NULL OR precision > 0),
    created_at  TEXT NOT NULL
);
CREATE TABLE entries (
    id            BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    name          TEXT COLLATE "C" NOT NULL,
    version       BIGINT NOT NULL CHECK (version >= 1),
    kind          TEXT NOT NULL CHECK (kind IN ('builtin', 'strategy', 'program', 'library')),
    source        TEXT NOT NULL,
    content_hash  TEXT,
    benchmark     BIGINT NOT NULL DEFAULT 0 CHECK (benchmark IN (0, 1)),
    retired       BIGINT NOT NULL DEFAULT 0 CHECK (retired IN (0, 1)),
    added_at      TEXT NOT NULL,
    UNIQUE (name, version)
);
CREATE TABLE evaluations (
    id          BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    entry_id    BIGINT NOT NULL UNIQUE REFERENCES entries(id),
    ended       TEXT CHECK (ended IS NULL OR ended IN ('settled', 'precision', 'cap')),
    started_at  TEXT NOT NULL,
    ended_at    TEXT
);
CREATE TABLE evaluation_pool (
    evaluation_id  BIGINT NOT NULL REFERENCES evaluations(id),
    position       BIGINT NOT NULL,
    entry_id       BIGINT NOT NULL REFERENCES entries(id),
    PRIMARY KEY (evaluation_id, position)
);
CREATE TABLE blocks (
    evaluation_id  BIGINT NOT NULL REFERENCES evaluations(id),
    block          BIGINT NOT NULL CHECK (block >= 0),
    world_seed     BIGINT NOT NULL,
    finished_at    TEXT NOT NULL,
    PRIMARY KEY (evaluation_id, block)
);
CREATE TABLE games (
    id             BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    evaluation_id  BIGINT NOT NULL,
    block          BIGINT NOT NULL,
    candidate_seat BIGINT NOT NULL,
    seed           BIGINT NOT NULL,
    stalled        BIGINT NOT NULL CHECK (stalled IN (0, 1)),
    remaining_sum  BIGINT NOT NULL,
    UNIQUE (evaluation_id, block, candidate_seat),
    FOREIGN KEY (evaluation_id, block) REFERENCES blocks(evaluation_id, block)
);
CREATE TABLE game_seats (
    game_id    BIGINT NOT NULL REFERENCES games(id),
    seat       BIGINT NOT NULL,
    entry_id   BIGINT NOT NULL REFERENCES entries(id),
    score      BIGINT NOT NULL,
    hp         BIGINT NOT NULL,
    alive      BIGINT NOT NULL CHECK (alive IN (0, 1)),
    turns      BIGINT NOT NULL,
    forfeit    TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (game_id, seat)
);
)sql";

constexpr const char* PostgresVersion3 = R"sql(
CREATE TABLE entry_totals (
    entry_id       BIGINT PRIMARY KEY REFERENCES entries(id),
    games          BIGINT NOT NULL,
    forfeits       BIGINT NOT NULL,
    score_sum      BIGINT NOT NULL,
    score_squares  BIGINT NOT NULL
);
INSERT INTO entry_totals
    SELECT entry_id, count(*), sum(CASE WHEN forfeit <> '' THEN 1 ELSE 0 END), sum(score),
           sum(score * score)
    FROM game_seats GROUP BY entry_id;
CREATE TABLE league_totals (
    id      BIGINT PRIMARY KEY CHECK (id = 1),
    games   BIGINT NOT NULL,
    blocks  BIGINT NOT NULL
);
INSERT INTO league_totals VALUES (1, (SELECT count(*) FROM games), (SELECT count(*) FROM blocks));
CREATE FUNCTION seat_counted(r game_seats, sign BIGINT) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO entry_totals VALUES (r.entry_id, sign,
        sign * (CASE WHEN r.forfeit <> '' THEN 1 ELSE 0 END), sign * r.score,
        sign * r.score * r.score)
    ON CONFLICT (entry_id) DO UPDATE SET games = entry_totals.games + excluded.games,
        forfeits = entry_totals.forfeits + excluded.forfeits,
        score_sum = entry_totals.score_sum + excluded.score_sum,
        score_squares = entry_totals.score_squares + excluded.score_squares;
END $$;
CREATE FUNCTION seat_added() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM seat_counted(NEW, 1);
    RETURN NULL;
END $$;
CREATE FUNCTION seat_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM seat_counted(OLD, -1);
    PERFORM seat_counted(NEW, 1);
    RETURN NULL;
END $$;
CREATE FUNCTION seat_removed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM seat_counted(OLD, -1);
    RETURN NULL;
END $$;
CREATE FUNCTION league_counted() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_TABLE_NAME = 'games' THEN
        UPDATE league_totals SET games = games + (CASE WHEN TG_OP = 'INSERT' THEN 1 ELSE -1 END);
    ELSE
        UPDATE league_totals SET blocks = blocks + (CASE WHEN TG_OP = 'INSERT' THEN 1 ELSE -1 END);
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER seat_added AFTER INSERT ON game_seats FOR EACH ROW EXECUTE FUNCTION seat_added();
CREATE TRIGGER seat_changed AFTER UPDATE OF entry_id, score, forfeit ON game_seats
    FOR EACH ROW EXECUTE FUNCTION seat_changed();
CREATE TRIGGER seat_removed AFTER DELETE ON game_seats FOR EACH ROW EXECUTE FUNCTION seat_removed();
CREATE TRIGGER game_counted AFTER INSERT OR DELETE ON games
    FOR EACH ROW EXECUTE FUNCTION league_counted();
CREATE TRIGGER block_counted AFTER INSERT OR DELETE ON blocks
    FOR EACH ROW EXECUTE FUNCTION league_counted();
CREATE INDEX games_by_block ON games (block);
CREATE INDEX game_seats_by_seat ON game_seats (seat, score);
CREATE INDEX game_seats_with_forfeit ON game_seats (game_id) WHERE forfeit <> '';
)sql";

constexpr const char* PostgresVersion4 = R"sql(
CREATE TABLE snapshots (
    hash     TEXT PRIMARY KEY,
    kind     TEXT NOT NULL CHECK (kind IN ('program', 'library')),
    content  BYTEA NOT NULL
);
)sql";

constexpr const char* PostgresMigrations[] = {PostgresVersion1, Version2, PostgresVersion3,
                                              PostgresVersion4, Version5};

static_assert(std::size(Migrations) == SchemaVersion &&
              std::size(PostgresMigrations) == SchemaVersion);

bool isEmpty(Database& db) {
    Statement count = db.prepare(
        db.dialect() == Dialect::Sqlite
            ? "SELECT count(*) FROM sqlite_schema"
            : "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
              "ON n.oid = c.relnamespace WHERE n.nspname = current_schema()");
    count.step();
    return count.integer(0) == 0;
}

}  // namespace

const char* schemaVersion1() { return Version1; }

int schemaVersionOf(Database& db) {
    if (db.dialect() == Dialect::Postgres) {
        Statement exists = db.prepare("SELECT to_regclass('schema_version') IS NOT NULL");
        exists.step();
        if (exists.integer(0) == 0) return 0;
        Statement version = db.prepare("SELECT version FROM schema_version");
        return version.step() ? static_cast<int>(version.integer(0)) : 0;
    }
    Statement version = db.prepare("PRAGMA user_version");
    version.step();
    return static_cast<int>(version.integer(0));
}

bool isEmptyDatabase(Database& db) { return isEmpty(db); }

void migrate(Database& db, int upTo) {
    int version = schemaVersionOf(db);
    if (version > SchemaVersion)
        throw StoreError("the league database is of schema version " + std::to_string(version) +
                         ", newer than this program's " + std::to_string(SchemaVersion));
    if (version == 0 && !isEmpty(db)) throw StoreError("the database is not a league");
    const bool postgres = db.dialect() == Dialect::Postgres;
    for (int next = version + 1; next <= std::min(upTo, SchemaVersion); ++next) {
        Transaction transaction(db);
        // Another process may have taken this step since the version was read: read it again
        // under the lock this transaction holds (SQLite's BEGIN IMMEDIATE; on PostgreSQL the
        // version's table, locked until the step commits).
        if (postgres && next > 1) db.execute("LOCK TABLE schema_version IN EXCLUSIVE MODE");
        if (schemaVersionOf(db) >= next) continue;
        db.execute((postgres ? PostgresMigrations : Migrations)[next - 1]);
        // The number is this program's own constant (PRAGMA takes no bound value).
        db.execute(postgres ? "UPDATE schema_version SET version = " + std::to_string(next)
                            : "PRAGMA user_version=" + std::to_string(next));
        transaction.commit();
    }
}

}  // namespace quarlow::league
