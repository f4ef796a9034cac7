#include "StopSignals.h"

#include <signal.h>

#include <csignal>

namespace quarlow::arena {

namespace {

// The signal that asked a StopSignals to stop, 0 before one came.
volatile std::sig_atomic_t stopSignal = 0;
struct sigaction previousInt;
struct sigaction previousTerm;

void recordStop(int signal) {
    if (stopSignal == 0) stopSignal = signal;
}

}  // namespace

StopSignals::StopSignals() {
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = recordStop;
    sigemptyset(&action.sa_mask);
    // SA_RESTART keeps writes and waits going; poll is never restarted, so the pool's wait
    // still ends at once.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

int StopSignals::received() { return stopSignal; }

}  // namespace quarlow::arena
