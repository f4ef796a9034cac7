/*
 * Answers the web pages' questions from a league database and plays stored games again by running
 * the arena program. The public reads, replay() apart, go through reading(), which calls the
 * matching ...Now() method and tries once more on a fresh connection if the first was lost. One
 * mutex guards the connection and the count of running replays. The ...Now() methods take that
 * mutex themselves, so they must be called without it. replay() holds it to fetch the arena's
 * arguments, lets go while the arena runs, and takes it again to give back its place.
 */
#include "StoreLeague.h"

#include "Statistics.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <filesystem>
#include <map>
#include <thread>

#include "LeagueRead.h"
#include "ReplayReader.h"
#include "Schema.h"

namespace quarlow::league::web {

namespace {

// The mean of n values and the half-width of its 95% interval, from their sum and sum of
// squares: with Student's quantile for few values (`student`, block means), else the normal
// one.
struct MeanInterval {
    double mean = 0;
    // Infinite when there is a single value, which shows no spread.
    double half = 0;
};

// The values 2, 4, 6 come in as n = 3, sum = 12, squares = 56: the mean is 4, the variance (56 - 3
// * 16) / 2 = 4, and the normal half-width 1.96 * sqrt(4 / 3), about 2.26.
MeanInterval meanInterval(double n, double sum, double squares, bool student = false) {
    if (n <= 0) return {};
    const double mean = sum / n;
    // One value has a mean but no variance: n - 1 would be a division by zero below.
    if (n < 2) return {mean, std::numeric_limits<double>::infinity()};
    // Rounding can leave the difference slightly below zero when the values are nearly equal, and
    // its square root would then be NaN.
    const double variance = std::max(0.0, (squares - n * mean * mean) / (n - 1));
    const double quantile =
        student ? arena::studentT975(static_cast<std::int64_t>(n) - 1) : 1.96;
    return {mean, quantile * std::sqrt(variance / n)};
}

// The first version goes by the bare name; version 2 of "Rover" shows as "Rover v2".
std::string labelOf(const std::string& name, std::int64_t version) {
    return version == 1 ? name : name + " v" + std::to_string(version);
}

const char* verdictWord(league::Standing::Verdict verdict) {
    switch (verdict) {
    case league::Standing::Verdict::Better: return "better";
    case league::Standing::Verdict::Worse: return "worse";
    default: return "not established";
    }
}

// These settings belong to the connection and not to the database, so they must be made again
// after each reconnect, as reading() does. On SQLite a read also waits up to 5000 ms for another
// process's lock before it fails.
void readOnly(Database& db) {
    db.execute(db.dialect() == Dialect::Sqlite
                   ? "PRAGMA query_only = 1; PRAGMA busy_timeout = 5000;"
                   : "SET default_transaction_read_only = on");
}

Database openForReading(const std::string& path) {
    Database db(path, Database::Mode::OpenExisting);
    readOnly(db);
    const int version = schemaVersionOf(db);
    // Older and newer schemas are both refused, since the queries below name tables and columns of
    // this one. The check cannot upgrade the league itself: the connection is already read-only.
    if (version != SchemaVersion)
        throw StoreError("'" + shownLocation(path) + "' is a league of schema version " +
                          std::to_string(version) + ", not " + std::to_string(SchemaVersion) +
                          " (run another quarlow-league command on it first)");
    return db;
}

// The seats of game `id`, in seat order, with their entries' labels.
std::vector<Seat> seatsOf(Database& db, std::int64_t id) {
    // Seat order matters beyond display: the scores are later compared, position by position, with
    // those of a replay. The caller must hold the mutex.
    Statement rows = db.prepare(
        "SELECT s.entry_id, e.name, e.version, s.score, s.forfeit <> '' FROM game_seats s "
        "JOIN entries e ON e.id = s.entry_id WHERE s.game_id = ? ORDER BY s.seat");
    rows.bind(1, id);
    std::vector<Seat> seats;
    while (rows.step()) {
        seats.push_back({rows.integer(0), labelOf(rows.text(1), rows.integer(2)),
                         static_cast<int>(rows.integer(3)), rows.integer(4) != 0});
    }
    return seats;
}

// The WHERE clause of the games list over games g, from fixed pieces, and its values in the
// order they are bound: nothing a client sent becomes SQL text.
std::pair<std::string, std::vector<std::int64_t>> whereOf(const GameFilter& f) {
    // The always-true condition lets each piece below start with AND, whichever comes first. Block
    // 7 with a minimum score of 100 gives "g.block = ?" and an EXISTS with "s.score >= ?", and the
    // values {7, 100}.
    std::string where = " WHERE 1 = 1";
    std::vector<std::int64_t> values;
    if (f.block) {
        where += " AND g.block = ?";
        values.push_back(*f.block);
    }
    // Mostly as sets of game ids, so that SQLite reads them from the seats' indexes (by entry,
    // by seat and score, the seats with a forfeit) and seeks the games, instead of reading
    // every game and looking at its seats.
    if (f.forfeits) {
        where += *f.forfeits ? " AND g.id IN" : " AND g.id NOT IN";
        where += " (SELECT x.game_id FROM game_seats x WHERE x.forfeit <> '')";
    }
    // The conditions share one subquery. With one subquery each, entry 5 and a minimum of 100
    // would also find a game where entry 5 scored 10 and another seat 100.
    if (f.entry || f.seat || f.minScore || f.maxScore) {
        // One seat that meets every condition given. A block without an entry is a few
        // hundred games: their seats are looked at one game at a time, from the block's index.
        where += f.block && !f.entry
                     ? " AND EXISTS (SELECT 1 FROM game_seats s WHERE s.game_id = g.id"
                     : " AND g.id IN (SELECT s.game_id FROM game_seats s WHERE 1 = 1";
        // Takes `value` as auto because the filter's optionals hold different integer types; the
        // values are all bound as 64-bit. Piece and value are added together, which keeps the
        // placeholders and the values in step.
        const auto condition = [&](const auto& value, const char* sql) {
            if (!value) return;
            where += sql;
            values.push_back(static_cast<std::int64_t>(*value));
        };
        condition(f.entry, " AND s.entry_id = ?");
        condition(f.seat, " AND s.seat = ?");
        condition(f.minScore, " AND s.score >= ?");
        condition(f.maxScore, " AND s.score <= ?");
        where += ")";
    }
    return {where, values};
}

// Runs `arena` with `arguments` and --record into a directory of its own, at most `limit`;
// the replay's text, or nothing with `why` set.
std::optional<std::string> recordReplay(const std::string& arena,
                                        const std::vector<std::string>& arguments,
                                        std::chrono::seconds limit, std::string& why) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarlow_replay_XXXXXX").string();
    // mkdtemp() writes the chosen name over the X's in place, hence the mutable string. Each
    // replay gets a new directory, so several at once do not overwrite each other's game.jsonl.
    if (mkdtemp(pattern.data()) == nullptr) {
        why = "no directory for the replay";
        return std::nullopt;
    }
    const std::filesystem::path dir = pattern;
    const std::string file = (dir / "game.jsonl").string();
    std::vector<std::string> words{arena};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.insert(words.end(), {"--record", file});
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so that list must be complete by now: a later
    // insert could move them. execvp() needs the closing null. No shell is involved, so spaces and
    // quotes in a word have no special meaning.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // Other threads may hold locks, such as the allocator's, at the moment of the fork, and in the
    // child nobody would release them. That is why argv is built beforehand and the child does no
    // more than redirect its streams and exec.
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        // Reached only when exec failed. _exit() skips the exit handlers and stream buffers copied
        // from the parent, and the nonzero code makes the parent see a failure.
        _exit(127);
    }
    // Stays -1 when the fork failed; a zero means that the arena ran and exited with code 0.
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // WNOHANG returns 0 while the child still runs, so this looks about every 20 ms and can pass
    // the limit by about that much.
    while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL cannot be blocked or ignored, so the blocking wait after it ends soon and
            // leaves no zombie.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            // The child may have exited with 0 just before the kill; without this reset a late
            // replay would count as a success while `why` says otherwise.
            status = -1;
            why = "the replay took longer than " + std::to_string(limit.count()) + " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::optional<std::string> text;
    if (status == 0) {
        std::error_code missing;
        const auto size = std::filesystem::file_size(file, missing);
        FILE* in = missing ? nullptr : fopen(file.c_str(), "rb");
        if (in) {
            std::string bytes(static_cast<std::size_t>(size), '\0');
            // Cuts the buffer to what was really read, in case that is less than the size asked
            // for above.
            bytes.resize(fread(bytes.data(), 1, bytes.size(), in));
            fclose(in);
            text = std::move(bytes);
        } else {
            why = "quarlow-arena wrote no replay";
        }
    } else if (why.empty()) {
        why = pid < 0 ? "cannot start quarlow-arena" : "quarlow-arena could not play the game again";
    }
    std::error_code ignored;
    // The error_code form does not throw, so a failed clean-up does not lose a replay already
    // read.
    std::filesystem::remove_all(dir, ignored);
    return text;
}

}  // namespace

// Uses Linux's /proc to find this program's own path. For /opt/q/league/quarlow-league it tries
// /opt/q/league/quarlow-arena, then /opt/q/arena/quarlow-arena, and takes the first that may be
// executed.
std::string arenaBesideThisProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (const auto& candidate : {self.parent_path() / "quarlow-arena",
                                      self.parent_path().parent_path() / "arena" / "quarlow-arena"}) {
            if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
    }
    // A name without a slash makes execvp() search PATH.
    return "quarlow-arena";
}

StoreLeague::StoreLeague(const std::string& path, std::string arena,
                         std::chrono::seconds replayLimit)
    : db_(openForReading(path)), arena_(std::move(arena)), replayLimit_(replayLimit) {}

// `read` may run twice, so it must start from nothing each time and must take the mutex itself. A
// connection lost again on the second try goes to the caller as an exception.
template <typename Read>
auto StoreLeague::reading(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const ConnectionLost&) {
        // The server restarted or the network broke: one new connection, one more try.
        std::lock_guard<std::mutex> lock(mutex_);
        // The lock ends with the catch block, before the second read() below. Retrying in here
        // would deadlock, as the ...Now() methods lock the same mutex.
        db_.reconnect();
        readOnly(db_);
    }
    return read();
}

Leaderboard StoreLeague::leaderboard() {
    return reading([this] { return leaderboardNow(); });
}

std::optional<EntryDetail> StoreLeague::entry(std::int64_t id) {
    return reading([this, id] { return entryNow(id); });
}

GamePage StoreLeague::games(const GameFilter& filter) {
    return reading([this, &filter] { return gamesNow(filter); });
}

std::optional<GameRow> StoreLeague::game(std::int64_t id) {
    return reading([this, id] { return gameNow(id); });
}

Leaderboard StoreLeague::leaderboardNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    Leaderboard board;
    Statement totals = db_.prepare("SELECT games, blocks FROM league_totals");
    totals.step();
    board.games = totals.integer(0);
    board.blocks = totals.integer(1);
    // Kept as the seats land (schema version 3), so no seat row is read here.
    Statement figures = db_.prepare(
        "SELECT entry_id, games, forfeits, score_sum, score_squares FROM entry_totals");
    std::map<std::int64_t, std::array<double, 4>> byEntry;
    while (figures.step()) {
        byEntry[figures.integer(0)] = {static_cast<double>(figures.integer(1)),
                                       static_cast<double>(figures.integer(2)), figures.real(3),
                                       figures.real(4)};
    }
    for (const EntryRow& e : readEntries(db_)) {
        // Retired entries get no row, so entryNow() cannot count on finding its entry on the
        // board.
        if (e.retired) continue;
        Standing s;
        s.entryId = e.id;
        s.name = e.label();
        s.version = e.version;
        s.state = stateName(e.state);
        const auto found = byEntry.find(e.id);
        // An entry with no figures yet keeps the default numbers of a Standing.
        if (found != byEntry.end()) {
            const auto& [n, forfeits, sum, squares] = found->second;
            s.games = static_cast<std::int64_t>(n);
            s.forfeits = static_cast<std::int64_t>(forfeits);
            // Counts each game's score as one value and uses the normal quantile, unlike the
            // per-block intervals in entryNow().
            const MeanInterval m = meanInterval(n, sum, squares);
            s.mean = m.mean;
            s.low = m.mean - m.half;
            s.high = m.mean + m.half;
        }
        board.rows.push_back(s);
    }
    // Highest mean first; the stable sort keeps entries with equal means in the order
    // readEntries() gave them.
    std::stable_sort(board.rows.begin(), board.rows.end(),
                     [](const Standing& a, const Standing& b) { return a.mean > b.mean; });
    return board;
}

std::optional<EntryDetail> StoreLeague::entryNow(std::int64_t id) {
    std::optional<EntryRow> row;
    {
        // Locked in a scope of its own because leaderboardNow() below takes the same mutex, which
        // a thread cannot lock twice. Other requests may use the connection between the two locks.
        std::lock_guard<std::mutex> lock(mutex_);
        row = readEntry(db_, id);
    }
    if (!row) return std::nullopt;
    Leaderboard board = leaderboardNow();
    std::lock_guard<std::mutex> lock(mutex_);
    EntryDetail detail;
    for (const Standing& s : board.rows)
        if (s.entryId == id) detail.standing = s;
    // Set from the entry's own row and not left to the board: a retired entry is not on the board
    // and would otherwise have no name or state.
    detail.standing.entryId = id;
    detail.standing.name = row->label();
    detail.standing.version = row->version;
    detail.standing.state = stateName(row->state);
    for (const EntryRow& e : readEntries(db_)) {
        // Entries that share a name are versions of one another, so the list includes the entry
        // asked for.
        if (e.name == row->name) detail.versions.push_back({e.id, e.version, e.label(), e.source, e.addedAt});
    }
    for (const league::Standing& s : readStandings(db_, id)) {
        detail.evidence.push_back({s.benchmark, s.blocks, s.difference, s.low, s.high,
                                   verdictWord(s.verdict)});
    }
    // The interval of its mean score per game after each block of its evaluation, over the
    // blocks' means: the games of a block share one world, so they are not independent.
    Statement blocks = db_.prepare(
        "SELECT g.block, count(*), sum(s.score) FROM games g "
        "JOIN evaluations v ON v.id = g.evaluation_id "
        "JOIN game_seats s ON s.game_id = g.id AND s.entry_id = v.entry_id "
        "WHERE v.entry_id = ? GROUP BY g.block ORDER BY g.block");
    blocks.bind(1, id);
    double n = 0, sum = 0, squares = 0;
    while (blocks.step()) {
        // Each block counts as one value however many games it has: scores 10, 20, 30 add a single
        // 20. The count is at least 1, since GROUP BY makes no empty groups.
        const double blockMean = blocks.real(2) / static_cast<double>(blocks.integer(1));
        n += 1;
        sum += blockMean;
        squares += blockMean * blockMean;
        // Recomputed from the running sums after each block. Block means 20 and 24 give n = 2, sum
        // 44, squares 976: mean 22, variance 8, and a half-width of twice Student's quantile for
        // one degree of freedom. The first block alone has an infinite width and is left out, so
        // the list starts at the second.
        const MeanInterval m = meanInterval(n, sum, squares, true);
        if (std::isfinite(m.half)) detail.narrowing.push_back({blocks.integer(0), m.mean - m.half, m.mean + m.half});
    }
    return detail;
}

GamePage StoreLeague::gamesNow(const GameFilter& filter) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto [where, values] = whereOf(filter);
    GamePage page;
    // The count and the rows use the same WHERE text and values, so the total always speaks of the
    // list being paged.
    Statement count = db_.prepare("SELECT count(*) FROM games g" + where);
    int index = 1;
    for (std::int64_t v : values) count.bind(index++, v);
    count.step();
    page.total = count.integer(0);
    // Without a fixed order, the database could show one game on two pages and leave another out.
    Statement rows = db_.prepare("SELECT g.id, g.block, g.seed FROM games g" + where +
                                 " ORDER BY g.id LIMIT ? OFFSET ?");
    index = 1;
    for (std::int64_t v : values) rows.bind(index++, v);
    // `index` goes on from the filter's values: after two of them, the limit is parameter 3 and
    // the offset 4.
    rows.bind(index++, std::int64_t{filter.limit});
    rows.bind(index, filter.offset);
    while (rows.step()) page.rows.push_back({rows.integer(0), rows.integer(1), rows.bits(2), {}});
    // One more query per game, so its cost is bounded by the filter's limit.
    for (GameRow& g : page.rows) g.seats = seatsOf(db_, g.id);
    return page;
}

std::optional<GameRow> StoreLeague::gameNow(std::int64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement row = db_.prepare("SELECT g.id, g.block, g.seed FROM games g WHERE g.id = ?");
    row.bind(1, id);
    if (!row.step()) return std::nullopt;
    GameRow game{row.integer(0), row.integer(1), row.bits(2), seatsOf(db_, id)};
    return game;
}

// Gives nothing and sets `why` when the game's arguments cannot be had, too many replays are
// running, the arena fails or its output cannot be read.
std::optional<ReplayedGame> StoreLeague::replay(std::int64_t id, std::string& why) {
    std::vector<std::string> arguments;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            arguments = replayArguments(db_, id);
        } catch (const StoreError& missing) {
            why = missing.what();
            return std::nullopt;
        }
        // Refuses at once instead of queueing. Test and increment happen under one lock, so two
        // requests cannot both take the last place.
        if (replaying_ >= MaxReplaysAtOnce) {
            why = "other games are being played again; ask again in a moment";
            return std::nullopt;
        }
        // Holds a place until the decrement after recordReplay(); a return added between the two
        // would keep that place taken.
        ++replaying_;
    }
    // The game plays outside the lock: the other pages go on meanwhile.
    std::optional<std::string> text = recordReplay(arena_, arguments, replayLimit_, why);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --replaying_;
    }
    if (!text) return std::nullopt;
    ReplayedGame replayed;
    try {
        // Parsed here for the final scores, which also keeps a truncated or malformed replay from
        // reaching the viewer's page.
        const replay::Replay read = replay::readReplay(*text);
        for (const replay::FinalRobot& r : read.end.robots) replayed.scores.push_back(r.score);
    } catch (const std::exception& bad) {
        why = std::string("the replay cannot be read: ") + bad.what();
        return std::nullopt;
    }
    replayed.replay = std::move(*text);
    return replayed;
}

}  // namespace quarlow::league::web
