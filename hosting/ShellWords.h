// ShellWords: a command line split into words as a POSIX shell splits a simple command, for
// the robot programs a user names (--program NAME=COMMAND). A pure function; no state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarlow {

// The words of `text` as a POSIX shell splits a simple command, without running one: blanks
// separate words; '...' keeps everything literally; "..." keeps everything but \" \\ \$ \`
// and \newline, which lose their backslash; a backslash outside quotes keeps the next
// character. No expansion of any kind. Throws std::invalid_argument for an unterminated quote
// or escape, or when there is no word.
std::vector<std::string> splitCommand(std::string_view text);

}  // namespace quarlow
