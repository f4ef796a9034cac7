// CorePins: the cores of a run's game processes, one core of those the arena may use
// (sched_getaffinity) for each game process. A game and the robot programs it starts (which
// inherit its affinity through fork and bubblewrap) then share one core: a call of a program
// robot hands the core over instead of waking another, and costs a fraction of a call across
// cores. In a run with a game process for every core, each keeps a core to itself, where the
// system would at times start two on one core and leave the other idle. The table of how many
// game processes hold each core is memory shared with every game process forked after it was
// made; the parent makes it before the first fork and never pins itself. A game process counts
// on its core from the start of its games until it has sent its last result: the pool starts
// the next game process then, while that one still ends its programs, and the new one must not
// count it. Each slot is an atomic counter, so no lock guards the table; a game process that
// dies within its games leaves its count behind, which only makes its core look busier to the
// later ones.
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

    // In a game process before its first game, while it has one thread: pins it to the core
    // where fewest game processes play (of those, the one it runs on, else the first after
    // the run's own starting point, so that runs side by side spread), and counts it there
    // until leaveGames. Returns its core, or -1 when it pins nothing.
    int enterGames();
    // In a game process once it has sent its last result.
    void leaveGames();

    int cores() const { return static_cast<int>(cores_.size()); }

private:
    std::vector<int> cores_;            // the allowed cores, in order
    std::size_t start_ = 0;             // where the search for the least busy core begins
    std::atomic<int>* held_ = nullptr;  // shared: game processes per core, one per cores_
    int mine_ = -1;                     // this process's index in cores_, or -1
    bool playing_ = false;              // counted in held_[mine_]
};

}  // namespace quarlow::arena
