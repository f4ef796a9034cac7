/*
 * Turns rows of the league's database into the plain structs its readers use. Entries and games
 * each have one SELECT text and one function that reads its columns by position, shared by the
 * list and single-row queries. A game filter becomes one WHERE clause, used for both a page and
 * its total, so the two select alike. Standings and paired differences are passed on to the
 * functions of Standings.h. A connection has to come from openLeague first, which refuses a
 * database without a league schema and migrates the rest.
 */
#include "LeagueRead.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "Schema.h"
#include "Standings.h"

namespace quarlow::league {

namespace {

// entryOf reads these columns by position, 0 to 11, so a change here must be made there too. The
// LEFT JOIN keeps entries that have no evaluation: their v columns are null and their block count
// is 0. The trailing space lets callers append ORDER BY or WHERE directly.
constexpr const char* EntryColumns =
    "SELECT e.id, e.name, e.version, e.kind, e.source, coalesce(e.content_hash, ''), "
    "e.benchmark, e.retired, e.added_at, v.ended, v.id IS NOT NULL, "
    "(SELECT count(*) FROM blocks b WHERE b.evaluation_id = v.id) "
    "FROM entries e LEFT JOIN evaluations v ON v.entry_id = e.id ";

// Whether the evaluation began is tested first, because `ended` is null both for an entry without
// an evaluation and for one still running. Any stored ending other than the two named here reads
// as Cap.
EvaluationState stateOf(Statement& row, int endedColumn, int begunColumn) {
    if (row.integer(begunColumn) == 0) return EvaluationState::None;
    if (row.isNull(endedColumn)) return EvaluationState::Running;
    const std::string ended = row.text(endedColumn);
    if (ended == "settled") return EvaluationState::Settled;
    if (ended == "precision") return EvaluationState::Precision;
    return EvaluationState::Cap;
}

EntryRow entryOf(Statement& row) {
    EntryRow entry;
    entry.id = row.integer(0);
    entry.name = row.text(1);
    entry.version = static_cast<int>(row.integer(2));
    entry.kind = row.text(3);
    entry.source = row.text(4);
    entry.contentHash = row.text(5);
    entry.benchmark = row.integer(6) != 0;
    entry.retired = row.integer(7) != 0;
    entry.addedAt = row.text(8);
    entry.state = stateOf(row, 9, 10);
    entry.blocks = static_cast<int>(row.integer(11));
    return entry;
}

// The WHERE clause of a filter over games g, with its values in the order bound.
std::pair<std::string, std::vector<std::int64_t>> whereOf(const GameFilter& filter) {
    // A condition that is true for every row, so each filter below can start with AND whether or
    // not another came before it.
    std::string where = " WHERE 1 = 1";
    std::vector<std::int64_t> values;
    if (filter.candidateId) {
        where += " AND v.entry_id = ?";
        values.push_back(*filter.candidateId);
    }
    // EXISTS rather than a join: an entry holding two seats in a game would otherwise yield that
    // game twice, in the page and in the count.
    if (filter.entryId) {
        where +=
            " AND EXISTS (SELECT 1 FROM game_seats s WHERE s.game_id = g.id AND s.entry_id = ?)";
        values.push_back(*filter.entryId);
    }
    if (filter.block) {
        where += " AND g.block = ?";
        values.push_back(*filter.block);
    }
    return {where, values};
}

std::vector<SeatRow> seatsOf(Database& db, std::int64_t gameId) {
    Statement seats = db.prepare(
        "SELECT s.seat, s.entry_id, e.name, e.version, s.score, s.hp, s.alive, s.turns, s.forfeit "
        "FROM game_seats s JOIN entries e ON e.id = s.entry_id WHERE s.game_id = ? ORDER BY "
        "s.seat");
    seats.bind(1, gameId);
    std::vector<SeatRow> rows;
    while (seats.step()) {
        rows.push_back({static_cast<int>(seats.integer(0)), seats.integer(1),
                        entryLabel(seats.text(2), static_cast<int>(seats.integer(3))),
                        static_cast<int>(seats.integer(4)), static_cast<int>(seats.integer(5)),
                        seats.integer(6) != 0, static_cast<int>(seats.integer(7)), seats.text(8)});
    }
    return rows;
}

// gameOf reads these by position, 0 to 8. Here e is the candidate whose evaluation the game
// belongs to, not whoever sits in a seat. There is no trailing space, so what is appended must
// begin with one.
constexpr const char* GameColumns =
    "SELECT g.id, v.entry_id, e.name, e.version, g.block, g.candidate_seat, g.seed, g.stalled, "
    "g.remaining_sum FROM games g JOIN evaluations v ON v.id = g.evaluation_id "
    "JOIN entries e ON e.id = v.entry_id";

GameRow gameOf(Database& db, Statement& row) {
    GameRow game;
    game.id = row.integer(0);
    game.candidateId = row.integer(1);
    game.candidate = entryLabel(row.text(2), static_cast<int>(row.integer(3)));
    game.block = row.integer(4);
    game.candidateSeat = static_cast<int>(row.integer(5));
    game.seed = row.bits(6);
    game.stalled = row.integer(7) != 0;
    game.remainingSum = static_cast<int>(row.integer(8));
    // A query of its own for each game, run while the outer statement is still being stepped: a
    // full page of 50 games takes 51 queries.
    game.seats = seatsOf(db, game.id);
    return game;
}

}  // namespace

Database openLeague(const std::string& path) {
    Database db(path, Database::Mode::OpenExisting);
    // Tested before migrate, so a database that holds something else is refused before any schema
    // change is made to it.
    if (schemaVersionOf(db) == 0)
        throw StoreError("'" + shownLocation(path) + "' is not a league database");
    migrate(db);
    return db;
}

PlanRow readPlan(Database& db) {
    Statement plan = db.prepare("SELECT seed_key, seats, max_blocks, precision FROM league");
    if (!plan.step()) throw StoreError("the league has no plan");
    PlanRow row{
        plan.bits(0), static_cast<int>(plan.integer(1)), static_cast<int>(plan.integer(2)), {}};
    // A null precision leaves the optional empty, which means no precision rule, rather than a
    // precision of 0.
    if (!plan.isNull(3)) row.precision = plan.real(3);
    return row;
}

const char* stateName(EvaluationState state) {
    switch (state) {
        case EvaluationState::None: return "none";
        case EvaluationState::Running: return "running";
        case EvaluationState::Settled: return "settled";
        case EvaluationState::Precision: return "precision";
        case EvaluationState::Cap: return "cap";
    }
    // Reached only for a value that is none of the enumerators; the switch has no default.
    return "none";
}

std::string EntryRow::label() const { return entryLabel(name, version); }

std::vector<EntryRow> readEntries(Database& db) {
    // This order carries through to the status text: candidates are printed in it, and ties in the
    // ranking keep it.
    Statement rows = db.prepare(std::string(EntryColumns) + "ORDER BY e.name, e.version");
    std::vector<EntryRow> entries;
    while (rows.step()) entries.push_back(entryOf(rows));
    return entries;
}

std::optional<EntryRow> readEntry(Database& db, std::int64_t id) {
    Statement row = db.prepare(std::string(EntryColumns) + "WHERE e.id = ?");
    row.bind(1, id);
    if (!row.step()) return std::nullopt;
    return entryOf(row);
}

std::vector<Standing> readStandings(Database& db, std::int64_t candidateId) {
    return standingsOf(db, candidateId);
}

PairedDifference readPairedDifference(Database& db, std::int64_t firstId, std::int64_t secondId) {
    return pairedDifference(db, firstId, secondId);
}

std::vector<GameRow> readGames(Database& db, const GameFilter& filter) {
    const auto [where, values] = whereOf(filter);
    Statement rows = db.prepare(std::string(GameColumns) + where +
                                " ORDER BY v.entry_id, g.block, g.candidate_seat LIMIT ? OFFSET ?");
    // Placeholders are numbered in the order they stand in the text: the filter's values first,
    // then limit and offset. With a candidate and a block set, those take 1 and 2, the limit 3 and
    // the offset 4.
    int index = 1;
    for (std::int64_t value : values) rows.bind(index++, value);
    rows.bind(index++, std::int64_t{filter.limit});
    rows.bind(index, std::int64_t{filter.offset});
    std::vector<GameRow> games;
    while (rows.step()) games.push_back(gameOf(db, rows));
    return games;
}

std::int64_t countGames(Database& db, const GameFilter& filter) {
    const auto [where, values] = whereOf(filter);
    // The aliases g and v must match those of GameColumns, since whereOf writes its conditions
    // with them. The entries table is not joined because no condition names it.
    Statement count = db.prepare(
        "SELECT count(*) FROM games g JOIN evaluations v ON v.id = g.evaluation_id" + where);
    int index = 1;
    for (std::int64_t value : values) count.bind(index++, value);
    // count(*) without grouping gives one row even when nothing matches, so the result of step
    // needs no test.
    count.step();
    return count.integer(0);
}

std::optional<GameRow> readGame(Database& db, std::int64_t gameId) {
    Statement row = db.prepare(std::string(GameColumns) + " WHERE g.id = ?");
    row.bind(1, gameId);
    if (!row.step()) return std::nullopt;
    return gameOf(db, row);
}

std::string storeDirectory(Database& db) {
    return db.snapshotCache();
}

}  // namespace quarlow::league
