#include "ReplayWatch.h"

#include <optional>

#include "WriteAll.h"

namespace quarlow::arena {

namespace {

// How often the watch looks: a fraction of the shortest limit one would give.
constexpr std::chrono::milliseconds LookEvery{10};

}  // namespace

int ReplayLog::writeOut(int fd) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const int error = writeAll(fd, text_.data() + written_, text_.size() - written_);
    written_ = text_.size();
    return error;
}

ReplayLog::int_type ReplayLog::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const std::lock_guard<std::mutex> lock(mutex_);
    text_ += traits_type::to_char_type(c);
    return c;
}

std::streamsize ReplayLog::xsputn(const char* text, std::streamsize count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    text_.append(text, static_cast<std::size_t>(count));
    return count;
}

ReplayWatch::ReplayWatch(const CallMarker& marker, const CallLimits& limits,
                         std::chrono::milliseconds gameLimit, Ending ending)
    : marker_(marker),
      limits_(limits),
      gameEnd_(std::chrono::steady_clock::now() + gameLimit),
      gameLimit_(gameLimit),
      ending_(std::move(ending)),
      thread_([this] { watch(); }) {}

ReplayWatch::~ReplayWatch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ReplayWatch::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, LookEvery, [this] { return stopping_; })) {
        const std::optional<CallInProgress> call = marker_.current();
        if (call && limits_.of(*call).count() > 0 &&
            coarseNowMs() - call->startMs >= limits_.of(*call).count()) {
            ending_({call->seat, call->call, limits_.of(*call)});
            return;
        }
        if (std::chrono::steady_clock::now() >= gameEnd_) {
            const int seat = call ? call->seat : marker_.turn.load(std::memory_order_relaxed);
            ending_({seat, RobotCall::None, gameLimit_});
            return;
        }
    }
}

}  // namespace quarlow::arena
