// Finished games for tests: outcomes built from a few robots, consistent unless told otherwise.
#pragma once

#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "Game.h"

namespace quarlow::arena::testing {

inline RobotOutcome robot(std::string name, int score, bool alive = false, int turns = 0) {
    return RobotOutcome{std::move(name), 0, 0, score, alive ? 40 : 0, alive, turns, 1.5f};
}

// A conserved game: its initial sum is the robots' scores plus `remaining`.
inline GameOutcome gameOf(std::vector<RobotOutcome> robots, int remaining = 0,
                          bool stalled = false) {
    GameOutcome game{};
    for (const RobotOutcome& r : robots) (r.alive ? game.livingScore : game.deadScore) += r.score;
    game.remainingSum = remaining;
    game.initialSum = game.livingScore + game.deadScore + remaining;
    game.conserved = true;
    game.stalled = stalled;
    game.robots = std::move(robots);
    return game;
}

// Games of three strategies A, B and C that take each seat in turn, in five blocks of three:
// each neighbouring pair's own interval excludes 0, while Holm's correction over the three
// pairs leaves both neighbouring pairs open (worked out by hand in arena_pairs_test.cpp).
// `add(game, outcome)` is called for each of the fifteen games in order.
template <typename Add>
void playOpenNeighbours(Add add) {
    const int d1[] = {3, 0, 2, 4, 1};
    const int d2[] = {1, 4, 0, 2, 3};
    for (int game = 0; game < 15; ++game) {
        const int b = game / 3;
        const int scores[] = {100 + d2[b] + d1[b], 100 + d2[b], 100};
        std::vector<RobotOutcome> robots;
        for (int s = 0; s < 3; ++s) {
            const int who = (s + game) % 3;
            robots.push_back(robot(std::string(1, static_cast<char>('A' + who)), scores[who]));
        }
        add(game, gameOf(robots));
    }
}

}  // namespace quarlow::arena::testing
