#include "ViewOptions.h"

#include <string_view>

namespace quarlow::view {

namespace {

const std::string Hint = "; try 'quarlow-view --help'";

ViewCommand error(const std::string& line) {
    ViewCommand command;
    command.action = ViewCommand::Action::Error;
    command.error = "quarlow-view: " + line;
    return command;
}

}  // namespace

ViewCommand parseViewArguments(const std::vector<std::string>& args) {
    ViewCommand command;
    bool help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::string value;
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg == "-o" || arg == "--output") {
            if (i + 1 == args.size()) return error(std::string(arg) + " needs a file name");
            value = args[++i];
        } else if (arg.starts_with("--output=")) {
            value = arg.substr(9);
        } else if (arg.starts_with("-o")) {
            value = arg.substr(2);
        } else if (arg.starts_with("-") && arg != "-") {
            return error("unknown option '" + std::string(arg) + "'" + Hint);
        } else {
            if (!command.replayPath.empty())
                return error("one replay at a time, got '" + command.replayPath + "' and '" +
                             std::string(arg) + "'");
            command.replayPath = arg;
            continue;
        }
        if (value.empty()) return error("-o needs a file name");
        if (!command.outputPath.empty()) return error("-o is given twice");
        command.outputPath = value;
    }
    if (help) {
        command.action = ViewCommand::Action::Help;
        return command;
    }
    if (command.replayPath.empty()) return error("no replay given" + Hint);
    if (command.outputPath.empty()) return error("no page to write: give -o FILE" + Hint);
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
           "  -o, --output PAGE  the page to write\n"
           "  --help             print this help and exit\n"
           "\n"
           "Exit status: 0 when the page is written, 64 for a bad command line, 65 for a\n"
           "replay that cannot be read (its line number and the fault are printed), 1 when\n"
           "the page cannot be written.\n";
}

}  // namespace quarlow::view
