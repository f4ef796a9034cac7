#include "Random.h"

#include <algorithm>

namespace quarlow {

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

}  // namespace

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
    std::array<std::uint32_t, StateSize> state;
    seedSequenceGenerate(seeds, state);
    // A state that is zero apart from the bits the recurrence never reads would give only
    // zeros; the standard engine sets the top bit of its first word then, and so does this one.
    const bool zero =
        (state[0] & UpperMask) == 0 &&
        std::all_of(state.begin() + 1, state.end(), [](std::uint32_t w) { return w == 0; });
    if (zero) state[0] = UpperMask;
    return Mt19937(state);
}

}  // namespace quarlow
