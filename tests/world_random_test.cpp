// Random filling: every column full, point blocks 1 to 9 and hazard codes -1 to -3 in about
// one cell of ten, drawn independently for each cell and afresh for each world. Checked as
// counts over many worlds with bounds far wider than chance would reach.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::columnsOf;
using Column = World::Column;

bool isGeneratedCell(int cell) { return (cell >= 1 && cell <= 9) || (cell >= -3 && cell <= -1); }

TEST(WorldGeneration, FillsEveryColumnToFullDepthWithValidCellsAtAnySize) {
    struct Size {
        int x, y, z;
    };
    const Size sizes[] = {{1, 1, 1}, {7, 3, 2}, {3, 3, 5}, {1, 9, 4}, {5, 5, 10}, {2, 1, 40}};
    for (const Size& s : sizes) {
        const std::string row =
            std::to_string(s.x) + " x " + std::to_string(s.y) + " x " + std::to_string(s.z);
        const World world(s.x, s.y, s.z);
        EXPECT_EQ(world.getSizeX(), s.x) << row;
        EXPECT_EQ(world.getSizeY(), s.y) << row;
        EXPECT_EQ(world.getSizeZ(), s.z) << row;
        const std::vector<Column> columns = columnsOf(world);
        ASSERT_EQ(columns.size(), static_cast<std::size_t>(s.x * s.y)) << row;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(columns[i].size(), static_cast<std::size_t>(s.z)) << row << ", column " << i;
            for (int cell : columns[i]) {
                EXPECT_TRUE(isGeneratedCell(cell)) << row << ", column " << i << ": " << cell;
            }
        }
    }
}

// Cell counts over many generated worlds of 5 x 5 x 10.
struct GenerationStats {
    std::array<long, 13> byValue{};  // index cell + 3: -3 .. 9, 0 at index 3
    long cells = 0;
    long belowPairs = 0;
    long sameAsBelow = 0;
    long neighbourPairs = 0;
    long sameAsNeighbour = 0;
    long sameAsPreviousWorld = 0;
    std::vector<Column> previous;

    void add(const std::vector<Column>& columns) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            countCells(columns[i]);
            if (i > 0) {
                ++neighbourPairs;
                if (columns[i] == columns[i - 1]) ++sameAsNeighbour;
            }
        }
        if (columns == previous) ++sameAsPreviousWorld;
        previous = columns;
    }
    void countCells(const Column& column) {
        for (std::size_t z = 0; z < column.size(); ++z) {
            ++cells;
            if (column[z] >= -3 && column[z] <= 9) ++byValue[column[z] + 3];
            if (z > 0) {
                ++belowPairs;
                if (column[z] == column[z - 1]) ++sameAsBelow;
            }
        }
    }
    double share(int value) const { return static_cast<double>(byValue[value + 3]) / cells; }
};

constexpr int Worlds = 2000;

// 2000 worlds, 500000 cells, counted once for all the tests below.
const GenerationStats& generated() {
    static const GenerationStats stats = [] {
        GenerationStats counted;
        for (int i = 0; i < Worlds; ++i) counted.add(columnsOf(World(5, 5, 10)));
        return counted;
    }();
    return stats;
}

TEST(WorldGenerationStatistics, CountsEveryCellOfEveryWorld) {
    EXPECT_EQ(generated().cells, Worlds * 250L);
    EXPECT_EQ(generated().byValue[3], 0) << "cells holding 0";
}

// Standard deviations: about 0.0004 for a share of 1/10, 0.00025 for 1/30.
TEST(WorldGenerationStatistics, PutsAHazardInAboutOneCellOfTen) {
    const double hazards = generated().share(-1) + generated().share(-2) + generated().share(-3);
    EXPECT_GE(hazards, 0.09);
    EXPECT_LE(hazards, 0.11);
}

TEST(WorldGenerationStatistics, DrawsEachHazardCodeInAboutOneCellOfThirty) {
    for (int code = -3; code <= -1; ++code) {
        EXPECT_GE(generated().share(code), 0.030) << "hazard code " << code;
        EXPECT_LE(generated().share(code), 0.037) << "hazard code " << code;
    }
}

TEST(WorldGenerationStatistics, DrawsEachPointValueInAboutOneCellOfTen) {
    for (int value = 1; value <= 9; ++value) {
        EXPECT_GE(generated().share(value), 0.09) << "point value " << value;
        EXPECT_LE(generated().share(value), 0.11) << "point value " << value;
    }
}

// Independent cells repeat the cell below with probability 9 * (1/10)^2 + 3 * (1/30)^2, about
// 0.093; a column or world drawn from one seed shared with others repeats far more.
TEST(WorldGenerationStatistics, DrawsEachCellAfreshInEachColumnAndWorld) {
    const double repeats = static_cast<double>(generated().sameAsBelow) / generated().belowPairs;
    EXPECT_GE(repeats, 0.083);
    EXPECT_LE(repeats, 0.103);
    EXPECT_LT(generated().sameAsNeighbour, generated().neighbourPairs / 100) << "identical columns";
    EXPECT_EQ(generated().sameAsPreviousWorld, 0) << "a world identical to the one before";
}

}  // namespace
}  // namespace quarlow
