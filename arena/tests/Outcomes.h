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

}  // namespace quarlow::arena::testing
