/*
 * Accumulates integers exactly and turns them into means, variances, intervals, p-values and
 * sample sizes. IntegerStats keeps its sums as integers and converts to double only when a figure
 * is asked for; meanInterval combines those figures with a t quantile. The p-value rests on the
 * incomplete beta function, studentTQuantile inverts that p-value by bisection, and
 * blocksToSeparate searches in turn over that quantile. No function keeps state between calls.
 */
#include "Statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace quarlow::arena {

namespace {

// t quantiles for 1 to 30 degrees of freedom; beyond, the Cornish-Fisher expansion below is
// accurate to within 2e-6.
constexpr std::array<double, 30> SmallT975 = {
    12.706204736, 4.302652730, 3.182446305, 2.776445105, 2.570581836, 2.446911851,
    2.364624252,  2.306004135, 2.262157163, 2.228138852, 2.200985160, 2.178812830,
    2.160368656,  2.144786688, 2.131449546, 2.119905299, 2.109815578, 2.100922040,
    2.093024054,  2.085963447, 2.079613845, 2.073873068, 2.068657610, 2.063898562,
    2.059538553,  2.055529439, 2.051830516, 2.048407142, 2.045229642, 2.042272456};

// The correction terms shrink with growing `degrees`, so the result tends to the normal quantile
// z. studentT975 comes here from 31 degrees on, past the end of its table.
double cornishFisherT(double z, double degrees) {
    const double z3 = z * z * z;
    const double z5 = z3 * z * z;
    const double z7 = z5 * z * z;
    return z + (z3 + z) / (4 * degrees) + (5 * z5 + 16 * z3 + 3 * z) / (96 * degrees * degrees) +
           (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * degrees * degrees * degrees);
}

// Beyond this many degrees of freedom Student's t is the normal distribution to better than
// 1e-6, and the incomplete beta function below would lose digits to its large arguments.
constexpr std::int64_t NormalBeyond = 1'000'000;

// The continued fraction of the regularized incomplete beta function I_x(a, b), evaluated by
// the modified Lentz method; it converges quickly for x < (a + 1) / (a + b + 2).
double betaFraction(double a, double b, double x) {
    constexpr double Tiny = 1e-300;
    constexpr double Epsilon = 1e-15;
    // The Lentz method divides by these terms, so one that is practically zero is replaced by Tiny
    // to keep the quotient finite.
    const auto guarded = [](double v) { return std::fabs(v) < Tiny ? Tiny : v; };
    double c = 1.0;
    double d = 1.0 / guarded(1.0 - (a + b) * x / (a + 1.0));
    double h = d;
    for (int m = 1; m <= 1000; ++m) {
        // Each pass applies two coefficients of the fraction, the even and the odd one, and
        // multiplies h by the ratio each contributes. The loop ends once the odd ratio is 1 to
        // within Epsilon, or after 1000 passes.
        const double even = m * (b - m) * x / ((a + 2.0 * m - 1.0) * (a + 2.0 * m));
        d = 1.0 / guarded(1.0 + even * d);
        c = guarded(1.0 + even / c);
        h *= d * c;
        const double odd = -(a + m) * (a + b + m) * x / ((a + 2.0 * m) * (a + 2.0 * m + 1.0));
        d = 1.0 / guarded(1.0 + odd * d);
        c = guarded(1.0 + odd / c);
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < Epsilon) break;
    }
    return h;
}

// I_x(a, b) for a, b > 0 and 0 <= x <= 1.
double incompleteBeta(double a, double b, double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    // Computed through logarithms, because the gamma functions themselves overflow a double for
    // large a or b. The early returns above keep log(0) out of it.
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x));
    // The fraction is used on the side where it converges quickly; otherwise the symmetry I_x(a,
    // b) = 1 - I_(1-x)(b, a) moves the work to that side.
    if (x < (a + 1.0) / (a + b + 2.0)) return front * betaFraction(a, b, x) / a;
    return 1.0 - front * betaFraction(b, a, 1.0 - x) / b;
}

}  // namespace

bool Interval::bounded() const { return std::isfinite(low) && std::isfinite(high); }

void IntegerStats::add(std::int64_t value) {
    ++count_;
    sum_ += value;
    // Widened before the multiplication: a 64-bit product would overflow for values beyond about
    // 3.04e9.
    squares_ += static_cast<WideInt>(value) * value;
}

IntegerStats IntegerStats::negated() const {
    IntegerStats turned = *this;
    // Only the sum changes sign; the count and the squares are the same for -x as for x, so the
    // variance is unchanged too.
    turned.sum_ = -sum_;
    return turned;
}

double IntegerStats::mean() const {
    return count_ == 0 ? 0.0 : static_cast<double>(sum_) / static_cast<double>(count_);
}

double IntegerStats::sampleVariance() const {
    if (count_ < 2) return 0.0;
    // n * sum(x^2) - (sum x)^2 is n^2 times the population variance, exact in integers.
    const WideInt spread = static_cast<WideInt>(count_) * squares_ - sum_ * sum_;
    const double n = static_cast<double>(count_);
    // For 1, 2, 3 the spread is 3 * 14 - 6 * 6 = 6, and 6 / (3 * 2) gives the variance 1.
    return static_cast<double>(spread) / (n * (n - 1));
}

double studentT975(std::int64_t degrees) {
    // One degree reads index 0; fewer than one gives an index out of range, for which at() throws.
    if (degrees <= static_cast<std::int64_t>(SmallT975.size())) return SmallT975.at(degrees - 1);
    return cornishFisherT(Z95, static_cast<double>(degrees));
}

Interval meanInterval(const IntegerStats& stats) {
    if (stats.count() < 2) {
        const double infinity = std::numeric_limits<double>::infinity();
        // An infinite interval keeps excludesZero() false, so too little data never looks like a
        // difference.
        return {-infinity, infinity};
    }
    const double standardError =
        std::sqrt(stats.sampleVariance() / static_cast<double>(stats.count()));
    const double half = studentT975(stats.count() - 1) * standardError;
    return {stats.mean() - half, stats.mean() + half};
}

double studentTwoSidedP(double t, std::int64_t degrees) {
    if (degrees > NormalBeyond) return std::erfc(std::fabs(t) / std::sqrt(2.0));
    const auto n = static_cast<double>(degrees);
    // With t = 0 the argument is 1 and the p-value 1; as |t| grows the argument falls towards 0,
    // and the p-value with it.
    return incompleteBeta(n / 2.0, 0.5, n / (n + t * t));
}

double studentTQuantile(double alpha, std::int64_t degrees) {
    double low = 0.0;
    double high = 1.0;
    // Doubles `high` until it brackets the answer, as the p-value falls with t. For alpha 0.05 and
    // 1 degree the p-value is still above alpha at 8 but not at 16, so the bisection starts from 8
    // to 16 and closes in on 12.706.
    while (studentTwoSidedP(high, degrees) > alpha) {
        low = high;
        high *= 2.0;
    }
    for (int i = 0; i < 200 && high - low > 1e-13 * high; ++i) {
        const double middle = (low + high) / 2.0;
        (studentTwoSidedP(middle, degrees) > alpha ? low : high) = middle;
    }
    return (low + high) / 2.0;
}

std::vector<double> holmAdjusted(const std::vector<double>& pValues) {
    std::vector<std::size_t> order(pValues.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&pValues](std::size_t a, std::size_t b) { return pValues[a] < pValues[b]; });
    std::vector<double> adjusted(pValues.size());
    double highest = 0.0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto factor = static_cast<double>(order.size() - i);
        // Taking the running maximum keeps the adjusted values in the order of the raw ones. For
        // 0.04, 0.01, 0.03 the sorted products are 3 * 0.01 = 0.03, 2 * 0.03 = 0.06 and 1 * 0.04 =
        // 0.04; the last is raised to 0.06, so the result is 0.06, 0.03, 0.06.
        highest = std::max(highest, std::min(1.0, factor * pValues[order[i]]));
        adjusted[order[i]] = highest;
    }
    return adjusted;
}

std::optional<std::int64_t> blocksToSeparate(double mean, double spread, double alpha,
                                             double chance) {
    if (mean == 0.0) return std::nullopt;
    if (spread == 0.0) return 2;
    const auto enough = [&](std::int64_t blocks) {
        const double t = std::fabs(mean) * std::sqrt(static_cast<double>(blocks)) / spread;
        // The one-sided quantile at `chance` is the two-sided one at 2 (1 - chance).
        const double margin =
            chance > 0.5 ? studentTQuantile(2.0 * (1.0 - chance), blocks - 1) : 0.0;
        return t >= studentTQuantile(alpha, blocks - 1) + margin;
    };
    std::int64_t low = 1;  // too few (a t test needs two blocks)
    std::int64_t high = 2;
    // Doubling finds a `high` that is enough while `low` stays too few; the bisection below keeps
    // both true until they are neighbours, which makes `high` the smallest sufficient number.
    // `blocks` is at least 2 in each trial, so the degrees never drop below 1.
    while (!enough(high)) {
        if (high >= MaxBlocksEstimate) return MaxBlocksEstimate;
        low = high;
        high = std::min(high * 2, MaxBlocksEstimate);
    }
    while (high - low > 1) {
        const std::int64_t middle = low + (high - low) / 2;
        (enough(middle) ? high : low) = middle;
    }
    return high;
}

Interval wilsonInterval(double successes, std::int64_t trials) {
    const double n = static_cast<double>(trials);
    const double p = successes / n;
    const double z2 = Z95 * Z95;
    const double denominator = 1 + z2 / n;
    const double centre = (p + z2 / (2 * n)) / denominator;
    const double half = Z95 / denominator * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    // For 0 successes in 10 trials, centre and half are both about 0.139, giving 0 to 0.278. The
    // clamps remove what rounding may push past either end.
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

}  // namespace quarlow::arena
