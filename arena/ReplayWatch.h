// ReplayWatch: the watch over the game --replay plays in the arena's own process, where no
// parent ends a call that runs past its limit as the pool's parent does. A thread of its own
// reads the call marker the game's seats are watched in (Seating.h) and, once a robot call
// passes its limit or the game its time limit, hands what passed to the caller's ending, which
// ends the process. ReplayLog is the replay's log, which the game's thread writes and either
// thread writes out. Both are owned by the code that replays the game, on its stack: the watch
// made before the Game and destroyed after it, so that every robot call is watched, the
// robots' destructors too. The watch's thread touches nothing but the marker and the ending;
// the log's mutex guards its text. ReplayGuard stands between the game's thread and what the
// replay writes (its record, the requests dumped), so that they are written once, by the thread
// that ends the replay, and never while the game's thread is in the middle of telling them an
// event; its mutex guards them.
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
#include "GameObserver.h"
#include "GamePool.h"
#include "ProgramRobot.h"

namespace quarlow::arena {

// What ran past its limit.
struct Passed {
    int seat;        // the robot whose code ran, -1 for none
    RobotCall call;  // the call that passed its limit; None: the game passed the time limit
    std::chrono::milliseconds limit;
    RobotCall running = RobotCall::None;  // the robot call in progress then, if any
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

// Tells `observer` and `listener` what the game tells it, one event at a time under its mutex,
// until finish(): from then on they are told nothing more.
class ReplayGuard final : public GameObserver, public CallListener {
public:
    ReplayGuard(GameObserver& observer, CallListener& listener)
        : observer_(observer), listener_(listener) {}
    ReplayGuard(const ReplayGuard&) = delete;
    ReplayGuard& operator=(const ReplayGuard&) = delete;

    // Runs `write` once the event in progress, if any, is told, and shuts out every later one;
    // only the first call runs it, from either thread. False for a later call.
    bool finish(const std::function<void()>& write);

    bool wantsLockTimes() const override { return observer_.wantsLockTimes(); }
    bool wantsLines() const override { return observer_.wantsLines(); }
    void gameStarted(const World& world,
                     const std::vector<std::unique_ptr<Robot>>& robots) override;
    void lockTaken(int robot, TimePoint asked, TimePoint got) override;
    void turnStarted(int robot, int turn) override;
    void moved(int robot, int direction, int x, int y) override;
    void hazardMet(int robot, const HazardMet& met) override;
    void hit(int attacker, int target, int damage, int hpAfter) override;
    void mined(int robot, int points, Cell at, const World& world) override;
    void rearranged(const World& world) override;
    void died(int robot, int score) override;
    void forfeited(int robot, const std::string& call, const std::string& reason) override;
    void stalled() override;
    void logged(const std::string& line) override;
    void holdFailed(int robot, const std::exception_ptr& error) override;
    void lockReleased(int robot, TimePoint released) override;
    void turnsEnded() override;
    void gameEnded(const GameOutcome& outcome, const GameReport& report) override;
    void called(const ProgramCall& call) override;

private:
    // Tells the event `tell` makes unless finish() came first.
    template <typename Tell>
    void tell(Tell&& tell);

    GameObserver& observer_;
    CallListener& listener_;
    std::mutex mutex_;
    bool finished_ = false;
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
