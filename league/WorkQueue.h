// WorkQueue: the blocks of a league's evaluations as work that any number of workers share
// through the database, on one machine or many. Each block an evaluation may still need is a
// row of `work`; a worker claims a few with a token of its own and a lease that ends on the
// database's clock (so the machines' clocks do not matter), renews the lease while it plays,
// and ends its claim in the transaction that stores the block, which it may do only while the
// row still holds its token: a claim whose lease ran out and that another worker took is lost,
// and its result is refused. This is also the one place of the SQL that the league's stores
// write differently (the clock, the skipping of rows another claim has locked, the locks of an
// evaluation's row and of the league's totals). Owned by its worker, over the worker's
// connection, from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Sqlite.h"

namespace quarlow::league {

// The database's clock: milliseconds since 1970.
std::int64_t databaseNow(Database& db);

// Blocks of one evaluation claimed together, with the claim's token, in block order.
struct Claim {
    std::int64_t evaluationId = 0;
    std::int64_t token = 0;
    std::vector<std::int64_t> blocks;
};

class WorkQueue {
public:
    WorkQueue(Database& db, std::chrono::milliseconds lease);

    const std::string& workerId() const { return id_; }
    std::chrono::milliseconds lease() const { return lease_; }

    // Writes this worker's row (id host:pid:random); call once, before anything else.
    void enrol();

    // Steps of the caller's transaction:
    // The work of a new evaluation: blocks 0 .. blocks - 1, unclaimed.
    void addWork(std::int64_t evaluationId, int blocks);
    // Holds the evaluation's row until the transaction ends, so that two workers storing its
    // blocks judge its ending one after the other.
    void lockEvaluation(std::int64_t evaluationId);
    // Holds the league's totals until the transaction ends. Every store's triggers update
    // them and the totals of the entries it seats, in the order of its rows; taken first (after
    // its evaluation), they make the stores of different evaluations take the rest one store
    // after the other instead of deadlocking over the entries' totals.
    void lockTotals();
    // Ends the claims of `claim` on `blocks` for their store: the rows that still hold the
    // claim's token go. Returns those blocks; the others' claims were lost (they are not to be
    // stored).
    std::set<std::int64_t> take(const Claim& claim, const std::vector<std::int64_t>& blocks);
    // Drops the evaluation's work left, claimed or not: it has ended.
    void dropWork(std::int64_t evaluationId);
    // Counts blocks stored by this worker, and marks it seen.
    void noteStored(std::int64_t blocks, std::int64_t now);

    // Whole transactions:
    // Claims up to `most` claimable blocks of the evaluation (unclaimed, or their lease run
    // out), the lowest first, and no more than this worker's share of them among the workers
    // seen within a lease; none when there is none to claim.
    std::optional<Claim> claim(std::int64_t evaluationId, int most);
    // Renews the lease of what `claim` still holds, and marks this worker seen.
    void renew(const Claim& claim);
    // Marks this worker seen (while it waits for others' claims).
    void seen();
    // Gives back every claim this worker holds, for others to take at once.
    void release();

    // Reads:
    // The blocks `claim` still holds.
    std::vector<std::int64_t> held(const Claim& claim);
    // Whether the evaluation has work that another worker holds under a live lease.
    bool othersHold(std::int64_t evaluationId);

private:
    void freeTheDead(std::int64_t now);

    Database& db_;
    std::chrono::milliseconds lease_;
    std::string host_;
    std::string id_;
};

// How long a lost connection is tried again before the step gives up.
inline constexpr std::chrono::seconds ReconnectFor{60};

// After `lost` while doing `what`: says so on standard error, then reconnects, pausing longer
// after each failed try; throws the last error when `giveUp` passes first.
void reconnectAfter(Database& db, const ConnectionLost& lost, const char* what,
                    std::chrono::steady_clock::time_point giveUp);

// A pause of a few milliseconds, different in each process, before a transaction the server
// aborted for a conflict is run again, so that the two it chose between do not meet again.
void pauseAfterConflict(int attempt);

// Runs `step` (a whole transaction, or a read), and again after reconnecting each time it
// loses the connection, for up to ReconnectFor, or after a short pause when the server aborted
// it for a deadlock or a serialization failure; every store call of the worker goes through
// here. A step is written so that running it again is right: a store finds its claims gone if
// its first try committed after all, and is refused.
template <class Step>
auto retrying(Database& db, const char* what, Step&& step) -> decltype(step()) {
    const auto giveUp = std::chrono::steady_clock::now() + ReconnectFor;
    for (int conflicts = 0;;) {
        try {
            return step();
        } catch (const ConnectionLost& lost) {
            if (std::chrono::steady_clock::now() > giveUp) throw;
            reconnectAfter(db, lost, what, giveUp);
        } catch (const TransactionConflict&) {
            if (std::chrono::steady_clock::now() > giveUp) throw;
            pauseAfterConflict(++conflicts);
        }
    }
}

}  // namespace quarlow::league
