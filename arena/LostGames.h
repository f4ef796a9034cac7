// LostGames: the games of a run that gave no result, as the report shows them: the first few
// in full (the game and its seed, what happened, the robot to blame, what its robot programs
// last wrote to their standard error, the command that plays the game again) and, for each
// strategy blamed, how many games and for what; and the games a stopped run left unfinished,
// each with the robot it was waiting on. Each is kept as data (GameLabel, LostGame,
// UnfinishedGame) and worded only where it is printed. Fed by the arena's parent process as
// results come; one thread.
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

// A game of a run as a line about it begins: its number, its seed and its robots.
struct GameLabel {
    int game = 0;
    std::uint64_t seed = 0;
    LineUp seats;  // the list's words by seat, as --robots takes them
};

// A game that gave no result and why.
struct LostGame {
    GameLabel label;
    int seat = -1;  // the robot blamed, -1 for none
    Loss loss = Loss::None;
    std::string error;  // what that robot did; without a seat, the whole reason
    // A crash of a robot from a library: the pool plays many games in one process, so it may
    // come of what the process did before, which a replay in a fresh process does not repeat.
    bool crashInPool = false;
    std::vector<SeatWords> lastWords = {};  // of each robot program that wrote any
};

// A game still in progress when the run stopped, and what it waits on.
struct UnfinishedGame {
    GameLabel label;
    Waiting waiting;  // waiting.game is the game's number in the run
};

GameLabel labelOf(const Plan& plan, int game);

// "game 3 (seed 1234; SortBot, DigDeepBot, ...)".
std::string labelText(const GameLabel& label);
// What the robot did, after the label: "seat 2 Rogue threw from mine: boom".
std::string lossText(const LostGame& lost);
// What the game waits on, after the label: "seat 2 Sleeper in decideNextMove for 4.2 s".
std::string waitText(const UnfinishedGame& game);
// What the robot programs of a lost game last wrote to their standard error, lines below its
// line: for each, "    seat 2 Dbg: its standard error ended with:" and its lines, each as
// "    | LINE", shownText; empty when none wrote any.
std::string lastWordsText(const LostGame& lost);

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

    // Game `game` of `plan` and its result without an outcome, as data; crashInPool is set
    // when the robot blamed crashed and comes from one of this run's libraries.
    LostGame lostGame(const Plan& plan, int game, const GameResult& result) const;

    void add(const Plan& plan, int game, const GameResult& result);
    // A game still in progress when the run stopped, which was never finished; its number is
    // first + waiting.game.
    void addUnfinished(const Plan& plan, int first, const Waiting& waiting);
    int count() const { return count_; }
    // The section of the report; nothing when no game was lost.
    void print(std::ostream& out) const;
    // The command that plays game `game` of `plan` again, as the run's options make it.
    std::string replayCommand(const Plan& plan, std::int64_t game) const;

private:
    // A game as listed: its data, and the command that plays it again.
    struct Lost {
        LostGame game;
        std::string replay;
    };
    struct Unfinished {
        UnfinishedGame game;
        std::string replay;
    };

    std::string program_;
    ArenaOptions run_;
    std::vector<Lost> listed_;
    std::vector<Unfinished> unfinished_;
    int count_ = 0;
    // Per strategy blamed: how many games, by what it did.
    std::map<std::string, std::map<Loss, int>> blamed_;
};

// What a loss is called in the report: "threw", "cheated", "crashed", "timed out".
const char* lossName(Loss loss);

}  // namespace quarlow::arena
