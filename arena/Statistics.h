// Statistics: the small numerical tools of the arena's ranking — a running mean and variance,
// the 95% Student t interval of a mean and the 95% Wilson interval of a rate. Plain values;
// safe to use from any thread that owns them.
#pragma once

namespace quarlow::arena {

// The standard normal quantile for a two-sided 95% interval.
inline constexpr double Z95 = 1.959963984540054;

// A closed interval [low, high]; either bound may be infinite.
struct Interval {
    double low;
    double high;

    // True when the two intervals share at least one point (touching counts).
    bool overlaps(const Interval& other) const { return low <= other.high && other.low <= high; }
};

// Count, mean and sum of squared deviations of the values added so far (Welford's method).
class RunningStats {
public:
    void add(double value);

    int count() const { return count_; }
    // 0 when nothing was added.
    double mean() const { return mean_; }
    // The unbiased sample variance; 0 with fewer than two values.
    double sampleVariance() const;

private:
    int count_ = 0;
    double mean_ = 0.0;
    double squares_ = 0.0;  // sum of squared deviations from the mean
};

// The 0.975 quantile of Student's t distribution with `degrees` degrees of freedom (>= 1).
double studentT975(int degrees);

// The 95% confidence interval of the mean; the whole line with fewer than two values.
Interval meanInterval(const RunningStats& stats);

// The 95% Wilson score interval of a rate of `successes` (possibly fractional) in `trials`
// (>= 1) trials; it stays within [0, 1].
Interval wilsonInterval(double successes, int trials);

}  // namespace quarlow::arena
