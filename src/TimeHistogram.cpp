#include "TimeHistogram.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>

namespace quarlow {

namespace {

// Below ExactBelow every nanosecond has a bin; above, each doubling [2^m, 2^(m+1)) is split in
// PerDoubling equal parts.
constexpr std::int64_t ExactBelow = 16;
constexpr int PerDoubling = 8;
constexpr int FirstDoubling = 4;  // 2^4 == ExactBelow
constexpr int SubBits = 3;        // 2^3 == PerDoubling
// The last bin that can hold a positive int64 value.
constexpr std::size_t BinLimit = ExactBelow + (63 - FirstDoubling) * PerDoubling;

}  // namespace

std::size_t TimeHistogram::binOf(std::int64_t nanoseconds) {
    if (nanoseconds < ExactBelow)
        return static_cast<std::size_t>(std::max<std::int64_t>(0, nanoseconds));
    const auto value = static_cast<std::uint64_t>(nanoseconds);
    const int doubling = std::bit_width(value) - 1;
    const auto part = static_cast<int>((value >> (doubling - SubBits)) & (PerDoubling - 1));
    return static_cast<std::size_t>(ExactBelow + (doubling - FirstDoubling) * PerDoubling + part);
}

std::int64_t TimeHistogram::lowerBound(std::size_t bin) {
    if (bin < static_cast<std::size_t>(ExactBelow)) return static_cast<std::int64_t>(bin);
    if (bin >= BinLimit) return std::numeric_limits<std::int64_t>::max();
    const auto above = static_cast<int>(bin - ExactBelow);
    const int doubling = FirstDoubling + above / PerDoubling;
    const std::int64_t part = above % PerDoubling;
    return (PerDoubling + part) << (doubling - SubBits);
}

void TimeHistogram::add(Nanoseconds duration) {
    const std::size_t bin = binOf(duration.count());
    if (bin >= bins_.size()) bins_.resize(bin + 1, 0);
    ++bins_[bin];
    ++count_;
}

void TimeHistogram::merge(const TimeHistogram& other) {
    if (other.bins_.size() > bins_.size()) bins_.resize(other.bins_.size(), 0);
    std::transform(other.bins_.begin(), other.bins_.end(), bins_.begin(), bins_.begin(),
                   [](std::uint64_t a, std::uint64_t b) { return a + b; });
    count_ += other.count_;
}

TimeHistogram::Nanoseconds TimeHistogram::median() const {
    if (count_ == 0) return Nanoseconds{0};
    const std::uint64_t rank = (count_ + 1) / 2;  // the lower median, counted from 1
    std::uint64_t seen = 0;
    for (std::size_t bin = 0; bin < bins_.size(); ++bin) {
        seen += bins_[bin];
        if (seen < rank) continue;
        const std::int64_t low = lowerBound(bin);
        if (bin < static_cast<std::size_t>(ExactBelow)) return Nanoseconds{low};
        return Nanoseconds{low + (lowerBound(bin + 1) - low) / 2};
    }
    return Nanoseconds{0};  // not reached: the bins hold count_ samples
}

std::string TimeHistogram::encode() const {
    if (bins_.empty()) return "-";
    std::string text;
    for (std::uint64_t n : bins_) {
        if (!text.empty()) text += ' ';
        text += std::to_string(n);
    }
    return text;
}

std::optional<TimeHistogram> TimeHistogram::decode(const std::string& text) {
    TimeHistogram histogram;
    if (text == "-") return histogram;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (true) {
        std::uint64_t n = 0;
        const auto [next, ec] = std::from_chars(at, end, n);
        if (ec != std::errc{} || histogram.bins_.size() >= BinLimit) return {};
        if (histogram.count_ > std::numeric_limits<std::uint64_t>::max() - n) return {};
        histogram.bins_.push_back(n);
        histogram.count_ += n;
        if (next == end) break;
        if (*next != ' ') return {};
        at = next + 1;
    }
    // The encoding never ends in an empty bin; a text that does is not one.
    if (histogram.bins_.back() == 0) return {};
    return histogram;
}

}  // namespace quarlow
