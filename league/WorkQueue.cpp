/*
 * Shares out an evaluation's blocks through rows of the work table, whose worker, token and lease
 * end say who holds each one. A worker enrols, claims blocks, renews while it plays and takes them
 * back out of the table when it stores them; the token decides whether a result still counts, the
 * lease end only whether others may claim the block. Times are compared on the database's clock
 * alone. The claiming and marking methods open their own transactions, while the storing steps run
 * inside the caller's. The functions at the end pace the tries after a conflict or a lost
 * connection.
 */
#include "WorkQueue.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iostream>
#include <thread>

#include "Random.h"

namespace quarlow::league {

namespace {

// The SQL the league's stores write differently.
struct QueueSql {
    // Selects the database's clock in milliseconds since 1970.
    const char* now;
    // Ends the select of the blocks to claim: a server skips the rows another claim has locked
    // instead of waiting for it.
    const char* skipLocked;
    // Locks an evaluation's row until the transaction ends; empty where the transaction's own
    // lock is enough (SQLite's BEGIN IMMEDIATE serialises every writer).
    const char* lockEvaluation;
    // Locks the league's totals until the transaction ends; empty where it is.
    const char* lockTotals;
};

// 2440587.5 is the Julian day of the start of 1970 in UTC, and a day has 86400000 milliseconds.
constexpr QueueSql SqliteSql{"SELECT CAST((julianday('now') - 2440587.5) * 86400000.0 AS INTEGER)",
                         "", "", ""};
// clock_timestamp() moves on within a transaction, where now() would stay at its start, so a lease
// is not shortened by time spent in the transaction before the clock is read.
constexpr QueueSql PostgresSql{
    "SELECT CAST(extract(epoch FROM clock_timestamp()) * 1000 AS BIGINT)",
    " FOR UPDATE SKIP LOCKED", "SELECT id FROM evaluations WHERE id = ? FOR UPDATE",
    "SELECT id FROM league_totals WHERE id = 1 FOR UPDATE"};

const QueueSql& dialectOf(Database& db) {
    return db.dialect() == Dialect::Postgres ? PostgresSql : SqliteSql;
}

std::string hostName() {
    // Zero-filled, with one byte held back from gethostname, so the name is terminated even if it
    // was cut short.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

// Tells apart workers whose host and pid are equal, as when a pid is used again. The buffer holds
// eight digits and the terminator.
std::string randomHex() {
    const std::uint32_t value = deviceSeed();
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::int64_t drawToken() {
    const std::uint64_t high = deviceSeed(), low = deviceSeed();
    // The shift clears the top bit, so the token is never negative as a signed 64-bit integer.
    return static_cast<std::int64_t>(((high << 32) | low) >> 1);
}

}  // namespace

std::int64_t databaseNow(Database& db) {
    Statement now = db.prepare(dialectOf(db).now);
    now.step();
    return now.integer(0);
}

WorkQueue::WorkQueue(Database& db, std::chrono::milliseconds lease)
    : db_(db),
      lease_(lease),
      host_(hostName()),
      id_(host_ + ":" + std::to_string(getpid()) + ":" + randomHex()) {}

// The later updates of seen_ms and blocks_stored match this row by id and would change nothing
// without it; claim() also counts such rows to work out the shares.
void WorkQueue::enrol() {
    const std::int64_t now = databaseNow(db_);
    Statement insert = db_.prepare(
        "INSERT INTO workers (id, host, pid, started_ms, seen_ms, blocks_stored) "
        "VALUES (?, ?, ?, ?, ?, 0)");
    insert.bind(1, id_).bind(2, host_).bind(3, std::int64_t{getpid()}).bind(4, now).bind(5, now);
    insert.run();
}

void WorkQueue::addWork(std::int64_t evaluationId, int blocks) {
    // The recursive select starts from block 0 whatever the count, so without this check a count
    // of 0 would still add one row. A count of 3 adds blocks 0, 1 and 2.
    if (blocks <= 0) return;
    Statement insert = db_.prepare(
        "INSERT INTO work (evaluation_id, block) WITH RECURSIVE numbers (block) AS "
        "(SELECT 0 UNION ALL SELECT block + 1 FROM numbers WHERE block + 1 < ?) "
        "SELECT ?, block FROM numbers");
    // The count is bound first because its placeholder comes first in the text.
    insert.bind(1, std::int64_t{blocks}).bind(2, evaluationId);
    insert.run();
}

void WorkQueue::lockEvaluation(std::int64_t evaluationId) {
    const char* lock = dialectOf(db_).lockEvaluation;
    if (*lock == '\0') return;
    Statement row = db_.prepare(lock);
    row.bind(1, evaluationId);
    // The row itself is not needed: reading it takes the lock, which lasts only as long as the
    // caller's transaction.
    row.run();
}

void WorkQueue::lockTotals() {
    const char* lock = dialectOf(db_).lockTotals;
    if (*lock == '\0') return;
    db_.prepare(lock).run();
}

std::set<std::int64_t> WorkQueue::take(const Claim& claim,
                                       const std::vector<std::int64_t>& blocks) {
    // A run of consecutive blocks at a time: the blocks finished together mostly are.
    Statement remove = db_.prepare(
        "DELETE FROM work WHERE evaluation_id = ? AND block >= ? AND block <= ? "
        "AND worker_id = ? AND token = ? RETURNING block");
    // Blocks 7, 3, 4, 5 are sorted and removed as two ranges, 3..5 and 7..7. A range spans only
    // blocks that were asked for, so no other row can go with it. A duplicate starts a range of
    // its own, which finds its row already gone.
    std::vector<std::int64_t> sorted(blocks);
    std::sort(sorted.begin(), sorted.end());
    std::set<std::int64_t> taken;
    for (std::size_t first = 0; first < sorted.size();) {
        std::size_t last = first;
        while (last + 1 < sorted.size() && sorted[last + 1] == sorted[last] + 1) ++last;
        // The lease end is not tested: a claim that has run out still counts as long as nobody
        // else has taken the block or freed it.
        remove.bind(1, claim.evaluationId)
            .bind(2, sorted[first])
            .bind(3, sorted[last])
            .bind(4, id_)
            .bind(5, claim.token);
        while (remove.step()) taken.insert(remove.integer(0));
        remove.reset();
        first = last + 1;
    }
    return taken;
}

// A worker still playing one of these blocks gets nothing back from take() and so must not store
// it.
void WorkQueue::dropWork(std::int64_t evaluationId) {
    Statement remove = db_.prepare("DELETE FROM work WHERE evaluation_id = ?");
    remove.bind(1, evaluationId);
    remove.run();
}

void WorkQueue::noteStored(std::int64_t blocks, std::int64_t now) {
    // The sum is made in the database, so the count needs no read first.
    Statement update = db_.prepare(
        "UPDATE workers SET blocks_stored = blocks_stored + ?, seen_ms = ? WHERE id = ?");
    update.bind(1, blocks).bind(2, now).bind(3, id_);
    update.run();
}

// A worker of this host whose process is gone (killed, say) holds its claims until their
// leases run out; they are freed at once instead. A worker elsewhere that shares the host's
// name and pid would lose its claims too: its results are then refused, never counted twice.
void WorkQueue::freeTheDead(std::int64_t now) {
    // Only live leases matter here, as blocks whose lease has run out can be claimed anyway.
    Statement holders = db_.prepare(
        "SELECT DISTINCT w.id, w.pid FROM workers w JOIN work k ON k.worker_id = w.id "
        "WHERE w.host = ? AND w.id <> ? AND k.lease_end_ms >= ?");
    holders.bind(1, host_).bind(2, id_).bind(3, now);
    std::vector<std::string> dead;
    while (holders.step()) {
        const pid_t pid = static_cast<pid_t>(holders.integer(1));
        // Signal 0 only asks whether the process exists. A pid of 0 or below would address a
        // process group, and an error other than ESRCH, such as EPERM for another user's process,
        // does not mean it is gone.
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) dead.push_back(holders.text(0));
    }
    Statement free = db_.prepare(
        "UPDATE work SET worker_id = NULL, token = NULL, lease_end_ms = NULL WHERE worker_id = ?");
    for (const std::string& id : dead) {
        free.bind(1, id);
        free.run();
    }
}

std::optional<Claim> WorkQueue::claim(std::int64_t evaluationId, int most) {
    Transaction transaction(db_);
    const std::int64_t now = databaseNow(db_);
    // Comes before the count, so that blocks of dead workers are claimable in this same call.
    freeTheDead(now);
    Statement counts = db_.prepare(
        "SELECT (SELECT count(*) FROM work WHERE evaluation_id = ? AND "
        "(lease_end_ms IS NULL OR lease_end_ms < ?)), "
        "(SELECT count(*) FROM workers WHERE seen_ms >= ? OR id = ?)");
    // A worker counts if it was seen within the last lease; this one counts even if its own mark
    // is older.
    counts.bind(1, evaluationId).bind(2, now).bind(3, now - lease_.count()).bind(4, id_);
    counts.step();
    const std::int64_t claimable = counts.integer(0);
    const std::int64_t workers = std::max<std::int64_t>(1, counts.integer(1));
    // Leaving here rolls the transaction back, so neither the freed claims nor a seen mark are
    // kept; a waiting worker marks itself through seen().
    if (claimable == 0) return std::nullopt;
    // Rounded up, so that a share is at least 1: 10 blocks among 3 workers give (10 + 2) / 3 = 4.
    const std::int64_t share = (claimable + workers - 1) / workers;
    // A new token for each claim keeps an earlier claim of this same worker from matching blocks
    // it has since claimed again.
    Claim claim{evaluationId, drawToken(), {}};
    Statement update = db_.prepare(
        std::string("UPDATE work SET worker_id = ?, token = ?, lease_end_ms = ? "
                    "WHERE evaluation_id = ? AND block IN (SELECT block FROM work "
                    "WHERE evaluation_id = ? AND (lease_end_ms IS NULL OR lease_end_ms < ?) "
                    "ORDER BY block LIMIT ?") +
        dialectOf(db_).skipLocked + ") RETURNING block");
    // With a share of 4 and most = 2 the limit is 2; a most of 0 or less still asks for one block.
    // Where locked rows are skipped, fewer blocks than the limit may come back, even none.
    update.bind(1, id_)
        .bind(2, claim.token)
        .bind(3, now + lease_.count())
        .bind(4, evaluationId)
        .bind(5, evaluationId)
        .bind(6, now)
        .bind(7, std::min<std::int64_t>(share, std::max(1, most)));
    while (update.step()) claim.blocks.push_back(update.integer(0));
    update.reset();
    Statement seen = db_.prepare("UPDATE workers SET seen_ms = ? WHERE id = ?");
    seen.bind(1, now).bind(2, id_);
    seen.run();
    // Committed even when no block was won, so the seen mark and the freed claims stay.
    transaction.commit();
    if (claim.blocks.empty()) return std::nullopt;
    // RETURNING promises no order, and Claim keeps its blocks in ascending order.
    std::sort(claim.blocks.begin(), claim.blocks.end());
    return claim;
}

void WorkQueue::renew(const Claim& claim) {
    Transaction transaction(db_);
    const std::int64_t now = databaseNow(db_);
    // Only rows that still hold the token are extended: lost blocks stay lost, and a lease that
    // ran out but was not taken comes alive again. The call does not report losses; held() shows
    // what is left.
    Statement update = db_.prepare(
        "UPDATE work SET lease_end_ms = ? WHERE evaluation_id = ? AND worker_id = ? AND token = ?");
    update.bind(1, now + lease_.count()).bind(2, claim.evaluationId).bind(3, id_).bind(4, claim.token);
    update.run();
    Statement seen = db_.prepare("UPDATE workers SET seen_ms = ? WHERE id = ?");
    seen.bind(1, now).bind(2, id_);
    seen.run();
    transaction.commit();
}

void WorkQueue::seen() {
    Transaction transaction(db_);
    Statement seen = db_.prepare("UPDATE workers SET seen_ms = ? WHERE id = ?");
    seen.bind(1, databaseNow(db_)).bind(2, id_);
    seen.run();
    transaction.commit();
}

// Goes by worker id and not by token, so claims on every evaluation are given back, and a later
// take() with their tokens finds nothing.
void WorkQueue::release() {
    Transaction transaction(db_);
    Statement free = db_.prepare(
        "UPDATE work SET worker_id = NULL, token = NULL, lease_end_ms = NULL WHERE worker_id = ?");
    free.bind(1, id_);
    free.run();
    transaction.commit();
}

std::vector<std::int64_t> WorkQueue::held(const Claim& claim) {
    // As in take(), the lease end plays no part: these are the blocks whose rows still carry the
    // token.
    Statement rows = db_.prepare(
        "SELECT block FROM work WHERE worker_id = ? AND token = ? AND evaluation_id = ? "
        "ORDER BY block");
    rows.bind(1, id_).bind(2, claim.token).bind(3, claim.evaluationId);
    std::vector<std::int64_t> blocks;
    while (rows.step()) blocks.push_back(rows.integer(0));
    return blocks;
}

bool WorkQueue::othersHold(std::int64_t evaluationId) {
    // Expired claims are left out because claim() can take those blocks itself; one row is enough
    // for the answer.
    Statement row = db_.prepare(
        "SELECT 1 FROM work WHERE evaluation_id = ? AND worker_id IS NOT NULL AND worker_id <> ? "
        "AND lease_end_ms >= ?");
    row.bind(1, evaluationId).bind(2, id_).bind(3, databaseNow(db_));
    return row.step();
}

void pauseAfterConflict(int attempt) {
    // The attempt counts from 1, since 0 would make the modulus zero. The first pause is 1 to 20
    // ms, and from the sixth on it is 1 to 120 ms.
    const int most = std::min(attempt, 6) * 20;
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + deviceSeed() % most));
}

void reconnectAfter(Database& db, const ConnectionLost& lost, const char* what,
                    std::chrono::steady_clock::time_point giveUp) {
    std::cerr << "quarlow-league: lost the connection to the league while " << what << " ("
              << lost.what() << "); reconnecting\n";
    // The pauses before the tries are 250, 500, 1000, 2000 and 4000 ms, then 5000 ms each.
    std::chrono::milliseconds pause{250};
    for (;;) {
        std::this_thread::sleep_for(pause);
        try {
            db.reconnect();
            std::cerr << "quarlow-league: reconnected; " << what << " again\n";
            return;
        } catch (const SqliteError& again) {
            // Gives up when another pause as long as the last would pass the limit, and the error
            // of this try goes to the caller. StoreError is the base of ConnectionLost, so both
            // kinds of failure are tried again until then.
            if (std::chrono::steady_clock::now() + pause > giveUp) throw;
            std::cerr << "quarlow-league: cannot reconnect yet (" << again.what() << ")\n";
        }
        pause = std::min(pause * 2, std::chrono::milliseconds(5000));
    }
}

}  // namespace quarlow::league
