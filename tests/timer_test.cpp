// The thread timer measures with the monotonic steady clock, so setting the system time while
// a game runs cannot make a thread's time wrong or negative.
#include "Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <type_traits>

namespace quarlow {
namespace {

TEST(Timer, MeasuresWithTheSteadyClock) {
    EXPECT_TRUE((std::is_same_v<Timer::Clock, std::chrono::steady_clock>));
    EXPECT_TRUE(Timer::Clock::is_steady);
    EXPECT_TRUE((std::is_same_v<decltype(Timer::start)::clock, std::chrono::steady_clock>));
    EXPECT_TRUE((std::is_same_v<decltype(Timer::end)::clock, std::chrono::steady_clock>));
}

TEST(Timer, CountsSecondsAsFloat) {
    EXPECT_TRUE((std::is_same_v<Timer::Duration, std::chrono::duration<float>>));
}

}  // namespace
}  // namespace quarlow
