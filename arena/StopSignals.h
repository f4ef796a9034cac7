// StopSignals: turns SIGINT and SIGTERM into a request to stop the run, which the arena's
// parent reads between its waits, instead of an end of the process. Process-wide state set by
// a signal handler; construct one at a time, in a process that runs one thread.
#pragma once

namespace quarlow::arena {

// While one lives, SIGINT and SIGTERM do not end this process: the first one received is
// recorded for a stopRequested that asks received(). The destructor restores the
// dispositions it replaced.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

    // The first SIGINT or SIGTERM received since construction, or 0.
    static int received();
};

}  // namespace quarlow::arena
