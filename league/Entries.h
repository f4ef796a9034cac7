// Entries: how a stored entry plays in the arena's games. A built-in or a robot of the build
// plays under its own strategy word; a program is declared under a registry name of its own
// per version (Py, Py-v2, ...) with its command pointing into its snapshot in the league's
// store; a library's snapshot is loaded from the store. Pure functions of the stored rows,
// and the shell quoting of the replay commands built from them.
#pragma once

#include <string>
#include <vector>

#include "LeagueRead.h"

namespace quarlow::league {

// A program's command is stored with its snapshot's directory written as this prefix, so a
// league moved with its store still plays.
inline constexpr const char* StorePrefix = "{store}/";

// The registry name an entry's robot plays under in a game: a built-in's type word, a robot
// of the build's name, a program's or a library's name (NAME, NAME-v2, ...).
std::string arenaWord(const EntryRow& entry);

// The command of a program entry, its store prefix replaced by `store`/hash.
std::vector<std::string> programCommand(const EntryRow& entry, const std::string& store);

// The path of a library entry's snapshot.
std::string libraryPath(const EntryRow& entry, const std::string& store);

// The arena's options that make `entries` playable: --program NAME=COMMAND for each program,
// --load PATH for each library, each once.
std::vector<std::string> arenaOptionsFor(const std::vector<EntryRow>& entries,
                                         const std::string& store);

// `word` as a POSIX shell reads it back as one word (splitCommand).
std::string shellQuoted(const std::string& word);
// The words joined with blanks, each quoted as needed.
std::string shellJoined(const std::vector<std::string>& words);

}  // namespace quarlow::league
