// The histogram of decision and mining times: bins that cover every duration once, a median
// within the promised error, merging, and the text and binary forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TimeHistogram.h"

namespace quarlow {
namespace {

using std::chrono::nanoseconds;

// Checks both edges of each bin's half-open range, low to high - 1, through binOf. One bin's high
// is the next bin's low, so passing for neighbours leaves neither a gap nor an overlap between
// them.
TEST(TimeHistogram, BinsAreContiguousAndEachDurationFallsInItsOwn) {
    for (std::size_t bin = 0; bin < 480; ++bin) {
        const std::int64_t low = TimeHistogram::lowerBound(bin);
        const std::int64_t high = TimeHistogram::lowerBound(bin + 1);
        // Fatal, because with high not above low the value high - 1 would lie outside the bin and
        // the checks below would mean nothing.
        ASSERT_LT(low, high) << "bin " << bin;
        EXPECT_EQ(TimeHistogram::binOf(low), bin);
        EXPECT_EQ(TimeHistogram::binOf(high - 1), bin);
        // No bin is wider than an eighth of its lower bound, above the exact ones.
        if (low >= 16) {
            // Multiplying the width instead of dividing the bound avoids rounding: a bin starting
            // at 16 may be at most 2 wide, as 2 * 8 = 16.
            EXPECT_LE((high - low) * 8, low) << "bin " << bin;
        }
    }
    // A negative duration is counted in bin 0 instead of giving an index out of range.
    EXPECT_EQ(TimeHistogram::binOf(-5), 0u);
    // The two values lie a twentieth of the range apart and must still share a bin, so the largest
    // durations get a valid common index.
    EXPECT_EQ(TimeHistogram::binOf(INT64_MAX), TimeHistogram::binOf(INT64_MAX - INT64_MAX / 20));
}

// The true lower median of `samples`.
std::int64_t lowerMedian(std::vector<std::int64_t> samples) {
    // Sorts its own copy, so the caller's samples keep their order.
    std::sort(samples.begin(), samples.end());
    // For an even count this picks the lower of the two middle samples: {100, 5000} gives index (2
    // - 1) / 2 = 0, so 100. The list must not be empty, since size() - 1 is unsigned and would
    // wrap.
    return samples[(samples.size() - 1) / 2];
}

TEST(TimeHistogram, MedianIsWithinASixteenthOfTheTrueOne) {
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937 rng(7);
    struct Case {
        const char* what;
        std::vector<std::int64_t> samples;
    };
    std::vector<Case> cases = {
        {"one", {1234}},
        {"two", {100, 5000}},
        {"exact small", {3, 3, 5, 9, 15}},
        {"seconds", {2'000'000'000, 3'000'000'000, 2'500'000'000}},
    };
    Case wide{"log-uniform", {}};
    // Drawing the exponent evenly gives each power of ten from 10 ns to 1 s about the same share
    // of samples; drawing the durations evenly would leave the short ones almost untested.
    std::uniform_real_distribution<double> exponent(1.0, 9.0);
    for (int i = 0; i < 10001; ++i) {
        wide.samples.push_back(static_cast<std::int64_t>(std::pow(10.0, exponent(rng))));
    }
    cases.push_back(wide);
    for (const Case& c : cases) {
        TimeHistogram histogram;
        for (std::int64_t s : c.samples) histogram.add(nanoseconds{s});
        const auto truth = static_cast<double>(lowerMedian(c.samples));
        const auto median = static_cast<double>(histogram.median().count());
        EXPECT_EQ(histogram.count(), c.samples.size()) << c.what;
        // The allowance scales with the true median: for the single sample 1234 it is 77.125 ns.
        EXPECT_LE(std::abs(median - truth), truth / 16)
            << c.what << ": " << median << " vs " << truth;
        // Durations below 16 have bins of their own, so no error is allowed there: {3, 3, 5, 9,
        // 15} must give exactly 5.
        if (truth < 16) {
            EXPECT_EQ(median, truth) << c.what;
        }
    }
    // Without samples the median is zero, not an error.
    EXPECT_EQ(TimeHistogram{}.median(), nanoseconds{0});
}

TEST(TimeHistogram, MergingEqualsCountingEverythingInOne) {
    TimeHistogram first;
    TimeHistogram second;
    TimeHistogram both;
    for (std::int64_t ns : {10, 200, 3000}) {
        first.add(nanoseconds{ns});
        both.add(nanoseconds{ns});
    }
    // 200 is in both histograms, so its counts must add up, while 7 lies below everything in the
    // first and must end up ahead of it.
    for (std::int64_t ns : {7, 200, 90'000, 90'001}) {
        second.add(nanoseconds{ns});
        both.add(nanoseconds{ns});
    }
    // Merges into a copy, because first is needed unchanged for the merge in the other direction
    // below.
    TimeHistogram merged = first;
    merged.merge(second);
    EXPECT_EQ(merged, both);
    second.merge(first);
    EXPECT_EQ(second, both);
}

TEST(TimeHistogram, TextFormReadsBackAndRefusesAnythingElse) {
    TimeHistogram histogram;
    // The repeated 1 gives a count above one, and 17 lands in bin 16, whose range starts at 16:
    // five samples in four bins.
    for (std::int64_t ns : {0, 1, 1, 17, 1'000'000}) histogram.add(nanoseconds{ns});
    for (const TimeHistogram& h : {histogram, TimeHistogram{}}) {
        const auto back = TimeHistogram::decode(h.encode());
        ASSERT_TRUE(back.has_value()) << h.encode();
        EXPECT_EQ(*back, h);
    }
    // The empty histogram has a mark of its own, so it too can be written and read back.
    EXPECT_EQ(TimeHistogram{}.encode(), "-");
    // count() is the sum of the counts, 2 + 1, not the number of bins listed.
    EXPECT_EQ(TimeHistogram::decode("1:2,17:1")->count(), 3u);
    EXPECT_EQ(histogram.encode(),
              "0:1,1:2,16:1," + std::to_string(TimeHistogram::binOf(1'000'000)) + ":1");
    // Bins must rise strictly, counts must not be zero, separators must stand between entries
    // only, and 488 is one past the last bin. In the last entry the first count is the largest
    // 64-bit value, so adding 1 would wrap the total to 0.
    for (const char* bad :
         {"", ",", "1", "1:", ":1", "1:0", "2:1,1:1", "1:1,1:1", "1:1,", ",1:1", "1:1,,2:1",
          "1:1 2:1", "-1:1", "x", "-,", "488:1", "0:18446744073709551615,1:1"}) {
        EXPECT_FALSE(TimeHistogram::decode(bad).has_value()) << "'" << bad << "'";
    }
}

// A histogram's binary form written field by field: its number of bins, then each bin's index
// and count.
std::string binaryOf(std::uint32_t bins,
                     std::vector<std::pair<std::uint32_t, std::uint64_t>> list) {
    std::string bytes;
    // Appends the bytes of a value in the machine's own order. The argument's type sets the
    // field's width, so an entry takes 4 + 8 = 12 bytes, with no padding between.
    const auto put = [&bytes](auto value) {
        char field[sizeof value];
        std::memcpy(field, &value, sizeof value);
        bytes.append(field, sizeof field);
    };
    put(bins);
    for (const auto& [index, count] : list) {
        put(index);
        put(count);
    }
    return bytes;
}

TEST(TimeHistogram, BinaryFormReadsBackAndRefusesWhatTheTextFormRefuses) {
    TimeHistogram histogram;
    for (std::int64_t ns : {0, 1, 1, 17, 1'000'000}) histogram.add(nanoseconds{ns});
    TimeHistogram held;  // what a reader's histogram held before: replaced, never merged
    held.add(nanoseconds{5});
    for (const TimeHistogram& h : {histogram, TimeHistogram{}}) {
        // Bytes already in the string must survive, since encodeBinaryTo appends.
        std::string bytes = "kept";
        h.encodeBinaryTo(bytes);
        ASSERT_EQ(bytes.substr(0, 4), "kept");
        // The reader takes the histogram alone and leaves what follows it.
        bytes += "after";
        // The view is taken only after the last append, which may move the string's storage.
        std::string_view rest(bytes);
        rest.remove_prefix(4);
        TimeHistogram back = held;
        ASSERT_TRUE(TimeHistogram::decodeBinary(rest, back)) << h.encode();
        EXPECT_EQ(back, h);
        EXPECT_EQ(rest, "after");
    }
    const std::uint32_t million = static_cast<std::uint32_t>(TimeHistogram::binOf(1'000'000));
    std::string written;
    histogram.encodeBinaryTo(written);
    ASSERT_EQ(written, binaryOf(4, {{0, 1}, {1, 2}, {16, 1}, {million, 1}}));
    // Tries each proper prefix, from no bytes to one short of the whole: 4 + 4 * 12 = 52 bytes, so
    // lengths 0 to 51.
    for (std::size_t length = 0; length < written.size(); ++length) {
        std::string_view cut(written.data(), length);
        TimeHistogram back = held;
        EXPECT_FALSE(TimeHistogram::decodeBinary(cut, back)) << "cut at " << length;
        EXPECT_EQ(cut.size(), length) << "a refused cut at " << length << " was consumed";
        EXPECT_EQ(back, TimeHistogram{}) << "a refused cut at " << length << " left bins";
    }
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"empty bin", binaryOf(1, {{1, 0}})},
        {"bins falling", binaryOf(2, {{2, 1}, {1, 1}})},
        {"a bin twice", binaryOf(2, {{1, 1}, {1, 1}})},
        {"a bin past the last", binaryOf(1, {{488, 1}})},
        {"counts overflowing", binaryOf(2, {{0, UINT64_MAX}, {1, 1}})},
        {"a bin count no body can hold", binaryOf(UINT32_MAX, {{0, 1}})},
    };
    // A refusal must leave the input view where it was and the target empty, not holding its
    // earlier bins.
    for (const auto& c : refused) {
        std::string_view bytes(c.bytes);
        TimeHistogram back = held;
        EXPECT_FALSE(TimeHistogram::decodeBinary(bytes, back)) << c.what;
        EXPECT_EQ(bytes.size(), c.bytes.size()) << c.what << ": consumed though refused";
        EXPECT_EQ(back, TimeHistogram{}) << c.what << ": bins left though refused";
    }
    // Index 487 is the highest accepted, the counterpart of the refused 488 above.
    const std::string lastBin = binaryOf(1, {{487, 1}});
    std::string_view last(lastBin);
    TimeHistogram back;
    EXPECT_TRUE(TimeHistogram::decodeBinary(last, back)) << "the last bin";
}

}  // namespace
}  // namespace quarlow
