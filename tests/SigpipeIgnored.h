// SigpipeIgnored: ignores SIGPIPE in the test process while it lives, so that a write to a pipe
// without a reader fails with EPIPE instead of ending the test; a child started meanwhile
// inherits the ignored signal. Tests only; one at a time, on one thread.
#pragma once

#include <signal.h>

namespace quarlow::testing {

class SigpipeIgnored {
public:
    SigpipeIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &saved_);
    }
    ~SigpipeIgnored() { sigaction(SIGPIPE, &saved_, nullptr); }
    SigpipeIgnored(const SigpipeIgnored&) = delete;
    SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

private:
    struct sigaction saved_ {};
};

}  // namespace quarlow::testing
