#include "League.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "ArenaOptions.h"
#include "BlockPlan.h"
#include "ContentHash.h"
#include "Entries.h"
#include "GamePool.h"
#include "PrecisionPlay.h"
#include "Programs.h"
#include "Progress.h"
#include "RobotSetup.h"
#include "Schedule.h"
#include "Schema.h"
#include "Seating.h"
#include "ShellWords.h"
#include "Snapshots.h"
#include "Standings.h"
#include "StrategyRegistry.h"

namespace quarlow::league {

namespace fs = std::filesystem;

namespace {

// An evaluation is judged settled or precise only from this many blocks on: the arena's first
// round, so that a verdict is not taken on the noise of a handful of worlds.
constexpr int MinBlocksToEnd = arena::FirstRoundBlocks;

std::int64_t nextVersion(Database& db, const std::string& name) {
    Statement row = db.prepare("SELECT coalesce(max(version), 0) + 1 FROM entries WHERE name = ?");
    row.bind(1, name);
    row.step();
    return row.integer(0);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) throw LeagueError("cannot read '" + path.string() + "'");
    return bytes.str();
}

// The files of a program's directory, relative paths in order, refused past the caps; links
// and special files are refused too (a snapshot copies content, not what it points to).
std::vector<fs::path> programFiles(const fs::path& directory) {
    std::vector<fs::path> files;
    std::uintmax_t bytes = 0;
    for (const auto& item : fs::recursive_directory_iterator(directory)) {
        if (item.is_symlink())
            throw LeagueError("'" + item.path().string() +
                              "' is a link; a program's directory is copied without links");
        if (item.is_directory()) continue;
        if (!item.is_regular_file())
            throw LeagueError("'" + item.path().string() + "' is not a regular file");
        bytes += item.file_size();
        files.push_back(fs::relative(item.path(), directory));
        if (bytes > MaxProgramBytes || static_cast<int>(files.size()) > MaxProgramFiles)
            throw LeagueError("the program's directory '" + directory.string() +
                              "' holds more than " + std::to_string(MaxProgramBytes >> 20) +
                              " MiB or " + std::to_string(MaxProgramFiles) + " files");
    }
    std::sort(files.begin(), files.end());
    return files;
}

// What `add` stores of a program or a library: its hash and the archive the database keeps.
struct Snapshot {
    std::string hash;
    std::string content;
};

// Copies `directory` into the store under its content hash (once: the same content is the
// same snapshot).
Snapshot snapshotDirectory(const fs::path& directory, const fs::path& store) {
    std::vector<SnapshotFile> files;
    for (const fs::path& file : programFiles(directory)) {
        files.push_back({file.generic_string(),
                         static_cast<unsigned>(fs::status(directory / file).permissions()),
                         readFile(directory / file)});
    }
    const std::string hex = programHash(files);
    writeProgramCopy(files, (store / hex).string());
    return {hex, programArchive(files)};
}

Snapshot snapshotFile(const fs::path& file, const fs::path& store) {
    std::string bytes = readFile(file);
    const std::string hex = libraryHash(bytes);
    writeLibraryCopy(bytes, (store / (hex + ".so")).string());
    return {hex, std::move(bytes)};
}

bool isSystemPath(const std::string& path) {
    for (const char* prefix : {"/usr/", "/bin/", "/lib", "/etc/", "/sbin/"})
        if (path.rfind(prefix, 0) == 0) return true;
    return false;
}

// The program's command with the files of its directory pointing into the store, and the
// hash of the directory's snapshot. The directory is the one the sandbox would give it: that
// of the first word naming a file outside the system.
std::pair<std::string, Snapshot> snapshotProgram(const std::string& command,
                                                 const fs::path& store) {
    std::vector<std::string> words;
    try {
        words = splitCommand(command);
    } catch (const std::invalid_argument& e) {
        throw LeagueError(std::string("the command: ") + e.what());
    }
    std::optional<fs::path> directory;
    for (std::size_t i = 0; i < words.size() && !directory; ++i) {
        if (i == 0 && words[0].find('/') == std::string::npos) continue;
        std::error_code error;
        if (!fs::is_regular_file(words[i], error)) continue;
        const fs::path path = fs::canonical(words[i]);
        if (!isSystemPath(path.string())) directory = path.parent_path();
    }
    if (!directory) throw LeagueError("the command names no file of the program to copy");
    Snapshot snapshot = snapshotDirectory(*directory, store);
    for (std::string& word : words) {
        std::error_code error;
        if (!fs::is_regular_file(word, error)) continue;
        const fs::path path = fs::canonical(word);
        const fs::path inside = fs::relative(path, *directory);
        if (!inside.empty() && *inside.begin() != "..")
            word = StorePrefix + inside.generic_string();
    }
    return {shellJoined(words), std::move(snapshot)};
}

// Declares the entries in this process's registry as the arena would for a run of them
// (probing libraries, greeting programs); returns the error line, empty when all can play.
std::string prepareEntries(const std::vector<EntryRow>& entries, const std::string& store,
                           bool unsandboxed) {
    std::vector<std::string> args{"--robots", "1,2,3,4,5"};
    const std::vector<std::string> more = arenaOptionsFor(entries, store);
    args.insert(args.end(), more.begin(), more.end());
    if (unsandboxed) args.push_back("--unsandboxed");
    arena::ParsedCommand parsed = arena::parseArguments(args);
    if (parsed.action == arena::ParsedCommand::Action::Error) return parsed.error;
    return arena::prepareRobots(parsed.options);
}

std::int64_t insertEntry(Database& db, const std::string& name, std::int64_t version,
                         const char* kind, const std::string& source, const std::string& hash,
                         bool benchmark) {
    Statement insert = db.prepare(
        "INSERT INTO entries (name, version, kind, source, content_hash, benchmark, added_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id");
    insert.bind(1, name).bind(2, version).bind(3, std::string_view(kind)).bind(4, source);
    if (hash.empty())
        insert.bindNull(5);
    else
        insert.bind(5, hash);
    insert.bind(6, std::int64_t{benchmark ? 1 : 0}).bind(7, nowText());
    insert.step();
    const std::int64_t id = insert.integer(0);
    insert.reset();
    return id;
}

std::string stripped(const std::string& text) {
    const std::string prefix = "quarlow-arena: ";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

}  // namespace

std::string nowText() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::uint64_t initLeague(const std::string& path, const InitRequest& request) {
    if (request.seats < 5 || request.seats > 10)
        throw LeagueError("--seats must be 5 to 10, got " + std::to_string(request.seats));
    if (request.maxBlocks < 2)
        throw LeagueError("--max-blocks must be at least 2, got " +
                          std::to_string(request.maxBlocks));
    if (request.precision && !(*request.precision > 0.0))
        throw LeagueError("--precision must be above 0");
    const bool postgres = isPostgresUrl(path);
    if (!postgres && fs::exists(path))
        throw LeagueError("'" + path + "' exists already; a league is made in a new file");
    const std::uint64_t seed = request.seed ? *request.seed : arena::drawRunSeed();
    Database db(path, Database::Mode::CreateIfMissing);
    if (postgres && !isEmptyDatabase(db))
        throw LeagueError("the database '" + shownLocation(path) +
                          "' holds tables already; a league is made in an empty database");
    migrate(db);
    Transaction transaction(db);
    Statement league = db.prepare(
        "INSERT INTO league (id, seed_key, seats, max_blocks, precision, created_at) "
        "VALUES (1, ?, ?, ?, ?, ?)");
    league.bindBits(1, seed)
        .bind(2, std::int64_t{request.seats})
        .bind(3, std::int64_t{request.maxBlocks});
    if (request.precision)
        league.bind(4, *request.precision);
    else
        league.bindNull(4);
    league.bind(5, nowText());
    league.run();
    for (const char* word : {"1", "2", "3", "4", "5"})
        insertEntry(db, arena::strategyOf(word).name, 1, "builtin", word, "", true);
    transaction.commit();
    return seed;
}

EntryRow addEntry(Database& db, const AddRequest& request) {
    if (const std::string problem = StrategyRegistry::nameProblem(request.name); !problem.empty())
        throw LeagueError(problem);
    const std::int64_t version = nextVersion(db, request.name);
    EntryRow entry;
    entry.name = request.name;
    entry.version = static_cast<int>(version);
    const fs::path store = storeDirectory(db);
    fs::create_directories(store);
    Snapshot snapshot;
    switch (request.kind) {
        case AddRequest::Kind::Strategy: {
            const Strategy* strategy = StrategyRegistry::instance().lookup(request.what);
            if (!strategy) throw LeagueError("no strategy '" + request.what + "' in this build");
            entry.kind = "strategy";
            entry.source = arena::wordOf(*strategy);
            break;
        }
        case AddRequest::Kind::Program: {
            entry.kind = "program";
            std::tie(entry.source, snapshot) = snapshotProgram(request.what, store);
            break;
        }
        case AddRequest::Kind::Library: {
            std::error_code error;
            if (!fs::is_regular_file(request.what, error))
                throw LeagueError("no library file '" + request.what + "'");
            entry.kind = "library";
            snapshot = snapshotFile(request.what, store);
            entry.source = entry.name;  // the library's strategy of that name
            break;
        }
    }
    entry.contentHash = snapshot.hash;
    if (entry.kind != "strategy" && StrategyRegistry::instance().lookup(arenaWord(entry)) &&
        entry.kind != "library")
        throw LeagueError("'" + arenaWord(entry) + "' is the name of a strategy of this build");
    if (const std::string problem = prepareEntries({entry}, store, request.unsandboxed);
        !problem.empty())
        throw LeagueError(stripped(problem));
    if (entry.kind == "library" && !StrategyRegistry::instance().lookup(entry.name))
        throw LeagueError("the library has no strategy named " + entry.name);
    Transaction transaction(db);
    if (!snapshot.hash.empty())
        storeSnapshot(db, snapshot.hash, entry.kind.c_str(), snapshot.content);
    entry.id = insertEntry(db, entry.name, version, entry.kind.c_str(), entry.source,
                           entry.contentHash, request.benchmark);
    transaction.commit();
    return *readEntry(db, entry.id);
}

EntryRow entryNamed(Database& db, const std::string& name) {
    std::string base = name;
    std::optional<std::int64_t> version;
    if (const std::size_t at = name.rfind(" v"); at != std::string::npos) {
        base = name.substr(0, at);
        try {
            version = std::stoll(name.substr(at + 2));
        } catch (const std::exception&) {
            throw LeagueError("'" + name + "' is not NAME or NAME vN");
        }
    }
    Statement row =
        db.prepare(version ? "SELECT id FROM entries WHERE name = ? AND version = ?"
                           : "SELECT id FROM entries WHERE name = ? ORDER BY version DESC LIMIT 1");
    row.bind(1, base);
    if (version) row.bind(2, *version);
    if (!row.step()) throw LeagueError("no entry '" + name + "' in the league");
    return *readEntry(db, row.integer(0));
}

EntryRow promoteEntry(Database& db, const std::string& name) {
    const EntryRow entry = entryNamed(db, name);
    if (entry.retired) throw LeagueError(entry.label() + " is retired");
    Statement update = db.prepare("UPDATE entries SET benchmark = 1 WHERE id = ?");
    update.bind(1, entry.id);
    update.run();
    return *readEntry(db, entry.id);
}

EntryRow retireEntry(Database& db, const std::string& name) {
    const EntryRow entry = entryNamed(db, name);
    Statement update = db.prepare("UPDATE entries SET retired = 1 WHERE id = ?");
    update.bind(1, entry.id);
    update.run();
    return *readEntry(db, entry.id);
}

namespace {

// One candidate's evaluation, played block after block.
class Evaluation {
public:
    Evaluation(Database& db, const PlanRow& plan, const EntryRow& candidate,
               const RunRequest& request)
        : db_(db),
          plan_(plan),
          candidate_(candidate),
          request_(request),
          insertBlock_(db.prepare("INSERT INTO blocks (evaluation_id, block, world_seed, "
                                  "finished_at) VALUES (?, ?, ?, ?)")),
          insertGame_(db.prepare("INSERT INTO games (evaluation_id, block, candidate_seat, seed, "
                                 "stalled, remaining_sum) VALUES (?, ?, ?, ?, ?, ?) RETURNING id")),
          insertSeat_(db.prepare("INSERT INTO game_seats (game_id, seat, entry_id, score, hp, "
                                 "alive, turns, forfeit) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")) {
        evaluationId_ = begin();
        pool_ = poolOf(db_, candidate_.id);
        for (std::int64_t id : pool_) words_[id] = arenaWord(*readEntry(db_, id));
        words_[candidate_.id] = arenaWord(candidate_);
        blocks_ = blocksOf(db_, candidate_.id);
        tally_.emplace(candidate_.id, pool_);
        for (const auto& [number, block] : blocks_) tally_->add(block);
    }

    RunEnd play();

private:
    std::int64_t begin();
    std::optional<EvaluationState> ending() const;
    std::string why(EvaluationState state) const;
    void commit(std::int64_t block, const std::vector<GameOutcome>& games);
    void flush();
    void end(EvaluationState state);
    arena::LineUp wordsOf(const std::vector<std::int64_t>& seats) const {
        arena::LineUp words;
        for (std::int64_t id : seats) words.push_back(words_.at(id));
        return words;
    }
    std::vector<std::int64_t> seatsOf(std::int64_t block, int game) const {
        return gameSeats(blockBenchmarks(plan_.seedKey, block, plan_.seats, pool_), candidate_.id,
                         game);
    }
    bool playRound(std::int64_t first, int count);

    Database& db_;
    const PlanRow& plan_;
    EntryRow candidate_;
    const RunRequest& request_;
    Statement insertBlock_, insertGame_, insertSeat_;
    std::int64_t evaluationId_ = 0;
    std::vector<std::int64_t> pool_;
    std::map<std::int64_t, std::string> words_;
    BlockMap blocks_;
    std::optional<StandingTally> tally_;  // made once the pool is read
    // The transaction that stores the blocks finished since it began, whole; it ends at most
    // GroupFor after it began, when the evaluation ends, and with each round.
    std::optional<Transaction> open_;
    std::chrono::steady_clock::time_point openedAt_;
    std::vector<std::int64_t> unflushed_;  // blocks stored in open_, in order
};

// How long the blocks finished one after another share one transaction: a commit waits for the
// disk, which would cost more than the games of a block, and a stop loses at most this much
// play, which the next run plays again exactly.
constexpr std::chrono::milliseconds GroupFor{100};

std::int64_t Evaluation::begin() {
    Statement existing = db_.prepare("SELECT id FROM evaluations WHERE entry_id = ?");
    existing.bind(1, candidate_.id);
    if (existing.step()) return existing.integer(0);
    Statement benchmarks =
        db_.prepare("SELECT count(*) FROM entries WHERE benchmark = 1 AND retired = 0 AND id != ?");
    benchmarks.bind(1, candidate_.id);
    benchmarks.step();
    if (benchmarks.integer(0) == 0)
        throw LeagueError(candidate_.label() + " has no benchmark to play against: promote one");
    Transaction transaction(db_);
    Statement insert = db_.prepare(
        "INSERT INTO evaluations (entry_id, started_at) VALUES (?, ?) RETURNING id");
    insert.bind(1, candidate_.id).bind(2, nowText());
    insert.step();
    const std::int64_t id = insert.integer(0);
    insert.reset();
    // The pool is the benchmarks of this moment, kept with the evaluation for good.
    Statement pool = db_.prepare(
        "INSERT INTO evaluation_pool (evaluation_id, position, entry_id) "
        "SELECT ?, row_number() OVER (ORDER BY id) - 1, id FROM entries "
        "WHERE benchmark = 1 AND retired = 0 AND id != ?");
    pool.bind(1, id).bind(2, candidate_.id);
    pool.run();
    transaction.commit();
    return id;
}

std::optional<EvaluationState> Evaluation::ending() const {
    const int played = static_cast<int>(blocks_.size());
    if (played >= MinBlocksToEnd) {
        const std::vector<Standing> standings = tally_->standings();
        if (!standings.empty() &&
            std::all_of(standings.begin(), standings.end(), [](const Standing& standing) {
                return standing.verdict != Standing::Verdict::NotEstablished;
            }))
            return EvaluationState::Settled;
        if (plan_.precision && tally_->halfWidth() <= *plan_.precision)
            return EvaluationState::Precision;
    }
    if (played >= plan_.maxBlocks) return EvaluationState::Cap;
    return std::nullopt;
}

std::string Evaluation::why(EvaluationState state) const {
    const std::string blocks =
        std::to_string(blocks_.size()) + " blocks (" +
        std::to_string(blocks_.size() * static_cast<std::size_t>(plan_.seats)) + " games)";
    switch (state) {
        case EvaluationState::Settled:
            return candidate_.label() + ": settled after " + blocks +
                   ", every comparison with a benchmark established";
        case EvaluationState::Precision:
            return candidate_.label() + ": precision reached after " + blocks +
                   ", its mean score known to within " +
                   std::to_string(*plan_.precision).substr(0, 6) + " points";
        case EvaluationState::Cap:
            return candidate_.label() + ": the cap of " + std::to_string(plan_.maxBlocks) +
                   " blocks reached, " + blocks;
        default: return candidate_.label() + ": stopped after " + blocks + "; run again to go on";
    }
}

void Evaluation::commit(std::int64_t block, const std::vector<GameOutcome>& games) {
    if (!open_) {
        open_.emplace(db_);
        openedAt_ = std::chrono::steady_clock::now();
    }
    insertBlock_.bind(1, evaluationId_)
        .bind(2, block)
        .bindBits(3, blockWorldSeed(plan_.seedKey, block))
        .bind(4, nowText());
    insertBlock_.run();
    BlockScores& scores = blocks_[block];
    for (int game = 0; game < plan_.seats; ++game) {
        const GameOutcome& outcome = games[static_cast<std::size_t>(game)];
        insertGame_.bind(1, evaluationId_)
            .bind(2, block)
            .bind(3, std::int64_t{game})
            .bindBits(4, blockGameSeed(plan_.seedKey, block, game))
            .bind(5, std::int64_t{outcome.stalled ? 1 : 0})
            .bind(6, std::int64_t{outcome.remainingSum});
        insertGame_.step();
        const std::int64_t gameId = insertGame_.integer(0);
        insertGame_.reset();
        const std::vector<std::int64_t> seats = seatsOf(block, game);
        for (std::size_t seat = 0; seat < seats.size(); ++seat) {
            const RobotOutcome& robot = outcome.robots[seat];
            insertSeat_.bind(1, gameId)
                .bind(2, static_cast<std::int64_t>(seat))
                .bind(3, seats[seat])
                .bind(4, std::int64_t{robot.score})
                .bind(5, std::int64_t{robot.hp})
                .bind(6, std::int64_t{robot.alive ? 1 : 0})
                .bind(7, std::int64_t{robot.turns})
                .bind(8, robot.forfeit);
            insertSeat_.run();
            addSeat(scores, candidate_.id, game, seats[seat], robot.score);
        }
    }
    tally_->add(scores);
    unflushed_.push_back(block);
    if (std::chrono::steady_clock::now() - openedAt_ >= GroupFor) flush();
}

void Evaluation::flush() {
    if (!open_) return;
    open_->commit();
    open_.reset();
    for (std::int64_t block : unflushed_) {
        if (request_.afterBlock) request_.afterBlock(candidate_.id, block);
    }
    unflushed_.clear();
}

void Evaluation::end(EvaluationState state) {
    Statement update = db_.prepare("UPDATE evaluations SET ended = ?, ended_at = ? WHERE id = ?");
    update.bind(1, std::string_view(stateName(state))).bind(2, nowText()).bind(3, evaluationId_);
    update.run();
}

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

// Plays blocks first .. first + count - 1, committing each whole block in order and ending
// the evaluation as soon as the blocks stored end it; false when stopped or a game was lost.
bool Evaluation::playRound(std::int64_t first, int count) {
    const int seats = plan_.seats;
    std::map<std::int64_t, std::vector<std::optional<GameOutcome>>> pending;
    std::int64_t nextCommit = first;
    bool ended = false;
    std::optional<std::string> lost;
    arena::PoolSettings settings{
        count * seats, std::max(1, request_.jobs), std::chrono::seconds(600),
        [&] { return ended || lost || (request_.stopRequested && request_.stopRequested()); }};
    settings.callTimeout = std::chrono::milliseconds(1000);
    settings.programStartTimeout = std::chrono::milliseconds(11000);
    settings.programCallTimeout = std::chrono::milliseconds(3000);
    settings.atChildEnd = arena::endPrograms;
    arena::ProgressLine progress(std::cerr, request_.progress, count * seats);
    arena::runGames(
        settings,
        [&](int index) {
            const std::int64_t block = first + index / seats;
            const int game = index % seats;
            return playLeagueGame(wordsOf(seatsOf(block, game)),
                                  blockGameSeed(plan_.seedKey, block, game));
        },
        [&](const arena::GameResult& result) {
            if (ended || lost) return;
            const std::int64_t block = first + result.game / seats;
            const int game = result.game % seats;
            if (!result.outcome) {
                // A game killed because the run was asked to stop is no fault of the game.
                if (request_.stopRequested && request_.stopRequested()) return;
                lost = "game " + std::to_string(game) + " of block " + std::to_string(block) +
                       " (seed " + std::to_string(blockGameSeed(plan_.seedKey, block, game)) +
                       ") gave no result: " + result.error;
                return;
            }
            auto& games = pending[block];
            games.resize(static_cast<std::size_t>(seats));
            games[static_cast<std::size_t>(game)] = *result.outcome;
            while (!ended && pending.count(nextCommit) &&
                   std::all_of(pending[nextCommit].begin(), pending[nextCommit].end(),
                               [](const auto& outcome) { return outcome.has_value(); })) {
                std::vector<GameOutcome> whole;
                for (auto& outcome : pending[nextCommit]) whole.push_back(std::move(*outcome));
                commit(nextCommit, whole);
                pending.erase(nextCommit);
                ++nextCommit;
                ended = ending().has_value();
                if (ended) flush();
            }
        },
        [&](int done) { progress.update(done); });
    progress.finish();
    flush();
    if (lost) throw LeagueError(candidate_.label() + ": " + *lost + "; the block is not stored");
    return nextCommit == first + count || ended;
}

RunEnd Evaluation::play() {
    while (true) {
        if (const std::optional<EvaluationState> state = ending()) {
            end(*state);
            return {*readEntry(db_, candidate_.id), *state, static_cast<int>(blocks_.size()),
                    why(*state)};
        }
        const std::int64_t first = static_cast<std::int64_t>(blocks_.size());
        // One round of every block left: the pool keeps its jobs busy and shares its forks
        // across many games, and once the blocks stored end the evaluation it starts no more
        // games and kills those in progress, whose results are never stored.
        const int count = static_cast<int>(plan_.maxBlocks - first);
        if (!playRound(first, count))
            return {candidate_, EvaluationState::Running, static_cast<int>(blocks_.size()),
                    why(EvaluationState::Running)};
    }
}

}  // namespace

std::vector<RunEnd> runLeague(Database& db, const RunRequest& request) {
    const PlanRow plan = readPlan(db);
    std::vector<EntryRow> candidates, needed;
    for (const EntryRow& entry : readEntries(db)) {
        if (!entry.retired) needed.push_back(entry);
        if (!entry.benchmark && !entry.retired &&
            (entry.state == EvaluationState::None || entry.state == EvaluationState::Running))
            candidates.push_back(entry);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const EntryRow& a, const EntryRow& b) { return a.id < b.id; });
    std::vector<RunEnd> ends;
    if (candidates.empty()) return ends;
    // Pools of evaluations begun earlier may hold entries retired since.
    for (const EntryRow& candidate : candidates)
        for (std::int64_t id : poolOf(db, candidate.id)) needed.push_back(*readEntry(db, id));
    materialiseSnapshots(db, needed);
    if (const std::string problem = prepareEntries(needed, storeDirectory(db), request.unsandboxed);
        !problem.empty())
        throw LeagueError(stripped(problem));
    for (const EntryRow& candidate : candidates) {
        Evaluation evaluation(db, plan, candidate, request);
        ends.push_back(evaluation.play());
        if (ends.back().state == EvaluationState::Running) break;  // stopped
    }
    arena::endPrograms();
    return ends;
}

}  // namespace quarlow::league
