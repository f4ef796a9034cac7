// ReplayWatch: the watch over the game --replay plays in the arena's own process, where no
// parent ends a call that runs past its limit as the pool's parent does. A thread of its own
// reads the call marker the game's seats are watched in (Seating.h) and, once a robot call
// passes its limit or the game its time limit, hands what passed to the caller's ending, which
// ends the process. ReplayLog is the replay's log, which the game's thread writes and either
// thread writes out. Both are owned by the code that replays the game, on its stack: the watch
// made before the Game and destroyed after it, so that every robot call is watched, the
// robots' destructors too. The watch's thread touches nothing but the marker and the ending;
// the log's mutex guards its text.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "CallMarker.h"
#include "GamePool.h"

namespace quarlow::arena {

// What ran past its limit.
struct Passed {
    int seat;        // the robot whose code ran, -1 for none
    RobotCall call;  // the call that passed its limit; None: the game passed the time limit
    std::chrono::milliseconds limit;
};

// A log that can be written out from another thread while the game writes it.
class ReplayLog final : public std::streambuf {
public:
    // Writes to `fd` what was logged since the last writeOut; 0, or the errno of the write
    // that failed.
    int writeOut(int fd);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    std::mutex mutex_;
    std::string text_;
    std::size_t written_ = 0;  // how much of text_ writeOut has written
};

class ReplayWatch {
public:
    // Called on the watch's thread with what passed; it ends the process.
    using Ending = std::function<void(const Passed& passed)>;

    // Watches the calls marked in `marker` against `limits`, and the game, from now, against
    // `gameLimit`, until destroyed.
    ReplayWatch(const CallMarker& marker, const CallLimits& limits,
                std::chrono::milliseconds gameLimit, Ending ending);
    ReplayWatch(const ReplayWatch&) = delete;
    ReplayWatch& operator=(const ReplayWatch&) = delete;
    ~ReplayWatch();

private:
    void watch();

    const CallMarker& marker_;
    CallLimits limits_;
    std::chrono::steady_clock::time_point gameEnd_;
    std::chrono::milliseconds gameLimit_;
    Ending ending_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the rest is set
};

}  // namespace quarlow::arena
