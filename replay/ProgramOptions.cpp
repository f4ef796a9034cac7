/*
 * Turns the quarlow program's arguments into a ProgramCommand that main() acts on, and holds the
 * help text. Words from scanCommandLine are taken in order, and the first bad one ends the parse
 * with an error command, so a caller gets either a complete set of options or one line to print.
 * Checks that need both paths wait until the scan is done.
 */
#include "ProgramOptions.h"

#include <string_view>

#include "CommandLine.h"
#include "ExitStatus.h"
#include "FilePaths.h"

namespace quarlow::replay {

namespace {

const char* const Program = "quarlow";

enum OptionCode { Record = 'r', Trace = 't', Help = 'h' };
const char* const ShortOptions = "h";
// With a null flag field, getopt_long hands back the last field as the option's code, so --help
// and -h both arrive as Help. The all-zero row ends the table.
const option LongOptions[] = {{"record", required_argument, nullptr, Record},
                              {"trace", required_argument, nullptr, Trace},
                              {"help", no_argument, nullptr, Help},
                              {nullptr, 0, nullptr, 0}};

// Starts from a fresh command, so paths parsed before the mistake are dropped.
ProgramCommand error(std::string line) {
    ProgramCommand command;
    command.action = ProgramCommand::Action::Error;
    command.error = std::string(Program) + ": " + std::move(line);
    return command;
}

// A word the scan refused, worded as every program words it.
ProgramCommand refused(const CommandWord& word) {
    // Called for the action alone; the next line replaces the whole text, prefix included.
    ProgramCommand command = error({});
    command.error = usageError(Program, refusal(word));
    return command;
}

}  // namespace

ProgramCommand parseProgramArguments(const std::vector<std::string>& args) {
    ProgramCommand command;
    bool help = false;
    for (const CommandWord& word : scanCommandLine(args, ShortOptions, LongOptions)) {
        if (word.kind != CommandWord::Kind::Option) return refused(word);
        if (word.code == Help) {
            help = true;
            continue;
        }
        // Whatever is neither Help nor Record lands in tracePath, so a new option needs its own
        // branch above this.
        std::string& target =
            word.code == Record ? command.options.recordPath : command.options.tracePath;
        // An empty path means "not asked for", so an empty value would silently turn the output
        // off and also slip past the check for a repeated option.
        if (word.value.empty()) return error(word.name + " needs a file name");
        if (word.value == "-") {
            return error(word.name + " cannot be '-': standard output carries the game");
        }
        if (!target.empty()) return error(word.name + " is given twice");
        target = word.value;
    }
    const ProgramOptions& options = command.options;
    if (!options.recordPath.empty() && !options.tracePath.empty() &&
        sameFile(options.recordPath, options.tracePath))
        return error("--record and --trace name the same file");
    // Set last, so --help followed by a repeated --record is still an error.
    if (help) command.action = ProgramCommand::Action::Help;
    return command;
}

// The options and status numbers are spelled out by hand: change them together with LongOptions
// and ExitStatus.h.
std::string programUsage() {
    return "Usage: quarlow [--record FILE] [--trace FILE]\n"
           "Plays one game of Quarlow: the number of robots and their types are read from\n"
           "standard input, every event is printed on standard output.\n"
           "\n"
           "  --record FILE  also write a replay of the game to FILE, one JSON object per\n"
           "                 line (docs/replay-format.md); 'quarlow-view FILE -o game.html'\n"
           "                 turns it into a page for the browser\n"
           "  --trace FILE   also write the robot threads' timeline to FILE in the Trace\n"
           "                 Event format, for ui.perfetto.dev or chrome://tracing\n"
           "  --help         print this help and exit\n"
           "\n"
           "Both files appear when the game has ended, each written under a temporary name\n"
           "beside it and renamed into place; a game that fails or is stopped by a signal\n"
           "leaves neither, and an existing file stays as it was. A symbolic link is written\n"
           "through to its target. The two files, and standard output, must be different\n"
           "files; a FILE that begins with '-' is given as ./FILE, since an option's value\n"
           "that is an option name is a usage error.\n"
           "\n"
           "Exit status: 0 after a game whose conservation check is OK, 2 if it fails, 1 after\n"
           "a fatal error, 64 for a bad command line.\n";
}

}  // namespace quarlow::replay
