/*
 * Checks how the arena's command line becomes options or a one-line error, first inside the test
 * process and then by running the program itself. Most tests go through a local helper that parses
 * the words and then prepares the robots, as two separate steps; tests about parsing alone call
 * the parser directly, so nothing is loaded. One table of bad command lines serves both levels:
 * the same message is expected from the parser and on the program's standard error. Other tests
 * cover the command that replays a game, the help text, linked file names and the default number
 * of jobs.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ArenaOptions.h"
#include "RobotSetup.h"
#include "RunProgram.h"
#include "StrategyRegistry.h"

namespace quarlow::arena {
namespace {

using Args = std::vector<std::string>;
using Action = ParsedCommand::Action;

// The command line as the program takes it: parsed, then its robots made known (libraries
// loaded, --robots read), which parsing leaves for the step after it.
ParsedCommand parse(const Args& args) {
    // Only runs and replays have robots to prepare. Help, merges and command lines already refused
    // come back untouched, so an error from parsing is not replaced by a later one.
    ParsedCommand parsed = parseArguments(args);
    if (parsed.action != Action::Run && parsed.action != Action::Replay) return parsed;
    // prepareRobots works on the options in place and returns an empty string when all went well.
    // Its error is put into the same form as a parsing error, so the tests need not know which of
    // the two steps refused the command line.
    if (std::string error = prepareRobots(parsed.options); !error.empty()) {
        parsed.action = Action::Error;
        parsed.error = std::move(error);
    }
    return parsed;
}

// Each default is spelled out here as a number, so changing one in the program fails this test and
// has to be a decision.
TEST(ArenaOptions, NoArgumentsGiveTheDefaults) {
    const ParsedCommand parsed = parse(Args{});
    ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
    EXPECT_EQ(parsed.options.games, 1000);
    EXPECT_EQ(parsed.options.robots, (LineUp{"1", "2", "3", "4", "5"}));
    // The number of jobs depends on the machine, so it is compared with the function that works it
    // out and otherwise only has to be at least 1.
    EXPECT_EQ(parsed.options.jobs, defaultJobs());
    EXPECT_GE(parsed.options.jobs, 1);
    EXPECT_EQ(parsed.options.order, TurnOrder::Rotation);
    EXPECT_EQ(parsed.options.pauseUs, 200);
    // The seed is optional, and having none differs from seed 0, which a user may ask for and
    // which the table below covers.
    EXPECT_FALSE(parsed.options.seed);  // drawn when the run starts
    EXPECT_EQ(parsed.options.firstGame, 0);
    EXPECT_EQ(parsed.options.gameTimeoutSeconds, 600);
    EXPECT_EQ(parsed.options.csvPath, "");
    EXPECT_EQ(parsed.options.svgPath, "");
}

TEST(ArenaOptions, EveryOptionSetsItsField) {
    // The checks are lambdas without captures, which convert to a plain function pointer. Each
    // looks only at the fields its own arguments are about.
    struct Case {
        Args args;
        void (*check)(const ArenaOptions&);
    };
    const Case cases[] = {
        {{"--games", "7"}, [](const ArenaOptions& o) { EXPECT_EQ(o.games, 7); }},
        {{"--games=12"}, [](const ArenaOptions& o) { EXPECT_EQ(o.games, 12); }},
        {{"--robots", "5,4,3,2,1,1"},
         [](const ArenaOptions& o) {
             EXPECT_EQ(o.robots, (LineUp{"5", "4", "3", "2", "1", "1"}));
         }},
        {{"--robots", "SortBot,SmartBot,Miser,1,5"},
         [](const ArenaOptions& o) {
             // A strategy with a number is stored under that number whichever way it was written,
             // so SortBot becomes 1 and SmartBot becomes 4. Miser has no number and keeps its
             // name. Both spellings of a line-up therefore compare equal.
             EXPECT_EQ(o.robots, (LineUp{"1", "4", "Miser", "1", "5"}));
         }},
        {{"--robots", "CautiousBot,LookaheadBot,2,RandomBot,Miser"},
         [](const ArenaOptions& o) {
             // The same rule with the names in other places: LookaheadBot becomes 5 and RandomBot
             // becomes 3, while CautiousBot and Miser stay as names.
             EXPECT_EQ(o.robots, (LineUp{"CautiousBot", "5", "2", "3", "Miser"}));
         }},
        {{"--robots=1,1,2,2,3,3,4,4,5,5"},
         [](const ArenaOptions& o) { EXPECT_EQ(o.robots.size(), 10u); }},
        {{"--jobs", "3"}, [](const ArenaOptions& o) { EXPECT_EQ(o.jobs, 3); }},
        {{"--no-pin"}, [](const ArenaOptions& o) { EXPECT_FALSE(o.pinCores); }},
        {{"--precision", "2.5"},
         [](const ArenaOptions& o) { EXPECT_EQ(o.precision, std::optional<double>(2.5)); }},
        {{"--robots", "1,2,3,4,Miser", "--focus", "Miser", "--focus", "2"},
         [](const ArenaOptions& o) {
             // The focus goes the other way from the line-up: it is stored by name, so 2 becomes
             // DigDeepBot. The order given and more than one --focus are kept.
             EXPECT_EQ(o.focus, (std::vector<std::string>{"Miser", "DigDeepBot"}));
         }},
        {{"--turn-order", "race", "--pause-us", "0"},
         [](const ArenaOptions& o) {
             // A pause of 0 is valid, but only because the turn order is a race; the table of bad
             // cases has the same value refused without one. The case after this shows that the
             // two options may come in either order.
             EXPECT_EQ(o.order, TurnOrder::Race);
             EXPECT_EQ(o.pauseUs, 0);
         }},
        {{"--pause-us", "10000", "--turn-order", "race"},
         [](const ArenaOptions& o) { EXPECT_EQ(o.pauseUs, 10000); }},
        {{"--turn-order", "rotation"},
         [](const ArenaOptions& o) { EXPECT_EQ(o.order, TurnOrder::Rotation); }},
        {{"--seed", "0"}, [](const ArenaOptions& o) { EXPECT_EQ(o.seed, 0u); }},
        {{"--seed", "18446744073709551615"},
         [](const ArenaOptions& o) { EXPECT_EQ(o.seed, 18446744073709551615u); }},
        {{"--first-game", "1000", "--games", "500"},
         [](const ArenaOptions& o) {
             // Here --first-game comes before --games, while the limit on the last game needs
             // both. With 2147483646 and two games the last one is exactly the largest int, which
             // is still allowed.
             EXPECT_EQ(o.firstGame, 1000);
             EXPECT_EQ(o.games, 500);
         }},
        {{"--first-game", "2147483646", "--games", "2"},  // the last game is the largest int
         [](const ArenaOptions& o) { EXPECT_EQ(o.firstGame, 2147483646); }},
        {{"--jobs", "256"}, [](const ArenaOptions& o) { EXPECT_EQ(o.jobs, MaxJobs); }},
        {{"--game-timeout", "5"},
         [](const ArenaOptions& o) { EXPECT_EQ(o.gameTimeoutSeconds, 5); }},
        {{"--csv", "-games.csv"},  // a name starting with a dash that names no option
         [](const ArenaOptions& o) { EXPECT_EQ(o.csvPath, "-games.csv"); }},
        {{"--csv", "a.csv", "--svg", "a.svg"},
         [](const ArenaOptions& o) { EXPECT_EQ(o.svgPath, "a.svg"); }},
        {{"--csv", "out.csv"}, [](const ArenaOptions& o) { EXPECT_EQ(o.csvPath, "out.csv"); }},
        {{"--svg", "chart.svg"}, [](const ArenaOptions& o) { EXPECT_EQ(o.svgPath, "chart.svg"); }},
        {{"--games", "1", "--games", "9"},  // the last one counts
         [](const ArenaOptions& o) { EXPECT_EQ(o.games, 9); }},
        {{"--games", "3", "--robots", "2,2,2,2,2", "--jobs", "2", "--turn-order", "race",
          "--pause-us", "50", "--csv", "a.csv", "--svg", "b.svg"},
         [](const ArenaOptions& o) {
             EXPECT_EQ(o.games, 3);
             EXPECT_EQ(o.robots, (LineUp{"2", "2", "2", "2", "2"}));
             EXPECT_EQ(o.jobs, 2);
             EXPECT_EQ(o.pauseUs, 50);
             EXPECT_EQ(o.csvPath, "a.csv");
             EXPECT_EQ(o.svgPath, "b.svg");
         }},
    };
    for (const Case& c : cases) {
        const std::string row = ::testing::PrintToString(c.args);
        // The checks run inside lambdas, where a failure would not say which arguments it belongs
        // to. The trace adds them to any message from this round of the loop.
        SCOPED_TRACE(row);
        const ParsedCommand parsed = parse(c.args);
        // Options are looked at only after a successful parse. An ASSERT leaves the whole test, so
        // the cases after a refused one are not run.
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        c.check(parsed.options);
    }
}

// Parsing opens no library and reads no strategy: a --load that names no file and a --robots
// of a strategy no library gave yet are noted as given, for the step after parsing.
TEST(ArenaOptions, ParsingLoadsNoCode) {
    // Calls the parser directly, since the helper above would go on to load the library and fail
    // on the missing file.
    const ParsedCommand parsed =
        parseArguments(Args{"--load", "no/such/robots.so", "--robots", "Later,1,2,3,4"});
    ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
    EXPECT_EQ(parsed.options.libraries, (std::vector<std::string>{"no/such/robots.so"}));
    // robotList holds the words as typed, while options.robots, which the other tests compare,
    // holds them after the strategies were looked up.
    EXPECT_EQ(parsed.options.robotList, (std::vector<std::string>{"Later", "1", "2", "3", "4"}));
    // The lookup would find a strategy that parsing had registered, so a null result shows that
    // the name was noted without being resolved.
    EXPECT_EQ(StrategyRegistry::instance().find("Later"), nullptr);
}

TEST(ArenaOptions, ReplayAndMergeAreCommandsOfTheirOwn) {
    // The words after --robots are the seats of one game in seat order, not a line-up still to be
    // rotated, so they come back exactly as given.
    ParsedCommand replay = parse(Args{"--replay", "2815553941", "--robots", "3,4,5,1,2"});
    ASSERT_EQ(replay.action, Action::Replay) << replay.error;
    EXPECT_EQ(replay.options.replaySeed, 2815553941u);
    EXPECT_EQ(replay.options.robots, (LineUp{"3", "4", "5", "1", "2"}));
    EXPECT_EQ(replay.options.recordPath, "");
    const ParsedCommand recorded =
        parse(Args{"--replay", "7", "--robots", "1,2,3,4,5", "--record", "g.jsonl"});
    ASSERT_EQ(recorded.action, Action::Replay) << recorded.error;
    EXPECT_EQ(recorded.options.recordPath, "g.jsonl");

    // The options stand before --merge because the words after it are its files; an option among
    // them is refused, as the table of bad cases shows.
    ParsedCommand merge = parse(Args{"--svg", "all.svg", "--merge", "a.csv", "b.csv"});
    ASSERT_EQ(merge.action, Action::Merge) << merge.error;
    EXPECT_EQ(merge.options.mergeFiles, (std::vector<std::string>{"a.csv", "b.csv"}));
    EXPECT_EQ(merge.options.svgPath, "all.svg");
    // A merge's focus is checked once the files are read, so it stays as given.
    merge = parseArguments(Args{"--focus", "1", "--focus", "Mine", "--merge", "a.csv"});
    ASSERT_EQ(merge.action, Action::Merge) << merge.error;
    // In a run, --focus 2 is turned into DigDeepBot and an unknown name is refused. Here both 1
    // and the unknown Mine stay as typed, because the strategies to compare them with are known
    // only from the files.
    EXPECT_EQ(merge.options.focus, (std::vector<std::string>{"1", "Mine"}));
}

// The command that plays a game of a run again is made from the run's options, and carries
// every one that changes how the game is played: parsed back, it plays the game's seed and
// seats with the run's libraries, call limit, programs, their limits and their sandboxing.
TEST(ArenaOptions, AReplayCommandCarriesWhatPlaysTheGameAsTheRunDid) {
    // The carried words are what must follow the fixed start of the command. Options that do not
    // change a single game are dropped, such as --games, --jobs and --csv, and so is a limit given
    // at its default, like --call-timeout 1000. The order is the command's own: --unsandboxed
    // comes before --program-call even though the run gave it last.
    const struct {
        const char* name;
        Args run;
        Args carried;  // after --replay SEED --robots SEATS
    } cases[] = {
        {"defaults", {"--games", "9", "--seed", "3", "--jobs", "2", "--csv", "x.csv"}, {}},
        {"libraries",
         {"--load", "a.so", "--load", "b c.so"},
         {"--load", "a.so", "--load", "b c.so"}},
        {"call limit", {"--call-timeout", "50"}, {"--call-timeout", "50"}},
        {"call limit at its default", {"--call-timeout", "1000"}, {}},
        {"a program",
         {"--program", "Py=python3 'my bot.py'"},
         {"--program", "Py=python3 'my bot.py'"}},
        {"a program's limits and sandbox",
         {"--program", "Py=py", "--program", "Rb=ruby r.rb", "--program-call", "300",
          "--program-startup", "10000", "--program-cpu", "900", "--unsandboxed"},
         {"--program", "Py=py", "--program", "Rb=ruby r.rb", "--unsandboxed", "--program-call",
          "300", "--program-cpu", "900"}},
        // A replay plays in this process, pinned to nothing: --no-pin is the run's alone.
        {"a program unpinned", {"--program", "Py=py", "--no-pin"}, {"--program", "Py=py"}},
        {"everything",
         {"--call-timeout", "7", "--load", "x.so", "--program", "Py=py", "--program-startup", "40",
          "--turn-order", "race", "--pause-us", "0"},
         {"--call-timeout", "7", "--load", "x.so", "--program", "Py=py", "--program-startup",
          "40"}},
    };
    // The line-up 1,2,3,4,5 as game 2 of a rotation seats it, so the seats differ from the run's
    // own order. A command built from the run's line-up instead of from these seats would fail.
    const LineUp seats{"3", "4", "5", "1", "2"};
    for (const auto& c : cases) {
        // Only parsed, not prepared: the libraries and programs named in the cases need not exist.
        const ParsedCommand run = parseArguments(c.run);
        ASSERT_EQ(run.action, Action::Run) << c.name << ": " << run.error;
        // The seed passed in is that of the game, not of the run. The first case gives the run
        // seed 3, and that number must not appear in the command.
        const Args words = replayArguments(run.options, 2815553941u, seats);
        Args expected{"--replay", "2815553941", "--robots", "3,4,5,1,2"};
        expected.insert(expected.end(), c.carried.begin(), c.carried.end());
        EXPECT_EQ(words, expected) << c.name;

        // The words are parsed again, because a command that looks right could still be refused or
        // read differently. This matters most for values with spaces in them, such as the library
        // 'b c.so', which must stay one word.
        const ParsedCommand again = parseArguments(words);
        ASSERT_EQ(again.action, Action::Replay) << c.name << ": " << again.error;
        const ArenaOptions& o = again.options;
        EXPECT_EQ(o.replaySeed, 2815553941u) << c.name;
        EXPECT_EQ(o.robotList, seats) << c.name;
        EXPECT_EQ(o.libraries, run.options.libraries) << c.name;
        EXPECT_EQ(o.callTimeoutMs, run.options.callTimeoutMs) << c.name;
        EXPECT_EQ(o.programs, run.options.programs) << c.name;
        EXPECT_EQ(o.unsandboxed, run.options.unsandboxed) << c.name;
        // The limits are compared with those the run ended up with, not with the words. A limit
        // left out of the command because it is the default must therefore come back as that same
        // default.
        const ProgramLimits& limits = o.programLimits;
        const ProgramLimits& ran = run.options.programLimits;
        EXPECT_EQ(limits.startup, ran.startup) << c.name;
        EXPECT_EQ(limits.call, ran.call) << c.name;
        EXPECT_EQ(limits.cpuPerGame, ran.cpuPerGame) << c.name;
    }
}

// Each program is set up from the run once: its command split, the run's limits and sandbox.
TEST(ArenaOptions, ProgramSetupsTakeTheRunsLimitsAndSandbox) {
    const ParsedCommand run = parseArguments(
        Args{"--program", "Py=python3 'a b.py'", "--program-call", "300", "--unsandboxed"});
    ASSERT_EQ(run.action, Action::Run) << run.error;
    const std::vector<ProgramSetup> setups = programSetups(run.options);
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].name, "Py");
    // The command is split the way a shell would do it: the quotes keep 'a b.py' together as one
    // argument and are themselves removed.
    EXPECT_EQ(setups[0].command, (std::vector<std::string>{"python3", "a b.py"}));
    EXPECT_FALSE(setups[0].sandboxed);
    EXPECT_EQ(setups[0].limits.call, std::chrono::milliseconds(300));
    // A limit the command line does not mention keeps the default of ProgramLimits. Only the call
    // limit was given here, so setting one must not disturb the other.
    EXPECT_EQ(setups[0].limits.startup, ProgramLimits{}.startup);
}

TEST(ArenaOptions, HelpIsRecognisedInBothSpellings) {
    // The third command line has a valid option before --help, so help wins over the run that the
    // options before it would start.
    for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"--games", "5", "--help"}}) {
        EXPECT_EQ(parse(args).action, Action::Help) << ::testing::PrintToString(args);
    }
}

TEST(ArenaOptions, UsageNamesEveryOptionAndItsDefault) {
    const std::string text = usage();
    // Looks for pieces of the text instead of the whole of it, so the wording around them may
    // change. An option, default or range that is changed in the program must be changed here too.
    for (const char* word :
         {"--games N",        "--robots LIST",
          "--jobs J",         "--pause-us P",
          "--game-timeout S", "--csv FILE",
          "--svg FILE",       "--help",
          "default 1000",     "default 1,2,3,4,5",
          "default 200",      "default 600",
          "1 to 256",         "number of cores",
          "130 or 143",       "--seed S",
          "--first-game K",   "--turn-order O",
          "--replay SEED",    "--merge FILE...",
          "(default 0)",      "quarlow-arena --replay 2815553941 --robots 3,4,5,1,2",
          "--record FILE",    "--load PATH",
          "--focus NAME",     "--precision P"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word;
    }
    // Every strategy of the registry, the program's types with their numbers.
    for (const Strategy* strategy : StrategyRegistry::instance().all()) {
        // A type with a number is listed as number=name, for example 2=DigDeepBot, and a strategy
        // without one by its name alone. The names come from the registry, so a new strategy is
        // checked without touching this test.
        const std::string listed = strategy->number > 0
                                       ? std::to_string(strategy->number) + "=" + strategy->name
                                       : strategy->name;
        // The space in front makes the match start at a word, so a name that is only the end of a
        // longer one does not count as listed.
        EXPECT_NE(text.find(" " + listed), std::string::npos) << listed;
    }
    // Options start their lines, and every line fits 80 columns, however many strategies.
    for (const char* start : {"\n  --robots LIST    5 to 10", "\n  --load PATH      load"}) {
        // The newline in front of each piece proves that the option begins its line. A list of
        // strategies that wraps badly could otherwise push one into the middle of a line.
        EXPECT_NE(text.find(start), std::string::npos) << start;
    }
    std::istringstream lines(text);
    // size() counts bytes, which equals columns as long as the help is plain ASCII. A longer list
    // of strategies has to be wrapped to stay within the limit.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// The message is the whole line without its newline, including the program's name in front. The
// test that runs the program adds the newline, and the one that parses compares the message as it
// stands.
struct BadCase {
    Args args;
    std::string message;
};

// Every kind of bad command line with the one line the program must print for it. A word the
// scan refuses is worded as in the other two programs (CommandLine.h), with the hint to --help.
const BadCase BadCases[] = {
    {{"--games", "0"}, "quarlow-arena: --games must be a positive integer, got '0'"},
    {{"--games", "-3"}, "quarlow-arena: --games must be a positive integer, got '-3'"},
    {{"--games", "abc"}, "quarlow-arena: --games must be a positive integer, got 'abc'"},
    {{"--games", "5x"}, "quarlow-arena: --games must be a positive integer, got '5x'"},
    {{"--games", "2.5"}, "quarlow-arena: --games must be a positive integer, got '2.5'"},
    {{"--games", ""}, "quarlow-arena: --games must be a positive integer, got ''"},
    {{"--games", "99999999999"},
     "quarlow-arena: --games must be a positive integer, got '99999999999'"},
    {{"--jobs", "0"}, "quarlow-arena: --jobs must be an integer from 1 to 256, got '0'"},
    {{"--jobs", "two"}, "quarlow-arena: --jobs must be an integer from 1 to 256, got 'two'"},
    {{"--jobs", "257"}, "quarlow-arena: --jobs must be an integer from 1 to 256, got '257'"},
    {{"--jobs", "100000"}, "quarlow-arena: --jobs must be an integer from 1 to 256, got '100000'"},
    {{"--game-timeout", "0"}, "quarlow-arena: --game-timeout must be a positive integer, got '0'"},
    {{"--game-timeout", "1.5"},
     "quarlow-arena: --game-timeout must be a positive integer, got '1.5'"},
    {{"--csv", "--games", "3"},
     "quarlow-arena: option '--csv' needs a value, got the option '--games'"
     "; try 'quarlow-arena --help'"},
    {{"--svg", "--csv=a.csv"},
     "quarlow-arena: option '--svg' needs a value, got the option '--csv=a.csv'"
     "; try 'quarlow-arena --help'"},
    {{"--games", "--jobs", "2"},
     "quarlow-arena: option '--games' needs a value, got the option '--jobs'"
     "; try 'quarlow-arena --help'"},
    {{"--robots=--pause"},  // getopt_long takes an unambiguous start of a name as the name
     "quarlow-arena: option '--robots' needs a value, got the option '--pause'"
     "; try 'quarlow-arena --help'"},
    {{"--csv", "-h"},
     "quarlow-arena: option '--csv' needs a value, got the option '-h'"
     "; try 'quarlow-arena --help'"},
    {{"--csv", "same.csv", "--svg", "same.csv"},
     "quarlow-arena: --csv and --svg name the same file 'same.csv'"},
    {{"--csv", "out/same.csv", "--svg", "./out/../out/same.csv"},
     "quarlow-arena: --csv and --svg name the same file './out/../out/same.csv'"},
    {{"--robots", "1,2,3,4"}, "quarlow-arena: --robots must list 5 to 10 types, got 4"},
    {{"--robots", "1,2,3,4,5,1,2,3,4,5,1"},
     "quarlow-arena: --robots must list 5 to 10 types, got 11"},
    // '@' stands for the registry's list of strategies (strategyList()).
    {{"--robots", "1,2,3,4,6"},
     "quarlow-arena: unknown strategy '6' in --robots; the strategies are @"},
    {{"--robots", "0,1,2,3,4"},
     "quarlow-arena: unknown strategy '0' in --robots; the strategies are @"},
    {{"--robots", "1,2,,3,4,5"},
     "quarlow-arena: unknown strategy '' in --robots; the strategies are @"},
    {{"--robots", "1,2,3,4,5,"},
     "quarlow-arena: unknown strategy '' in --robots; the strategies are @"},
    {{"--robots", "1, 2,3,4,5"},
     "quarlow-arena: unknown strategy ' 2' in --robots; the strategies are @"},
    {{"--robots", "1;2;3;4;5"},
     "quarlow-arena: unknown strategy '1;2;3;4;5' in --robots; the strategies are @"},
    {{"--robots", "sortbot,2,3,4,5"},
     "quarlow-arena: unknown strategy 'sortbot' in --robots; the strategies are @"},
    {{"--robots", "SortBot,SMARTBOT,3,4,5"},
     "quarlow-arena: unknown strategy 'SMARTBOT' in --robots; the strategies are @"},
    {{"--robots", "NoSuchBot,1,2,3,4"},
     "quarlow-arena: unknown strategy 'NoSuchBot' in --robots; the strategies are @"},
    {{"--robots", "Miser,Miser,Miser,Miser"},
     "quarlow-arena: --robots must list 5 to 10 types, got 4"},
    {{"--load", ""}, "quarlow-arena: --load needs a file name"},
    {{"--load", "no/such/robots.so"},
     "quarlow-arena: robot library 'no/such/robots.so' cannot be loaded: no/such/robots.so: "
     "cannot open shared object file: No such file or directory"},
    {{"--merge", "--load", "x.so", "a.csv"}, "quarlow-arena: --load cannot be used with --merge"},
    {{"--pause-us", "10001"},
     "quarlow-arena: --pause-us must be an integer from 0 to 10000, got '10001'"},
    {{"--pause-us", "-1"},
     "quarlow-arena: --pause-us must be an integer from 0 to 10000, got '-1'"},
    {{"--pause-us", "1ms"},
     "quarlow-arena: --pause-us must be an integer from 0 to 10000, got '1ms'"},
    {{"--csv", ""}, "quarlow-arena: --csv needs a file name"},
    {{"--svg", ""}, "quarlow-arena: --svg needs a file name"},
    {{"--csv", "-"},
     "quarlow-arena: --csv cannot be '-': standard output carries the arena's own output"},
    {{"--replay", "5", "--robots", "1,2,3,4,5", "--record", "-"},
     "quarlow-arena: --record cannot be '-': standard output carries the arena's own output"},
    {{"--frobnicate"},
     "quarlow-arena: unknown option '--frobnicate'"
     "; try 'quarlow-arena --help'"},
    {{"--games=3", "--colour=red"},
     "quarlow-arena: unknown option '--colour'"
     "; try 'quarlow-arena --help'"},
    {{"-x"},
     "quarlow-arena: unknown option '-x'"
     "; try 'quarlow-arena --help'"},
    {{"--games"},
     "quarlow-arena: option '--games' needs a value"
     "; try 'quarlow-arena --help'"},
    {{"--svg"},
     "quarlow-arena: option '--svg' needs a value"
     "; try 'quarlow-arena --help'"},
    {{"--help=yes"},
     "quarlow-arena: option '--help' takes no value"
     "; try 'quarlow-arena --help'"},
    {{"stray"},
     "quarlow-arena: unexpected argument 'stray'"
     "; try 'quarlow-arena --help'"},
    {{"--seed", "-1"},
     "quarlow-arena: --seed must be an integer from 0 to 18446744073709551615, got '-1'"},
    {{"--seed", "18446744073709551616"},
     "quarlow-arena: --seed must be an integer from 0 to 18446744073709551615, got "
     "'18446744073709551616'"},
    {{"--seed", "12x"},
     "quarlow-arena: --seed must be an integer from 0 to 18446744073709551615, got '12x'"},
    {{"--seed", ""},
     "quarlow-arena: --seed must be an integer from 0 to 18446744073709551615, got ''"},
    {{"--replay", "+5", "--robots", "1,2,3,4,5"},
     "quarlow-arena: --replay must be an integer from 0 to 18446744073709551615, got '+5'"},
    {{"--turn-order", "fifo"}, "quarlow-arena: --turn-order must be rotation or race, got 'fifo'"},
    {{"--first-game", "-1"},
     "quarlow-arena: --first-game must be a non-negative integer, got '-1'"},
    {{"--first-game", "2147483647", "--games", "2"},
     "quarlow-arena: the last game, --first-game plus --games minus 1, must be at most "
     "2147483647"},
    {{"--pause-us", "0"}, "quarlow-arena: --pause-us is used only with --turn-order race"},
    {{"--turn-order", "rotation", "--pause-us", "5"},
     "quarlow-arena: --pause-us is used only with --turn-order race"},
    {{"--replay", "5"}, "quarlow-arena: --replay needs --robots, the game's types in seat order"},
    {{"--replay", "5", "--robots", "1,2,3,4,5", "--games", "3"},
     "quarlow-arena: --games cannot be used with --replay"},
    {{"--csv", "x.csv", "--replay", "5", "--robots", "1,2,3,4,5"},
     "quarlow-arena: --csv cannot be used with --replay"},
    {{"--replay", "5", "--robots", "1,2,3,4,5", "--seed", "5"},
     "quarlow-arena: --seed cannot be used with --replay"},
    {{"--record", "g.jsonl"}, "quarlow-arena: --record is used only with --replay"},
    {{"--replay", "5", "--robots", "1,2,3,4,5", "--no-pin"},
     "quarlow-arena: --no-pin cannot be used with --replay"},
    {{"--replay", "5", "--robots", "1,2,3,4,5", "--program", "P=p", "--no-pin"},
     "quarlow-arena: --no-pin cannot be used with --replay"},
    {{"--replay", "5", "--robots", "1,2,3,4,5", "--record", ""},
     "quarlow-arena: --record needs a file name"},
    {{"--record", "g.jsonl", "--merge", "a.csv"},
     "quarlow-arena: --record cannot be used with --merge"},
    {{"--merge"}, "quarlow-arena: --merge needs at least one CSV file"},
    {{"--merge", "a.csv", "--svg", "b.svg"},
     "quarlow-arena: options go before the files of --merge, got '--svg'"},
    {{"--games", "3", "--merge", "a.csv"}, "quarlow-arena: --games cannot be used with --merge"},
    {{"--robots", "1,2,3,4,5", "--merge", "a.csv"},
     "quarlow-arena: --robots cannot be used with --merge"},
    {{"--replay", "5", "--robots", "1,2,3,4,5", "--merge", "a.csv"},
     "quarlow-arena: --replay and --merge cannot be used together"},
    {{"--games", "3", "--", "more"},
     "quarlow-arena: unexpected argument 'more'"
     "; try 'quarlow-arena --help'"},
    {{"--precision", "0"},
     "quarlow-arena: --precision must be a number of points above 0 and at most 1000000, got "
     "'0'"},
    {{"--precision", "nan"},
     "quarlow-arena: --precision must be a number of points above 0 and at most 1000000, got "
     "'nan'"},
    {{"--precision", "2x"},
     "quarlow-arena: --precision must be a number of points above 0 and at most 1000000, got "
     "'2x'"},
    {{"--precision", "1e7"},
     "quarlow-arena: --precision must be a number of points above 0 and at most 1000000, got "
     "'1e7'"},
    {{"--precision", "2", "--first-game", "5"},
     "quarlow-arena: --precision plays whole blocks from game 0, so it cannot be used with "
     "--first-game"},
    {{"--precision", "2", "--games", "5", "--robots", "1,2,3,4,5,1"},
     "quarlow-arena: --precision plays whole blocks of 6 games, so --games must be at least 6"},
    {{"--precision", "2", "--merge", "a.csv"},
     "quarlow-arena: --precision cannot be used with --merge"},
    {{"--focus", "Miser"}, "quarlow-arena: --focus 'Miser' is not one of --robots 1,2,3,4,5"},
    {{"--focus", "Nobody"}, "quarlow-arena: --focus 'Nobody' is not one of --robots 1,2,3,4,5"},
    {{"--replay", "5", "--robots", "1,2,3,4,5", "--focus", "1"},
     "quarlow-arena: --focus cannot be used with --replay"},
};

// The message of a case, its '@' replaced by the registry's strategies.
std::string messageOf(const BadCase& c) {
    // Works on a copy, since the table is constant and shared by two tests. The list of strategies
    // is filled in when the test runs, so the table does not have to repeat it and stays right
    // when a strategy is added.
    std::string message = c.message;
    // Only the first '@' is replaced, so a message may contain at most one, and none that is meant
    // literally. A message without one is returned as it is.
    if (const std::size_t at = message.find('@'); at != std::string::npos) {
        message.replace(at, 1, strategyList());
    }
    return message;
}

// The quick half of the check, inside this process. It goes through both parsing and preparing,
// because some of the messages, such as the one for a library that cannot be loaded, arise only in
// the second step.
TEST(ArenaOptions, EveryBadValueIsNamedInOneLine) {
    for (const BadCase& c : BadCases) {
        const std::string row = ::testing::PrintToString(c.args);
        // A refusal has to come from the command line alone; none of these cases gets as far as
        // playing a game or writing a file.
        const ParsedCommand parsed = parse(c.args);
        EXPECT_EQ(parsed.action, Action::Error) << row;
        EXPECT_EQ(parsed.error, messageOf(c)) << row;
    }
}

// The program itself: each bad command line exits with status 64 and prints exactly its one
// line on standard error, nothing on standard output, and plays no game.
TEST(ArenaOptions, ProgramExitsWithUsageStatusOnEveryBadValue) {
    // Starts the program once for each case, so this test is much slower than the one above. It
    // covers what that one cannot see: the exit status and which stream the text goes to.
    for (const BadCase& c : BadCases) {
        const std::string row = ::testing::PrintToString(c.args);
        const testing::ProgramRun run = testing::runArena(c.args);
        EXPECT_EQ(run.status, UsageStatus) << row;
        // The whole of standard error is compared, so a second line, a missing newline or a
        // message printed twice fails as well.
        EXPECT_EQ(run.err, messageOf(c) + "\n") << row;
        EXPECT_EQ(run.out, "") << row;
    }
}

// Help that was asked for is a result, not an error, so it goes to standard output with status 0.
// The text has to equal usage() called here, which includes the number of cores; the two agree
// because the child process inherits this one's affinity.
TEST(ArenaOptions, ProgramPrintsHelpAndExitsZero) {
    const testing::ProgramRun run = testing::runArena({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, usage());
    EXPECT_EQ(run.err, "");
}

// Two names of one existing file, through a hard link or a symbolic link, are the same file.
TEST(ArenaOptions, LinkedNamesOfOneFileAreRefused) {
    const testing::ScratchDir dir;
    const std::string file = dir.file("games.csv");
    // The file has to exist before the links are made, and it is its existence that lets two
    // different names be recognised as one file. For files not there yet, the table above covers
    // paths that differ only in spelling.
    testing::writeFile(file, "");
    // A hard link is a second name with no trace of the first in its path, and a symbolic link
    // points to the first by path. Comparing the two names as text would miss both.
    ASSERT_EQ(link(file.c_str(), dir.file("hard.csv").c_str()), 0);
    ASSERT_EQ(symlink(file.c_str(), dir.file("soft.csv").c_str()), 0);
    for (const char* other : {"hard.csv", "soft.csv"}) {
        // The original name is given to --csv and the link to --svg. The message repeats the
        // second one as the user typed it, not the file it leads to.
        const ParsedCommand parsed = parse(Args{"--csv", file, "--svg", dir.file(other)});
        EXPECT_EQ(parsed.action, Action::Error) << other;
        EXPECT_EQ(parsed.error,
                  "quarlow-arena: --csv and --svg name the same file '" + dir.file(other) + "'");
    }
}

// The default of --jobs is the number of cores this process may run on, not the machine's:
// under `taskset -c 4,5` it is 2. The program says so in its help.
TEST(ArenaOptions, DefaultJobsCountTheCoresThisProcessMayRunOn) {
    cpu_set_t all;
    // Process id 0 means the caller. The full set is kept both to choose two cores from it and to
    // put it back at the end.
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // With only one or two cores allowed, a count of 2 could not be told apart from the count of
    // all of them, or could not be reached at all.
    if (CPU_COUNT(&all) < 3) GTEST_SKIP() << "needs three cores to tell two from all";
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the two lowest cores that are allowed, whose numbers need not be 0 and 1. For a
    // process limited to cores 3, 5 and 8 it picks 3 and 5. The loop is sure to end because the
    // check above guarantees at least three.
    for (int cpu = 0; CPU_COUNT(&two) < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    // Both values are taken while the limit is in force: one from the function in this process,
    // the other from the help of a program started under it.
    const int jobs = defaultJobs();
    const testing::ProgramRun run = testing::runArena({"--help"});  // inherits the affinity
    // The full set is restored before the results are checked, so the tests that follow in this
    // process do not stay limited to two cores whatever the checks below find.
    sched_setaffinity(0, sizeof all, &all);

    EXPECT_EQ(jobs, 2);
    EXPECT_NE(run.out.find("may use, here 2)"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quarlow::arena
