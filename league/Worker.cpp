#include "Worker.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "BlockPlan.h"
#include "Ending.h"
#include "Entries.h"
#include "GamePool.h"
#include "Programs.h"
#include "Progress.h"
#include "Schedule.h"
#include "Seating.h"
#include "Standings.h"
#include "WorkQueue.h"

namespace quarlow::league {

namespace {

using Clock = std::chrono::steady_clock;

// How long the blocks finished one after another share one transaction: a commit waits for the
// disk, which would cost more than the games of a block, and a stop loses at most this much
// play, which the next run plays again exactly.
constexpr std::chrono::milliseconds GroupFor{100};
// How often a worker reads whether it still holds its claims (another worker may have ended
// the evaluation, or taken a claim whose lease ran out), to stop games nobody will count.
constexpr std::chrono::milliseconds CheckClaimsEvery{500};
// How long a worker waits before it looks again when others hold every block left.
constexpr std::chrono::milliseconds WaitFor{250};
// A worker's first claim of an evaluation is its share of the blocks left (WorkQueue::claim),
// so that one worker alone plays an evaluation in one round of the pool, whose forks and tail
// cost as much as the games of a few blocks of built-ins; later claims are about this much of
// its play at the rate of its last batch, enough that a batch's forks, its tail and its commits
// cost little beside its games, and few enough that workers joining late find blocks soon.
constexpr double BatchSeconds = 10.0;
// The fewest games a game process is given while that many are left, where robot programs
// play: each process starts its programs anew, which costs tens of milliseconds against a
// millisecond or two a game (the arena's run takes the same floor).
constexpr int ProgramMinBatch = 128;

// Game `game` of the league, played as the arena plays it, unwatched for time (timing changes
// no outcome, and costs).
GameOutcome playLeagueGame(const arena::LineUp& words, std::uint64_t seed) {
    const arena::Plan plan{words, 0, TurnOrder::Rotation, 0};
    GameOptions options = plan.gameOptions(0);
    options.seed = seed;
    arena::SeatWatch watch{false, arena::childCallMarker(), plan.trustedSeats(0), {}};
    for (const std::string& word : words) watch.programs.push_back(arena::isProgram(word));
    const arena::Seating seating(options, plan.factories(0), watch);
    std::istringstream noInput;
    std::ostream discard(nullptr);
    Game played(noInput, discard, seating.options());
    played.runWith(seating.factories());
    return played.outcome();
}

// What the worker knows of one candidate's evaluation.
struct Candidate {
    EntryRow entry;
    std::int64_t evaluationId = 0;  // 0: not begun by anyone yet, as far as it knows
    std::vector<std::int64_t> pool;
    std::map<std::int64_t, std::string> words;  // arena words by entry
    std::optional<PrefixEnding> ending;         // over the committed prefix
    bool ended = false;
};

using Finished = std::vector<std::pair<std::int64_t, std::vector<GameOutcome>>>;

struct Stored {
    std::vector<std::int64_t> stored, refused;
};

class Worker {
public:
    Worker(Database& db, const PlanRow& plan, const RunRequest& request)
        : db_(db), plan_(plan), request_(request), queue_(db, request.lease) {
        retrying(db_, "enrolling", [&] { queue_.enrol(); });
    }
    ~Worker() {
        try {
            retrying(db_, "giving back its claims", [&] { queue_.release(); });
        } catch (const std::exception& e) {
            std::cerr << "quarlow-league: could not give back the claims (" << e.what()
                      << "); they return when their leases run out\n";
        }
    }

    // False when stopped.
    bool run(std::vector<Candidate>& candidates);

private:
    bool stopAsked() const { return request_.stopRequested && request_.stopRequested(); }
    void begin(Candidate& candidate);
    bool isEnded(Candidate& candidate);
    bool play(Candidate& candidate, const Claim& claim);
    Stored store(Candidate& candidate, const Claim* claim, const Finished& finished);
    Stored storeOnce(Candidate& candidate, const Claim* claim, const Finished& finished);
    BlockMap prefixFrom(Candidate& candidate, std::int64_t from, const BlockMap& mine);
    // The statements that store a block, prepared once a transaction. On a server, where
    // each statement is a round trip, a block's games go in by one statement and their seats
    // by another; SQLite, in this process, stores a row a statement a little faster.
    struct Inserts {
        Inserts(Database& db, int seats);
        int gamesAtOnce, seatsAtOnce;  // the rows of one statement
        Statement block, games, seats;
    };
    void insertBlock(Inserts& inserts, const Candidate& candidate, std::int64_t block,
                     const std::vector<GameOutcome>& games);
    void endAt(const Candidate& candidate, std::int64_t length, EvaluationState state);
    std::vector<std::int64_t> seatsOf(const Candidate& candidate, std::int64_t block,
                                      int game) const {
        return gameSeats(blockBenchmarks(plan_.seedKey, block, plan_.seats, candidate.pool),
                         candidate.entry.id, game);
    }
    BlockScores scoresOf(const Candidate& candidate, std::int64_t block,
                         const std::vector<GameOutcome>& games) const;

    Database& db_;
    const PlanRow& plan_;
    const RunRequest& request_;
    WorkQueue queue_;
    int batch_ = 0;  // the most blocks of the next claim
};

bool Worker::run(std::vector<Candidate>& candidates) {
    batch_ = std::numeric_limits<int>::max();
    auto lastSeen = Clock::now();
    while (!stopAsked()) {
        bool open = false, played = false;
        for (Candidate& candidate : candidates) {
            if (candidate.ended) continue;
            if (candidate.evaluationId == 0) begin(candidate);
            if (isEnded(candidate)) continue;
            open = true;
            const std::optional<Claim> claim = retrying(
                db_, "claiming blocks", [&] { return queue_.claim(candidate.evaluationId, batch_); });
            if (!claim) continue;
            if (!play(candidate, *claim)) return false;
            played = true;
            break;  // the oldest first again
        }
        if (!open) return true;
        if (played) continue;
        // Others hold every block left: wait for them to store theirs, or for their leases to
        // run out, and say meanwhile that this worker lives.
        std::this_thread::sleep_for(WaitFor);
        if (Clock::now() - lastSeen >= queue_.lease() / 3) {
            retrying(db_, "marking itself seen", [&] { queue_.seen(); });
            lastSeen = Clock::now();
        }
    }
    return false;
}

void Worker::begin(Candidate& candidate) {
    retrying(db_, "beginning an evaluation", [&] {
        Statement benchmarks = db_.prepare(
            "SELECT count(*) FROM entries WHERE benchmark = 1 AND retired = 0 AND id <> ?");
        Statement existing = db_.prepare("SELECT id FROM evaluations WHERE entry_id = ?");
        existing.bind(1, candidate.entry.id);
        if (!existing.step()) {
            benchmarks.bind(1, candidate.entry.id);
            benchmarks.step();
            const bool none = benchmarks.integer(0) == 0;
            // A statement left on its row would keep its read of the database into the
            // transaction, which then could not write past another worker's commit.
            benchmarks.reset();
            existing.reset();
            if (none)
                throw LeagueError(candidate.entry.label() +
                                  " has no benchmark to play against: promote one");
            Transaction transaction(db_);
            // Two workers may begin it at once: the one whose row goes in makes its pool and
            // its work, the other finds them made.
            Statement insert = db_.prepare(
                "INSERT INTO evaluations (entry_id, started_at) VALUES (?, ?) "
                "ON CONFLICT (entry_id) DO NOTHING RETURNING id");
            insert.bind(1, candidate.entry.id).bind(2, nowText());
            if (insert.step()) {
                const std::int64_t id = insert.integer(0);
                insert.reset();
                // The pool is the benchmarks of this moment, kept with the evaluation for good.
                Statement pool = db_.prepare(
                    "INSERT INTO evaluation_pool (evaluation_id, position, entry_id) "
                    "SELECT ?, row_number() OVER (ORDER BY id) - 1, id FROM entries "
                    "WHERE benchmark = 1 AND retired = 0 AND id <> ?");
                pool.bind(1, id).bind(2, candidate.entry.id);
                pool.run();
                queue_.addWork(id, plan_.maxBlocks);
            } else {
                insert.reset();
            }
            transaction.commit();
            existing.bind(1, candidate.entry.id);
            existing.step();
        }
        candidate.evaluationId = existing.integer(0);
    });
    retrying(db_, "reading an evaluation's pool", [&] {
        candidate.pool = poolOf(db_, candidate.entry.id);
        for (std::int64_t id : candidate.pool)
            candidate.words[id] = arenaWord(*readEntry(db_, id));
    });
    candidate.words[candidate.entry.id] = arenaWord(candidate.entry);
    candidate.ending.emplace(plan_, candidate.entry.id, candidate.pool);
    // A run of an earlier version, or one killed between its last block and its end, may
    // have left a prefix that ends the evaluation already.
    store(candidate, nullptr, {});
}

bool Worker::isEnded(Candidate& candidate) {
    if (!candidate.ended) {
        candidate.ended = retrying(db_, "reading an evaluation", [&] {
            Statement row = db_.prepare("SELECT ended FROM evaluations WHERE id = ?");
            row.bind(1, candidate.evaluationId);
            return row.step() && !row.isNull(0);
        });
    }
    return candidate.ended;
}

BlockScores Worker::scoresOf(const Candidate& candidate, std::int64_t block,
                             const std::vector<GameOutcome>& games) const {
    BlockScores scores;
    for (int game = 0; game < plan_.seats; ++game) {
        const std::vector<std::int64_t> seats = seatsOf(candidate, block, game);
        for (std::size_t seat = 0; seat < seats.size(); ++seat)
            addSeat(scores, candidate.entry.id, game, seats[seat],
                    games[static_cast<std::size_t>(game)].robots[seat].score);
    }
    return scores;
}

// The blocks from `from` on that are stored (by anyone) or in `mine`, as far as they run on
// without a gap: the prefix a store may extend.
BlockMap Worker::prefixFrom(Candidate& candidate, std::int64_t from, const BlockMap& mine) {
    Statement numbers =
        db_.prepare("SELECT block FROM blocks WHERE evaluation_id = ? AND block >= ? ORDER BY block");
    numbers.bind(1, candidate.evaluationId).bind(2, from);
    std::set<std::int64_t> there;
    while (numbers.step()) there.insert(numbers.integer(0));
    std::int64_t end = from;
    bool others = false;
    while (there.count(end) || mine.count(end)) {
        others = others || !mine.count(end);
        ++end;
    }
    BlockMap prefix;
    if (others) {
        Statement rows = db_.prepare(
            "SELECT g.block, g.candidate_seat, s.entry_id, s.score FROM games g "
            "JOIN game_seats s ON s.game_id = g.id WHERE g.evaluation_id = ? AND g.block >= ? "
            "AND g.block < ? ORDER BY g.block, g.candidate_seat, s.seat");
        rows.bind(1, candidate.evaluationId).bind(2, from).bind(3, end);
        while (rows.step()) {
            if (mine.count(rows.integer(0))) continue;
            addSeat(prefix[rows.integer(0)], candidate.entry.id,
                    static_cast<int>(rows.integer(1)), rows.integer(2),
                    static_cast<int>(rows.integer(3)));
        }
    }
    for (const auto& [block, scores] : mine)
        if (block >= from && block < end) prefix[block] = scores;
    return prefix;
}

namespace {

// "(?, ?, ..), (?, ?, ..), ..": `rows` rows of `columns` placeholders.
std::string valueRows(int rows, int columns) {
    std::string row = "(?";
    for (int column = 1; column < columns; ++column) row += ", ?";
    row += ")";
    std::string text;
    for (int i = 0; i < rows; ++i) text += (i ? ", " : "") + row;
    return text;
}

}  // namespace

Worker::Inserts::Inserts(Database& db, int seats)
    : gamesAtOnce(db.dialect() == Dialect::Postgres ? seats : 1),
      seatsAtOnce(db.dialect() == Dialect::Postgres ? seats * seats : 1),
      block(db.prepare("INSERT INTO blocks (evaluation_id, block, world_seed, finished_at) "
                       "VALUES (?, ?, ?, ?)")),
      games(db.prepare("INSERT INTO games (evaluation_id, block, candidate_seat, seed, stalled, "
                       "remaining_sum) VALUES " +
                       valueRows(gamesAtOnce, 6) + " RETURNING id, candidate_seat")),
      seats(db.prepare("INSERT INTO game_seats (game_id, seat, entry_id, score, hp, alive, turns, "
                       "forfeit) VALUES " +
                       valueRows(seatsAtOnce, 8))) {}

void Worker::insertBlock(Inserts& inserts, const Candidate& candidate, std::int64_t block,
                         const std::vector<GameOutcome>& games) {
    inserts.block.bind(1, candidate.evaluationId)
        .bind(2, block)
        .bindBits(3, blockWorldSeed(plan_.seedKey, block))
        .bind(4, nowText());
    inserts.block.run();
    Statement& insertGames = inserts.games;
    // The ids by game: the order of RETURNING's rows is not promised.
    std::vector<std::int64_t> gameIds(static_cast<std::size_t>(plan_.seats));
    for (int game = 0; game < plan_.seats; ++game) {
        const GameOutcome& outcome = games[static_cast<std::size_t>(game)];
        const int at = game % inserts.gamesAtOnce * 6;
        insertGames.bind(at + 1, candidate.evaluationId)
            .bind(at + 2, block)
            .bind(at + 3, std::int64_t{game})
            .bindBits(at + 4, blockGameSeed(plan_.seedKey, block, game))
            .bind(at + 5, std::int64_t{outcome.stalled ? 1 : 0})
            .bind(at + 6, std::int64_t{outcome.remainingSum});
        if ((game + 1) % inserts.gamesAtOnce != 0) continue;
        while (insertGames.step())
            gameIds.at(static_cast<std::size_t>(insertGames.integer(1))) = insertGames.integer(0);
        insertGames.reset();
    }
    Statement& insertSeats = inserts.seats;
    int row = 0;
    for (int game = 0; game < plan_.seats; ++game) {
        const GameOutcome& outcome = games[static_cast<std::size_t>(game)];
        const std::vector<std::int64_t> seats = seatsOf(candidate, block, game);
        for (std::size_t seat = 0; seat < seats.size(); ++seat, ++row) {
            const RobotOutcome& robot = outcome.robots[seat];
            const int at = row % inserts.seatsAtOnce * 8;
            insertSeats.bind(at + 1, gameIds[static_cast<std::size_t>(game)])
                .bind(at + 2, static_cast<std::int64_t>(seat))
                .bind(at + 3, seats[seat])
                .bind(at + 4, std::int64_t{robot.score})
                .bind(at + 5, std::int64_t{robot.hp})
                .bind(at + 6, std::int64_t{robot.alive ? 1 : 0})
                .bind(at + 7, std::int64_t{robot.turns})
                .bind(at + 8, robot.forfeit);
            if ((row + 1) % inserts.seatsAtOnce == 0) insertSeats.run();
        }
    }
}

// Ends the evaluation at `length` blocks: what was stored past it goes (the totals' triggers
// take it out), and so does the work left.
void Worker::endAt(const Candidate& candidate, std::int64_t length, EvaluationState state) {
    for (const char* sql :
         {"DELETE FROM game_seats WHERE game_id IN (SELECT id FROM games WHERE evaluation_id = ? "
          "AND block >= ?)",
          "DELETE FROM games WHERE evaluation_id = ? AND block >= ?",
          "DELETE FROM blocks WHERE evaluation_id = ? AND block >= ?"}) {
        Statement remove = db_.prepare(sql);
        remove.bind(1, candidate.evaluationId).bind(2, length);
        remove.run();
    }
    queue_.dropWork(candidate.evaluationId);
    Statement update = db_.prepare("UPDATE evaluations SET ended = ?, ended_at = ? WHERE id = ?");
    update.bind(1, std::string_view(stateName(state)))
        .bind(2, nowText())
        .bind(3, candidate.evaluationId);
    update.run();
}

// One transaction: the blocks of `finished` that `claim` still holds, below the length that
// ends the evaluation when they end it; the others refused (the claim lost) or dropped (past
// the end). Without a claim it only judges what others stored.
Stored Worker::storeOnce(Candidate& candidate, const Claim* claim, const Finished& finished) {
    Stored result;
    Transaction transaction(db_);
    queue_.lockEvaluation(candidate.evaluationId);
    queue_.lockTotals();
    Statement state = db_.prepare("SELECT ended FROM evaluations WHERE id = ?");
    state.bind(1, candidate.evaluationId);
    const bool endedBefore = state.step() && !state.isNull(0);
    state.reset();
    PrefixEnding ending = *candidate.ending;
    BlockMap mine;
    std::map<std::int64_t, const std::vector<GameOutcome>*> games;
    std::set<std::int64_t> taken;
    if (!endedBefore && claim) {
        std::vector<std::int64_t> blocks;
        for (const auto& item : finished) blocks.push_back(item.first);
        taken = queue_.take(*claim, blocks);
    }
    for (const auto& [block, outcomes] : finished) {
        if (!taken.count(block)) {
            result.refused.push_back(block);
            continue;
        }
        mine[block] = scoresOf(candidate, block, outcomes);
        games[block] = &outcomes;
    }
    std::optional<EvaluationState> end;
    if (!endedBefore) end = ending.extend(prefixFrom(candidate, ending.length(), mine));
    const std::int64_t now = databaseNow(db_);
    std::optional<Inserts> inserts;
    for (const auto& [block, outcomes] : games) {
        if (end && block >= ending.length()) continue;  // past the end: never stored
        if (!inserts) inserts.emplace(db_, plan_.seats);
        insertBlock(*inserts, candidate, block, *outcomes);
        result.stored.push_back(block);
    }
    if (end) endAt(candidate, ending.length(), *end);
    if (!result.stored.empty())
        queue_.noteStored(static_cast<std::int64_t>(result.stored.size()), now);
    transaction.commit();
    candidate.ending = ending;
    candidate.ended = endedBefore || end.has_value();
    return result;
}

Stored Worker::store(Candidate& candidate, const Claim* claim, const Finished& finished) {
    if (request_.beforeStore && !finished.empty()) {
        std::vector<std::int64_t> blocks;
        for (const auto& item : finished) blocks.push_back(item.first);
        request_.beforeStore(candidate.entry.id, blocks);
    }
    const Stored result = retrying(db_, "storing blocks",
                                   [&] { return storeOnce(candidate, claim, finished); });
    if (request_.progress)
        for (std::int64_t block : result.refused)
            std::cerr << "\nquarlow-league: " << candidate.entry.label() << ": block " << block
                      << " refused: its claim was lost (its lease ran out, or the evaluation "
                         "ended); another worker's result counts\n";
    if (request_.afterBlock)
        for (std::int64_t block : result.stored) request_.afterBlock(candidate.entry.id, block);
    return result;
}

// Plays the claimed blocks, storing them as they finish; false when stopped.
bool Worker::play(Candidate& candidate, const Claim& claim) {
    const int seats = plan_.seats;
    const int count = static_cast<int>(claim.blocks.size()) * seats;
    // The blocks still to store: neither stored, nor refused, nor lost to another claim.
    std::set<std::int64_t> open(claim.blocks.begin(), claim.blocks.end());
    // The blocks of the claim still to play (not every game in, not lost). A finished block is
    // stored once none below it is: the claim's blocks go in in order, as one run stores its
    // blocks, so that none is written past the end of the evaluation only to be deleted; the
    // blocks of other claims below them hold nothing back.
    std::set<std::int64_t> unplayed(claim.blocks.begin(), claim.blocks.end());
    std::map<std::int64_t, std::vector<std::optional<GameOutcome>>> pending;
    Finished finished;
    Clock::time_point groupBegan{};
    std::optional<std::string> lost;
    bool stopped = false;
    const auto began = Clock::now();
    auto lastRenewed = began, lastChecked = began;
    // The committed prefix and the blocks finished here since, as far as they run on without a
    // gap: once they end the evaluation, they are stored at once, so that no game past the
    // end is played on for the rest of the group's time.
    PrefixEnding ahead = *candidate.ending;
    BlockMap aheadBlocks;
    // Stores the finished blocks that are ready (all of them, at the end of the batch).
    const auto flush = [&](bool all) {
        Finished ready, held;
        for (auto& item : finished)
            (all || unplayed.empty() || item.first < *unplayed.begin() ? ready : held)
                .push_back(std::move(item));
        finished = std::move(held);
        if (!finished.empty()) groupBegan = Clock::now();
        if (ready.empty()) return;
        const Stored result = store(candidate, &claim, ready);
        for (std::int64_t block : result.stored) open.erase(block);
        for (std::int64_t block : result.refused) open.erase(block);
        for (const auto& item : ready) aheadBlocks.erase(item.first);
        ahead = *candidate.ending;
        ahead.extend(aheadBlocks);
        if (candidate.ended) open.clear();
    };
    const auto keepClaims = [&] {
        const auto now = Clock::now();
        if (now - lastRenewed >= queue_.lease() / 3) {
            retrying(db_, "renewing its lease", [&] { queue_.renew(claim); });
            lastRenewed = now;
        }
        if (now - lastChecked >= CheckClaimsEvery) {
            const std::vector<std::int64_t> held =
                retrying(db_, "reading its claims", [&] { return queue_.held(claim); });
            for (auto block = open.begin(); block != open.end();) {
                if (std::binary_search(held.begin(), held.end(), *block)) {
                    ++block;
                    continue;
                }
                unplayed.erase(*block);
                block = open.erase(block);
            }
            lastChecked = now;
        }
        if (!finished.empty() && now - groupBegan >= GroupFor) flush(false);
    };
    arena::PoolSettings settings{count, std::max(1, request_.jobs), std::chrono::seconds(600),
                                 [&] {
                                     if (stopAsked()) stopped = true;
                                     if (stopped || lost || open.empty()) return true;
                                     keepClaims();
                                     return open.empty();
                                 }};
    if (std::any_of(candidate.words.begin(), candidate.words.end(),
                    [](const auto& word) { return arena::isProgram(word.second); }))
        settings.minBatch = ProgramMinBatch;
    settings.callTimeout = std::chrono::milliseconds(1000);
    settings.programStartTimeout = std::chrono::milliseconds(11000);
    settings.programCallTimeout = std::chrono::milliseconds(3000);
    settings.atChildEnd = arena::endPrograms;
    arena::ProgressLine progress(std::cerr, request_.progress, count);
    arena::runGames(
        settings,
        [&](int index) {
            const std::int64_t block = claim.blocks[static_cast<std::size_t>(index / seats)];
            const int game = index % seats;
            arena::LineUp words;
            for (std::int64_t id : seatsOf(candidate, block, game))
                words.push_back(candidate.words.at(id));
            return playLeagueGame(words, blockGameSeed(plan_.seedKey, block, game));
        },
        [&](const arena::GameResult& result) {
            const std::int64_t block = claim.blocks[static_cast<std::size_t>(result.game / seats)];
            const int game = result.game % seats;
            if (lost || !open.count(block)) return;
            if (!result.outcome) {
                // A game killed because the run was asked to stop is no fault of the game.
                if (stopped || stopAsked()) return;
                lost = "game " + std::to_string(game) + " of block " + std::to_string(block) +
                       " (seed " + std::to_string(blockGameSeed(plan_.seedKey, block, game)) +
                       ") gave no result: " + result.error;
                return;
            }
            auto& games = pending[block];
            games.resize(static_cast<std::size_t>(seats));
            games[static_cast<std::size_t>(game)] = *result.outcome;
            if (!std::all_of(games.begin(), games.end(),
                             [](const auto& outcome) { return outcome.has_value(); }))
                return;
            std::vector<GameOutcome> whole;
            for (auto& outcome : games) whole.push_back(std::move(*outcome));
            pending.erase(block);
            unplayed.erase(block);
            if (finished.empty()) groupBegan = Clock::now();
            aheadBlocks[block] = scoresOf(candidate, block, whole);
            finished.emplace_back(block, std::move(whole));
            if (ahead.extend(aheadBlocks) || Clock::now() - groupBegan >= GroupFor) flush(false);
        },
        [&](int done) { progress.update(done); });
    progress.finish();
    flush(true);
    if (lost)
        throw LeagueError(candidate.entry.label() + ": " + *lost + "; the block is not stored");
    // The next claim: about BatchSeconds of play at this batch's rate.
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const double rate = static_cast<double>(claim.blocks.size()) / std::max(seconds, 1e-3);
    batch_ = std::max(std::max(1, request_.jobs),
                      static_cast<int>(std::min(rate * BatchSeconds, 1e6)));
    return !stopped;
}

std::string why(const PlanRow& plan, const EntryRow& entry) {
    const std::string blocks =
        std::to_string(entry.blocks) + " blocks (" +
        std::to_string(static_cast<long long>(entry.blocks) * plan.seats) + " games)";
    switch (entry.state) {
        case EvaluationState::Settled:
            return entry.label() + ": settled after " + blocks +
                   ", every comparison with a benchmark established";
        case EvaluationState::Precision:
            return entry.label() + ": precision reached after " + blocks +
                   ", its mean score known to within " +
                   std::to_string(*plan.precision).substr(0, 6) + " points";
        case EvaluationState::Cap:
            return entry.label() + ": the cap of " + std::to_string(plan.maxBlocks) +
                   " blocks reached, " + blocks;
        default: return entry.label() + ": stopped after " + blocks + "; run again to go on";
    }
}

}  // namespace

std::vector<RunEnd> runWorker(Database& db, const PlanRow& plan,
                              const std::vector<EntryRow>& entries, const RunRequest& request) {
    std::vector<Candidate> candidates;
    for (const EntryRow& entry : entries) candidates.push_back(Candidate{entry, 0, {}, {}, {}, false});
    {
        Worker worker(db, plan, request);
        worker.run(candidates);
    }
    std::vector<RunEnd> ends;
    for (const Candidate& candidate : candidates) {
        EntryRow entry = *readEntry(db, candidate.entry.id);
        if (entry.state == EvaluationState::None) entry.state = EvaluationState::Running;
        ends.push_back({entry, entry.state, entry.blocks, why(plan, entry)});
        if (entry.state == EvaluationState::Running) break;  // stopped
    }
    return ends;
}

}  // namespace quarlow::league
