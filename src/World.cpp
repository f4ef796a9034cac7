#include "World.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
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

// Gathers the point blocks of the `height` cells from `col` bottom first, lets `reorder`
// permute them as a range of int, and writes them back into the positions that held point
// blocks. A column of the game's depth needs no allocation for it. Both passes go without a
// branch per cell: whether a cell is a point block is a coin toss to the processor.
template <typename Reorder>
void reorderPositives(int* col, std::size_t height, Reorder reorder) {
    // One place more than the cells, so that the write-back may always read the next value.
    constexpr std::size_t Inline = 32;
    std::array<int, Inline + 1> local;
    std::vector<int> spilled;
    int* const first =
        height > Inline ? (spilled.resize(height + 1), spilled.data()) : local.data();
    int* last = first;
    for (std::size_t z = 0; z < height; ++z) {
        *last = col[z];
        last += isPoint(col[z]);
    }
    if (last - first < 2) return;  // no order to change, and nothing is drawn for it
    reorder(first, last);
    *last = 0;
    const int* next = first;
    for (std::size_t z = 0; z < height; ++z) {
        const bool point = isPoint(col[z]);
        const int value = *next;
        col[z] = point ? value : col[z];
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

// The steps of a bitonic sorting network of sixteen places, ascending: at each step place i
// meets place partner[i] and keeps the larger of the two where bit i of takesMax is set.
struct BitonicStep {
    std::array<std::int32_t, 16> partner;
    std::uint16_t takesMax;
};

constexpr std::array<BitonicStep, 10> bitonicSteps() {
    std::array<BitonicStep, 10> steps{};
    std::size_t s = 0;
    for (int run = 2; run <= 16; run *= 2) {
        for (int gap = run / 2; gap >= 1; gap /= 2, ++s) {
            for (int i = 0; i < 16; ++i) {
                steps[s].partner[static_cast<std::size_t>(i)] = i ^ gap;
                // The lower place of a pair keeps the smaller value in a run that ascends.
                const bool keepsMin = ((i & gap) == 0) == ((i & run) == 0);
                if (!keepsMin) steps[s].takesMax |= static_cast<std::uint16_t>(1u << i);
            }
        }
    }
    return steps;
}

constexpr std::array<BitonicStep, 10> BitonicSteps = bitonicSteps();

// One step of the network on the lanes of `v`, reversed where `flip` is set. (The zero-masked
// forms, with every lane chosen: the plain ones start from an undefined register, which GCC 12
// warns of as uninitialised.)
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512i meetAvx512(__m512i v,
                                                                         const BitonicStep& step,
                                                                         __mmask16 flip) {
    constexpr auto All = static_cast<__mmask16>(0xffffu);
    const __m512i partner =
        _mm512_maskz_permutexvar_epi32(All, _mm512_loadu_si512(step.partner.data()), v);
    const __m512i low = _mm512_maskz_min_epi32(All, v, partner);
    const __m512i high = _mm512_maskz_max_epi32(All, v, partner);
    return _mm512_mask_blend_epi32(static_cast<__mmask16>(step.takesMax ^ flip), low, high);
}

// Sorts the point blocks of a column of at most sixteen cells in place, ascending or descending,
// other cells kept in their places, in vector registers: the point blocks are packed into the
// lowest lanes, the lanes above them filled with values that sort after every other, sorted by
// the network, and spread back into the places of point blocks. The network costs the same
// whatever the values, with no branch on them.
[[gnu::target("avx512f")]] void sortColumnAvx512(int* col, std::size_t height, bool descending) {
    const auto flip = static_cast<__mmask16>(descending ? 0xffffu : 0u);
    const auto inColumn = static_cast<__mmask16>((1u << height) - 1u);
    const __m512i cells = _mm512_maskz_loadu_epi32(inColumn, col);
    const __mmask16 points = _mm512_mask_cmpgt_epi32_mask(inColumn, cells, _mm512_setzero_si512());
    const int count = __builtin_popcount(points);
    if (count < 2) return;
    const auto packed = static_cast<__mmask16>((1u << count) - 1u);
    __m512i v = _mm512_mask_mov_epi32(_mm512_set1_epi32(descending ? INT_MIN : INT_MAX), packed,
                                      _mm512_maskz_compress_epi32(points, cells));
    // The first six steps sort each eight lanes: enough for up to eight point blocks, which
    // then need none of the last four.
#pragma GCC unroll 6
    for (std::size_t s = 0; s < 6; ++s) v = meetAvx512(v, BitonicSteps[s], flip);
    if (count > 8) {
#pragma GCC unroll 4
        for (std::size_t s = 6; s < BitonicSteps.size(); ++s) {
            v = meetAvx512(v, BitonicSteps[s], flip);
        }
    }
    _mm512_mask_storeu_epi32(col, inColumn, _mm512_mask_expand_epi32(cells, points, v));
}

bool hasAvx512() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f"));
    return has;
}

// Sorts the point blocks among the `height` cells from `col`, ascending or descending; other
// cells keep their places.
void sortColumn(int* col, std::size_t height, bool descending) {
    if (height <= 16 && hasAvx512()) {
        sortColumnAvx512(col, height, descending);
    } else if (descending) {
        reorderPositives(col, height,
                         [](int* first, int* last) { sortShort(first, last, std::greater<>()); });
    } else {
        reorderPositives(col, height,
                         [](int* first, int* last) { sortShort(first, last, std::less<>()); });
    }
}

int pointsOf(int cell) { return isPoint(cell) ? cell : 0; }

int pointsOf(const int* first, const int* last) {
    return std::accumulate(first, last, 0, [](int sum, int cell) { return sum + pointsOf(cell); });
}

int blocksOf(const int* first, const int* last) {
    return static_cast<int>(std::count_if(first, last, isPoint));
}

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
    stacks_.assign(static_cast<std::size_t>(x) * static_cast<std::size_t>(y), Stack{});
    store_.assign(stacks_.size() * static_cast<std::size_t>(z), 0);
}

template <typename Engine>
void World::init(Engine& rng) {
    const UniformInt<int> valueDist(1, MaxBlockPoints);
    const UniformInt<int> effectChance(0, 9);
    const UniformInt<int> effectDist(1, 3);
    positiveTotal_ = 0;
    positiveCells_ = 0;
    cells_ = 0;
    for (std::size_t c = 0; c < stacks_.size(); ++c) {
        int* const col = cellsAt(c);
        for (int z = 0; z < sizeZ_; ++z) {
            col[z] = effectChance(rng) == 1 ? -effectDist(rng) : valueDist(rng);
        }
        stacks_[c].height = sizeZ_;
        stacks_[c].blocks = blocksOf(col, col + sizeZ_);
        stacks_[c].points = pointsOf(col, col + sizeZ_);
        positiveTotal_ += stacks_[c].points;
        positiveCells_ += stacks_[c].blocks;
        cells_ += sizeZ_;
    }
}

void World::throwOutsideGrid() { throw std::out_of_range("World coordinate out of range."); }

void World::validateZ(int z) const {
    if (z < 0 || z >= sizeZ_) throw std::out_of_range("World depth out of range.");
}

int World::getValue(int x, int y, int z) const {
    const std::size_t c = place(x, y);
    validateZ(z);
    return z < stacks_[c].height ? cellsAt(c)[z] : 0;
}

void World::setValue(int x, int y, int z, int value) {
    const std::size_t c = place(x, y);
    validateZ(z);
    noteChange(x, y);
    int* const col = cellsAt(c);
    int& height = stacks_[c].height;
    int& blocks = stacks_[c].blocks;
    int& points = stacks_[c].points;
    if (value == 0) {
        if (z < height) {
            positiveTotal_ -= pointsOf(col[z]);
            points -= pointsOf(col[z]);
            positiveCells_ -= isPoint(col[z]);
            blocks -= isPoint(col[z]);
            --cells_;
            std::copy(col + z + 1, col + height, col + z);
            --height;
        }
    } else if (z < height) {
        positiveTotal_ += pointsOf(value) - pointsOf(col[z]);
        points += pointsOf(value) - pointsOf(col[z]);
        positiveCells_ += isPoint(value) - isPoint(col[z]);
        blocks += isPoint(value) - isPoint(col[z]);
        col[z] = value;
    } else if (z == height) {
        positiveTotal_ += pointsOf(value);
        points += pointsOf(value);
        positiveCells_ += isPoint(value);
        blocks += isPoint(value);
        ++cells_;
        col[z] = value;
        ++height;
    } else {
        throw std::logic_error("setValue would result in holes, use setColumn.");
    }
}

void World::setColumn(int x, int y, const Column& value) {
    const std::size_t c = place(x, y);
    noteChange(x, y);
    if (static_cast<int>(value.size()) > sizeZ_) throw std::out_of_range("Column is too deep.");
    int* const col = cellsAt(c);
    const int height = stacks_[c].height;
    const int* const first = value.data();
    const int* const last = first + value.size();
    const int blocks = blocksOf(first, last);
    const int points = pointsOf(first, last);
    positiveTotal_ += points - stacks_[c].points;
    positiveCells_ += blocks - stacks_[c].blocks;
    cells_ += static_cast<int>(value.size()) - height;
    std::copy(first, last, col);
    stacks_[c] = {static_cast<int>(value.size()), blocks, points};
}

World::Column World::getColumn(int x, int y) const {
    const std::size_t c = place(x, y);
    return Column(cellsAt(c), cellsAt(c) + stacks_[c].height);
}

void World::clear() {
    noteChange();
    std::fill(stacks_.begin(), stacks_.end(), Stack{});
    positiveTotal_ = 0;
    positiveCells_ = 0;
    cells_ = 0;
}

int World::getSurfaceLevel(int x, int y) const { return stacks_[place(x, y)].height - 1; }

int World::remainingPositiveSum() const {
    int sum = 0;
    for (std::size_t c = 0; c < stacks_.size(); ++c) {
        sum += pointsOf(cellsAt(c), cellsAt(c) + stacks_[c].height);
    }
    return sum;
}

int World::mine(int x, int y) {
    const std::size_t c = place(x, y);
    noteChange(x, y);
    int& height = stacks_[c].height;
    if (height == 0) return 0;
    const int value = pointsOf(cellsAt(c)[height - 1]);
    --height;
    positiveTotal_ -= value;
    positiveCells_ -= value > 0;
    stacks_[c].blocks -= value > 0;
    stacks_[c].points -= value;
    --cells_;
    return value;
}

int World::checkEffects(int x, int y) {
    const std::size_t c = place(x, y);
    noteChange(x, y);
    int& height = stacks_[c].height;
    if (height == 0 || cellsAt(c)[height - 1] >= 0) return 0;
    const int effect = cellsAt(c)[height - 1];
    --height;
    --cells_;
    return effect;
}

int World::mineAllPositive(int x, int y) {
    const std::size_t c = place(x, y);
    noteChange(x, y);
    // The kept cells move down in place, in their order.
    int* const col = cellsAt(c);
    int& height = stacks_[c].height;
    int total = 0;
    int kept = 0;
    for (int z = 0; z < height; ++z) {
        const int cell = col[z];
        if (isPoint(cell)) {
            total += cell;
        } else {
            col[kept++] = cell;
        }
    }
    const int removed = height - kept;
    height = kept;
    stacks_[c].blocks = 0;
    stacks_[c].points = 0;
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
        sortColumn(sorted.data(), sorted.size(), false);
        if (std::equal(after.begin(), after.end(), sorted.begin())) return true;
    }
    return false;
}

void World::sortPositiveValues(int x, int y) {
    const std::size_t c = place(x, y);
    noteChange(x, y);
    sortColumn(cellsAt(c), static_cast<std::size_t>(stacks_[c].height), false);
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
    for (std::size_t c = 0; c < stacks_.size(); ++c) {
        const int op = opDist(rng);
        const auto height = static_cast<std::size_t>(stacks_[c].height);
        if (op == 0) {
            reorderPositives(cellsAt(c), height,
                             [&rng](int* first, int* last) { shuffle(first, last, rng); });
        } else {
            sortColumn(cellsAt(c), height, op == 2);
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
