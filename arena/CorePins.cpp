/*
 * Balances processes over cores through counters in a shared mapping. The constructor lists the
 * cores and maps one counter for each; enterGames claims the least used one by compare-exchange
 * and then sets the affinity, and leaveGames takes the count back. The counters are shared, but
 * the pointer to them and the claimed index belong to each process, so one that fails to pin can
 * drop out without affecting the others.
 */
#include "CorePins.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace quarlow::arena {

namespace {

std::vector<int> allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &set)) cores.push_back(core);
    }
    return cores;
}

std::size_t bytesFor(std::size_t cores) { return cores * sizeof(std::atomic<int>); }

}  // namespace

CorePins::CorePins() : cores_(allowedCores()) {
    static_assert(std::atomic<int>::is_always_lock_free, "the table is shared between processes");
    if (cores_.empty()) return;
    // Process id 4001 with 8 cores starts the search at index 1.
    start_ = static_cast<std::size_t>(getpid()) % cores_.size();
    void* memory = mmap(nullptr, bytesFor(cores_.size()), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        // Keeps cores() at 0 when there is no table, in step with held_ being null.
        cores_.clear();
        return;
    }
    held_ = static_cast<std::atomic<int>*>(memory);
    for (std::size_t i = 0; i < cores_.size(); ++i) new (&held_[i]) std::atomic<int>(0);
}

CorePins::~CorePins() {
    if (held_) munmap(held_, bytesFor(cores_.size()));
}

int CorePins::enterGames() {
    if (!held_) return -1;
    if (mine_ < 0) {
        const int here = sched_getcpu();
        // Two processes may see the same least busy core at once; the exchange lets one of
        // them have it at that count and sends the other round again.
        while (true) {
            std::size_t least = start_;
            int count = held_[least].load();
            for (std::size_t step = 1; step < cores_.size(); ++step) {
                const std::size_t i = (start_ + step) % cores_.size();
                const int now = held_[i].load();
                // On equal counts the current core wins, which spares a migration.
                if (now < count || (now == count && cores_[i] == here)) {
                    least = i;
                    count = now;
                }
            }
            // May also fail spuriously; either way the whole search runs again on fresh counts.
            if (held_[least].compare_exchange_weak(count, count + 1)) {
                mine_ = static_cast<int>(least);
                break;
            }
        }
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cores_[static_cast<std::size_t>(mine_)], &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            held_[static_cast<std::size_t>(mine_)].fetch_sub(1);
            held_ = nullptr;  // this process's copy only: it stays where the system puts it
            mine_ = -1;
            return -1;
        }
    } else if (!playing_) {
        // The process is still pinned from its first call, so it only counts itself again.
        held_[static_cast<std::size_t>(mine_)].fetch_add(1);
    }
    playing_ = true;
    return cores_[static_cast<std::size_t>(mine_)];
}

void CorePins::leaveGames() {
    // Makes a repeated call harmless, where a second subtraction would spoil the shared count.
    if (!playing_) return;
    held_[static_cast<std::size_t>(mine_)].fetch_sub(1);
    playing_ = false;
}

}  // namespace quarlow::arena
