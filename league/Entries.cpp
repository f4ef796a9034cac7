/*
 * Turns stored entry rows into command-line words for the arena. An entry's kind decides its form:
 * strategies of the build need just their word, while programs and libraries also need an option
 * pointing at their snapshot in the store. A replay joins both: the robots' words in seat order,
 * then the options that declare them.
 */
#include "Entries.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "ShellWords.h"
#include "Snapshots.h"
#include "Standings.h"

namespace quarlow::league {

namespace {

// The empty word is not plain, so shellQuoted writes it as '' and it survives a later split.
bool plainWord(const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("/._-+=:,@").find(c) != std::string_view::npos;
    });
}

}  // namespace

std::string arenaWord(const EntryRow& entry) {
    if (entry.kind == "builtin" || entry.kind == "strategy") return entry.source;
    // Versions of one name can meet in a game, so each later one gets its own word: Py, then
    // Py-v2.
    return entry.version == 1 ? entry.name : entry.name + "-v" + std::to_string(entry.version);
}

std::vector<std::string> programCommand(const EntryRow& entry, const std::string& store) {
    std::vector<std::string> words = splitCommand(entry.source);
    const std::string prefix = StorePrefix;
    for (std::string& word : words) {
        // A match at position 0 alone counts. With store S and hash H, {store}/bot.py becomes
        // S/H/bot.py.
        if (word.rfind(prefix, 0) == 0)
            word = store + "/" + entry.contentHash + "/" + word.substr(prefix.size());
    }
    return words;
}

std::string libraryPath(const EntryRow& entry, const std::string& store) {
    return store + "/" + entry.contentHash + ".so";
}

std::vector<std::string> arenaOptionsFor(const std::vector<EntryRow>& entries,
                                         const std::string& store) {
    std::vector<std::string> options;
    std::vector<std::int64_t> seen;
    for (const EntryRow& entry : entries) {
        // The list may name an entry twice, as when one robot holds two seats.
        if (std::find(seen.begin(), seen.end(), entry.id) != seen.end()) continue;
        seen.push_back(entry.id);
        if (entry.kind == "program") {
            options.push_back("--program");
            options.push_back(arenaWord(entry) + "=" + shellJoined(programCommand(entry, store)));
        } else if (entry.kind == "library") {
            options.push_back("--load");
            options.push_back(libraryPath(entry, store));
        }
    }
    return options;
}

std::string shellQuoted(const std::string& word) {
    if (plainWord(word)) return word;
    std::string quoted = "'";
    // No escape works inside single quotes, so a quote closes them, adds \' and reopens them: it's
    // becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string shellJoined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        text += shellQuoted(word);
    }
    return text;
}

std::vector<std::string> replayArguments(Database& db, std::int64_t gameId) {
    const std::optional<GameRow> game = readGame(db, gameId);
    if (!game) throw StoreError("no game " + std::to_string(gameId) + " in the league");
    std::vector<EntryRow> entries;
    std::string list;
    for (const SeatRow& seat : game->seats) {
        entries.push_back(*readEntry(db, seat.entryId));
        if (!list.empty()) list += ',';
        list += arenaWord(entries.back());
    }
    // The options built below hold paths into the store.
    materialiseSnapshots(db, entries);
    std::vector<std::string> arguments{"--replay", std::to_string(game->seed), "--robots", list};
    const std::vector<std::string> more = arenaOptionsFor(entries, storeDirectory(db));
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

}  // namespace quarlow::league
