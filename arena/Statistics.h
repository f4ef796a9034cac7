// Statistics: the small numerical tools of the arena's ranking — exact sums of integer values
// with their mean and variance, the 95% Student t interval of a mean and the 95% Wilson
// interval of a rate, Student's t distribution at any level, Holm's correction for many
// comparisons and the number of blocks a paired difference needs to be established with a
// given chance. Every figure is computed from integer sums, so it does not depend on the order
// in which the values were added. Plain values; safe to use from any thread that owns them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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

// The two-sided p-value of a t statistic: the chance that |T| >= |t| for Student's t with
// `degrees` (>= 1) degrees of freedom.
double studentTwoSidedP(double t, std::int64_t degrees);

// The t with studentTwoSidedP(t, degrees) == `alpha`, for 0 < alpha < 1: the half-width, in
// standard errors, of a two-sided interval at confidence 1 - alpha.
double studentTQuantile(double alpha, std::int64_t degrees);

// Holm's step-down adjustment of p-values, in the order given: the i-th smallest of m becomes
// the largest of (m - j + 1) p_(j) over j <= i, capped at 1. A comparison is established at
// family level alpha when its adjusted p-value is below alpha.
std::vector<double> holmAdjusted(const std::vector<double>& pValues);

// The chance of separating a pair that the estimate of blocks is for: the usual choice.
inline constexpr double SeparatingChance = 0.8;

// The fewest blocks n (>= 2) at which a paired mean difference `mean` with per-block standard
// deviation `spread` would be established by a two-sided t test at level `alpha` with about
// `chance` (0.5 <= chance < 1) probability: |mean| sqrt(n) / spread >= t(alpha, n - 1) +
// t1(chance, n - 1), where t is the two-sided quantile and t1 the one-sided quantile of Student's
// t (the usual approximation of the noncentral t by a shifted central one; with chance 0.5 the
// second term is 0, the size at which the test is passed as often as not). An estimate that
// takes the observed difference and spread for the true ones. None when `mean` is 0; 2 when
// `spread` is 0. At most MaxBlocksEstimate.
std::optional<std::int64_t> blocksToSeparate(double mean, double spread, double alpha,
                                             double chance);
inline constexpr std::int64_t MaxBlocksEstimate = 1'000'000'000'000;

// The 95% Wilson score interval of a rate of `successes` (possibly fractional) in `trials`
// (>= 1) trials; it stays within [0, 1].
Interval wilsonInterval(double successes, std::int64_t trials);

}  // namespace quarlow::arena
