// CorePins: the cores of a run's game processes, one core of those the arena may use
// (sched_getaffinity) for each game process, so that a game and the robot programs it starts
// (which inherit its affinity through fork and bubblewrap) share one core: a call of a program
// robot then hands the core over instead of waking another, and costs a fraction of a call
// across cores. The table of how many game processes hold each core is memory shared with
// every game process forked after it was made; the parent makes it before the first fork and
// never pins itself. Each slot is an atomic counter, so no lock guards the table; a game
// process that dies without release() leaves its count behind, which only makes its core look
// busier to the later ones.
#pragma once

#include <atomic>
#include <vector>

namespace quarlow::arena {

class CorePins {
public:
    // The cores this process may run on now; a table with no core (when the affinity cannot be
    // read or mapped) pins nothing.
    CorePins();
    ~CorePins();
    CorePins(const CorePins&) = delete;
    CorePins& operator=(const CorePins&) = delete;

    // In a game process: pins it to the core fewest game processes hold and counts itself
    // there; later calls in the same process do nothing. Returns the core, or -1 when it pins
    // nothing.
    int pinThisProcess();
    // In a game process at its end: gives its core back to the table.
    void release();

    int cores() const { return static_cast<int>(cores_.size()); }

private:
    std::vector<int> cores_;           // the allowed cores, in order
    std::atomic<int>* held_ = nullptr;  // shared: game processes per core, one per cores_
    int mine_ = -1;                     // this process's index in cores_, or -1
};

}  // namespace quarlow::arena
