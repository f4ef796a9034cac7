// TimeHistogram: durations counted in bins of about an eighth of a doubling (exact below 16 ns),
// so that the median of any number of samples is kept in at most a few hundred counters, to
// within 6.25%, and two histograms merge by adding their counts. Only bins that hold a
// duration are stored: a robot's few samples of one game take a few words. A value; not
// shared between threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarlow {

class TimeHistogram {
public:
    using Nanoseconds = std::chrono::nanoseconds;

    // Counts one duration; a negative one counts as zero.
    void add(Nanoseconds duration);
    void merge(const TimeHistogram& other);

    std::uint64_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The middle of the bin holding the lower median, within 6.25% of the true median (exact
    // below 16 ns); zero when empty.
    Nanoseconds median() const;

    // Bin i holds the durations in [lowerBound(i), lowerBound(i + 1)).
    static std::int64_t lowerBound(std::size_t bin);
    static std::size_t binOf(std::int64_t nanoseconds);

    // A text form of one word, "BIN:COUNT" for each bin that is not empty, lowest first,
    // separated by commas ("-" when empty), and its strict reading: nothing unless the whole
    // text is well-formed.
    std::string encode() const;
    // encode's text appended to `text`: a writer that keeps its buffer allocates nothing.
    void encodeTo(std::string& text) const;
    static std::optional<TimeHistogram> decode(std::string_view text);

    // A binary form for a pipe between processes of one program image: fixed-width fields in
    // the machine's byte order (the number of bins, then each bin's index and count), so it
    // never leaves the machine it was written on. Appended to `bytes`; a writer that keeps its
    // buffer allocates nothing.
    void encodeBinaryTo(std::string& bytes) const;
    // Its strict reading from the front of `bytes` into `histogram`, replacing what it held
    // (and keeping its room): false, with `bytes` unchanged and `histogram` empty, unless a
    // whole well-formed histogram is there, refusing what decode refuses. On success `bytes`
    // loses what was read; what follows is left for the caller.
    static bool decodeBinary(std::string_view& bytes, TimeHistogram& histogram);

    friend bool operator==(const TimeHistogram&, const TimeHistogram&) = default;

private:
    struct Bin {
        std::uint32_t index;
        std::uint64_t count;  // never 0
        friend bool operator==(const Bin&, const Bin&) = default;
    };
    std::vector<Bin> bins_;  // by index, rising
    std::uint64_t count_ = 0;
};

}  // namespace quarlow
