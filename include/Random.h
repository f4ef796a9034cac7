// Random: the engine, the seed sequence and the distributions behind every draw of a game. Each
// gives exactly the numbers of its standard counterpart as this project's standard library
// computes them (std::mt19937, std::seed_seq, std::uniform_int_distribution, std::shuffle), so
// a seed names the same game as it always has; they only cost less. An engine belongs to
// whoever draws from it (one World call, a Game, a robot) and has no lock: its owner's guard
// covers it. The functions are pure and safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace quarlow {

// A seed drawn from the kernel's random source (getentropy), never the same value twice in a
// row but by chance. Not the processor's own random instruction, which std::random_device
// prefers: on some processors it repeats values. Throws std::runtime_error if the kernel
// gives none. Safe from any thread.
std::uint32_t deviceSeed();

// Fills `out` as std::seed_seq over `seeds` (32-bit words) fills it with generate(). The same
// algorithm, computed without a division per step.
void seedSequenceGenerate(std::span<const std::uint32_t> seeds, std::span<std::uint32_t> out);

// The 32-bit Mersenne Twister with the standard parameters: the numbers of std::mt19937 made
// from the same seed. It renews one state word per draw instead of all 624 at once, so an
// engine that draws a few numbers pays for a few.
class Mt19937 {
public:
    using result_type = std::uint32_t;
    static constexpr std::size_t StateSize = 624;
    static constexpr result_type DefaultSeed = 5489u;

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xffffffffu; }

    // As std::mt19937(value).
    explicit Mt19937(result_type value = DefaultSeed);
    // An engine whose state is all zeros, to be seeded (fromWordPairs) before it draws: it
    // costs none of the seeding of the default engine.
    struct Unseeded {};
    explicit Mt19937(Unseeded) : state_{} {}
    // As std::mt19937 seeded with std::seed_seq{seeds...}.
    static Mt19937 fromSeedSequence(std::span<const std::uint32_t> seeds);
    // Makes out[i] fromSeedSequence(seeds[i]) for every i; `out` is as long as `seeds`. Made
    // side by side, sixteen engines cost little more than one.
    static void fromWordPairs(std::span<const std::array<std::uint32_t, 2>> seeds,
                              std::span<Mt19937> out);
    // The same into *out[i], engines that need not lie side by side.
    static void fromWordPairs(std::span<const std::array<std::uint32_t, 2>> seeds,
                              std::span<Mt19937* const> out);

    // The code that seeds engines side by side: the widest the processor runs, unless a test
    // chose another. All give the same engines.
    enum class Kernel { Plain, Avx2, Avx512 };
    static bool runs(Kernel kernel);
    // Seeds with `kernel` from now on (for tests; not while other threads seed); false, and
    // nothing changed, when the processor cannot run it.
    static bool useKernel(Kernel kernel);

    result_type operator()() {
        const std::size_t i = index_;
        const std::size_t next = i + 1 == StateSize ? 0 : i + 1;
        const std::size_t far = i < StateSize - Shift ? i + Shift : i + Shift - StateSize;
        const std::uint32_t y = (state_[i] & UpperMask) | (state_[next] & LowerMask);
        // The odd case adds the matrix by a mask, not a branch: the low bit is a coin toss.
        const std::uint32_t x = state_[far] ^ (y >> 1) ^ ((0u - (y & 1u)) & Matrix);
        state_[i] = x;
        index_ = next;
        return temper(x);
    }

private:
    static constexpr std::size_t Shift = 397;
    static constexpr std::uint32_t Matrix = 0x9908b0dfu;
    static constexpr std::uint32_t UpperMask = 0x80000000u;
    static constexpr std::uint32_t LowerMask = 0x7fffffffu;

    // The standard engine's guard against a state that would give only zeros.
    void guardAgainstZero();

    static std::uint32_t temper(std::uint32_t x) {
        x ^= x >> 11;
        x ^= (x << 7) & 0x9d2c5680u;
        x ^= (x << 15) & 0xefc60000u;
        return x ^ (x >> 18);
    }

    // state_[index_] is the next word to renew; every word before it is already renewed.
    std::array<std::uint32_t, StateSize> state_;
    std::size_t index_ = 0;
};

namespace detail {

// The draw std::uniform_int_distribution makes from a full 32-bit engine for `range` values
// (1 to 2^32 - 1) with its threshold (2^32 - range) % range: Lemire's multiply and shift,
// redrawn while the low half falls under the threshold.
template <typename Engine>
std::uint32_t boundedDraw(Engine& engine, std::uint32_t range, std::uint32_t threshold) {
    static_assert(Engine::min() == 0 && Engine::max() == 0xffffffffu,
                  "the draws replicate those of a full 32-bit engine");
    std::uint64_t product = std::uint64_t{engine()} * range;
    while (static_cast<std::uint32_t>(product) < threshold) {
        product = std::uint64_t{engine()} * range;
    }
    return static_cast<std::uint32_t>(product >> 32);
}

inline std::uint32_t thresholdOf(std::uint32_t range) { return (0u - range) % range; }

// A uniform value in [0, span], span from 0 to 2^32 - 1.
template <typename Engine>
std::uint32_t drawUpTo(Engine& engine, std::uint64_t span) {
    if (span == 0xffffffffu) return static_cast<std::uint32_t>(engine());
    const auto range = static_cast<std::uint32_t>(span + 1);
    return boundedDraw(engine, range, thresholdOf(range));
}

}  // namespace detail

// A uniform integer in the closed range [a, b] (a <= b), drawn as
// std::uniform_int_distribution<Int> draws it from a full 32-bit engine. Int has at most 32 bits.
template <typename Int>
class UniformInt {
    static_assert(sizeof(Int) <= 4, "ranges of up to 32 bits");

public:
    using result_type = Int;

    UniformInt(Int a, Int b)
        : a_(a), b_(b), span_(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a)) {
        if (span_ != 0xffffffffu) threshold_ = detail::thresholdOf(span_ + 1);
    }

    Int a() const { return a_; }
    Int b() const { return b_; }

    template <typename Engine>
    Int operator()(Engine& engine) const {
        const std::uint32_t offset = span_ == 0xffffffffu
                                         ? static_cast<std::uint32_t>(engine())
                                         : detail::boundedDraw(engine, span_ + 1, threshold_);
        return static_cast<Int>(offset + static_cast<std::uint32_t>(a_));
    }

private:
    Int a_;
    Int b_;
    std::uint32_t span_;  // b - a
    std::uint32_t threshold_ = 0;
};

// Permutes [first, last) (fewer than 2^32 elements) exactly as std::shuffle does with a full
// 32-bit engine: below 65536 elements one draw places two of them, above it each takes a draw.
template <typename RandomIt, typename Engine>
void shuffle(RandomIt first, RandomIt last, Engine& engine) {
    if (first == last) return;
    const auto size = static_cast<std::uint64_t>(last - first);
    if (0xffffffffu / size >= size) {
        RandomIt i = first + 1;
        if (size % 2 == 0) std::iter_swap(i++, first + detail::drawUpTo(engine, 1));
        while (i != last) {
            const std::uint64_t low = static_cast<std::uint64_t>(i - first) + 1;
            const std::uint32_t both = detail::drawUpTo(engine, low * (low + 1) - 1);
            std::iter_swap(i++, first + both / (low + 1));
            std::iter_swap(i++, first + both % (low + 1));
        }
        return;
    }
    for (RandomIt i = first + 1; i != last; ++i) {
        std::iter_swap(i, first + detail::drawUpTo(engine, static_cast<std::uint64_t>(i - first)));
    }
}

}  // namespace quarlow
