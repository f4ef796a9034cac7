// ProgramOptions: the command line of the quarlow program, which plays one game with the
// dialogue and may also record it. Plain functions; the parser scans with getopt_long
// (CommandLine.h), so call it from one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "ExitStatus.h"

namespace quarlow::replay {

struct ProgramOptions {
    std::string recordPath;  // empty: no replay
    std::string tracePath;   // empty: no trace
};

struct ProgramCommand {
    enum class Action { Play, Help, Error };
    Action action = Action::Play;
    ProgramOptions options;
    std::string error;  // for Action::Error: one line, no newline
};

// Parses the arguments after the program name. --record and --trace take a value as the next
// argument or after '=', which may not be an option name nor '-'; the two must be different
// files (sameFile). --help wins over everything else that is valid.
ProgramCommand parseProgramArguments(const std::vector<std::string>& args);

// The --help text.
std::string programUsage();

}  // namespace quarlow::replay
