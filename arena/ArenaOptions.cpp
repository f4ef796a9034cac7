/*
 * Turns the arena's command line into a ParsedCommand, and turns a run's options back into the
 * arguments that replay one of its games. parseArguments scans the words, has apply store each
 * value in ArenaOptions, notes the option codes it met in a set, and lets settle judge whether
 * they go together. The checking functions report by return value: an empty string means accepted,
 * anything else is the error text that failure wraps. Checks that depend on the strategies,
 * readLineUp and checkFocusAndBlocks, stand apart because they ask StrategyRegistry, which must
 * hold the libraries of --load by then.
 */
#include "ArenaOptions.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "CommandLine.h"
#include "FilePaths.h"
#include "RobotLibrary.h"
#include "Rules.h"
#include "StrategyRegistry.h"

namespace quarlow::arena {

namespace {

// An inclusive upper bound. It is a whole number that fits an int, so the cast in the --precision
// error prints it exactly, without decimals.
constexpr double MaxPrecision = 1'000'000.0;
// Being a std::string, it also makes expressions such as Prefix + name + "..." concatenate, where
// two plain character pointers could not be added.
const std::string Prefix = "quarlow-arena: ";

// Long options only; their values double as getopt_long's return codes.
enum OptionCode {
    // Every value must be distinct: the set of given options, the switch in apply and nameOf all
    // identify an option by this number alone. A new option needs a code here, a row in
    // LongOptions and either a case in apply or a branch in parseArguments; a code that reaches
    // apply without a case ends in its internal error.
    Games = 'g',
    Robots = 'r',
    Jobs = 'j',
    PauseUs = 'p',
    GameTimeout = 't',
    CallTimeout = 'u',
    Csv = 'c',
    Svg = 's',
    Seed = 'e',
    Order = 'o',
    FirstGame = 'f',
    Replay = 'y',
    Record = 'k',
    Merge = 'm',
    Load = 'l',
    Program = 'P',
    Unsandboxed = 'U',
    NoPin = 'N',
    ProgramStartup = 'S',
    ProgramCall = 'C',
    ProgramCpu = 'X',
    Focus = 'x',
    Precision = 'z',
    DumpRequests = 'D',
    ProgramStderr = 'E',
    Help = 'h',
};
// The row order is also the order in which replayArguments writes the options it carries over. The
// closing row of nulls ends the table for getopt-style scanning, so loops over the array have to
// skip the row whose name is null.
const option LongOptions[] = {{"games", required_argument, nullptr, Games},
                              {"robots", required_argument, nullptr, Robots},
                              {"jobs", required_argument, nullptr, Jobs},
                              {"pause-us", required_argument, nullptr, PauseUs},
                              {"game-timeout", required_argument, nullptr, GameTimeout},
                              {"call-timeout", required_argument, nullptr, CallTimeout},
                              {"csv", required_argument, nullptr, Csv},
                              {"svg", required_argument, nullptr, Svg},
                              {"seed", required_argument, nullptr, Seed},
                              {"turn-order", required_argument, nullptr, Order},
                              {"first-game", required_argument, nullptr, FirstGame},
                              {"replay", required_argument, nullptr, Replay},
                              {"record", required_argument, nullptr, Record},
                              {"merge", no_argument, nullptr, Merge},
                              {"load", required_argument, nullptr, Load},
                              {"program", required_argument, nullptr, Program},
                              {"unsandboxed", no_argument, nullptr, Unsandboxed},
                              {"no-pin", no_argument, nullptr, NoPin},
                              {"program-startup", required_argument, nullptr, ProgramStartup},
                              {"program-call", required_argument, nullptr, ProgramCall},
                              {"program-cpu", required_argument, nullptr, ProgramCpu},
                              {"focus", required_argument, nullptr, Focus},
                              {"precision", required_argument, nullptr, Precision},
                              {"dump-requests", required_argument, nullptr, DumpRequests},
                              {"program-stderr", required_argument, nullptr, ProgramStderr},
                              {"help", no_argument, nullptr, Help},
                              {nullptr, 0, nullptr, 0}};
// The options each kind of command may be given; the others are refused with it.
// A replay is watched as the run's games are, by the same limits.
const std::set<int> ReplayOptions{Replay,       Robots,      Record,        Load,
                                  GameTimeout,  CallTimeout, Program,       Unsandboxed,
                                  ProgramStartup, ProgramCall, ProgramCpu,  DumpRequests,
                                  ProgramStderr, Help};
// A merge plays no games, so beyond --merge itself it takes just what shapes the report and the
// chart. Anything else, --csv and --games included, is refused by refuseOthers.
const std::set<int> MergeOptions{Merge, Svg, Focus, Help};
const char* const ShortOptions = "h";
const char* const ProgramName = "quarlow-arena";

// The whole of text as a decimal int in [min, max], or nothing.
std::optional<int> parseInt(std::string_view text, int min, int max) {
    // from_chars skips no leading blanks and accepts no plus sign, so " 5" and "+5" are refused.
    // It stops at the first character that does not fit, which is why the end is compared as well:
    // "12x" yields 12 but leaves the x unread. Digits too large for an int set ec, so nothing
    // wraps around; "-1" parses and is then left to the range check.
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return {};
    if (value < min || value > max) return {};
    return value;
}

// The whole of text as a decimal 64-bit unsigned integer, or nothing.
std::optional<std::uint64_t> parseSeed(std::string_view text) {
    // For an unsigned type from_chars takes no minus sign, so "-1" is refused instead of wrapping
    // to the largest value. 18446744073709551615 is accepted, and one more sets ec as out of
    // range.
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return {};
    return value;
}

std::string inQuotes(std::string_view text) {
    std::string out(1, '\'');
    out.append(text);
    out += '\'';
    return out;
}

// For a word of --robots that names a file rather than a strategy, how a program plays.
std::string programHint(std::string_view item) {
    // A dot or a slash is what marks the word as a file: "robot.py" and "./robot" get the hint,
    // "Mine" gets none. The file system is not asked, so the hint appears whether or not such a
    // file exists.
    if (item.find_first_of("./") == std::string_view::npos) return {};
    return "; a robot program plays under a name of its own: --program NAME=COMMAND, then NAME "
           "in --robots (--program Mine='python3 " +
           std::string(item) + "' --robots Mine,1,2,3,4)";
}

}  // namespace

// Resolves the items of --robots, in order, into the words of the strategies they name; a number
// and a name of the same strategy end up as the same word. The libraries of --load have to be
// registered first, or their strategies count as unknown. The caller's words are cleared at the
// start and may be partly filled when an error is returned, so they are usable only after an empty
// result.
std::string readLineUp(const std::vector<std::string>& items, LineUp& words) {
    words.clear();
    const StrategyRegistry& registry = StrategyRegistry::instance();
    for (const std::string& item : items) {
        const Strategy* strategy = registry.lookup(item);
        if (!strategy) {
            return Prefix + "unknown strategy " + inQuotes(item) +
                   " in --robots; the strategies are " + strategyList() + programHint(item);
        }
        words.push_back(wordOf(*strategy));
    }
    // Counted after the lookups, so an unknown word is reported before a wrong number of them.
    // Repeated strategies each count as a seat, because nothing here removes duplicates.
    const int count = static_cast<int>(words.size());
    if (count < MinRobots || count > MaxRobots) {
        return Prefix + "--robots must list " + std::to_string(MinRobots) + " to " +
               std::to_string(MaxRobots) + " types, got " + std::to_string(count);
    }
    return {};
}

namespace {

// Stores the value only when it is accepted; on an error the target keeps what it held. The range
// starts at 1, so zero is refused along with negative numbers.
std::string ranged(const char* name, const char* text, int max, int& target) {
    const std::optional<int> value = parseInt(text, 1, max);
    if (!value) {
        return Prefix + name + " must be an integer from 1 to " + std::to_string(max) + ", got " +
               inQuotes(text);
    }
    target = *value;
    return {};
}

std::string positive(const char* name, const char* text, int& target) {
    const std::optional<int> value = parseInt(text, 1, std::numeric_limits<int>::max());
    if (!value) return Prefix + name + " must be a positive integer, got " + inQuotes(text);
    target = *value;
    return {};
}

// The text must not be null, since its first character is read directly; apply is handed a
// c_str(), which never is. Refusing the empty name lets an empty path in ArenaOptions stand for an
// option that was not given.
std::string fileName(const char* name, const char* text, std::string& target) {
    if (*text == '\0') return Prefix + name + " needs a file name";
    target = text;
    return {};
}

// A file to write: standard output carries the report or the log, so '-' names no file.
std::string outputName(const char* name, const char* text, std::string& target) {
    if (std::string_view(text) == "-") {
        return Prefix + name + " cannot be '-': standard output carries the arena's own output";
    }
    return fileName(name, text, target);
}

std::string seed(const char* name, const char* text, std::uint64_t& target) {
    const std::optional<std::uint64_t> value = parseSeed(text);
    if (!value) {
        return Prefix + name + " must be an integer from 0 to 18446744073709551615, got " +
               inQuotes(text);
    }
    target = *value;
    return {};
}

// Goes through an int, so the longest limit is 2147483647 ms, a little under 25 days. The target
// is assigned only when positive found no error and therefore keeps its default otherwise.
std::string milliseconds(const char* name, const char* text, std::chrono::milliseconds& target) {
    int value = 0;
    std::string error = positive(name, text, value);
    if (error.empty()) target = std::chrono::milliseconds(value);
    return error;
}

// SEAT=FILE: the seat whose requests a replay writes to FILE.
std::string dumpRequests(const char* text, ArenaOptions& options) {
    // The split is at the first '=', so "2=a=b" means seat 2 and the file "a=b". Without an '='
    // the substr covers the whole text, and the test for npos below refuses it even when that text
    // is a valid seat number. That test must also come before the path is taken, because text +
    // equals + 1 points into the text only when an '=' was found.
    const std::string_view given = text;
    const std::size_t equals = given.find('=');
    const std::optional<int> seat =
        parseInt(given.substr(0, equals), 0, MaxRobots - 1);
    if (equals == std::string_view::npos || !seat) {
        return Prefix + "--dump-requests must be SEAT=FILE, a seat from 0 to " +
               std::to_string(MaxRobots - 1) + " and a file, got " + inQuotes(text);
    }
    options.dumpSeat = *seat;
    return outputName("--dump-requests", text + equals + 1, options.dumpPath);
}

// NAME=COMMAND: the command split into words as a shell would, without running one. Whether
// the name is free is known only once the libraries are loaded (RobotSetup.h).
std::string program(const char* text, ArenaOptions& options) {
    // The parsed result is dropped: this call serves to report a malformed option while the
    // command line is being read. The raw text is what is kept, since programSetups parses it
    // again and replayArguments passes it on word for word.
    try {
        parseProgramOption(text);
    } catch (const std::invalid_argument& e) {
        return Prefix + "--program: " + e.what();
    }
    options.programs.emplace_back(text);
    return {};
}

// The items of a comma-separated list, empty ones too: "a,,b" is "a", "", "b".
std::vector<std::string> itemsOf(std::string_view text) {
    std::vector<std::string> items;
    // Each turn copies the part before the next comma and then cuts it off together with the
    // comma. What remains after the last comma is added below, even when empty, so "1,2," gives
    // "1", "2" and "", and an empty text gives one empty item rather than none.
    for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos;) {
        items.emplace_back(text.substr(0, comma));
        text.remove_prefix(comma + 1);
    }
    items.emplace_back(text);
    return items;
}

// Applies one option with its value; returns the error line, empty when it is accepted.
std::string apply(int code, const char* value, ArenaOptions& options) {
    // Options without a value (--merge, --unsandboxed, --no-pin, --help) are handled by
    // parseArguments and never get here. When an error is returned the options may already be
    // changed, for instance by an empty entry added for --load; that does no harm because failure
    // starts from a new ParsedCommand.
    switch (code) {
        case Games: return positive("--games", value, options.games);
        case Jobs: return ranged("--jobs", value, MaxJobs, options.jobs);
        case GameTimeout: return positive("--game-timeout", value, options.gameTimeoutSeconds);
        case CallTimeout: return positive("--call-timeout", value, options.callTimeoutMs);
        case Robots:  // read by readLineUp once the libraries are loaded
            // A second --robots replaces the first list, whereas --load, --program and --focus add
            // to theirs.
            options.robotList = itemsOf(value);
            return {};
        case Focus: options.focus.emplace_back(value); return {};  // checked with --robots
        case Precision: {
            double points = 0.0;
            const std::string_view text = value;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), points);
            // from_chars also reads "inf" and "nan". The isfinite test is needed for nan in
            // particular, since both comparisons after it are false for nan and would let it
            // through. Exponents are fine: "1e3" gives 1000 points, while "0" and "1000001" are
            // refused.
            if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
                !std::isfinite(points) || points <= 0.0 || points > MaxPrecision) {
                return Prefix + "--precision must be a number of points above 0 and at most " +
                       std::to_string(static_cast<int>(MaxPrecision)) + ", got " + inQuotes(value);
            }
            options.precision = points;
            return {};
        }
        // emplace_back adds an empty entry and fileName fills it in place. A library is read, not
        // written, so it goes through fileName and not outputName, and the special refusal of '-'
        // does not apply.
        case Load: return fileName("--load", value, options.libraries.emplace_back());
        case Program: return program(value, options);
        case DumpRequests: return dumpRequests(value, options);
        case ProgramStderr:
            return outputName("--program-stderr", value, options.programStderrPath);
        case ProgramStartup:
            return milliseconds("--program-startup", value, options.programLimits.startup);
        case ProgramCall: return milliseconds("--program-call", value, options.programLimits.call);
        case ProgramCpu:
            return milliseconds("--program-cpu", value, options.programLimits.cpuPerGame);
        case PauseUs: {
            const std::optional<int> pause = parseInt(value, 0, MaxPauseUs);
            if (!pause) {
                return Prefix + "--pause-us must be an integer from 0 to 10000, got " +
                       inQuotes(value);
            }
            options.pauseUs = *pause;
            return {};
        }
        case Csv: return outputName("--csv", value, options.csvPath);
        case Svg: return outputName("--svg", value, options.svgPath);
        // emplace gives the optional a value before the text is checked. This is how a given
        // --seed, even 0, stays distinct from no seed at all.
        case Seed: return seed("--seed", value, options.seed.emplace());
        case Replay: return seed("--replay", value, options.replaySeed);
        case Record: return outputName("--record", value, options.recordPath);
        case Order: {
            const std::string_view name = value;
            // Both names are checked before the assignment, so the conditional that follows can
            // treat everything other than "race" as rotation.
            if (name != "rotation" && name != "race") {
                return Prefix + "--turn-order must be rotation or race, got " + inQuotes(value);
            }
            options.order = name == "race" ? TurnOrder::Race : TurnOrder::Rotation;
            return {};
        }
        case FirstGame: {
            const std::optional<int> first = parseInt(value, 0, std::numeric_limits<int>::max());
            if (!first) {
                return Prefix + "--first-game must be a non-negative integer, got " +
                       inQuotes(value);
            }
            options.firstGame = *first;
            return {};
        }
        default: return Prefix + "internal error: unhandled option";
    }
}

// Builds a new ParsedCommand instead of marking the one being filled, so half-applied options
// never reach the caller along with an error.
ParsedCommand failure(std::string error) {
    ParsedCommand parsed;
    parsed.action = ParsedCommand::Action::Error;
    parsed.error = std::move(error);
    return parsed;
}

// Searches the table by code, so messages and replay arguments spell an option just as the parser
// accepts it. The closing row has to be skipped, because its null name cannot be joined to a
// string.
std::string nameOf(int code) {
    for (const option& o : LongOptions) {
        if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
    }
    return "?";
}

// The first option of `given` that a command (--replay or --merge) does not take, as an error.
std::string refuseOthers(const std::set<int>& given, const std::set<int>& allowed, int command) {
    // The set runs in ascending order of code, not in the order typed, so with several unsuitable
    // options the one with the lowest code is named. With --replay, for example, --csv ('c') is
    // reported before --jobs ('j') wherever they stand.
    for (int code : given) {
        if (allowed.count(code) == 0) {
            return Prefix + nameOf(code) + " cannot be used with " + nameOf(command);
        }
    }
    return {};
}

// What the options given make of the command, with its operands; the error line when they do
// not go together.
std::string settle(ParsedCommand& parsed, const std::set<int>& given,
                   const std::vector<std::string>& operands) {
    using Action = ParsedCommand::Action;
    // Runs once every option has been applied, so the order in which options were typed does not
    // matter here. The tests look at `given` rather than at values where it matters that the user
    // wrote the option, even if the value equals the default. A request for help passes through
    // the same checks and merely keeps its own action.
    ArenaOptions& o = parsed.options;
    const bool replay = given.count(Replay) != 0;
    const bool merge = given.count(Merge) != 0;
    if (replay && merge) return Prefix + "--replay and --merge cannot be used together";
    if (merge) {
        for (const std::string& word : operands) {
            // The scan stops taking options at the first operand, so in "--merge a.csv --svg
            // x.svg" the word --svg arrives here as an operand. Refusing it keeps it from being
            // opened as a CSV file. A lone "-" has size 1 and is kept as a file name.
            if (word.size() > 1 && word.front() == '-') {
                return Prefix + "options go before the files of --merge, got " + inQuotes(word);
            }
            o.mergeFiles.emplace_back(word);
        }
        if (o.mergeFiles.empty()) return Prefix + "--merge needs at least one CSV file";
        if (parsed.action != Action::Help) parsed.action = Action::Merge;
        return refuseOthers(given, MergeOptions, Merge);
    }
    if (!operands.empty()) {
        return usageError(ProgramName, refusal({CommandWord::Kind::Operand, 0, "", operands.front()}));
    }
    // Placed after the merge branch, whose own list already refuses these, and before the replay
    // branch, so that the rule holds for ordinary runs and replays alike.
    for (const int option :
         {Unsandboxed, ProgramStartup, ProgramCall, ProgramCpu, DumpRequests, ProgramStderr}) {
        if (given.count(option) != 0 && given.count(Program) == 0) {
            return Prefix + nameOf(option) + " is used only with --program";
        }
    }
    if (replay) {
        if (given.count(Robots) == 0) {
            return Prefix + "--replay needs --robots, the game's types in seat order";
        }
        if (parsed.action != Action::Help) parsed.action = Action::Replay;
        return refuseOthers(given, ReplayOptions, Replay);
    }
    // The replay branch has returned by now, so from here on the command is an ordinary run, and
    // options that belong to replays are refused.
    if (given.count(Record) != 0) return Prefix + "--record is used only with --replay";
    if (given.count(DumpRequests) != 0)
        return Prefix + "--dump-requests is used only with --replay";
    // Compares the final turn order, so --pause-us may come before --turn-order race on the line.
    // Since rotation is the default, --pause-us alone is refused too.
    if (given.count(PauseUs) != 0 && o.order != TurnOrder::Race) {
        return Prefix + "--pause-us is used only with --turn-order race";
    }
    if (o.precision && given.count(FirstGame) != 0) {
        return Prefix +
               "--precision plays whole blocks from game 0, so it cannot be used with "
               "--first-game";
    }
    // Rearranged so that nothing overflows: firstGame + games - 1 could exceed an int, but with
    // games at least 1 the subtraction here cannot. With 1000 games the largest first game is
    // 2147483647 - 999 = 2147482648.
    if (o.firstGame > std::numeric_limits<int>::max() - (o.games - 1)) {
        return Prefix + "the last game, --first-game plus --games minus 1, must be at most " +
               std::to_string(std::numeric_limits<int>::max());
    }
    return {};
}

}  // namespace

// Needs o.robots filled and the libraries registered, so it comes after readLineUp and cannot be
// part of settle. It also rewrites the options: each focus, given as a name or a number, is
// replaced by the strategy's name. On an error some entries may already be rewritten.
std::string checkFocusAndBlocks(ArenaOptions& o) {
    for (std::string& focus : o.focus) {
        const Strategy* strategy = StrategyRegistry::instance().lookup(focus);
        // Two ways to fail share one message: the word names no strategy, or it names one that
        // does not play in this run. The comparison uses wordOf because o.robots holds such words,
        // not the text the user typed.
        if (!strategy ||
            std::find(o.robots.begin(), o.robots.end(), wordOf(*strategy)) == o.robots.end()) {
            return Prefix + "--focus " + inQuotes(focus) + " is not one of --robots " +
                   listText(o.robots);
        }
        focus = strategy->name;
    }
    // One block takes as many games as there are robots, so with 5 robots --games 4 could not
    // finish even the first block, while 5 is enough.
    if (o.precision && o.games < static_cast<int>(o.robots.size())) {
        return Prefix + "--precision plays whole blocks of " + std::to_string(o.robots.size()) +
               " games, so --games must be at least " + std::to_string(o.robots.size());
    }
    return {};
}

namespace {

// `value` as the one word of its option, or no word when it is `standard`.
template <typename Number>
std::vector<std::string> unlessDefault(Number value, Number standard) {
    // A value at its default is left out to keep the replay command short: with a default of 600,
    // a limit of 600 gives no word and a limit of 30 gives "30".
    if (value == standard) return {};
    return {std::to_string(value)};
}

// The values option `code` has in `run` as a replay of one of its games needs them: a word
// for each time it is given (an empty word for an option without a value), none when it is
// at its default.
std::vector<std::string> carriedValues(int code, const ArenaOptions& run) {
    // A default-constructed ArenaOptions supplies the defaults to compare with, so a default
    // changed in that struct is followed here without an edit.
    const ArenaOptions standard;
    const ProgramLimits& limits = run.programLimits;
    const ProgramLimits& defaults = standard.programLimits;
    // The programs' options are taken only with a program, and are nothing without one.
    const bool programs = !run.programs.empty();
    switch (code) {
        case Load: return run.libraries;
        case GameTimeout:
            return unlessDefault(run.gameTimeoutSeconds, standard.gameTimeoutSeconds);
        case CallTimeout: return unlessDefault(run.callTimeoutMs, standard.callTimeoutMs);
        case Program: return run.programs;
        case ProgramStartup:
            if (!programs) return {};
            return unlessDefault(limits.startup.count(), defaults.startup.count());
        case ProgramCall:
            if (!programs) return {};
            return unlessDefault(limits.call.count(), defaults.call.count());
        case ProgramCpu:
            if (!programs) return {};
            return unlessDefault(limits.cpuPerGame.count(), defaults.cpuPerGame.count());
        case Unsandboxed:
            // The one empty word makes the caller's loop run once, which writes the option's name;
            // the word itself is not written, because the table says the option has no argument.
            if (programs && run.unsandboxed) return {""};
            return {};
        // --dump-requests and --program-stderr end here as well, so the replay arguments never
        // name a file to write. An option newly added to ReplayOptions also lands here and is
        // silently not carried until it gets a case above.
        default: return {};  // --replay and --robots are the game's own; --record, --help none
    }
}

}  // namespace

// Builds the words separately, not as one line, so a value containing spaces, such as a program's
// command, is still a single argument. A caller that prints them for a shell has to quote them.
// The seed and the seats are those of one game and are written first; the rest comes from the
// run's options. A run with --call-timeout 50 and one library gives --replay, the seed, --robots,
// the seats, then --call-timeout 50 and --load with its path.
std::vector<std::string> replayArguments(const ArenaOptions& run, std::uint64_t seed,
                                         const LineUp& seats) {
    std::vector<std::string> words{nameOf(Replay), std::to_string(seed), nameOf(Robots),
                                   listText(seats)};
    for (const option& o : LongOptions) {
        // ReplayOptions decides what may appear, so the words contain no option that settle would
        // refuse with --replay. --replay and --robots pass this test too, but carriedValues
        // returns nothing for them, so they are not written twice.
        if (o.name == nullptr || ReplayOptions.count(o.val) == 0) continue;
        for (const std::string& value : carriedValues(o.val, run)) {
            words.push_back(nameOf(o.val));
            if (o.has_arg != no_argument) words.push_back(value);
        }
    }
    return words;
}

std::vector<ProgramSetup> programSetups(const ArenaOptions& run) {
    std::vector<ProgramSetup> setups;
    for (const std::string& text : run.programs) {
        // The texts were parsed once while reading the command line, so those that came that way
        // do not throw here; a list filled by other means can raise std::invalid_argument. The
        // reference stays valid only until the next emplace_back, and is not used beyond this turn
        // of the loop.
        ProgramSetup& setup = setups.emplace_back(parseProgramOption(text));
        setup.sandboxed = !run.unsandboxed;
        setup.limits = run.programLimits;
    }
    return setups;
}

int defaultJobs() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    int count = 0;
    // The affinity mask counts the cores this process may run on, which can be fewer than the
    // machine has, for example under taskset. Starting more jobs than that would only make the
    // games share cores.
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        count = CPU_COUNT(&cores);
    } else {  // more cores than a cpu_set_t holds: the machine's count will do
        count = static_cast<int>(std::thread::hardware_concurrency());
    }
    // The lower bound matters because hardware_concurrency may return 0 when it cannot tell, and a
    // run needs at least one job. The upper bound keeps the default inside the range that --jobs
    // accepts.
    return std::clamp(count, 1, MaxJobs);
}

std::string strategyList() {
    std::string text;
    for (const Strategy* strategy : StrategyRegistry::instance().all()) {
        if (!text.empty()) text += ", ";
        // A number of 0 or less means the strategy is known by name alone, so it is listed without
        // the "N=" part.
        text += strategy->number > 0 ? std::to_string(strategy->number) + "=" + strategy->name
                                     : strategy->name;
    }
    return text;
}

ParsedCommand parseArguments(int argc, char** argv) {
    // Skips the program's name. With argc 0 there is no such word, and min(argc, 1) keeps the
    // start from passing the end, so the list is simply empty.
    return parseArguments(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

ParsedCommand parseArguments(const std::vector<std::string>& args) {
    ParsedCommand parsed;
    // Set before the scan so that --jobs, when given, overwrites it.
    parsed.options.jobs = defaultJobs();
    std::set<int> given;
    std::vector<std::string> operands;  // the files of --merge, or words out of place
    // The files of --merge end the line, so a word after them is refused, not taken.
    for (const CommandWord& word :
         scanCommandLine(args, ShortOptions, LongOptions, OptionsGo::BeforeOperands)) {
        if (word.isError()) return failure(usageError(ProgramName, refusal(word)));
        if (word.kind == CommandWord::Kind::Operand) {
            operands.push_back(word.value);
            continue;
        }
        // Recorded before the value is checked and once per code however often the option is
        // repeated. For options with a single value the last one given wins.
        given.insert(word.code);
        if (word.code == Help) {
            parsed.action = ParsedCommand::Action::Help;
        } else if (word.code == Unsandboxed) {
            parsed.options.unsandboxed = true;
        } else if (word.code == NoPin) {
            parsed.options.pinCores = false;
        } else if (word.code != Merge) {  // --merge has no value: its files are the operands
            std::string error = apply(word.code, word.value.c_str(), parsed.options);
            if (!error.empty()) return failure(std::move(error));
        }
    }
    std::string error = settle(parsed, given, operands);
    if (!error.empty()) return failure(std::move(error));
    const ArenaOptions& options = parsed.options;
    // Asked only when both paths are set, since an empty path means the option was not given.
    // sameFile is used instead of comparing the strings, because two different spellings can name
    // one file.
    if (!options.csvPath.empty() && !options.svgPath.empty() &&
        sameFile(options.csvPath, options.svgPath)) {
        return failure(Prefix + "--csv and --svg name the same file " + inQuotes(options.svgPath));
    }
    return parsed;
}

// An option's help: `option` padded to the description column (or on a line of its own when
// it reaches that column), then `text` broken at spaces into lines of at most 79 columns, each
// after the first indented to that column.
std::string helpParagraph(const std::string& option, std::string_view text) {
    // The text starts at column 19, which leaves 60 columns for words on each line.
    constexpr std::size_t Width = 79;
    const std::string indent(19, ' ');
    std::string lines;
    std::string line = "  " + option;
    // Strictly less, so that at least one space separates option and text. "  --program-cpu MS"
    // has 18 characters and is padded by one; "  --program-call MS" has exactly 19 and gets a line
    // of its own.
    if (line.size() < indent.size()) {
        line.append(indent.size() - line.size(), ' ');
    } else {  // too long for the column: a line of its own
        lines = line + "\n";
        line = indent;
    }
    bool lineHasWords = false;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        // An empty word comes from two spaces in a row or a leading one; skipping it collapses
        // them into a single gap.
        if (word.empty()) continue;
        // The 1 is the space that would go before the word: a line of 70 columns still takes a
        // word of 8, making 79, but not one of 9. lineHasWords keeps a word wider than the column
        // from leaving a blank line ahead of it; such a word is set on its own line and runs past
        // the width.
        if (lineHasWords && line.size() + 1 + word.size() > Width) {
            lines += line + "\n";
            line = indent;
            lineHasWords = false;
        }
        if (lineHasWords) line += ' ';
        line += word;
        lineHasWords = true;
    }
    return lines + line + "\n";
}

// The text is put together at each call, because parts of it depend on the moment: the strategies
// registered by then and the number of cores this process may use.
std::string usage() {
    std::string strategies;
    for (const Strategy* strategy : StrategyRegistry::instance().all()) {
        // Appended piece by piece: GCC 12 warns wrongly of an overlapping copy in " " + string.
        strategies += ' ';
        if (strategy->number > 0) strategies += std::to_string(strategy->number) + "=";
        strategies += strategy->name;
    }
    // Paragraphs whose length varies, or that are awkward to break by hand, go through
    // helpParagraph; the rest are literals already broken to the same 19-column layout. A change
    // to an option's range, default or partners has to be repeated here by hand, except for the
    // figures inserted from constants and from defaultJobs. The temporary strings passed as
    // string_view live until the end of the whole expression, so the views stay valid while
    // helpParagraph reads them.
    return "Usage: quarlow-arena [--games N] [--robots LIST] [--jobs J] [--seed S]\n"
           "                     [--first-game K] [--turn-order rotation|race]\n"
           "                     [--pause-us P] [--game-timeout S] [--call-timeout MS]\n"
           "                     [--csv FILE] [--svg FILE] [--load PATH]...\n"
           "                     [--focus NAME]... [--precision P]\n"
           "                     [--program NAME=COMMAND]... [--program-startup MS]\n"
           "                     [--program-call MS] [--program-cpu MS] [--unsandboxed]\n"
           "                     [--program-stderr FILE] [--no-pin]\n"
           "       quarlow-arena --replay SEED --robots LIST [--record FILE]\n"
           "                     [--game-timeout S] [--call-timeout MS]\n"
           "                     [--load PATH]... [--program NAME=COMMAND]...\n"
           "                     [--program-startup MS] [--program-call MS]\n"
           "                     [--program-cpu MS] [--unsandboxed]\n"
           "                     [--program-stderr FILE] [--dump-requests SEAT=FILE]\n"
           "       quarlow-arena [--svg FILE] [--focus NAME]... --merge FILE...\n"
           "Plays many Quarlow games without the setup dialogue and ranks the strategies\n"
           "by mean final score, with 95% confidence intervals, and compares neighbouring\n"
           "ranks over the worlds that each block of |LIST| games shares.\n"
           "\n"
           "  --games N        games to play, N >= 1 (default 1000)\n" +
           helpParagraph("--robots LIST",
                         "5 to 10 strategies by number or name (case-sensitive), separated by "
                         "commas (default 1,2,3,4,5):" +
                             strategies + ". Game g seats LIST rotated by g.") +
           helpParagraph("--load PATH", "load a robot library (a shared library exporting " +
                                            std::string(RobotLibrary::EntryPoint) +
                                            "() of interface version " +
                                            std::to_string(RobotLibraryVersion) +
                                            ") before any game; its strategies join those of "
                                            "--robots; repeatable") +
           helpParagraph("--program NAME=COMMAND",
                         "a robot program in any language, speaking the robot protocol "
                         "(docs/robot-protocol.md), that plays as strategy NAME in --robots; "
                         "COMMAND is split into words as a shell would split it, without a "
                         "shell. Each program runs in a bubblewrap sandbox, one process per "
                         "robot of it per job, kept across that job's games and started anew "
                         "after a fault; repeatable") +
           helpParagraph("--program-startup MS",
                         "a program must greet within MS milliseconds "
                         "of its start (default 10000)") +
           helpParagraph("--program-call MS",
                         "and answer each request within MS milliseconds (default 2000); the "
                         "watch of --call-timeout over a program's calls waits MS plus "
                         "--call-timeout, so the program's own limit comes first") +
           helpParagraph("--program-cpu MS",
                         "CPU time a program may use in one game (default 20000)") +
           helpParagraph("--program-stderr FILE",
                         "write what the programs write to their standard error to FILE, each "
                         "line as 'game G seat S turn T: LINE' (G the game's number, its seed in a "
                         "replay), "
                         "kept up to 4096 bytes a call and 65536 a robot in a game, the rest "
                         "counted") +
           helpParagraph("--dump-requests SEAT=FILE",
                         "with --replay: write the protocol lines the program of seat SEAT was "
                         "sent, in order, to FILE, to feed it again offline: "
                         "python3 robot.py < FILE") +
           helpParagraph("--no-pin",
                         "let the system place the game processes and their programs; "
                         "without it each game process runs on a core of its own (of those "
                         "the arena may use) with the programs it talks to, in a run with "
                         "programs or with a job for every core") +
           helpParagraph("--unsandboxed",
                         "run the programs without the sandbox, with all the rights of the "
                         "user (the report says so); without it a program is refused where "
                         "the sandbox cannot start") +
           "  --jobs J         games played at once, by as many processes, 1 to " +
           std::to_string(MaxJobs) +
           "\n"
           "                   (default: the number of cores this process may use, here " +
           std::to_string(defaultJobs()) +
           ")\n"
           "  --seed S         the run's seed, 0 to 18446744073709551615 (default: drawn\n"
           "                   at random and printed in the report); game g plays on a seed\n"
           "                   made from S and g; the |LIST| games of a block share a world\n"
           "  --first-game K   play games K to K+N-1 with the seeds they have in one run of\n"
           "                   them all (default 0), so a run can be split into shards\n"
           "  --turn-order O   rotation: the robots play in turn, in seat order, and a game\n"
           "                   is the same on every run (default); race: one thread per\n"
           "                   robot races for each turn, as the program does\n"
           "  --pause-us P     race only: pause after each turn in microseconds, 0 to 10000\n"
           "                   (default 200)\n"
           "  --game-timeout S a game still running after S seconds is killed with its\n"
           "                   process and counts as a game without a result, S >= 1\n"
           "                   (default 600)\n"
           "  --call-timeout MS\n"
           "                   a robot call (its constructor, decision, move, mining or\n"
           "                   destructor) still running after MS milliseconds ends its\n"
           "                   game, which counts without a result, and names the robot\n"
           "                   and the call at once, MS >= 1 (default 1000); loading the\n"
           "                   libraries of --load may take ten times as long; a replay\n"
           "                   is held to the same limits\n"
           "  --csv FILE       write one row per robot per game to FILE\n"
           "  --svg FILE       write a bar chart of the ranking to FILE\n" +
           helpParagraph("--focus NAME",
                         "put first in the report how the strategy NAME (a name or number of "
                         "--robots) stands against each other strategy, and mark it in the "
                         "chart; repeatable (default: every strategy that is not one of the "
                         "numbered types)") +
           helpParagraph("--precision P",
                         "play whole blocks of |LIST| games until every strategy's mean score "
                         "is known to within P points either way (its 95% interval), with "
                         "--games as the most to play; the same seed and P play the same games "
                         "whatever --jobs") +
           "  --replay SEED    play the game of seed SEED with the robots of --robots LIST\n"
           "                   in seat order and print its whole log as the program would.\n"
           "                   For a game of a CSV, SEED is its seed column and LIST its\n"
           "                   type column down its rows, seat 0 first (with the --load\n"
           "                   of the run, if it had any):\n"
           "                     quarlow-arena --replay 2815553941 --robots 3,4,5,1,2\n"
           "  --record FILE    with --replay: also write the game's replay to FILE, for\n"
           "                   quarlow-view (docs/replay-format.md)\n"
           "  --merge FILE...  rank the games of CSV files of one run (its shards) exactly\n"
           "                   as one run of all those games; options go before the files\n"
           "  -h, --help       print this help and exit\n"
           "\n"
           "FILE is written under a temporary name beside it and renamed into place when\n"
           "complete, so it is never seen half-written. SIGINT or SIGTERM stops the run: the\n"
           "games finished so far are reported and written. A symbolic link is written\n"
           "through to its target; FILE may not be '-', another FILE or a file to merge.\n"
           "\n"
           "Robots are checked after each of their calls: one that cheats (changes the\n"
           "world from a decision, its score other than by mining, or another column),\n"
           "throws after changing the world, crashes its game's process, outlasts\n"
           "--call-timeout in one call or outlasts --game-timeout ends only its game, which\n"
           "has no result, and is named with the game's seed on standard error and in the\n"
           "report. A robot whose decision or mining throws with the world intact, and a\n"
           "robot program that replies wrongly, runs out of its time, crashes or exits,\n"
           "forfeits: it leaves its game, which the others play to its end, and is named at\n"
           "once on standard error; the ranking counts its forfeits. Libraries of --load are\n"
           "first loaded in a child process; one that fails there is refused before any\n"
           "game.\n"
           "\n"
           "Exit status: 0 when every game was played and conserved its points, 2 after a\n"
           "conservation failure or a game that gave no result, 130 or 143 when stopped by\n"
           "SIGINT or SIGTERM, 64 for a bad command line, 1 after any other error (a report\n"
           "or file that could not be written, or a malformed CSV for --merge, too).\n";
}

}  // namespace quarlow::arena
