// TwoCores: the first two cores of this process's affinity, for tests that run the arena or its
// game processes on exactly two cores, with the affinity to go back to. Tests only.
#pragma once

#include <sched.h>

namespace quarlow::arena::testing {

struct TwoCores {
    cpu_set_t before;  // this process's affinity when the object was made
    cpu_set_t two;     // its first two cores; fewer when it has fewer
    bool found = false;

    TwoCores() {
        CPU_ZERO(&before);
        CPU_ZERO(&two);
        sched_getaffinity(0, sizeof before, &before);
        for (int core = 0, taken = 0; core < CPU_SETSIZE && taken < 2; ++core) {
            if (CPU_ISSET(core, &before)) {
                CPU_SET(core, &two);
                ++taken;
            }
        }
        found = CPU_COUNT(&two) == 2;
    }
    // Moves this process (and what it starts) onto the two cores; false when it cannot.
    bool enter() { return found && sched_setaffinity(0, sizeof two, &two) == 0; }
    void leave() { sched_setaffinity(0, sizeof before, &before); }
};

}  // namespace quarlow::arena::testing
