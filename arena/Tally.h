// Tally: the per-strategy figures of many finished games and their ranking. A strategy is a
// robot name; a list with the same type twice gives that strategy two robots per game. Fed
// by one thread (the arena's parent process); not safe to share between threads.
#pragma once

#include <string>
#include <vector>

#include "Game.h"
#include "Statistics.h"

namespace quarlow::arena {

// One ranked row of the report.
struct StrategyRow {
    std::string name;
    int games;               // games the strategy took part in
    int robots;              // robots of the strategy over those games
    double wins;             // games won, a tie of k top scorers giving each 1/k
    double winRate;          // wins / games
    Interval winInterval;    // 95% Wilson
    double meanScore;        // mean final score per robot
    Interval scoreInterval;  // 95% t interval of meanScore
    double survivalRate;     // share of its robots alive at the end
    double meanTurns;        // mean turns per robot and game
    bool notSeparated;       // scoreInterval overlaps the rank above's
};

// True when some row is marked not separated from the rank above.
bool anyNotSeparated(const std::vector<StrategyRow>& rows);

// The run's totals the report ends with.
struct Totals {
    int played = 0;                // games with a result
    int stalled = 0;               // of those, games ended by the stall rule
    int conservationFailures = 0;  // of those, games whose points do not add up
    int lost = 0;                  // games whose process gave no result

    // True when the run cannot be trusted: a conservation failure or a lost game.
    bool failed() const { return conservationFailures > 0 || lost > 0; }
};

// The robots of `list` in the seat order of game `game`: list rotated left by game, so seat s
// gets list[(s + game) % size] and, over size games, every type sits on every seat once.
std::vector<int> seatOrder(const std::vector<int>& list, int game);

// Each robot's share of the win, in robot order: 1/k for each of the k top scorers, else 0.
std::vector<double> winShares(const GameOutcome& game);

// True when the game's own check held and the robots' final scores plus the points left in
// the world make up the initial sum.
bool pointsConserved(const GameOutcome& game);

class Tally {
public:
    void add(const GameOutcome& game);
    // Counts a game that gave no result.
    void addLost() { ++totals_.lost; }

    // Strategies by mean score, highest first (ties by name), each marked when its score
    // interval overlaps that of the rank above.
    std::vector<StrategyRow> ranking() const;
    const Totals& totals() const { return totals_; }

private:
    struct Strategy {
        std::string name;
        int games = 0;
        double wins = 0.0;
        RunningStats score;
        int alive = 0;
        long long turns = 0;
    };

    Strategy& strategy(const std::string& name);
    static StrategyRow row(const Strategy& s);

    std::vector<Strategy> strategies_;  // in order of first appearance
    Totals totals_;
};

}  // namespace quarlow::arena
