// ResultRing: a game process's results on their way to the arena's parent, in memory the two
// share. The child appends each result whole, and the parent sees it only once it is whole; the
// parent takes what is there when it wakes. What the child wrote survives it, its crash
// included, as what it wrote into a pipe would, without a system call for each result. One
// writer (the child) and one reader (the parent), each moving a counter of its own, so no lock
// guards it. The pool makes the rings before it forks, one per child slot beside its call
// marker (GamePool.cpp), and clears one before a child gets it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarlow::arena {

class ResultRing {
public:
    static constexpr std::size_t Capacity = std::size_t{256} * 1024;

    // In the parent, before the ring's next child is forked.
    void clear();
    // In the child: appends `bytes`, waiting while the ring is full; false, with part of the
    // bytes written or none, when the process that made it, `parent`, is no longer its parent
    // or the counters were written over.
    // Bytes that fit whole are seen whole; more than the ring holds are seen a ringful at a
    // time.
    bool put(std::string_view bytes, pid_t parent);
    // In the parent: appends to `into` what the child has written since the last take; false
    // when the ring's counters cannot be a writer's (its child wrote over them).
    bool takeInto(std::string& into);

private:
    alignas(64) std::atomic<std::uint64_t> written_{0};  // bytes the child made visible
    alignas(64) std::atomic<std::uint64_t> taken_{0};    // bytes the parent took
    char data_[Capacity];
};

}  // namespace quarlow::arena
