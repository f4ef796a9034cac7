// Worlds for tests: every column empty except the ones named, cells written bottom first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "Game.h"
#include "Robot.h"
#include "StrategyRegistry.h"
#include "World.h"

namespace quarlow::testing {

struct ColumnAt {
    int x;
    int y;
    World::Column cells;  // bottom cell first
};

// A world of the given size whose columns are all empty except `columns`.
// The options of a seeded game in rotation without a pause: the same game on every run.
inline GameOptions seededRotation(std::uint64_t seed) {
    GameOptions options;
    options.pause = Game::Pause{0};
    options.seed = seed;
    options.order = TurnOrder::Rotation;
    return options;
}

inline World worldOf(const std::vector<ColumnAt>& columns, int sizeX = 5, int sizeY = 5,
                     int sizeZ = 10) {
    World world(sizeX, sizeY, sizeZ);
    world.clear();
    for (const ColumnAt& c : columns) world.setColumn(c.x, c.y, c.cells);
    return world;
}

// Every column of `world`, x outer and y inner, each bottom cell first: two worlds hold the
// same cells exactly when these are equal (for worlds of the same shape).
inline std::vector<World::Column> columnsOf(const World& world) {
    std::vector<World::Column> columns;
    for (int x = 0; x < world.getSizeX(); ++x) {
        for (int y = 0; y < world.getSizeY(); ++y) columns.push_back(world.getColumn(x, y));
    }
    return columns;
}

// A world in which every column holds cells of its own (a point block numbering the column,
// under a hazard cell), except (x, y), which holds `cells`: an operation that reads or
// writes the wrong column shows up when whole worlds are compared. Needs sizeZ of at least 2.
inline World busyWorldWith(int x, int y, const World::Column& cells, int sizeX = 4, int sizeY = 3,
                           int sizeZ = 10) {
    World world(sizeX, sizeY, sizeZ);
    for (int cx = 0; cx < sizeX; ++cx) {
        for (int cy = 0; cy < sizeY; ++cy) {
            const int number = 1 + cx * sizeY + cy;
            world.setColumn(cx, cy, {number, -(1 + number % 3)});
        }
    }
    world.setColumn(x, y, cells);
    return world;
}

// Empty when `after` differs from `before` at most in the order of its point blocks: the same
// height, every cell of 0 or less at its index, and the same values counted with repetitions.
// Otherwise a description of the first difference found.
inline std::string pointOrderFault(const World::Column& before, const World::Column& after) {
    if (before.size() != after.size()) {
        return "height " + std::to_string(before.size()) + " became " +
               std::to_string(after.size());
    }
    for (std::size_t z = 0; z < before.size(); ++z) {
        if ((before[z] <= 0 || after[z] <= 0) && before[z] != after[z]) {
            return "cell at z " + std::to_string(z) + " was " + std::to_string(before[z]) +
                   ", is " + std::to_string(after[z]);
        }
    }
    if (!std::is_permutation(before.begin(), before.end(), after.begin())) {
        return "the point blocks are not the same values";
    }
    return {};
}

// A robot of the registered strategy `strategy` standing on (x, y); throws when none is
// registered under that name.
inline std::unique_ptr<Robot> robotOf(const char* strategy, int x, int y) {
    const Strategy* found = StrategyRegistry::instance().find(strategy);
    if (!found) throw std::runtime_error(std::string(strategy) + " is not registered");
    return found->create(x, y);
}

}  // namespace quarlow::testing
