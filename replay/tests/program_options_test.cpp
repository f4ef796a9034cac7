// The quarlow program's command line: what it accepts and the one line it answers otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramOptions.h"

namespace {

using quarlow::replay::parseProgramArguments;
using quarlow::replay::ProgramCommand;
using Action = ProgramCommand::Action;

// Each case names the two paths expected after parsing. An empty string stands for an option that
// was not given, so the first case, with no arguments at all, must leave both empty and still
// play. A value as its own word and a value after '=' must lead to the same path, and the two
// options may come in either order.
TEST(ProgramOptions, AcceptsRecordAndTraceInBothForms) {
    struct Case {
        std::vector<std::string> args;
        std::string record;
        std::string trace;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{"--record", "a.jsonl"}, "a.jsonl", ""},
        {{"--record=a.jsonl"}, "a.jsonl", ""},
        {{"--trace", "t.json"}, "", "t.json"},
        {{"--trace=t.json", "--record", "a.jsonl"}, "a.jsonl", "t.json"},
        {{"--rec", "a.jsonl"}, "a.jsonl", ""},         // getopt_long takes an unambiguous start
        {{"--record", "./--trace"}, "./--trace", ""},  // a file named like an option
        {{"--record", "-x"}, "-x", ""},                // no option's name
    };
    for (const Case& c : cases) {
        const ProgramCommand command = parseProgramArguments(c.args);
        // The error text goes into the failure message, so a line refused by mistake shows why.
        EXPECT_EQ(command.action, Action::Play) << command.error;
        EXPECT_EQ(command.options.recordPath, c.record);
        EXPECT_EQ(command.options.tracePath, c.trace);
    }
}

// Help wins only over options that would be accepted without it. The test below has --help
// followed by --bogus, which stays an error, so parsing cannot stop at the first --help but must
// still check the words after it.
TEST(ProgramOptions, HelpWinsOverOtherValidOptions) {
    // The first element spells out its type because a braced list such as {"-h"} has none: the
    // element type is deduced from the first and the others convert to it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--record", "a", "--help"}}) {
        EXPECT_EQ(parseProgramArguments(args).action, Action::Help);
    }
}

// The message is compared whole, so its wording and the hint are fixed here. A repeated option or
// two equal paths get no hint, and "./a" counts as the same file as "a".
TEST(ProgramOptions, ABadCommandLineIsOneLineOfError) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // A refused word is worded as in the other two programs (CommandLine.h's refusal), so a
    // missing value reads "option 'X' needs a value", with the hint to --help.
    const Case cases[] = {
        {{"--seed", "4"}, "quarlow: unknown option '--seed'; try 'quarlow --help'"},
        {{"-x"}, "quarlow: unknown option '-x'; try 'quarlow --help'"},
        {{"game.jsonl"}, "quarlow: unexpected argument 'game.jsonl'; try 'quarlow --help'"},
        {{"--record"}, "quarlow: option '--record' needs a value; try 'quarlow --help'"},
        {{"--trace="}, "quarlow: --trace needs a file name"},
        {{"--record", "a", "--record", "b"}, "quarlow: --record is given twice"},
        {{"--record", "a", "--trace", "a"}, "quarlow: --record and --trace name the same file"},
        {{"--record", "a", "--trace", "./a"}, "quarlow: --record and --trace name the same file"},
        {{"--record", "--trace"},
         "quarlow: option '--record' needs a value, got the option '--trace'"
         "; try 'quarlow --help'"},
        {{"--trace", "--help"},
         "quarlow: option '--trace' needs a value, got the option '--help'"
         "; try 'quarlow --help'"},
        {{"--trace=-h"},
         "quarlow: option '--trace' needs a value, got the option '-h'"
         "; try 'quarlow --help'"},
        {{"--record", "--tr=x"},
         "quarlow: option '--record' needs a value, got the option '--tr=x'"
         "; try 'quarlow --help'"},
        {{"--record", "-"}, "quarlow: --record cannot be '-': standard output carries the game"},
        {{"--help=yes"}, "quarlow: option '--help' takes no value; try 'quarlow --help'"},
        {{"--help", "--bogus"}, "quarlow: unknown option '--bogus'; try 'quarlow --help'"},
    };
    for (const Case& c : cases) {
        const ProgramCommand command = parseProgramArguments(c.args);
        EXPECT_EQ(command.action, Action::Error) << c.error;
        EXPECT_EQ(command.error, c.error);
    }
}

}  // namespace
