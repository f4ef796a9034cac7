// quarlow-league: a league that remembers. One league is one database, a SQLite file (and the
// store of snapshots beside it) or a PostgreSQL database that many machines share; each command
// opens it, does one thing and closes it. See usage() and
// docs/league.md.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "ArenaOptions.h"
#include "Entries.h"
#include "ExitStatus.h"
#include "League.h"
#include "LeagueRead.h"
#include "ProcessGroup.h"
#include "StopSignals.h"
#ifdef QUARLOW_LEAGUE_SERVE
#include "Serve.h"
#include "StoreLeague.h"
#endif

namespace {

using namespace quarlow::league;

// Turns a command line into one league operation and an exit status. main looks up the first word
// in a table of handlers, readWords sorts the words after it into positional ones and options, and
// the handler reads from them what it needs. Handlers share no state except through the league's
// database, which each of them reaches by the location dbPath gives. Results go to stdout. A
// failure travels as an exception up to main, which writes it to stderr and picks the status:
// UsageStatus for a UsageError, ErrorStatus for other standard exceptions.
const char* const Prefix = "quarlow-league: ";

// The defaults quoted here are written again where they are read (quarlow-league.db in dbPath, 60
// in run), so a change has to be made in both places. The serve lines are compiled under the same
// macro as its handler and its table entry, which keeps the help in step with the commands that
// exist.
std::string usage() {
    return "usage: quarlow-league COMMAND [--db FILE|URL] [options]\n"
           "  init [--seed N] [--seats 5..10] [--max-blocks N] [--precision P]\n"
           "      make a league: its seed key (printed), its plan, the five built-ins as "
           "benchmarks\n"
           "  add NAME (--program COMMAND | --load LIBRARY | --strategy TYPE) [--benchmark]\n"
           "      store the next version of NAME (a snapshot: later edits change nothing)\n"
           "  run [--jobs N] [--lease SECONDS]\n"
           "      play every evaluation that has not ended, beside any other runs on the league\n"
           "      (a claim on blocks not renewed for SECONDS, default 60, is another run's)\n"
           "  status              the standings\n"
           "  promote NAME        make NAME (or 'NAME vN') a benchmark of later candidates\n"
           "  retire NAME         take NAME out of later pools and of the run\n"
           "  replay GAME         print the quarlow-arena command that plays stored game GAME "
           "again\n"
#ifdef QUARLOW_LEAGUE_SERVE
           "  serve [--listen HOST:PORT]\n"
           "      the standings as pages over HTTP, read-only (default 127.0.0.1:8080)\n"
#endif
           "--db FILE: the league's SQLite database (default quarlow-league.db), or --db URL:\n"
           "a PostgreSQL one (postgresql://...); --cache DIR: where a PostgreSQL league's\n"
           "snapshots are played from (default ~/.cache/quarlow-league); --unsandboxed: run\n"
           "robot programs outside the sandbox (add and run).\n";
}

// A mistake in the command line, as opposed to a failure of the work itself. It derives from
// std::runtime_error, so main must catch it before std::exception, or it would end with the
// general error status.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command's words: positional ones in order, options by name (a flag maps to "").
struct Words {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;

    // A flag is stored with an empty value, which get cannot tell from an absent option, so
    // presence has to be asked here.
    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string get(const std::string& name, const std::string& otherwise = {}) const {
        const auto found = options.find(name);
        return found == options.end() ? otherwise : found->second;
    }
};

Words readWords(int argc, char** argv) {
    // The options of all commands together: a word is checked against this table, not against the
    // command it follows. The bool decides whether the next word is consumed as a value.
    static const std::map<std::string, bool> known{
        // option, takes a value
        {"--db", true},         {"--seed", true},         {"--seats", true},
        {"--max-blocks", true}, {"--precision", true},    {"--program", true},
        {"--load", true},       {"--strategy", true},     {"--benchmark", false},
        {"--jobs", true},       {"--unsandboxed", false}, {"--help", false},
        {"--listen", true},     {"--cache", true},      {"--lease", true}};
    Words words;
    // Starts at 2 because argv[0] is the program and argv[1] the command, which main has already
    // taken.
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--", 0) != 0) {
            words.positional.push_back(word);
            continue;
        }
        const auto option = known.find(word);
        if (option == known.end())
            throw UsageError("unknown option '" + word + "'; try 'quarlow-league --help'");
        if (option->second && i + 1 >= argc) throw UsageError(word + " needs a value");
        // The value is the next word whatever it looks like, so in "--seed -1" the "-1" is the
        // value and is left for the command to judge. An option given twice keeps its last value.
        words.options[word] = option->second ? argv[++i] : "";
    }
    return words;
}

// Returns `otherwise` only when the option is absent; a value that is present but malformed
// throws. Range limits are left to the callers.
long long number(const Words& words, const std::string& name, long long otherwise) {
    if (!words.has(name)) return otherwise;
    const std::string text = words.get(name);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Three separate refusals: an empty text, where strtoll stops at once on the terminator and
    // would pass as 0; trailing characters, as in "12x", where end points at the x; and a value
    // outside long long, which shows only in errno, hence its reset before the call.
    if (text.empty() || *end != '\0' || errno != 0)
        throw UsageError(name + " must be a whole number, got '" + text + "'");
    return value;
}

std::string dbPath(const Words& words) { return words.get("--db", "quarlow-league.db"); }

// The league of --db, its snapshots played from --cache when given.
Database openFor(const Words& words) {
    // The cache directory is set on the open database before anyone uses it, so handlers that play
    // or store snapshots should open through here and not call openLeague themselves.
    Database db = openLeague(dbPath(words));
    if (words.has("--cache")) db.setSnapshotCache(words.get("--cache"));
    return db;
}

// All the options are parsed before initLeague is called, so a malformed one is reported without a
// league having been made.
int init(const Words& words) {
    InitRequest request;
    if (words.has("--seed")) {
        char* end = nullptr;
        const std::string text = words.get("--seed");
        errno = 0;
        request.seed = std::strtoull(text.c_str(), &end, 10);
        // The minus sign needs its own test because strtoull accepts it and wraps around: "-1"
        // would read as 18446744073709551615.
        if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-')
            throw UsageError("--seed must be a number from 0 to 18446744073709551615");
    }
    request.seats = static_cast<int>(number(words, "--seats", 5));
    request.maxBlocks = static_cast<int>(number(words, "--max-blocks", 200));
    // Without the option, request.precision keeps the value InitRequest gives it.
    if (words.has("--precision")) {
        char* end = nullptr;
        const std::string text = words.get("--precision");
        request.precision = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0') throw UsageError("--precision must be a number");
    }
    const std::uint64_t seed = initLeague(dbPath(words), request);
    std::cout << "League " << shownLocation(dbPath(words)) << ": seed key " << seed << ", "
              << request.seats
              << " seats per game, at most " << request.maxBlocks << " blocks per candidate; "
              << "benchmarks: the five built-ins\n";
    return 0;
}

int add(const Words& words) {
    if (words.positional.size() != 1) throw UsageError("add takes one NAME");
    AddRequest request;
    request.name = words.positional[0];
    // Counts the sources named, since exactly one is allowed: with both --program and --load it
    // reaches 2, and the command is refused before the database is opened. With one, the loop has
    // left its kind and its text in the request.
    int kinds = 0;
    for (const auto& [option, kind] : {std::pair{"--program", AddRequest::Kind::Program},
                                       std::pair{"--load", AddRequest::Kind::Library},
                                       std::pair{"--strategy", AddRequest::Kind::Strategy}}) {
        if (!words.has(option)) continue;
        ++kinds;
        request.kind = kind;
        request.what = words.get(option);
    }
    if (kinds != 1) throw UsageError("add needs one of --program, --load and --strategy");
    request.benchmark = words.has("--benchmark");
    request.unsandboxed = words.has("--unsandboxed");
    Database db = openFor(words);
    const EntryRow entry = addEntry(db, request);
    std::cout << "Added " << entry.label() << " (" << entry.kind
              << (entry.contentHash.empty() ? "" : ", snapshot " + entry.contentHash.substr(0, 12))
              << (entry.benchmark ? ", a benchmark" : ", a candidate") << ")\n";
    return 0;
}

int run(const Words& words) {
    Database db = openFor(words);
    quarlow::arena::adoptOrphans();
    // Must live until the function returns: the stop callback below and the exit status both
    // depend on the signals it records.
    const quarlow::arena::StopSignals signals;
    RunRequest request;
    request.jobs = static_cast<int>(number(words, "--jobs", quarlow::arena::defaultJobs()));
    if (request.jobs < 1 || request.jobs > quarlow::arena::MaxJobs)
        throw UsageError("--jobs must be 1 to " + std::to_string(quarlow::arena::MaxJobs));
    // The worker renews its claims after a third of the lease, so 60 seconds means a renewal about
    // every 20. A short lease frees a dead run's blocks sooner but leaves a slow one less margin.
    const long long lease = number(words, "--lease", 60);
    if (lease < 1 || lease > 86400) throw UsageError("--lease must be 1 to 86400 seconds");
    request.lease = std::chrono::seconds(lease);
    // The progress line is rewritten in place on stderr, which suits a terminal but not a log
    // file.
    request.progress = isatty(STDERR_FILENO) == 1;
    request.unsandboxed = words.has("--unsandboxed");
    // Polled between games rather than acted on in a signal handler, so a stopped run can still
    // store its finished blocks and give back its claims.
    request.stopRequested = [] { return quarlow::arena::StopSignals::received() != 0; };
    const std::vector<RunEnd> ends = runLeague(db, request);
    quarlow::arena::endDescendants();
    if (ends.empty()) std::cout << "No evaluation left to play.\n";
    for (const RunEnd& end : ends) std::cout << end.why << "\n";
    // Checked after the results are printed: a stopped run still says how far each evaluation got,
    // and its status then tells the calling shell which signal ended it.
    if (const int signal = quarlow::arena::StopSignals::received())
        return quarlow::signalStatus(signal);
    return 0;
}

int status(const Words& words) {
    Database db = openFor(words);
    std::cout << statusText(db);
    return 0;
}

// One body for two commands, which differ only in the call made and the wording; main's table
// binds the flag.
int promoteOrRetire(const Words& words, bool promote) {
    if (words.positional.size() != 1)
        throw UsageError(std::string(promote ? "promote" : "retire") + " takes one NAME");
    Database db = openFor(words);
    const EntryRow entry =
        promote ? promoteEntry(db, words.positional[0]) : retireEntry(db, words.positional[0]);
    std::cout << entry.label()
              << (promote ? " is a benchmark of the evaluations begun from now on; earlier ones "
                            "keep their pool\n"
                          : " is retired: in no later pool, and not played\n");
    return 0;
}

int replay(const Words& words) {
    if (words.positional.size() != 1) throw UsageError("replay takes one GAME number");
    Database db = openFor(words);
    const std::vector<std::string> arguments = replayArguments(db, std::stoll(words.positional[0]));
    // Only prints the command. The arguments are joined for a shell, so the line can be pasted as
    // it stands.
    std::cout << "quarlow-arena " << shellJoined(arguments) << "\n";
    return 0;
}

#ifdef QUARLOW_LEAGUE_SERVE
int serve(const Words& words) {
    if (!words.positional.empty()) throw UsageError("serve takes no NAME");
    std::vector<std::string> arguments;
    // Left empty without --listen, so that the server's own default applies.
    if (words.has("--listen")) arguments = {"--listen", words.get("--listen")};
    // Brings an older league to this build's schema, as every command does; the server itself
    // only reads.
    openLeague(dbPath(words));
    quarlow::league::web::StoreLeague league(dbPath(words),
                                             quarlow::league::web::arenaBesideThisProgram());
    if (words.has("--cache")) league.setSnapshotCache(words.get("--cache"));
    return quarlow::league::web::serve(league, arguments, std::cout, std::cerr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // Help that was asked for succeeds, while a missing command prints the same text but returns
    // UsageStatus, so a script notices it.
    if (command.empty() || command == "--help" || command == "help") {
        std::cout << usage();
        return command.empty() ? quarlow::UsageStatus : 0;
    }
    // Every handler has the same signature. The two lambdas capture nothing, which lets them
    // convert to the plain function pointers stored here.
    static const std::map<std::string, int (*)(const Words&)> commands{
        {"init", init},
        {"add", add},
        {"run", run},
        {"status", status},
        {"promote", [](const Words& w) { return promoteOrRetire(w, true); }},
        {"retire", [](const Words& w) { return promoteOrRetire(w, false); }},
        {"replay", replay},
#ifdef QUARLOW_LEAGUE_SERVE
        {"serve", serve},
#endif
    };
    try {
        const auto found = commands.find(command);
        if (found == commands.end())
            throw UsageError("unknown command '" + command + "'; try 'quarlow-league --help'");
        // The command is looked up before its words are read, so an unknown command is reported
        // ahead of an unknown option.
        return found->second(readWords(argc, argv));
    } catch (const UsageError& e) {
        std::cerr << Prefix << e.what() << "\n";
        return quarlow::UsageStatus;
    } catch (const std::exception& e) {
        std::cerr << Prefix << e.what() << "\n";
        return quarlow::ErrorStatus;
    }
}
