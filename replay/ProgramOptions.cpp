#include "ProgramOptions.h"

#include <string_view>

namespace quarlow::replay {

namespace {

const std::string Prefix = "quarlow: ";

ProgramCommand error(std::string line) {
    ProgramCommand command;
    command.action = ProgramCommand::Action::Error;
    command.error = Prefix + std::move(line);
    return command;
}

}  // namespace

ProgramCommand parseProgramArguments(const std::vector<std::string>& args) {
    ProgramCommand command;
    bool help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        std::string* target = name == "--record"  ? &command.options.recordPath
                              : name == "--trace" ? &command.options.tracePath
                                                  : nullptr;
        if (!target) {
            if (arg.starts_with("-"))
                return error("unknown option '" + std::string(arg) + "'; try 'quarlow --help'");
            return error("unexpected argument '" + std::string(arg) + "'; try 'quarlow --help'");
        }
        std::string value;
        if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        }
        if (value.empty()) return error(std::string(name) + " needs a file name");
        if (!target->empty()) return error(std::string(name) + " is given twice");
        *target = value;
    }
    if (!command.options.recordPath.empty() &&
        command.options.recordPath == command.options.tracePath)
        return error("--record and --trace name the same file");
    if (help) command.action = ProgramCommand::Action::Help;
    return command;
}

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
           "Both files appear when the game has ended. Exit status: 0 after a game whose\n"
           "conservation check is OK, 2 if it fails, 1 after a fatal error, 64 for a bad\n"
           "command line.\n";
}

}  // namespace quarlow::replay
