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

void RunningStats::add(double value) {
    ++count_;
    const double delta = value - mean_;
    mean_ += delta / count_;
    squares_ += delta * (value - mean_);
}

double RunningStats::sampleVariance() const { return count_ < 2 ? 0.0 : squares_ / (count_ - 1); }

double studentT975(int degrees) {
    if (degrees <= static_cast<int>(SmallT975.size())) return SmallT975.at(degrees - 1);
    return cornishFisherT(Z95, degrees);
}

Interval meanInterval(const RunningStats& stats) {
    if (stats.count() < 2) {
        const double infinity = std::numeric_limits<double>::infinity();
        return {-infinity, infinity};
    }
    const double standardError = std::sqrt(stats.sampleVariance() / stats.count());
    const double half = studentT975(stats.count() - 1) * standardError;
    return {stats.mean() - half, stats.mean() + half};
}

Interval wilsonInterval(double successes, int trials) {
    const double n = trials;
    const double p = successes / n;
    const double z2 = Z95 * Z95;
    const double denominator = 1 + z2 / n;
    const double centre = (p + z2 / (2 * n)) / denominator;
    const double half = Z95 / denominator * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

}  // namespace quarlow::arena
