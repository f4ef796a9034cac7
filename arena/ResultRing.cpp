/*
 * Moves bytes through a circular buffer tracked by two running counters, whose difference is the
 * number of bytes waiting and whose remainders by Capacity are the places to write and read. The
 * writer's release store of written_ pairs with the reader's acquire load, so the bytes are in
 * place before they are counted; taken_ hands room back the same way.
 */
#include "ResultRing.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace quarlow::arena {

namespace {

// How long a child whose ring is full waits before it looks again: the parent takes what is
// there every few milliseconds.
constexpr timespec FullWait{0, 50'000};

}  // namespace

void ResultRing::clear() {
    written_.store(0, std::memory_order_relaxed);
    taken_.store(0, std::memory_order_relaxed);
}

bool ResultRing::put(std::string_view bytes, pid_t parent) {
    std::uint64_t written = written_.load(std::memory_order_relaxed);
    while (!bytes.empty()) {
        const std::uint64_t used = written - taken_.load(std::memory_order_acquire);
        if (used > Capacity) return false;  // the parent's counter written over in this process
        const std::uint64_t room = Capacity - used;
        if (room == 0) {
            // Shows the parent what is copied so far; without this it would find nothing to take,
            // and the wait would not end.
            written_.store(written, std::memory_order_release);
            if (getppid() != parent) return false;
            nanosleep(&FullWait, nullptr);
            continue;
        }
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size()));
        const std::size_t at = static_cast<std::size_t>(written % Capacity);
        // Splits the copy where the array ends: at 262140 with 10 bytes, 4 go there and 6 to the
        // start.
        const std::size_t first = std::min(count, Capacity - at);
        std::memcpy(data_ + at, bytes.data(), first);
        std::memcpy(data_, bytes.data() + first, count - first);
        bytes.remove_prefix(count);
        written += count;
    }
    written_.store(written, std::memory_order_release);
    return true;
}

bool ResultRing::takeInto(std::string& into) {
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    const std::uint64_t taken = taken_.load(std::memory_order_relaxed);
    // Keeps count within Capacity, so both appends stay inside data_.
    if (written < taken || written - taken > Capacity) return false;
    const std::size_t count = static_cast<std::size_t>(written - taken);
    const std::size_t at = static_cast<std::size_t>(taken % Capacity);
    const std::size_t first = std::min(count, Capacity - at);
    into.append(data_ + at, first);
    into.append(data_, count - first);
    // Comes after the appends, as the child may overwrite these bytes once it sees the new count.
    taken_.store(written, std::memory_order_release);
    return true;
}

}  // namespace quarlow::arena
