#include "Random.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarlow {

std::uint32_t deviceSeed() {
    std::uint32_t seed = 0;
    if (getentropy(&seed, sizeof seed) != 0) {
        throw std::runtime_error(std::string("no random seed from the kernel: ") +
                                 std::strerror(errno));
    }
    return seed;
}

namespace {

// An index that steps through 0 .. n - 1 and wraps to 0, standing for k mod n as k counts up.
class Cursor {
public:
    Cursor(std::size_t start, std::size_t n) : at_(start), n_(n) {}
    operator std::size_t() const { return at_; }
    void step() { at_ = at_ + 1 == n_ ? 0 : at_ + 1; }

private:
    std::size_t at_;
    std::size_t n_;
};

std::uint32_t fold(std::uint32_t x) { return x ^ (x >> 27); }

// The sequence's constants for an engine's 624 words: t = 11, p = (624 - 11) / 2, q = p + t.
constexpr std::size_t Words = Mt19937::StateSize;
constexpr std::size_t P = 306;
constexpr std::size_t Q = 317;

// Sequences side by side, one per lane, sixteen or thirty-two: each step's multiply waits for
// the step before, so one sequence leaves the processor idle most of the time, and the lanes
// fill it. Sixteen lanes of a word are one AVX-512 register where the processor has them, else
// two groups of eight (one AVX2 register each where it has those); the words lie the same in
// memory either way. Thirty-two lanes take twice the registers and twice the memory (80 KB,
// more than the first level of cache holds), for about half again the time of sixteen.
using Lanes8 = std::uint32_t __attribute__((vector_size(32), may_alias));
using Lanes16 = std::uint32_t __attribute__((vector_size(64), may_alias));
template <std::size_t N>
struct alignas(64) WordLanes {
    static constexpr std::size_t Count = N;
    std::uint32_t lane[N];
};
constexpr std::size_t MostLanes = 32;

// One step of the first pass for each group: k, k + p, k + q (mod 624) are the positions,
// `before` carries the value at k - 1, `extra` is what the step adds besides k.
template <typename Lanes, std::size_t Groups>
[[gnu::always_inline]] inline void firstStep(Lanes (*out)[Groups], std::size_t k, std::size_t kp,
                                             std::size_t kq, Lanes* before, const Lanes* extra) {
    for (std::size_t g = 0; g < Groups; ++g) {
        const Lanes mixed = out[k][g] ^ out[kp][g] ^ before[g];
        const Lanes r1 = 1664525u * (mixed ^ (mixed >> 27));
        const Lanes r2 = r1 + static_cast<std::uint32_t>(k) + extra[g];
        out[kp][g] += r1;
        out[kq][g] += r2;
        out[k][g] = before[g] = r2;
    }
}

template <typename Lanes, std::size_t Groups>
[[gnu::always_inline]] inline void secondStep(Lanes (*out)[Groups], std::size_t k, std::size_t kp,
                                              std::size_t kq, Lanes* before) {
    for (std::size_t g = 0; g < Groups; ++g) {
        const Lanes summed = out[k][g] + out[kp][g] + before[g];
        const Lanes r3 = 1566083941u * (summed ^ (summed >> 27));
        const Lanes r4 = r3 - static_cast<std::uint32_t>(k);
        out[kp][g] ^= r3;
        out[kq][g] ^= r4;
        out[k][g] = before[g] = r4;
    }
}

// The sequence over 624 words of two seed words per lane, as seedSequenceGenerate computes
// it for each lane. Vectors pass by pointer only: by value their passing would depend on the
// processor's features.
template <typename Lanes, std::size_t Groups, typename Block>
[[gnu::always_inline]] inline void generateLanesIn(Block* words, const Block& low,
                                                   const Block& high) {
    static_assert(sizeof(Lanes) * Groups == sizeof(Block));
    auto* const out = reinterpret_cast<Lanes(*)[Groups]>(words);
    const auto* const lowLanes = reinterpret_cast<const Lanes*>(&low);
    const auto* const highLanes = reinterpret_cast<const Lanes*>(&high);
    Lanes before[Groups];
    const Lanes none[Groups] = {};
    Lanes extra[Groups];
    for (std::size_t g = 0; g < Groups; ++g) before[g] = none[g] + 0x8b8b8b8bu;
    for (std::size_t i = 0; i < Words; ++i) {
        for (std::size_t g = 0; g < Groups; ++g) out[i][g] = before[g];
    }
    for (std::size_t g = 0; g < Groups; ++g) extra[g] = none[g] + 2u;  // the count of words
    firstStep(out, 0, P, Q, before, extra);
    firstStep(out, 1, 1 + P, 1 + Q, before, lowLanes);
    firstStep(out, 2, 2 + P, 2 + Q, before, highLanes);
    for (std::size_t k = 3; k < Words - Q; ++k) firstStep(out, k, k + P, k + Q, before, none);
    for (std::size_t k = Words - Q; k < Words - P; ++k) {
        firstStep(out, k, k + P, k + Q - Words, before, none);
    }
    for (std::size_t k = Words - P; k < Words; ++k) {
        firstStep(out, k, k + P - Words, k + Q - Words, before, none);
    }
    for (std::size_t k = 0; k < Words - Q; ++k) secondStep(out, k, k + P, k + Q, before);
    for (std::size_t k = Words - Q; k < Words - P; ++k) {
        secondStep(out, k, k + P, k + Q - Words, before);
    }
    for (std::size_t k = Words - P; k < Words; ++k) {
        secondStep(out, k, k + P - Words, k + Q - Words, before);
    }
}

// Rows become columns in a block of eight words of eight lanes: row r holds word r of each
// lane, and column c comes out as eight consecutive words of lane c.
[[gnu::always_inline]] inline void transpose8(Lanes8* rows) {
    Lanes8 t[8];
    for (std::size_t r = 0; r < 8; r += 2) {
        t[r] = __builtin_shufflevector(rows[r], rows[r + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[r + 1] = __builtin_shufflevector(rows[r], rows[r + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    Lanes8 u[8];
    for (std::size_t r = 0; r < 8; r += 4) {
        for (std::size_t h = 0; h < 2; ++h) {
            u[r + 2 * h] =
                __builtin_shufflevector(t[r + h], t[r + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[r + 2 * h + 1] =
                __builtin_shufflevector(t[r + h], t[r + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
    for (std::size_t c = 0; c < 4; ++c) {
        rows[c] = __builtin_shufflevector(u[c], u[c + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        rows[c + 4] = __builtin_shufflevector(u[c], u[c + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Lane l of every word into states[l], for the first `count` lanes, eight words of eight lanes
// at a time: a word's lanes are a row of the block, an engine's words a column.
template <typename Block>
[[gnu::always_inline]] inline void copyLanesIn(const Block* words, std::uint32_t* const* states,
                                               std::size_t count) {
    static_assert(Words % 8 == 0);
    for (std::size_t eight = 0; eight * 8 < count; ++eight) {
        const std::size_t lanes = std::min<std::size_t>(8, count - eight * 8);
        for (std::size_t i = 0; i < Words; i += 8) {
            Lanes8 block[8];
            for (std::size_t r = 0; r < 8; ++r) {
                std::memcpy(&block[r], &words[i + r].lane[eight * 8], sizeof(Lanes8));
            }
            transpose8(block);
            for (std::size_t c = 0; c < lanes; ++c) {
                std::memcpy(states[eight * 8 + c] + i, &block[c], sizeof(Lanes8));
            }
        }
    }
}

// The same code for processors with AVX-512, with AVX2 and for the others, chosen when called
// rather than by an indirect function: a sanitizer's run time is not ready when such functions
// resolve. Each seeds the first `count` lanes into states[0 .. count - 1], 624 words each.
template <typename Block>
[[gnu::target("avx512f")]] void makeLanesAvx512(Block* words, const Block& low, const Block& high,
                                                std::uint32_t* const* states, std::size_t count) {
    generateLanesIn<Lanes16, Block::Count / 16>(words, low, high);
    copyLanesIn(words, states, count);
}

template <typename Block>
[[gnu::target("avx2")]] void makeLanesAvx2(Block* words, const Block& low, const Block& high,
                                           std::uint32_t* const* states, std::size_t count) {
    generateLanesIn<Lanes8, Block::Count / 8>(words, low, high);
    copyLanesIn(words, states, count);
}

template <typename Block>
void makeLanesPlain(Block* words, const Block& low, const Block& high, std::uint32_t* const* states,
                    std::size_t count) {
    generateLanesIn<Lanes8, Block::Count / 8>(words, low, high);
    copyLanesIn(words, states, count);
}

Mt19937::Kernel widestKernel() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") ? Mt19937::Kernel::Avx512
           : __builtin_cpu_supports("avx2")  ? Mt19937::Kernel::Avx2
                                             : Mt19937::Kernel::Plain;
}

Mt19937::Kernel& chosenKernel() {
    static Mt19937::Kernel kernel = widestKernel();
    return kernel;
}

template <typename Block>
void makeLanes(Block* words, const Block& low, const Block& high, std::uint32_t* const* states,
               std::size_t count) {
    switch (chosenKernel()) {
        case Mt19937::Kernel::Avx512: makeLanesAvx512(words, low, high, states, count); break;
        case Mt19937::Kernel::Avx2: makeLanesAvx2(words, low, high, states, count); break;
        case Mt19937::Kernel::Plain: makeLanesPlain(words, low, high, states, count); break;
    }
}

// Seeds states[i] (624 words) from seeds[i] for every i, at most Block::Count of them.
template <typename Block>
void seedLanes(std::span<const std::array<std::uint32_t, 2>> seeds, std::uint32_t* const* states) {
    Block words[Words];  // 40 or 80 KB; a vector of them would not keep their alignment
    Block low{};
    Block high{};
    for (std::size_t lane = 0; lane < seeds.size(); ++lane) {
        low.lane[lane] = seeds[lane][0];
        high.lane[lane] = seeds[lane][1];
    }
    makeLanes(words, low, high, states, seeds.size());
}

}  // namespace

bool Mt19937::runs(Kernel kernel) {
    return static_cast<int>(kernel) <= static_cast<int>(widestKernel());
}

bool Mt19937::useKernel(Kernel kernel) {
    if (!runs(kernel)) return false;
    chosenKernel() = kernel;
    return true;
}

// The sequence's two passes, with the four positions k, k + p, k + q and k - 1 (all mod n)
// kept as cursors instead of computed by division at every step.
void seedSequenceGenerate(std::span<const std::uint32_t> seeds, std::span<std::uint32_t> out) {
    const std::size_t n = out.size();
    if (n == 0) return;
    std::fill(out.begin(), out.end(), 0x8b8b8b8bu);
    const std::size_t s = seeds.size();
    const std::size_t t = n >= 623 ? 11 : n >= 68 ? 7 : n >= 39 ? 5 : n >= 7 ? 3 : (n - 1) / 2;
    const std::size_t p = (n - t) / 2;
    const std::size_t q = p + t;
    const std::size_t m = std::max(s + 1, n);
    Cursor k(0, n), kp(p % n, n), kq(q % n, n), before(n - 1, n);
    const auto step = [&] {
        k.step();
        kp.step();
        kq.step();
        before.step();
    };
    for (std::size_t i = 0; i < m; ++i) {
        const std::uint32_t r1 = 1664525u * fold(out[k] ^ out[kp] ^ out[before]);
        std::uint32_t r2 = r1 + static_cast<std::uint32_t>(k);
        if (i == 0) {
            r2 = r1 + static_cast<std::uint32_t>(s);
        } else if (i <= s) {
            r2 += seeds[i - 1];
        }
        out[kp] += r1;
        out[kq] += r2;
        out[k] = r2;
        step();
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t r3 = 1566083941u * fold(out[k] + out[kp] + out[before]);
        const std::uint32_t r4 = r3 - static_cast<std::uint32_t>(k);
        out[kp] ^= r3;
        out[kq] ^= r4;
        out[k] = r4;
        step();
    }
}

Mt19937::Mt19937(result_type value) {
    state_[0] = value;
    for (std::size_t i = 1; i < StateSize; ++i) {
        const std::uint32_t previous = state_[i - 1];
        state_[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
    }
}

Mt19937 Mt19937::fromSeedSequence(std::span<const std::uint32_t> seeds) {
    Mt19937 engine{Unseeded{}};
    seedSequenceGenerate(seeds, engine.state_);
    engine.guardAgainstZero();
    return engine;
}

void Mt19937::fromWordPairs(std::span<const std::array<std::uint32_t, 2>> seeds,
                            std::span<Mt19937> out) {
    std::vector<Mt19937*> engines(seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) engines[i] = &out[i];
    fromWordPairs(seeds, std::span<Mt19937* const>(engines));
}

void Mt19937::fromWordPairs(std::span<const std::array<std::uint32_t, 2>> seeds,
                            std::span<Mt19937* const> out) {
    for (std::size_t done = 0; done < seeds.size(); done += MostLanes) {
        const std::size_t count = std::min(MostLanes, seeds.size() - done);
        std::uint32_t* states[MostLanes];
        for (std::size_t lane = 0; lane < count; ++lane) {
            states[lane] = out[done + lane]->state_.data();
        }
        // Half the lanes cost two thirds of the time: up to sixteen take the smaller kernel.
        if (count <= 16) {
            seedLanes<WordLanes<16>>(seeds.subspan(done, count), states);
        } else {
            seedLanes<WordLanes<32>>(seeds.subspan(done, count), states);
        }
        for (std::size_t lane = 0; lane < count; ++lane) {
            out[done + lane]->index_ = 0;
            out[done + lane]->guardAgainstZero();
        }
    }
}

// A state that is zero apart from the bits the recurrence never reads would give only zeros;
// the standard engine sets the top bit of its first word then, and so does this one.
void Mt19937::guardAgainstZero() {
    const bool zero =
        (state_[0] & UpperMask) == 0 &&
        std::all_of(state_.begin() + 1, state_.end(), [](std::uint32_t word) { return word == 0; });
    if (zero) state_[0] = UpperMask;
}

}  // namespace quarlow
