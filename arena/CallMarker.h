// CallMarker: what a game process shares with the arena's parent about the robot code it runs
// now, in memory mapped into both: the seat whose turn is in progress (written by the game),
// and the robot call in progress with its seat and its start (written by the arena's robot
// wrapper, WatchedRobot.h). The parent reads them to name the robot of a game that crashed,
// hung or was interrupted, and to end a call that runs past its limit. Lock-free atomics,
// written by the game's thread that holds the turn, read by the parent at any time.
#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace quarlow::arena {

// The robot calls the arena watches.
// Make is the robot's factory with its constructor, Destroy its destructor.
enum class RobotCall : std::uint8_t { None, Make, Decide, Move, Mine, Destroy };

// The name of a call as the messages say it: "constructor", "decideNextMove", "move", "mine",
// "destructor".
const char* callName(RobotCall call);

// A robot call in progress: who, which and since when (a CLOCK_MONOTONIC_COARSE time in ms),
// and whether the robot is a program, which keeps its own time limits (ProgramProcess.h).
struct CallInProgress {
    int seat;
    RobotCall call;
    std::int64_t startMs;
    bool program = false;
};

// A clock read that costs a few nanoseconds, precise to a few milliseconds: the one the start
// of a call is written in and the parent measures it by.
inline std::int64_t coarseNowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The shared record of one game process.
struct CallMarker {
    static constexpr std::uint64_t ProgramBit = 0x80;

    std::atomic<int> turn{-1};           // the seat whose turn is in progress, -1 for none
    std::atomic<std::uint64_t> call{0};  // the call in progress, packed; 0 for none

    // Seats 0 to 254 fit the low byte (seat + 1), the call the next (its top bit: a program's
    // call), the start the rest.
    void begin(int seat, RobotCall kind, bool program = false) {
        const std::uint64_t which = static_cast<std::uint64_t>(kind) | (program ? ProgramBit : 0);
        call.store(static_cast<std::uint64_t>(seat + 1) | (which << 8) |
                       (static_cast<std::uint64_t>(coarseNowMs()) << 16),
                   std::memory_order_relaxed);
    }
    void end() { call.store(0, std::memory_order_relaxed); }
    std::optional<CallInProgress> current() const {
        const std::uint64_t packed = call.load(std::memory_order_relaxed);
        if (packed == 0) return {};
        return CallInProgress{static_cast<int>(packed & 0xFF) - 1,
                              static_cast<RobotCall>((packed >> 8) & (ProgramBit - 1)),
                              static_cast<std::int64_t>(packed >> 16),
                              ((packed >> 8) & ProgramBit) != 0};
    }
    void clear() {
        turn.store(-1, std::memory_order_relaxed);
        end();
    }
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "a marker shared between processes");
static_assert(std::atomic<int>::is_always_lock_free, "a marker shared between processes");

}  // namespace quarlow::arena
