#include "World.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <iostream>
#include <numeric>
#include <random>
#include <stdexcept>

#include "Robot.h"
#include "Rules.h"

namespace quarlow {

namespace {

bool isPoint(int cell) { return cell > 0; }

// A fresh engine seeded from a new non-deterministic seed.
Mt19937 freshEngine() { return Mt19937(deviceSeed()); }

// Gathers the point blocks of `col` bottom first, lets `reorder` permute them as a range of
// int, and writes them back into the positions that held point blocks. A column of the game's
// depth needs no allocation for it. Both passes go without a branch per cell: whether a cell
// is a point block is a coin toss to the processor.
template <typename Reorder>
void reorderPositives(World::Column& col, Reorder reorder) {
    // One place more than the cells, so that the write-back may always read the next value.
    constexpr std::size_t Inline = 32;
    std::array<int, Inline + 1> local;
    std::vector<int> spilled;
    int* const first =
        col.size() > Inline ? (spilled.resize(col.size() + 1), spilled.data()) : local.data();
    int* last = first;
    for (int cell : col) {
        *last = cell;
        last += isPoint(cell);
    }
    if (last - first < 2) return;  // no order to change, and nothing is drawn for it
    reorder(first, last);
    *last = 0;
    const int* next = first;
    for (int& cell : col) {
        const bool point = isPoint(cell);
        const int value = *next;
        cell = point ? value : cell;
        next += point;
    }
}

// Sorts [first, last) by `less` comparing every pair of places, whatever the values, so that
// a short range sorts without a branch that depends on them; a long one goes to std::sort.
// Equal values are equal ints, so any correct sort leaves the same sequence.
template <typename Less>
void sortShort(int* first, int* last, Less less) {
    const std::ptrdiff_t n = last - first;
    if (n > 16) {
        std::sort(first, last, less);
        return;
    }
    for (std::ptrdiff_t i = 1; i < n; ++i) {
        for (std::ptrdiff_t j = i; j > 0; --j) {
            const int below = first[j - 1];
            const int above = first[j];
            const bool swap = less(above, below);
            first[j - 1] = swap ? above : below;
            first[j] = swap ? below : above;
        }
    }
}

int pointsOf(int cell) { return isPoint(cell) ? cell : 0; }

int pointsOf(const World::Column& col) {
    return std::accumulate(col.begin(), col.end(), 0,
                           [](int sum, int cell) { return sum + pointsOf(cell); });
}

int blocksOf(const World::Column& col) {
    return static_cast<int>(std::count_if(col.begin(), col.end(), isPoint));
}

int heightOf(const World::Column& col) { return static_cast<int>(col.size()); }

}  // namespace

// The sizes are checked before the random device is asked for a seed.
World::World(int x, int y, int z) : World(x, y, z, Unfilled{}) {
    Mt19937 rng = freshEngine();
    init(rng);
}

World::World(int x, int y, int z, Mt19937 engine) : World(x, y, z, Unfilled{}) { init(engine); }

World::World(int x, int y, int z, std::mt19937 engine) : World(x, y, z, Unfilled{}) {
    init(engine);
}

World::World(int x, int y, int z, Unfilled) : sizeX_(x), sizeY_(y), sizeZ_(z) {
    if (x <= 0 || y <= 0 || z <= 0) {
        throw std::invalid_argument("World dimensions must be positive.");
    }
    grid_.assign(sizeX_, std::vector<Column>(sizeY_));
}

template <typename Engine>
void World::init(Engine& rng) {
    const UniformInt<int> valueDist(1, MaxBlockPoints);
    const UniformInt<int> effectChance(0, 9);
    const UniformInt<int> effectDist(1, 3);
    positiveTotal_ = 0;
    positiveCells_ = 0;
    cells_ = 0;
    for (auto& row : grid_) {
        for (Column& col : row) {
            col.clear();
            col.reserve(sizeZ_);
            for (int z = 0; z < sizeZ_; ++z) {
                col.push_back(effectChance(rng) == 1 ? -effectDist(rng) : valueDist(rng));
            }
            positiveTotal_ += pointsOf(col);
            positiveCells_ += blocksOf(col);
            cells_ += heightOf(col);
        }
    }
}

void World::validateXY(int x, int y) const {
    if (x < 0 || x >= sizeX_ || y < 0 || y >= sizeY_) {
        throw std::out_of_range("World coordinate out of range.");
    }
}

void World::validateZ(int z) const {
    if (z < 0 || z >= sizeZ_) throw std::out_of_range("World depth out of range.");
}

World::Column& World::column(int x, int y) {
    validateXY(x, y);
    return grid_[x][y];
}

const World::Column& World::column(int x, int y) const {
    validateXY(x, y);
    return grid_[x][y];
}

int World::getValue(int x, int y, int z) const {
    const Column& col = column(x, y);
    validateZ(z);
    return z < static_cast<int>(col.size()) ? col[z] : 0;
}

void World::setValue(int x, int y, int z, int value) {
    Column& col = column(x, y);
    validateZ(z);
    noteChange(x, y);
    const int height = static_cast<int>(col.size());
    if (value == 0) {
        if (z < height) {
            positiveTotal_ -= pointsOf(col[z]);
            positiveCells_ -= isPoint(col[z]);
            --cells_;
            col.erase(col.begin() + z);
        }
    } else if (z < height) {
        positiveTotal_ += pointsOf(value) - pointsOf(col[z]);
        positiveCells_ += isPoint(value) - isPoint(col[z]);
        col[z] = value;
    } else if (z == height) {
        positiveTotal_ += pointsOf(value);
        positiveCells_ += isPoint(value);
        ++cells_;
        col.push_back(value);
    } else {
        throw std::logic_error("setValue would result in holes, use setColumn.");
    }
}

void World::setColumn(int x, int y, const Column& value) {
    Column& col = column(x, y);
    noteChange(x, y);
    if (static_cast<int>(value.size()) > sizeZ_) throw std::out_of_range("Column is too deep.");
    positiveTotal_ += pointsOf(value) - pointsOf(col);
    positiveCells_ += blocksOf(value) - blocksOf(col);
    cells_ += heightOf(value) - heightOf(col);
    col = value;
}

World::Column World::getColumn(int x, int y) const { return column(x, y); }

void World::clear() {
    noteChange();
    for (auto& row : grid_) {
        for (Column& col : row) col.clear();
    }
    positiveTotal_ = 0;
    positiveCells_ = 0;
    cells_ = 0;
}

int World::getSurfaceLevel(int x, int y) const { return static_cast<int>(column(x, y).size()) - 1; }

int World::getSurfaceValue(int x, int y) const {
    const Column& col = column(x, y);
    return col.empty() ? 0 : col.back();
}

int World::remainingPositiveSum() const {
    int sum = 0;
    for (const auto& row : grid_) {
        for (const Column& col : row) {
            for (int cell : col) {
                if (isPoint(cell)) sum += cell;
            }
        }
    }
    return sum;
}

int World::mine(int x, int y) {
    Column& col = column(x, y);
    noteChange(x, y);
    if (col.empty()) return 0;
    const int value = pointsOf(col.back());
    col.pop_back();
    positiveTotal_ -= value;
    positiveCells_ -= value > 0;
    --cells_;
    return value;
}

int World::checkEffects(int x, int y) {
    Column& col = column(x, y);
    noteChange(x, y);
    if (col.empty() || col.back() >= 0) return 0;
    const int effect = col.back();
    col.pop_back();
    --cells_;
    return effect;
}

int World::mineAllPositive(int x, int y) {
    Column& col = column(x, y);
    noteChange(x, y);
    // The kept cells move down in place, in their order; the column keeps its storage.
    int total = 0;
    auto kept = col.begin();
    for (int cell : col) {
        if (isPoint(cell)) {
            total += cell;
        } else {
            *kept++ = cell;
        }
    }
    const int removed = static_cast<int>(col.end() - kept);
    col.erase(kept, col.end());
    positiveTotal_ -= total;
    positiveCells_ -= removed;
    cells_ -= removed;
    return total;
}

bool World::isMinedFrom(const Column& before, const Column& after) {
    const std::size_t n = after.size();
    if (n > before.size()) return false;
    if (std::equal(after.begin(), after.end(), before.begin())) return true;
    // Every point block taken: what is left are the lowest of the hazard cells, in order.
    if (std::none_of(after.begin(), after.end(), isPoint)) {
        std::size_t hazard = 0;
        for (const int cell : before) {
            if (hazard == n) break;
            if (!isPoint(cell) && cell != after[hazard]) return false;
            hazard += !isPoint(cell);
        }
        if (hazard == n) return true;
    }
    // Sorted when the column was `height` cells high (sorting again after taking cells from a
    // sorted column changes nothing), then cut to what is left.
    thread_local Column sorted;  // kept from call to call: a checked mining allocates nothing
    for (std::size_t height = before.size(); height >= n && height > 0; --height) {
        sorted.assign(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(height));
        reorderPositives(sorted,
                         [](int* first, int* last) { sortShort(first, last, std::less<>()); });
        if (std::equal(after.begin(), after.end(), sorted.begin())) return true;
    }
    return false;
}

double World::positiveAverage(int x, int y) const {
    const Column& col = column(x, y);
    int sum = 0;
    int count = 0;
    for (int cell : col) {
        if (isPoint(cell)) {
            sum += cell;
            ++count;
        }
    }
    return count == 0 ? 0.0 : static_cast<double>(sum) / count;
}

int World::topPositiveSum(int x, int y, int blocks) const {
    const Column& col = column(x, y);
    int sum = 0;
    int count = 0;
    for (auto it = col.rbegin(); it != col.rend() && count < blocks; ++it) {
        if (isPoint(*it)) {
            sum += *it;
            ++count;
        }
    }
    return sum;
}

void World::sortPositiveValues(int x, int y) {
    Column& col = column(x, y);
    noteChange(x, y);
    reorderPositives(col, [](int* first, int* last) { sortShort(first, last, std::less<>()); });
}

void World::rearrange() { rearrange(freshEngine()); }

void World::rearrange(Mt19937 rng) { rearrangeWith(rng); }

void World::rearrange(std::mt19937 rng) { rearrangeWith(rng); }

// Every column draws its operation, even one without point blocks; a shuffle draws from the
// same engine.
template <typename Engine>
void World::rearrangeWith(Engine& rng) {
    noteChange();
    const UniformInt<int> opDist(0, 2);
    for (auto& row : grid_) {
        for (Column& col : row) {
            const int op = opDist(rng);
            reorderPositives(col, [op, &rng](int* first, int* last) {
                switch (op) {
                    case 0: shuffle(first, last, rng); break;
                    case 1: sortShort(first, last, std::less<>()); break;
                    default: sortShort(first, last, std::greater<>()); break;
                }
            });
        }
    }
}

void World::display(std::ostream& out) const {
    out << "\nWorld surface values\n";
    for (int y = 0; y < sizeY_; ++y) {
        for (int x = 0; x < sizeX_; ++x) {
            const int v = getSurfaceValue(x, y);
            out << std::setw(4);
            if (v == 0) {
                out << "--";
            } else {
                out << v;
            }
        }
        out << "\n";
    }
}

void World::display() const { display(std::cout); }

void World::display(const std::vector<std::unique_ptr<Robot>>& robots, std::ostream& out) const {
    display(out);
    for (const auto& robot : robots) {
        out << " " << robot->getName() << " @ (" << robot->getX() << "," << robot->getY() << ")"
            << " score=" << robot->getScore() << " hp=" << robot->getHp()
            << (robot->isAlive() ? "" : " [DEAD]") << "\n";
    }
}

void World::display(const std::vector<std::unique_ptr<Robot>>& robots) const {
    display(robots, std::cout);
}

}  // namespace quarlow
