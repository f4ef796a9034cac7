/*
 * Makes a league database, adds entries to it, promotes or retires them, and runs the evaluations
 * still open. An added program or library is first copied into the store under its content hash,
 * then prepared in this process as the arena would prepare it, and its row is inserted last, so an
 * entry that cannot play is never listed. A run repeats the preparation for the entries it needs
 * and hands the candidates to the worker. The strategy registry is shared by these steps, so the
 * order of lookups and preparation matters. Refusals are thrown as LeagueError.
 */
#include "League.h"

#include <unistd.h>

#include <algorithm>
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
#include "Programs.h"
#include "RobotSetup.h"
#include "Schedule.h"
#include "Schema.h"
#include "ShellWords.h"
#include "Snapshots.h"
#include "Standings.h"
#include "StrategyRegistry.h"
#include "Worker.h"

namespace quarlow::league {

namespace fs = std::filesystem;

namespace {

// How often an add tries the next version when adds of the same name store theirs at once.
constexpr int AddAttempts = 10;

// A new name gets 1, and a name with versions 1 and 3 gets 4. Retired entries keep their rows and
// so still count. The number is a proposal until a row with it is committed.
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
    // A failed open leaves its mark on `in`, so it is caught here, while an empty file gives an
    // empty string.
    if (!in) throw LeagueError("cannot read '" + path.string() + "'");
    return bytes.str();
}

// The files of a program's directory, relative paths in order, refused past the caps; links
// and special files are refused too (a snapshot copies content, not what it points to).
std::vector<fs::path> programFiles(const fs::path& directory) {
    std::vector<fs::path> files;
    std::uintmax_t bytes = 0;
    for (const auto& item : fs::recursive_directory_iterator(directory)) {
        // This test comes first because the two below follow a link and would report on its
        // target.
        if (item.is_symlink())
            throw LeagueError("'" + item.path().string() +
                              "' is a link; a program's directory is copied without links");
        if (item.is_directory()) continue;
        if (!item.is_regular_file())
            throw LeagueError("'" + item.path().string() + "' is not a regular file");
        // The caps are checked after each file, so the walk of a huge tree stops early. A
        // directory exactly at both caps passes.
        bytes += item.file_size();
        files.push_back(fs::relative(item.path(), directory));
        if (bytes > MaxProgramBytes || static_cast<int>(files.size()) > MaxProgramFiles)
            throw LeagueError("the program's directory '" + directory.string() +
                              "' holds more than " + std::to_string(MaxProgramBytes >> 20) +
                              " MiB or " + std::to_string(MaxProgramFiles) + " files");
    }
    // Directory iteration has no specified order. Sorting hands the same tree to the hash in the
    // same order each time.
    std::sort(files.begin(), files.end());
    return files;
}

// What `add` stores of a program or a library: its hash and the archive the database keeps.
struct Snapshot {
    // Both fields stay empty for a strategy of the build, which has nothing to copy.
    std::string hash;
    std::string content;
};

// Copies `directory` into the store under its content hash (once: the same content is the
// same snapshot).
Snapshot snapshotDirectory(const fs::path& directory, const fs::path& store) {
    // Each file is read once, and the hash, the store's copy and the archive are all made from
    // these bytes. They agree even if the directory is edited meanwhile.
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
    // The hash and the copy need the bytes, so both come before the move in the return.
    const std::string hex = libraryHash(bytes);
    writeLibraryCopy(bytes, (store / (hex + ".so")).string());
    return {hex, std::move(bytes)};
}

bool isSystemPath(const std::string& path) {
    // "/lib" has no closing slash, so paths under /lib64 match too.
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
        // A first word without a slash is a command the shell would look up in PATH, so a file of
        // that name in the current directory does not choose the directory. For "python3
        // bot/main.py" the second word decides, giving bot.
        if (i == 0 && words[0].find('/') == std::string::npos) continue;
        std::error_code error;
        if (!fs::is_regular_file(words[i], error)) continue;
        // Links are resolved before the test, so a local link to an interpreter under /usr/ counts
        // as a system file and the search goes on.
        const fs::path path = fs::canonical(words[i]);
        if (!isSystemPath(path.string())) directory = path.parent_path();
    }
    if (!directory) throw LeagueError("the command names no file of the program to copy");
    Snapshot snapshot = snapshotDirectory(*directory, store);
    // The second pass rewrites each word that names a file in the chosen directory. With directory
    // /work/bot, /work/bot/lib/a.py becomes {store}/lib/a.py, while /work/x.py is ../x.py relative
    // to it and stays as it was.
    for (std::string& word : words) {
        std::error_code error;
        if (!fs::is_regular_file(word, error)) continue;
        const fs::path path = fs::canonical(word);
        const fs::path inside = fs::relative(path, *directory);
        if (!inside.empty() && *inside.begin() != "..")
            word = StorePrefix + inside.generic_string();
    }
    // The words are quoted again as they are joined, so that programCommand's split gives back the
    // same words, blanks included.
    return {shellJoined(words), std::move(snapshot)};
}

// Declares the entries in this process's registry as the arena would for a run of them
// (probing libraries, greeting programs); returns the error line, empty when all can play.
std::string prepareEntries(const std::vector<EntryRow>& entries, const std::string& store,
                           bool unsandboxed) {
    // The five words are those of the built-in entries. The entries to be prepared come in through
    // the options appended next.
    std::vector<std::string> args{"--robots", "1,2,3,4,5"};
    const std::vector<std::string> more = arenaOptionsFor(entries, store);
    args.insert(args.end(), more.begin(), more.end());
    if (unsandboxed) args.push_back("--unsandboxed");
    // An error can come from reading the options or from preparing the robots, and both reach the
    // caller as a line of text.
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
    // Entries without a snapshot, built-ins and strategies, store NULL rather than an empty hash.
    if (hash.empty())
        insert.bindNull(5);
    else
        insert.bind(5, hash);
    insert.bind(6, std::int64_t{benchmark ? 1 : 0}).bind(7, nowText());
    insert.step();
    // The id comes from the insert's own RETURNING row, so it has to be read before the statement
    // is reset.
    const std::int64_t id = insert.integer(0);
    insert.reset();
    return id;
}

// Arena errors can start with that program's name. It is cut so the text can serve as a
// LeagueError message; other text passes unchanged.
std::string stripped(const std::string& text) {
    const std::string prefix = "quarlow-arena: ";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

}  // namespace

// UTC with fixed-width fields, largest unit first, so for four-digit years the order of the texts
// is the order of the times.
std::string nowText() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The request is checked before the database is opened, so a refused one leaves no new file
// behind.
std::uint64_t initLeague(const std::string& path, const InitRequest& request) {
    if (request.seats < 5 || request.seats > 10)
        throw LeagueError("--seats must be 5 to 10, got " + std::to_string(request.seats));
    if (request.maxBlocks < 2)
        throw LeagueError("--max-blocks must be at least 2, got " +
                          std::to_string(request.maxBlocks));
    // Written as a negation so that NaN, which compares false with everything, is refused too.
    if (request.precision && !(*request.precision > 0.0))
        throw LeagueError("--precision must be above 0");
    const bool postgres = isPostgresUrl(path);
    // The file test must precede the opening below, which would create the file. A PostgreSQL
    // database can be judged empty only once connected, but still before migrate adds its tables.
    if (!postgres && fs::exists(path))
        throw LeagueError("'" + path + "' exists already; a league is made in a new file");
    const std::uint64_t seed = request.seed ? *request.seed : arena::drawRunSeed();
    Database db(path, Database::Mode::CreateIfMissing);
    if (postgres && !isEmptyDatabase(db))
        throw LeagueError("the database '" + shownLocation(path) +
                          "' holds tables already; a league is made in an empty database");
    migrate(db);
    // The league's row and its five built-in entries are committed together, so a failure between
    // them leaves neither.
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
    // The built-ins start as benchmarks, so the first candidate already has opponents.
    for (const char* word : {"1", "2", "3", "4", "5"})
        insertEntry(db, arena::strategyOf(word).name, 1, "builtin", word, "", true);
    transaction.commit();
    return seed;
}

EntryRow addEntry(Database& db, const AddRequest& request) {
    if (const std::string problem = StrategyRegistry::nameProblem(request.name); !problem.empty())
        throw LeagueError(problem);
    // This version is provisional. It gives the entry a word to be prepared under, such as Py-v2,
    // and is read again when the row is stored.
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
            // The registry's own word is stored, not the text of the request, as arenaWord later
            // returns the source unchanged. The entry's name is just its label in the league.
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
    // This must be asked before prepareEntries, which declares a program under the same word and
    // would make the lookup succeed. A strategy is exempt because its word is meant to be found.
    if (entry.kind != "strategy" && StrategyRegistry::instance().lookup(arenaWord(entry)) &&
        entry.kind != "library")
        throw LeagueError("'" + arenaWord(entry) + "' is the name of a strategy of this build");
    // Preparation runs before any transaction is open. If it fails the database is untouched,
    // though the snapshot's copy is already in the store.
    if (const std::string problem = prepareEntries({entry}, store, request.unsandboxed);
        !problem.empty())
        throw LeagueError(stripped(problem));
    // The lookup has meaning only after preparation has loaded the library. The entry's name must
    // match a strategy's, since that is the word it plays under.
    if (entry.kind == "library" && !StrategyRegistry::instance().lookup(entry.name))
        throw LeagueError("the library has no strategy named " + entry.name);
    // The version is read again in the transaction that stores it: another add of the name
    // (on another machine, say) may have stored this one meanwhile, and on PostgreSQL two
    // such transactions may still read the same one, of which the unique key then refuses all
    // but one; that one is tried again with the next version.
    for (int attempt = 1;; ++attempt) {
        // The transaction lives inside the try block, so it is destroyed before the handler runs
        // and each attempt begins with a new one.
        try {
            Transaction transaction(db);
            entry.version = static_cast<int>(nextVersion(db, request.name));
            // The content goes in with the entry's row, so no committed entry points at a snapshot
            // the database lacks.
            if (!snapshot.hash.empty())
                storeSnapshot(db, snapshot.hash, entry.kind.c_str(), snapshot.content);
            entry.id = insertEntry(db, entry.name, entry.version, entry.kind.c_str(),
                                   entry.source, entry.contentHash, request.benchmark);
            transaction.commit();
            return *readEntry(db, entry.id);
        } catch (const UniqueViolation&) {
            // The tenth clash ends the loop with an error. Earlier ones fall through to the next
            // attempt, which reads the version afresh.
            if (attempt == AddAttempts)
                throw LeagueError("other adds of " + request.name + " stored each version " +
                                  "this one tried, " + std::to_string(AddAttempts) +
                                  " times; add it again");
        }
    }
}

EntryRow entryNamed(Database& db, const std::string& name) {
    std::string base = name;
    std::optional<std::int64_t> version;
    // "Py v2" asks for version 2 of Py, and plain "Py" for its newest version, retired or not. The
    // last " v" is the one that splits.
    if (const std::size_t at = name.rfind(" v"); at != std::string::npos) {
        base = name.substr(0, at);
        try {
            // stoll throws one exception for text that is no number and another for a number too
            // large; the handler turns both into the same message.
            version = std::stoll(name.substr(at + 2));
        } catch (const std::exception&) {
            throw LeagueError("'" + name + "' is not NAME or NAME vN");
        }
    }
    Statement row =
        db.prepare(version ? "SELECT id FROM entries WHERE name = ? AND version = ?"
                           : "SELECT id FROM entries WHERE name = ? ORDER BY version DESC LIMIT 1");
    row.bind(1, base);
    // The statement has a second parameter only when a version was given.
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
    // Read again, because `entry` still holds the flags from before the update.
    return *readEntry(db, entry.id);
}

EntryRow retireEntry(Database& db, const std::string& name) {
    const EntryRow entry = entryNamed(db, name);
    // The row is marked, not deleted: stored games and the pools of evaluations already begun
    // refer to it by id. Retiring an entry twice changes nothing more.
    Statement update = db.prepare("UPDATE entries SET retired = 1 WHERE id = ?");
    update.bind(1, entry.id);
    update.run();
    return *readEntry(db, entry.id);
}

std::vector<RunEnd> runLeague(Database& db, const RunRequest& request) {
    const PlanRow plan = readPlan(db);
    std::vector<EntryRow> candidates, needed;
    for (const EntryRow& entry : readEntries(db)) {
        if (!entry.retired) needed.push_back(entry);
        // Running is accepted beside None so that an evaluation already begun is carried on. One
        // that has ended is not taken up again.
        if (!entry.benchmark && !entry.retired &&
            (entry.state == EvaluationState::None || entry.state == EvaluationState::Running))
            candidates.push_back(entry);
    }
    // Rising id makes the order independent of how readEntries sorts its rows.
    std::sort(candidates.begin(), candidates.end(),
              [](const EntryRow& a, const EntryRow& b) { return a.id < b.id; });
    // With nothing to evaluate, no library is loaded and no program started.
    if (candidates.empty()) return {};
    // Pools of evaluations begun earlier may hold entries retired since.
    for (const EntryRow& candidate : candidates)
        for (std::int64_t id : poolOf(db, candidate.id)) needed.push_back(*readEntry(db, id));
    // The files must be in place before preparation opens them by path. `needed` may name an entry
    // several times by now; arenaOptionsFor declares each id once.
    materialiseSnapshots(db, needed);
    if (const std::string problem = prepareEntries(needed, storeDirectory(db), request.unsandboxed);
        !problem.empty())
        throw LeagueError(stripped(problem));
    // The result is held in a variable so that the programs started by the preparation can be
    // ended after the last game and before returning.
    std::vector<RunEnd> ends = runWorker(db, plan, candidates, request);
    arena::endPrograms();
    return ends;
}

}  // namespace quarlow::league
