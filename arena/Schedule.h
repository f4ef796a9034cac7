// Schedule: which game is which in an arena run. Game g of a run seats the list rotated by g
// and plays on a seed derived from the run's seed and g alone, so any game can be played
// again, and any range of games (a shard) plays exactly as it would inside one big run. A
// line-up names each strategy by a word: the number of one of the program's types ("1" to
// "5"), or the name of any other strategy of the registry. Pure functions and plain values;
// safe from any thread once the registry is filled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game.h"
#include "StrategyRegistry.h"

namespace quarlow::arena {

// The stream of the arena's own derivation (deriveSeed's second argument), apart from the
// streams a game uses for its engines.
inline constexpr std::uint64_t ArenaSeedStream = 100;

// The strategies of a game or a run, each by its word, in seat order.
using LineUp = std::vector<std::string>;

// The word a line-up names `strategy` by: its number if it has one, else its name.
std::string wordOf(const Strategy& strategy);
// The strategy of the process's registry that `word` names (by number or name); throws
// std::invalid_argument when none does.
const Strategy& strategyOf(const std::string& word);

// The robots of `list` in the seat order of game `game`: list rotated left by game, so seat s
// gets list[(s + game) % size] and, over size games, every strategy sits on every seat once.
LineUp seatOrder(const LineUp& list, int game);

// The seat-rotation block of game `game`: games size*b to size*b + size - 1 form block b.
// `size` is the length of the list (1 to 255).
std::int64_t blockOf(int game, int size);

// The seed of game `game` of a run with seed `runSeed` and a list of `size` robots:
//   worldKey(deriveSeed(runSeed, ArenaSeedStream, game / size)) | (game % size)
// Every game of one block shares the world key, so all seatings of a block play on the
// same world; the low byte tells the games of a block apart, so their combat and robot draws
// differ, and the seeds of games g and g + 1 always differ.
std::uint64_t gameSeed(std::uint64_t runSeed, int game, int size);

// A run seed from the random device: all 64 bits drawn.
std::uint64_t drawRunSeed();

// The games of a run whose robot calls are timed: games 0, TimedGames, 2 TimedGames, ...
// A timed game sends its histograms through the pipe into the parent's tally, and after a fork
// every page written is copied; one game in four still times some hundreds of calls per
// strategy in 1000 games of five.
inline constexpr int TimedGames = 4;

// What makes the games of a run: its list, its seed and how turns are called. Two CSV files
// belong to one run exactly when their plans are equal.
struct Plan {
    LineUp robots{"1", "2", "3", "4", "5"};  // seat order of game 0
    std::uint64_t seed = 0;
    TurnOrder order = TurnOrder::Rotation;
    int pauseUs = 0;  // after each turn; always 0 in rotation

    int size() const { return static_cast<int>(robots.size()); }
    LineUp seats(int game) const { return seatOrder(robots, game); }
    std::uint64_t seedOf(int game) const { return gameSeed(seed, game, size()); }
    // How game `game` is played, with no observer: its pause, seed and turn order.
    GameOptions gameOptions(int game) const;
    // Whether the robot calls of game `game` are timed: every TimedGames-th game.
    bool timed(int game) const { return game % TimedGames == 0; }
    // The factories of game `game`'s robots, in seat order, from the process's registry and
    // its robot programs (Programs.h).
    std::vector<RobotFactory> factories(int game) const;
    // Which seats of game `game` hold one of the program's own strategies (its numbered
    // types): the project's code, which the arena does not check. Robots of bots/, of a
    // library or of a program are always checked.
    std::vector<bool> trustedSeats(int game) const;

    bool operator==(const Plan&) const = default;
};

// A list as --robots takes it: "1,2,3,4,5", "1,Miser,3,4,5".
std::string listText(const LineUp& list);

// The name of a turn order on the command line and in the CSV: "rotation" or "race".
const char* turnOrderName(TurnOrder order);

}  // namespace quarlow::arena
