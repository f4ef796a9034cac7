// Timer: a scope timer. It records its start on construction and, on destruction, its end
// and the elapsed duration. It uses the monotonic steady clock, so a change of the system
// time cannot make a measurement wrong or negative. Owned by the code that creates it; not
// shared between threads.
#pragma once

#include <chrono>

namespace quarlow {

struct Timer {
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::duration<float>;

    Timer() : start(Clock::now()) {}
    ~Timer() {
        end = Clock::now();
        duration = std::chrono::duration_cast<Duration>(end - start);
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Time since start, without ending the timer.
    Duration elapsed() const { return std::chrono::duration_cast<Duration>(Clock::now() - start); }

    std::chrono::time_point<Clock, std::chrono::nanoseconds> start;
    std::chrono::time_point<Clock, std::chrono::nanoseconds> end{};
    Duration duration{};
};

}  // namespace quarlow
