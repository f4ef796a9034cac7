// LostGames: the games of a run that gave no result, as the report shows them: the first few
// in full (the game and its seed, what happened, the robot to blame, the command that plays
// the game again) and, for each strategy blamed, how many games and for what; and the games
// a stopped run left unfinished, each with the robot it was waiting on. Fed by the arena's
// parent process as results come; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "ArenaOptions.h"
#include "GamePool.h"
#include "Schedule.h"

namespace quarlow::arena {

class LostGames {
public:
    // The games listed in full; the others are only counted.
    static constexpr std::size_t Listed = 10;

    // `program`: the program as it was invoked (argv[0]), which begins each replay command;
    // `run`: the run's options, from which the rest of the command is made (replayArguments).
    explicit LostGames(std::string program = "quarlow-arena", ArenaOptions run = {});

    // One line for game `game` of `plan` and its result without an outcome:
    // "game 3 (seed 1234; SortBot, DigDeepBot, ...): seat 2 Rogue threw from mine: boom".
    static std::string describe(const Plan& plan, int game, const GameResult& result);

    // One line for a game in progress and what it waits on: "game 3 (seed 1234; ...): seat 2
    // Sleeper in decideNextMove for 4.2 s".
    static std::string describe(const Plan& plan, const Waiting& waiting);

    void add(const Plan& plan, int game, const GameResult& result);
    // A game still in progress when the run stopped, which was never finished; its number is
    // first + waiting.game.
    void addUnfinished(const Plan& plan, int first, const Waiting& waiting);
    int count() const { return count_; }
    // The section of the report; nothing when no game was lost.
    void print(std::ostream& out) const;

private:
    struct Entry {
        std::string description;
        std::string replay;  // the command that plays the game again
    };

    // The command that plays game `game` of `plan` again.
    std::string replayCommand(const Plan& plan, std::int64_t game) const;

    std::string program_;
    ArenaOptions run_;
    std::vector<Entry> listed_;
    std::vector<Entry> unfinished_;
    int count_ = 0;
    // Per strategy blamed: how many games, by what it did.
    std::map<std::string, std::map<Loss, int>> blamed_;
};

// What a loss is called in the report: "threw", "cheated", "crashed", "timed out".
const char* lossName(Loss loss);

}  // namespace quarlow::arena
