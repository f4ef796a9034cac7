// Statistics: the small numerical tools of the arena's ranking — exact sums of integer values
// with their mean and variance, the 95% Student t interval of a mean and the 95% Wilson
// interval of a rate. Every figure is computed from integer sums, so it does not depend on the
// order in which the values were added. Plain values; safe to use from any thread that owns
// them.
#pragma once

#include <cstdint>

namespace quarlow::arena {

// The standard normal quantile for a two-sided 95% interval.
inline constexpr double Z95 = 1.959963984540054;

// A 128-bit integer: the sums of squares of a million games' score differences outgrow 64
// bits. (__extension__ keeps -Wpedantic quiet about the GCC and Clang type.)
__extension__ typedef __int128 WideInt;

// A closed interval [low, high]; either bound may be infinite.
struct Interval {
    double low;
    double high;

    bool bounded() const;
    // True when 0 lies outside the interval.
    bool excludesZero() const { return low > 0.0 || high < 0.0; }
};

// Count, sum and sum of squares of the integers added so far, held exactly.
class IntegerStats {
public:
    void add(std::int64_t value);
    // The same values with their signs turned: the differences the other way round.
    IntegerStats negated() const;

    std::int64_t count() const { return count_; }
    // 0 when nothing was added.
    double mean() const;
    // The unbiased sample variance; 0 with fewer than two values.
    double sampleVariance() const;

private:
    std::int64_t count_ = 0;
    WideInt sum_ = 0;
    WideInt squares_ = 0;
};

// The 0.975 quantile of Student's t distribution with `degrees` degrees of freedom (>= 1).
double studentT975(std::int64_t degrees);

// The 95% confidence interval of the mean; the whole line with fewer than two values.
Interval meanInterval(const IntegerStats& stats);

// The 95% Wilson score interval of a rate of `successes` (possibly fractional) in `trials`
// (>= 1) trials; it stays within [0, 1].
Interval wilsonInterval(double successes, std::int64_t trials);

}  // namespace quarlow::arena
