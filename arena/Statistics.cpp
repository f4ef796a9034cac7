#include "Statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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

double cornishFisherT(double z, double degrees) {
    const double z3 = z * z * z;
    const double z5 = z3 * z * z;
    const double z7 = z5 * z * z;
    return z + (z3 + z) / (4 * degrees) + (5 * z5 + 16 * z3 + 3 * z) / (96 * degrees * degrees) +
           (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * degrees * degrees * degrees);
}

}  // namespace

bool Interval::bounded() const { return std::isfinite(low) && std::isfinite(high); }

void IntegerStats::add(std::int64_t value) {
    ++count_;
    sum_ += value;
    squares_ += static_cast<WideInt>(value) * value;
}

IntegerStats IntegerStats::negated() const {
    IntegerStats turned = *this;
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
    return static_cast<double>(spread) / (n * (n - 1));
}

double studentT975(std::int64_t degrees) {
    if (degrees <= static_cast<std::int64_t>(SmallT975.size())) return SmallT975.at(degrees - 1);
    return cornishFisherT(Z95, static_cast<double>(degrees));
}

Interval meanInterval(const IntegerStats& stats) {
    if (stats.count() < 2) {
        const double infinity = std::numeric_limits<double>::infinity();
        return {-infinity, infinity};
    }
    const double standardError =
        std::sqrt(stats.sampleVariance() / static_cast<double>(stats.count()));
    const double half = studentT975(stats.count() - 1) * standardError;
    return {stats.mean() - half, stats.mean() + half};
}

Interval wilsonInterval(double successes, std::int64_t trials) {
    const double n = static_cast<double>(trials);
    const double p = successes / n;
    const double z2 = Z95 * Z95;
    const double denominator = 1 + z2 / n;
    const double centre = (p + z2 / (2 * n)) / denominator;
    const double half = Z95 / denominator * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

}  // namespace quarlow::arena
