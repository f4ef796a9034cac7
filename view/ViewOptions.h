// ViewOptions: the command line of quarlow-view, which turns a replay into a page. Plain
// functions; the parser scans with getopt_long (CommandLine.h), so call it from one thread at
// a time.
#pragma once

#include <string>
#include <vector>

#include "ExitStatus.h"

namespace quarlow::view {

struct ViewCommand {
    enum class Action { Write, Help, Error };
    Action action = Action::Write;
    std::string replayPath;
    std::string outputPath;
    std::string error;  // for Action::Error: one line, no newline
};

// Parses the arguments after the program name: REPLAY -o FILE (or --output FILE, -oFILE,
// --output=FILE), or --help. FILE may not be an option name, nor the replay itself (sameFile);
// "-" as REPLAY is standard input, as FILE standard output.
ViewCommand parseViewArguments(const std::vector<std::string>& args);

// The --help text.
std::string viewUsage();

}  // namespace quarlow::view
