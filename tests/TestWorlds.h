// Worlds for tests: every column empty except the ones named, cells written bottom first.
#pragma once

#include <tuple>
#include <vector>

#include "World.h"

namespace quarlow::testing {

struct ColumnAt {
    int x;
    int y;
    World::Column cells;  // bottom cell first
};

// A world of the given size whose columns are all empty except `columns`.
inline World worldOf(const std::vector<ColumnAt>& columns, int sizeX = 5, int sizeY = 5,
                     int sizeZ = 10) {
    World world(sizeX, sizeY, sizeZ);
    world.clear();
    for (const ColumnAt& c : columns) world.setColumn(c.x, c.y, c.cells);
    return world;
}

}  // namespace quarlow::testing
