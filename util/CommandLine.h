// CommandLine: the one way Quarlow's programs read their options. Every program scans with
// getopt_long, and every one keeps the same rule for a value that looks like an option: an
// option's value that is itself the name of one of the program's options is a usage error, not
// a value (`--record --trace` left out the file name). A file whose name starts with '-' is
// still given, as ./NAME. The scan uses getopt_long's global state: one at a time, from one
// thread. A word the scan refuses is worded the same in every program (refusal, usageError).
#pragma once

#include <getopt.h>

#include <string>
#include <string_view>
#include <vector>

namespace quarlow {

// True when `word` is the name of an option as getopt_long takes it: "-c" for a letter of
// `shortOptions` (getopt's syntax, leading '+', '-' or ':' allowed), or "--" and the start of
// a long name of `longOptions` (ended by a null entry), with or without "=value".
bool isOptionName(std::string_view word, const char* shortOptions, const option* longOptions);

// One word of a command line as scanCommandLine read it.
struct CommandWord {
    enum class Kind {
        Option,         // the option `code`, named `name`, with `value` (empty without one)
        Operand,        // `value`: a word that is not an option, or any word after "--"
        Unknown,        // `name`: no option of the program
        MissingValue,   // `name`: the last word, an option that needs a value
        UnwantedValue,  // `name`: an option that takes no value, given one with '='
        OptionAsValue,  // `name`: its value, `value`, is an option name (isOptionName)
    };
    Kind kind = Kind::Operand;
    int code = 0;  // Option: getopt_long's code, the short letter or the long option's val
    // The option by its own name: "-o", or "--output" even when abbreviated; for an unknown
    // long option the word as written, up to any '='.
    std::string name;
    std::string value;

    bool isError() const { return kind != Kind::Option && kind != Kind::Operand; }
};

// Where options may stand: among the operands, or only before the first of them (then every
// word from the first operand on is an operand, as for a list of files that ends the line).
enum class OptionsGo { Anywhere, BeforeOperands };

// Reads `args` (the words after the program name) in the order given, by getopt_long with
// `shortOptions` (getopt's syntax, without a leading '+', '-' or ':') and `longOptions` (ended
// by a null entry). Stops after the first error, which is then the last word of the list.
std::vector<CommandWord> scanCommandLine(const std::vector<std::string>& args,
                                         const char* shortOptions, const option* longOptions,
                                         OptionsGo where = OptionsGo::Anywhere);

// What is wrong with `word`, an error of the scan or an operand the program takes none of, in
// the words every program uses: "unknown option '--x'", "option '--csv' needs a value", ...
std::string refusal(const CommandWord& word);

// The one line of a usage error of `program`: "PROGRAM: WHAT; try 'PROGRAM --help'".
std::string usageError(std::string_view program, std::string_view what);

}  // namespace quarlow
