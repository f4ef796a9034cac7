// quarlow_floor: the paced game with turns that cost nothing. One thread per argument takes
// that many turns; a turn locks the one mutex, prints one line and unlocks, then the thread
// sleeps 10 ms, as the game's robot threads do, and a last look under the lock ends it. "T/P"
// with P = T - 1 instead ends the thread right after its last turn, without the pause, like a
// robot killed in its own turn. Afterwards it prints a timing report in the game's format, so
// bench/pace_compare.sh reads both programs alike.
//
//   quarlow_floor TURNS[/PAUSES]...    e.g. quarlow_floor 40 25 61/60 12 33
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Timer.h"

namespace {

constexpr std::chrono::milliseconds Pause{10};

struct Floor {
    std::mutex turnMutex;
    std::vector<quarlow::Timer::Duration> threadTimes;
};

// One thread's share: its turns, and how many of them are followed by a pause.
struct Share {
    int turns;
    int pauses;
};

void turnLoop(Floor& floor, int idx, Share share) {
    quarlow::Timer timer;
    int taken = 0;
    while (true) {
        {
            std::lock_guard<std::mutex> lock(floor.turnMutex);
            if (taken == share.turns) break;
            ++taken;
            std::cout << "Thread " << idx << " took turn " << taken << "\n";
        }
        if (taken > share.pauses) break;
        std::this_thread::sleep_for(Pause);
    }
    floor.threadTimes[idx] = timer.elapsed();
}

constexpr long MaxCount = 1'000'000;

// Reads a count in [0, MaxCount] at text, leaving text after it; -1 when there is none.
long readCount(const char*& text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || n < 0 || n > MaxCount) return -1;
    text = end;
    return n;
}

// "T" or "T/P" with P equal to T or T - 1; nothing when the argument is neither.
std::optional<Share> parseShare(const char* text) {
    const long turns = readCount(text);
    long pauses = turns;
    if (turns >= 0 && *text == '/') pauses = readCount(++text);
    if (turns < 0 || *text != '\0' || (pauses != turns && pauses != turns - 1)) return {};
    return Share{static_cast<int>(turns), static_cast<int>(pauses)};
}

// Every thread's share from the command line, or an empty list when an argument is bad.
std::vector<Share> parseShares(int argc, char** argv) {
    std::vector<Share> shares;
    for (int i = 1; i < argc; ++i) {
        const std::optional<Share> share = parseShare(argv[i]);
        if (!share) return {};
        shares.push_back(*share);
    }
    return shares;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Share> shares = parseShares(argc, argv);
    if (shares.empty()) {
        std::cerr << "usage: quarlow_floor TURNS[/PAUSES]...  (one per thread; PAUSES is TURNS "
                     "or TURNS - 1)\n";
        return 1;
    }
    Floor floor;
    floor.threadTimes.assign(shares.size(), {});
    std::vector<std::thread> threads;
    threads.reserve(shares.size());
    for (std::size_t i = 0; i < shares.size(); ++i) {
        threads.emplace_back(turnLoop, std::ref(floor), static_cast<int>(i), shares[i]);
    }
    for (std::thread& t : threads) t.join();

    std::cout << "\n--- Thread Timing ___\n";
    for (std::size_t i = 0; i < shares.size(); ++i) {
        std::cout << "Thread " << i << " [floor]: " << floor.threadTimes[i].count() * 1000.0f
                  << "ms\n";
    }
}
