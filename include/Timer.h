// Timer: a scope timer of a robot thread's run. It records its start on construction and says
// how long it has run since. It uses the monotonic steady clock, so a change of the system time
// cannot make a measurement wrong or negative. Owned by the code that creates it; not shared
// between threads.
#pragma once

#include <chrono>

namespace quarlow {

class Timer {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::duration<float>;

    Timer() : start_(Clock::now()) {}
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Time since construction, in seconds.
    Duration elapsed() const { return std::chrono::duration_cast<Duration>(Clock::now() - start_); }

private:
    Clock::time_point start_;
};

}  // namespace quarlow
