#include "TimeHistogram.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>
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

// The binary form's fields.
using BinaryLength = std::uint32_t;
using BinaryIndex = std::uint32_t;
using BinaryCount = std::uint64_t;
constexpr std::size_t BinaryBinSize = sizeof(BinaryIndex) + sizeof(BinaryCount);

// The field at `at`, which the caller has checked is within its bytes.
template <typename Field>
Field fieldAt(const char* at) {
    Field value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

// Above the exact range, the highest set bit picks the doubling and the next three bits pick the
// part. For 100 the doubling is 6, 100 >> 3 is 12, the part is 12 & 7 = 4, and the bin is 16 + 2 *
// 8 + 4 = 36. Negative input lands in bin 0.
std::size_t TimeHistogram::binOf(std::int64_t nanoseconds) {
    if (nanoseconds < ExactBelow)
        return static_cast<std::size_t>(std::max<std::int64_t>(0, nanoseconds));
    const auto value = static_cast<std::uint64_t>(nanoseconds);
    const int doubling = std::bit_width(value) - 1;
    const auto part = static_cast<int>((value >> (doubling - SubBits)) & (PerDoubling - 1));
    return static_cast<std::size_t>(ExactBelow + (doubling - FirstDoubling) * PerDoubling + part);
}

// Inverse of binOf: gives the smallest value of a bin. Bin 36 is 20 above the exact range, so
// doubling 6 and part 4, giving (8 + 4) << 3 = 96. From BinLimit on it returns the int64 maximum,
// because the shift would no longer fit; this also gives the last bin an upper end.
std::int64_t TimeHistogram::lowerBound(std::size_t bin) {
    if (bin < static_cast<std::size_t>(ExactBelow)) return static_cast<std::int64_t>(bin);
    if (bin >= BinLimit) return std::numeric_limits<std::int64_t>::max();
    const auto above = static_cast<int>(bin - ExactBelow);
    const int doubling = FirstDoubling + above / PerDoubling;
    const std::int64_t part = above % PerDoubling;
    return (PerDoubling + part) << (doubling - SubBits);
}

void TimeHistogram::add(Nanoseconds duration) {
    const auto index = static_cast<std::uint32_t>(binOf(duration.count()));
    if (bins_.empty()) bins_.reserve(4);  // a robot's samples of a game fall in a few bins
    // The search gives either the bin itself or the place where a new one keeps the order.
    const auto at = std::lower_bound(bins_.begin(), bins_.end(), index,
                                     [](const Bin& bin, std::uint32_t i) { return bin.index < i; });
    if (at != bins_.end() && at->index == index) {
        ++at->count;
    } else {
        bins_.insert(at, Bin{index, 1});
    }
    ++count_;
}

void TimeHistogram::merge(const TimeHistogram& other) {
    const auto before = [](const Bin& bin, std::uint32_t index) { return bin.index < index; };
    // In place when every bin of `other` is here already, as in a tally that has seen a few
    // games: no allocation.
    const bool allHere = std::all_of(other.bins_.begin(), other.bins_.end(), [&](const Bin& bin) {
        const auto at = std::lower_bound(bins_.begin(), bins_.end(), bin.index, before);
        return at != bins_.end() && at->index == bin.index;
    });
    if (allHere) {
        // Both lists are sorted, so each search can resume where the previous one ended.
        auto at = bins_.begin();
        for (const Bin& bin : other.bins_) {
            at = std::lower_bound(at, bins_.end(), bin.index, before);
            at->count += bin.count;
        }
        count_ += other.count_;
        return;
    }
    std::vector<Bin> merged;
    merged.reserve(bins_.size() + other.bins_.size());
    auto mine = bins_.begin();
    auto theirs = other.bins_.begin();
    while (mine != bins_.end() || theirs != other.bins_.end()) {
        // Takes the smaller index first; an exhausted side lets the other run out, and equal
        // indexes become one bin with the summed count.
        if (theirs == other.bins_.end() || (mine != bins_.end() && mine->index < theirs->index)) {
            merged.push_back(*mine++);
        } else if (mine == bins_.end() || theirs->index < mine->index) {
            merged.push_back(*theirs++);
        } else {
            merged.push_back(Bin{mine->index, mine->count + theirs->count});
            ++mine;
            ++theirs;
        }
    }
    bins_ = std::move(merged);
    count_ += other.count_;
}

TimeHistogram::Nanoseconds TimeHistogram::median() const {
    if (count_ == 0) return Nanoseconds{0};
    // With 4 samples the rank is 2, with 5 it is 3.
    const std::uint64_t rank = (count_ + 1) / 2;  // the lower median, counted from 1
    std::uint64_t seen = 0;
    for (const Bin& bin : bins_) {
        seen += bin.count;
        if (seen < rank) continue;
        const std::int64_t low = lowerBound(bin.index);
        if (bin.index < static_cast<std::uint32_t>(ExactBelow)) return Nanoseconds{low};
        // A wider bin answers with its middle, since the samples' exact values are gone: bin 36
        // covers 96 to 103 and gives 96 + (104 - 96) / 2 = 100.
        return Nanoseconds{low + (lowerBound(bin.index + 1) - low) / 2};
    }
    return Nanoseconds{0};  // not reached: the bins hold count_ samples
}

std::string TimeHistogram::encode() const {
    std::string text;
    encodeTo(text);
    return text;
}

void TimeHistogram::encodeTo(std::string& text) const {
    if (bins_.empty()) {
        text += '-';
        return;
    }
    char number[24];
    bool first = true;
    for (const Bin& bin : bins_) {
        if (!first) text += ',';
        first = false;
        text.append(number, std::to_chars(number, number + sizeof number, bin.index).ptr);
        text += ':';
        text.append(number, std::to_chars(number, number + sizeof number, bin.count).ptr);
    }
}

// Accepts "-" or pairs such as "3:2,36:1", and returns nothing on the first fault. Empty text and
// a trailing comma fail because a number must follow.
std::optional<TimeHistogram> TimeHistogram::decode(std::string_view text) {
    TimeHistogram histogram;
    if (text == "-") return histogram;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (true) {
        std::uint32_t index = 0;
        std::uint64_t count = 0;
        const auto [colon, indexError] = std::from_chars(at, end, index);
        if (indexError != std::errc{} || colon == end || *colon != ':') return {};
        const auto [next, countError] = std::from_chars(colon + 1, end, count);
        // Bins in rising order, each within the histogram's range and not empty.
        if (countError != std::errc{} || count == 0 || index >= BinLimit ||
            (!histogram.bins_.empty() && index <= histogram.bins_.back().index)) {
            return {};
        }
        // Tests for overflow before adding, so that count_ cannot wrap around.
        if (histogram.count_ > std::numeric_limits<std::uint64_t>::max() - count) return {};
        histogram.bins_.push_back(Bin{index, count});
        histogram.count_ += count;
        if (next == end) break;
        if (*next != ',') return {};
        at = next + 1;
    }
    return histogram;
}

void TimeHistogram::encodeBinaryTo(std::string& bytes) const {
    // Appended from the stack, a bin at a time: growing the string first would zero it first.
    char field[BinaryBinSize];
    const auto length = static_cast<BinaryLength>(bins_.size());
    std::memcpy(field, &length, sizeof length);
    bytes.append(field, sizeof length);
    for (const Bin& bin : bins_) {
        const BinaryIndex index = bin.index;
        const BinaryCount count = bin.count;
        std::memcpy(field, &index, sizeof index);
        std::memcpy(field + sizeof index, &count, sizeof count);
        bytes.append(field, sizeof field);
    }
}

bool TimeHistogram::decodeBinary(std::string_view& bytes, TimeHistogram& histogram) {
    histogram.bins_.clear();
    histogram.count_ = 0;
    if (bytes.size() < sizeof(BinaryLength)) return false;
    const auto length = fieldAt<BinaryLength>(bytes.data());
    // Rising bins below BinLimit are at most BinLimit: a longer one is refused before it
    // costs an allocation.
    if (length > BinLimit || (bytes.size() - sizeof length) / BinaryBinSize < length) return false;
    histogram.bins_.reserve(length);
    const char* at = bytes.data() + sizeof length;
    for (BinaryLength i = 0; i < length; ++i, at += BinaryBinSize) {
        const auto index = fieldAt<BinaryIndex>(at);
        const auto count = fieldAt<BinaryCount>(at + sizeof index);
        // Bins in rising order, each within the histogram's range and not empty; their sum
        // not overflowing.
        if (count == 0 || index >= BinLimit ||
            (!histogram.bins_.empty() && index <= histogram.bins_.back().index) ||
            histogram.count_ > std::numeric_limits<std::uint64_t>::max() - count) {
            histogram.bins_.clear();
            histogram.count_ = 0;
            return false;
        }
        histogram.bins_.push_back(Bin{index, count});
        histogram.count_ += count;
    }
    bytes.remove_prefix(static_cast<std::size_t>(at - bytes.data()));
    return true;
}

}  // namespace quarlow
