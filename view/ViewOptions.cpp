/*
 * Turns the words of a command line into one ViewCommand that holds a replay and a page name, a
 * request for help, or an error line. parseViewArguments takes the words in order from
 * scanCommandLine and returns at the first one it refuses. What depends on the whole line, such as
 * a missing name or a page that would replace its own replay, is checked after the last word.
 * Faults in the form of the command line get the shared usage wording through withHint, the others
 * a plain line from error.
 */
#include "ViewOptions.h"

#include "CommandLine.h"
#include "FilePaths.h"

namespace quarlow::view {

namespace {

const char* const Program = "quarlow-view";

// The codes are the short option letters, so -o and --output arrive as the same code and need one
// branch.
enum OptionCode { Output = 'o', Help = 'h' };
const char* const ShortOptions = "ho:";
// The row of zeros ends the table; getopt_long style tables carry no length.
const option LongOptions[] = {{"output", required_argument, nullptr, Output},
                              {"help", no_argument, nullptr, Help},
                              {nullptr, 0, nullptr, 0}};

ViewCommand error(const std::string& line) {
    ViewCommand command;
    command.action = ViewCommand::Action::Error;
    command.error = std::string(Program) + ": " + line;
    return command;
}

// An error that the program's --help would have prevented, worded as every program words it.
ViewCommand withHint(std::string_view what) {
    // error is called for the action it sets; its text is replaced because usageError is given the
    // program name itself.
    ViewCommand command = error({});
    command.error = usageError(Program, what);
    return command;
}

// The error line when the page would be written over the replay, which it is made from.
std::string clash(const ViewCommand& command) {
    // '-' stands for a standard stream, not for a file of that name, so there is nothing to
    // compare. An empty result means no clash.
    if (command.outputPath == "-" || command.replayPath == "-") return {};
    if (!sameFile(command.outputPath, command.replayPath)) return {};
    return "-o '" + command.outputPath + "' is the replay to read";
}

}  // namespace

ViewCommand parseViewArguments(const std::vector<std::string>& args) {
    ViewCommand command;
    // Help is only noted here, so a bad word after --help is still reported as an error.
    bool help = false;
    for (const CommandWord& word : scanCommandLine(args, ShortOptions, LongOptions)) {
        if (word.isError()) return withHint(refusal(word));
        if (word.kind == CommandWord::Kind::Operand) {
            // An empty path means that no replay has been seen yet.
            if (!command.replayPath.empty())
                return error("one replay at a time, got '" + command.replayPath + "' and '" +
                             word.value + "'");
            command.replayPath = word.value;
        } else if (word.code == Help) {
            help = true;
        } else {
            // An empty name must be refused before the next check, which takes an empty outputPath
            // to mean that -o has not been given. Otherwise an empty -o followed by a second one
            // would pass unnoticed.
            if (word.value.empty()) return error("-o needs a file name");
            if (!command.outputPath.empty()) return error("-o is given twice");
            command.outputPath = word.value;
        }
    }
    // This comes before the checks for missing names, so that --help works on its own.
    if (help) {
        command.action = ViewCommand::Action::Help;
        return command;
    }
    if (command.replayPath.empty()) return withHint("no replay given");
    if (command.outputPath.empty()) return withHint("no page to write: give -o FILE");
    // Both names are known to be present by now, and sameFile sees through links, so another
    // spelling of the replay is caught too.
    if (const std::string line = clash(command); !line.empty()) return error(line);
    return command;
}

std::string viewUsage() {
    return "Usage: quarlow-view REPLAY -o PAGE\n"
           "Writes the replay of a Quarlow game (made by 'quarlow --record REPLAY') as one\n"
           "self-contained HTML page: the world turn by turn, the robots, the log lines of\n"
           "each turn, the scores over the game, the threads' timeline and the final reports.\n"
           "It opens from the disk in any current browser and needs no network. '-' reads the\n"
           "replay from standard input.\n"
           "\n"
           "  -o, --output PAGE  the page to write; '-' writes it on standard output\n"
           "  --help             print this help and exit\n"
           "\n"
           "PAGE appears whole or not at all: it is written under a temporary name beside it\n"
           "and renamed into place, so a replay that cannot be read or a signal leaves no\n"
           "file and an existing page stays as it was. A symbolic link is written through to\n"
           "its target. PAGE may not be the replay; a name that begins with '-' is given as\n"
           "./NAME, since an option's value that is an option name is a usage error.\n"
           "\n"
           "Exit status: 0 when the page is written, 64 for a bad command line, 65 for a\n"
           "replay that cannot be read (its line number and the fault are printed), 1 when\n"
           "the page cannot be written.\n";
}

}  // namespace quarlow::view
