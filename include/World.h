// World: the mining ground, a grid of columns of point blocks (positive cells) and hazard
// cells (negative codes). Index 0 of a column is its bottom; the last cell is the surface.
// Owned by value by the Game. It has no lock: once robot threads run, every access happens
// under the game's turn mutex. It counts its own changes, so the game can tell which robot call
// changed it and where, and keeps its cell count and point total as they change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <random>
#include <vector>

#include "Random.h"

namespace quarlow {

class Robot;

class World {
public:
    using Column = std::vector<int>;

    // Builds an x by y grid of columns z cells deep, filled at random.
    // Throws std::invalid_argument if any size is not positive.
    explicit World(int x, int y, int z);
    // The same, filled from `engine` instead of a fresh non-deterministic one. Both kinds of
    // engine give the same world from the same seed.
    World(int x, int y, int z, Mt19937 engine);
    World(int x, int y, int z, std::mt19937 engine);

    int getSizeX() const { return sizeX_; }
    int getSizeY() const { return sizeY_; }
    int getSizeZ() const { return sizeZ_; }

    // The cell at depth z, or 0 when z is at or above the column height.
    int getValue(int x, int y, int z) const;
    // Overwrites the cell at z, appends at z == height, removes it when value is 0.
    // Throws std::logic_error when a non-zero value would leave a hole.
    void setValue(int x, int y, int z, int value);
    // Replaces the column by a copy of value (bottom first). Throws std::out_of_range
    // when value holds more than getSizeZ() cells.
    void setColumn(int x, int y, const Column& value);
    Column getColumn(int x, int y) const;
    // Empties every column; the sizes stay.
    void clear();

    // Index of the surface cell, or -1 for an empty column.
    int getSurfaceLevel(int x, int y) const;
    // Value of the surface cell, or 0 for an empty column. Inline, as the other reads the
    // strategies make many times a turn: a call costs more than the read.
    int getSurfaceValue(int x, int y) const {
        const std::size_t c = place(x, y);
        const int height = stacks_[c].height;
        return height == 0 ? 0 : cellsAt(c)[height - 1];
    }
    bool hasPositiveValues() const { return positiveCells_ > 0; }
    // Number of cells in the world, point blocks and hazard cells alike, in constant time.
    int cellCount() const { return cells_; }
    // Sum of every point block in the world.
    int remainingPositiveSum() const;
    // The same sum, kept up to date by every change, in constant time.
    int positiveTotal() const { return positiveTotal_; }
    // Removes the surface cell; returns its points, or 0 for a hazard or an empty column.
    int mine(int x, int y);
    // Consumes a hazard on the surface and returns its code; otherwise 0, nothing changes.
    int checkEffects(int x, int y);
    // Removes every point block of the column and returns their sum; other cells keep order.
    int mineAllPositive(int x, int y);
    // Mean of the column's point blocks, or 0.0 when it has none, in constant time.
    double positiveAverage(int x, int y) const {
        const Stack& stack = stacks_[place(x, y)];
        return stack.blocks == 0 ? 0.0 : static_cast<double>(stack.points) / stack.blocks;
    }
    // Number of point blocks in the column, in constant time.
    int pointBlocks(int x, int y) const { return stacks_[place(x, y)].blocks; }
    // Sum of the first `blocks` point blocks met going down from the surface.
    int topPositiveSum(int x, int y, int blocks) const {
        const std::size_t c = place(x, y);
        // A column of no more blocks than asked for gives them all, as it keeps their sum.
        if (stacks_[c].blocks <= blocks) return stacks_[c].points;
        const int* const col = cellsAt(c);
        int sum = 0;
        int count = 0;
        // No branch on the cell: whether it is a point block is a coin toss to the processor.
        for (int z = stacks_[c].height - 1; z >= 0 && count < blocks; --z) {
            const bool point = col[z] > 0;
            sum += point ? col[z] : 0;
            count += point;
        }
        return sum;
    }
    // Sorts the point blocks ascending from the bottom; other cells keep their places.
    void sortPositiveValues(int x, int y);
    // True when the mining operations above (mine, mineAllPositive, sortPositiveValues), in
    // any sequence, can turn column `before` into `after`: all that mining may do to a column.
    // Either it took surface cells from the column as it was, or from it with its point blocks
    // sorted, or it took every point block and then surface cells from the hazards left.
    static bool isMinedFrom(const Column& before, const Column& after);
    // Reorders the point blocks within each column at random (shuffle, ascending or
    // descending); hazard cells, heights and each column's values stay.
    void rearrange();
    // The same rearrangement, drawn from `engine`; both kinds of engine draw the same one.
    void rearrange(Mt19937 engine);
    void rearrange(std::mt19937 engine);

    // Prints the surface map.
    void display(std::ostream& out) const;
    void display() const;
    // Prints the surface map, then one status line per robot.
    void display(const std::vector<std::unique_ptr<Robot>>& robots, std::ostream& out) const;
    void display(const std::vector<std::unique_ptr<Robot>>& robots) const;

    // Change accounting. Every call of an operation that can change a cell (setValue,
    // setColumn, clear, mine, checkEffects, mineAllPositive, sortPositiveValues, rearrange)
    // counts one change, whether or not a cell changed; a call about a column other than the
    // watched one, or about the whole world, also counts one change outside it. Only the counts
    // grow; nothing else depends on them.
    std::uint64_t changes() const { return changes_; }
    std::uint64_t changesOutsideWatched() const { return changesOutside_; }
    // From now on, changes to (x, y) are not counted as outside.
    void watchColumn(int x, int y) {
        watchX_ = x;
        watchY_ = y;
    }

private:
    struct Unfilled {};
    // Checks the sizes and shapes the grid of empty columns; the public constructors fill it.
    World(int x, int y, int z, Unfilled);
    template <typename Engine>
    void init(Engine& rng);
    template <typename Engine>
    void rearrangeWith(Engine& rng);
    [[noreturn]] static void throwOutsideGrid();
    void validateXY(int x, int y) const {
        if (x < 0 || x >= sizeX_ || y < 0 || y >= sizeY_) throwOutsideGrid();
    }
    void validateZ(int z) const;
    // The place of column (x, y) in stacks_, after the coordinates are checked.
    std::size_t place(int x, int y) const {
        validateXY(x, y);
        return static_cast<std::size_t>(x) * static_cast<std::size_t>(sizeY_) +
               static_cast<std::size_t>(y);
    }
    // The cells of the column at `place`, bottom first; stacks_[place].height of them are in it.
    int* cellsAt(std::size_t place) { return store_.data() + place * sizeZ_; }
    const int* cellsAt(std::size_t place) const { return store_.data() + place * sizeZ_; }
    // Counts a change of column (x, y), or of the whole world.
    void noteChange(int x, int y) {
        ++changes_;
        if (x != watchX_ || y != watchY_) ++changesOutside_;
    }
    void noteChange() {
        ++changes_;
        ++changesOutside_;
    }

    int sizeX_;
    int sizeY_;
    int sizeZ_;
    // Column (x, y) is place x * sizeY_ + y: its cells lie at store_[place * sizeZ_] on, bottom
    // first, stacks_[place].height of them, stacks_[place].blocks of them point blocks worth
    // stacks_[place].points in all. One
    // block of cells for the whole grid, so that a column is one step from the world and a copy
    // of the world is two allocations, not one per column.
    struct Stack {
        int height = 0;
        int blocks = 0;
        int points = 0;
    };
    std::vector<int> store_;
    std::vector<Stack> stacks_;
    int positiveTotal_ = 0;
    std::uint64_t changes_ = 0;
    std::uint64_t changesOutside_ = 0;
    int watchX_ = -1;
    int watchY_ = -1;
    // Kept as the cells change: the number of cells and of point blocks in the world.
    int cells_ = 0;
    int positiveCells_ = 0;
};

}  // namespace quarlow
