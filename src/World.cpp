#include "World.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>

#include "Robot.h"

namespace quarlow {

namespace {

bool isPoint(int cell) { return cell > 0; }

// A fresh engine seeded from one value of a non-deterministic device. Opening the device costs
// far more than the rest of a rearrangement (it probes the processor), so each thread opens it
// once; every call still draws a new non-deterministic seed and makes its own engine.
std::mt19937 freshEngine() {
    thread_local std::random_device device;
    return std::mt19937(device());
}

// Writes `values` in order into the point-block positions of `col`.
void writeBackPositives(World::Column& col, const std::vector<int>& values) {
    auto it = values.begin();
    for (int& cell : col) {
        if (isPoint(cell)) cell = *it++;
    }
}

std::vector<int> positivesOf(const World::Column& col) {
    std::vector<int> positives;
    std::copy_if(col.begin(), col.end(), std::back_inserter(positives), isPoint);
    return positives;
}

}  // namespace

World::World(int x, int y, int z) : World(x, y, z, std::optional<std::mt19937>{}) {}

World::World(int x, int y, int z, std::mt19937 engine)
    : World(x, y, z, std::optional<std::mt19937>{std::move(engine)}) {}

World::World(int x, int y, int z, std::optional<std::mt19937> engine)
    : sizeX_(x), sizeY_(y), sizeZ_(z) {
    // The sizes are checked before the random device is asked for a seed.
    if (x <= 0 || y <= 0 || z <= 0) {
        throw std::invalid_argument("World dimensions must be positive.");
    }
    grid_.assign(sizeX_, std::vector<Column>(sizeY_));
    if (!engine) engine = freshEngine();
    init(*engine);
}

void World::init(std::mt19937& rng) {
    std::uniform_int_distribution<int> valueDist(1, 9);
    std::uniform_int_distribution<int> effectChance(0, 9);
    std::uniform_int_distribution<int> effectDist(1, 3);
    for (auto& row : grid_) {
        for (Column& col : row) {
            col.clear();
            col.reserve(sizeZ_);
            for (int z = 0; z < sizeZ_; ++z) {
                col.push_back(effectChance(rng) == 1 ? -effectDist(rng) : valueDist(rng));
            }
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
    const int height = static_cast<int>(col.size());
    if (value == 0) {
        if (z < height) col.erase(col.begin() + z);
    } else if (z < height) {
        col[z] = value;
    } else if (z == height) {
        col.push_back(value);
    } else {
        throw std::logic_error("setValue would result in holes, use setColumn.");
    }
}

void World::setColumn(int x, int y, const Column& value) {
    Column& col = column(x, y);
    if (static_cast<int>(value.size()) > sizeZ_) throw std::out_of_range("Column is too deep.");
    col = value;
}

World::Column World::getColumn(int x, int y) const { return column(x, y); }

void World::clear() {
    for (auto& row : grid_) {
        for (Column& col : row) col.clear();
    }
}

int World::getSurfaceLevel(int x, int y) const { return static_cast<int>(column(x, y).size()) - 1; }

int World::getSurfaceValue(int x, int y) const {
    const Column& col = column(x, y);
    return col.empty() ? 0 : col.back();
}

// Every turn asks this; stopping at the first point block spares a walk over the whole world.
bool World::hasPositiveValues() const {
    return std::any_of(grid_.begin(), grid_.end(), [](const auto& row) {
        return std::any_of(row.begin(), row.end(), [](const Column& col) {
            return std::any_of(col.begin(), col.end(), isPoint);
        });
    });
}

int World::cellCount() const {
    int cells = 0;
    for (const auto& row : grid_) {
        for (const Column& col : row) cells += static_cast<int>(col.size());
    }
    return cells;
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
    if (col.empty()) return 0;
    const int value = col.back();
    col.pop_back();
    return std::max(value, 0);
}

int World::checkEffects(int x, int y) {
    Column& col = column(x, y);
    if (col.empty() || col.back() >= 0) return 0;
    const int effect = col.back();
    col.pop_back();
    return effect;
}

int World::mineAllPositive(int x, int y) {
    Column& col = column(x, y);
    int total = 0;
    Column kept;
    kept.reserve(col.size());
    for (int cell : col) {
        if (isPoint(cell)) {
            total += cell;
        } else {
            kept.push_back(cell);
        }
    }
    col = std::move(kept);
    return total;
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
    std::vector<int> positives = positivesOf(col);
    std::sort(positives.begin(), positives.end());
    writeBackPositives(col, positives);
}

void World::rearrange() { rearrange(freshEngine()); }

void World::rearrange(std::mt19937 rng) {
    std::uniform_int_distribution<int> opDist(0, 2);
    for (auto& row : grid_) {
        for (Column& col : row) {
            std::vector<int> positives = positivesOf(col);
            switch (opDist(rng)) {
                case 0: std::shuffle(positives.begin(), positives.end(), rng); break;
                case 1: std::sort(positives.begin(), positives.end()); break;
                default: std::sort(positives.begin(), positives.end(), std::greater<>()); break;
            }
            writeBackPositives(col, positives);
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
