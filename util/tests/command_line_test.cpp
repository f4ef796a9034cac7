// The one way the programs read options: getopt_long's words in order, and an option's value
// that is an option name refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

using quarlow::CommandWord;
using quarlow::isOptionName;
using quarlow::scanCommandLine;
using Kind = CommandWord::Kind;

// In getopt's notation the colon after `o` means that it takes a value, while `h` takes none.
// There is no `t` here, so `--trace` can only be given by its long name.
const char* const Short = "ho:";
// The last field is the code a match reports, so `--output` and `-o` both come out as 'o'. The
// three names start with different letters, which makes even a one-letter prefix such as `--t`
// unambiguous. getopt_long needs the zero row to find the end of the table.
const option Long[] = {{"output", required_argument, nullptr, 'o'},
                       {"help", no_argument, nullptr, 'h'},
                       {"trace", required_argument, nullptr, 't'},
                       {nullptr, 0, nullptr, 0}};

// A prefix of a long name counts, with or without `=value`, but a longer word such as `--tracer`
// does not. A cluster like `-ho` is no single name, and `./--help` shows how a file with such a
// name can still be passed.
TEST(CommandLine, AnOptionNameIsALetterOrTheStartOfALongName) {
    const struct {
        const char* word;
        bool name;
    } cases[] = {
        {"-h", true},       {"-o", true},        {"-x", false},      {"-", false},
        {"--", false},      {"--help", true},    {"--he", true},     {"--t=x", true},
        {"--trace=", true}, {"--tracer", false}, {"--x", false},     {"-ho", false},
        {"help", false},    {"./--help", false}, {"---help", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isOptionName(c.word, Short, Long), c.name) << c.word;
        // This option string lacks `o`, so of all the cases only `-o` changes its answer; `-h`
        // must still be found behind the `+` and `:`.
        EXPECT_EQ(isOptionName(c.word, "+:h", Long), c.name && std::string(c.word) != "-o")
            << c.word << " with getopt's leading flags";
    }
}

// `args` leaves out the program's name: the first entry is already a word to scan.
struct ScanCase {
    std::vector<std::string> args;
    std::vector<CommandWord> words;
};

// Flattens a list to one string, so a single comparison covers count, order and all four fields,
// and a failure prints both lists. The quotes make an empty name or value visible.
std::string describe(const std::vector<CommandWord>& words) {
    std::ostringstream text;
    for (const CommandWord& w : words) {
        text << "[" << static_cast<int>(w.kind) << " " << w.code << " '" << w.name << "' '"
             << w.value << "'] ";
    }
    return text.str();
}

TEST(CommandLine, WordsComeInOrderAndTheFirstErrorEndsTheScan) {
    // An abbreviation is reported under its full name: `--out r` gives `--output` with `r`. The
    // word `--` is dropped and turns the rest into operands. `--output=--tr` is refused although
    // the value is attached, since `--tr` abbreviates `--trace`. After `-o --help` the `x` is not
    // reported, while in `-hx` the valid `-h` still comes before the error.
    const ScanCase cases[] = {
        {{}, {}},
        {{"a", "-o", "p", "b"},
         {{Kind::Operand, 0, "", "a"},
          {Kind::Option, 'o', "-o", "p"},
          {Kind::Operand, 0, "", "b"}}},
        {{"-op", "--output=q", "--out", "r", "-h"},
         {{Kind::Option, 'o', "-o", "p"},
          {Kind::Option, 'o', "--output", "q"},
          {Kind::Option, 'o', "--output", "r"},
          {Kind::Option, 'h', "-h", ""}}},
        {{"-", "--", "-h", "--help"},
         {{Kind::Operand, 0, "", "-"},
          {Kind::Operand, 0, "", "-h"},
          {Kind::Operand, 0, "", "--help"}}},
        {{"-o", "--help", "x"}, {{Kind::OptionAsValue, 'o', "-o", "--help"}}},
        {{"--trace", "-h"}, {{Kind::OptionAsValue, 't', "--trace", "-h"}}},
        {{"--output=--tr"}, {{Kind::OptionAsValue, 'o', "--output", "--tr"}}},
        {{"-o", "./--help"}, {{Kind::Option, 'o', "-o", "./--help"}}},
        {{"-o", "-"}, {{Kind::Option, 'o', "-o", "-"}}},
        {{"-o", ""}, {{Kind::Option, 'o', "-o", ""}}},
        {{"x", "-o"}, {{Kind::Operand, 0, "", "x"}, {Kind::MissingValue, 0, "-o", ""}}},
        {{"--out"}, {{Kind::MissingValue, 0, "--output", ""}}},
        {{"--help=1", "-o", "p"}, {{Kind::UnwantedValue, 0, "--help", ""}}},
        {{"--colour=red"}, {{Kind::Unknown, 0, "--colour", ""}}},
        {{"-x"}, {{Kind::Unknown, 0, "-x", ""}}},
        {{"--trace=t", "-hx"},
         {{Kind::Option, 't', "--trace", "t"},
          {Kind::Option, 'h', "-h", ""},
          {Kind::Unknown, 0, "-x", ""}}},
    };
    for (const ScanCase& c : cases) {
        const std::vector<CommandWord> words = scanCommandLine(c.args, Short, Long);
        EXPECT_EQ(describe(words), describe(c.words)) << ::testing::PrintToString(c.args);
    }
}

// A list of files that ends the line: from the first operand on, every word is one of them,
// so an option after the files is seen as a word to refuse rather than taken.
TEST(CommandLine, OptionsBeforeOperandsEndAtTheFirstOperand) {
    // `-` is itself an operand, so the `--` after it is kept as a word; before any operand, `--`
    // is dropped as usual. `--colour` is an error only when it comes ahead of the first operand.
    const ScanCase cases[] = {
        {{"-h", "a", "-o", "p", "--colour"},
         {{Kind::Option, 'h', "-h", ""},
          {Kind::Operand, 0, "", "a"},
          {Kind::Operand, 0, "", "-o"},
          {Kind::Operand, 0, "", "p"},
          {Kind::Operand, 0, "", "--colour"}}},
        {{"-o", "p", "--", "-h"}, {{Kind::Option, 'o', "-o", "p"}, {Kind::Operand, 0, "", "-h"}}},
        {{"--colour", "a"}, {{Kind::Unknown, 0, "--colour", ""}}},
        {{"-", "--"}, {{Kind::Operand, 0, "", "-"}, {Kind::Operand, 0, "", "--"}}},
    };
    for (const ScanCase& c : cases) {
        const std::vector<CommandWord> words =
            scanCommandLine(c.args, Short, Long, quarlow::OptionsGo::BeforeOperands);
        EXPECT_EQ(describe(words), describe(c.words)) << ::testing::PrintToString(c.args);
    }
}

// Every program words a refused word the same way, and points at its own --help.
TEST(CommandLine, ARefusedWordHasOneWordingInEveryProgram) {
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--bogus"}, "prog: unknown option '--bogus'; try 'prog --help'"},
        {{"-x"}, "prog: unknown option '-x'; try 'prog --help'"},
        {{"--out"}, "prog: option '--output' needs a value; try 'prog --help'"},
        {{"-o"}, "prog: option '-o' needs a value; try 'prog --help'"},
        {{"--trace", "--help"},
         "prog: option '--trace' needs a value, got the option '--help'; try 'prog --help'"},
        {{"--help=1"}, "prog: option '--help' takes no value; try 'prog --help'"},
        {{"stray"}, "prog: unexpected argument 'stray'; try 'prog --help'"},
    };
    for (const auto& c : cases) {
        // An error ends the scan, so the refused word is the last one. `stray` scans without error
        // as an operand, and is worded here as a program that takes none would refuse it.
        const std::vector<CommandWord> words = scanCommandLine(c.args, Short, Long);
        // Calling back() on an empty vector is undefined, so the test must stop here if nothing
        // was scanned.
        ASSERT_FALSE(words.empty()) << ::testing::PrintToString(c.args);
        EXPECT_EQ(quarlow::usageError("prog", quarlow::refusal(words.back())), c.line)
            << ::testing::PrintToString(c.args);
    }
}

// getopt_long keeps its place in the global `optind`, so a scan that went on from where the last
// one stopped would miss words in the second round.
TEST(CommandLine, AScanCanRunAgain) {
    for (int i = 0; i < 3; ++i) {
        const std::vector<CommandWord> words = scanCommandLine({"-o", "p"}, Short, Long);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].value, "p");
    }
}

}  // namespace
