/*
 * Watches a replay for a call or a game that runs too long: a second thread polls the call in
 * progress and runs the ending callback at most once. The guard passes events on under one mutex
 * until finish closes it, so another thread can write the recording while the game's thread is
 * still inside a robot. The log buffer has its own mutex and remembers how much it has written, so
 * it can be written out repeatedly.
 */
#include "ReplayWatch.h"

#include <optional>

#include "WriteAll.h"

namespace quarlow::arena {

namespace {

// How often the watch looks: a fraction of the shortest limit one would give.
constexpr std::chrono::milliseconds LookEvery{10};

}  // namespace

int ReplayLog::writeOut(int fd) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const int error = writeAll(fd, text_.data() + written_, text_.size() - written_);
    // Advances even when the write failed, so the next call sends only text added since: with 100
    // bytes out and 30 more appended, it sends those 30.
    written_ = text_.size();
    return error;
}

ReplayLog::int_type ReplayLog::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const std::lock_guard<std::mutex> lock(mutex_);
    text_ += traits_type::to_char_type(c);
    return c;
}

std::streamsize ReplayLog::xsputn(const char* text, std::streamsize count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    text_.append(text, static_cast<std::size_t>(count));
    return count;
}

bool ReplayGuard::finish(const std::function<void()>& write) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return false;
    // Set before write runs, under the same mutex: a second finish returns false without writing.
    // The write function must not send events through this guard, since that would lock the mutex
    // again.
    finished_ = true;
    write();
    return true;
}

template <typename Tell>
void ReplayGuard::tell(Tell&& tell) {
    // Held for the whole event, so finish waits for one in progress instead of writing halfway
    // through it.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!finished_) tell();
}

void ReplayGuard::gameStarted(const World& world,
                              const std::vector<std::unique_ptr<Robot>>& robots) {
    tell([&] { observer_.gameStarted(world, robots); });
}

void ReplayGuard::lockTaken(int robot, TimePoint asked, TimePoint got) {
    tell([&] { observer_.lockTaken(robot, asked, got); });
}

void ReplayGuard::turnStarted(int robot, int turn) {
    tell([&] { observer_.turnStarted(robot, turn); });
}

void ReplayGuard::moved(int robot, int direction, int x, int y) {
    tell([&] { observer_.moved(robot, direction, x, y); });
}

void ReplayGuard::hazardMet(int robot, const HazardMet& met) {
    tell([&] { observer_.hazardMet(robot, met); });
}

void ReplayGuard::hit(int attacker, int target, int damage, int hpAfter) {
    tell([&] { observer_.hit(attacker, target, damage, hpAfter); });
}

void ReplayGuard::mined(int robot, int points, Cell at, const World& world) {
    tell([&] { observer_.mined(robot, points, at, world); });
}

void ReplayGuard::rearranged(const World& world) {
    tell([&] { observer_.rearranged(world); });
}

void ReplayGuard::died(int robot, int score) {
    tell([&] { observer_.died(robot, score); });
}

void ReplayGuard::forfeited(int robot, const std::string& call, const std::string& reason) {
    tell([&] { observer_.forfeited(robot, call, reason); });
}

void ReplayGuard::stalled() {
    tell([&] { observer_.stalled(); });
}

void ReplayGuard::logged(const std::string& line) {
    tell([&] { observer_.logged(line); });
}

void ReplayGuard::holdFailed(int robot, const std::exception_ptr& error) {
    tell([&] { observer_.holdFailed(robot, error); });
}

void ReplayGuard::lockReleased(int robot, TimePoint released) {
    tell([&] { observer_.lockReleased(robot, released); });
}

void ReplayGuard::turnsEnded() {
    tell([&] { observer_.turnsEnded(); });
}

void ReplayGuard::gameEnded(const GameOutcome& outcome, const GameReport& report) {
    tell([&] { observer_.gameEnded(outcome, report); });
}

void ReplayGuard::called(const ProgramCall& call) {
    tell([&] { listener_.called(call); });
}

// The thread starts during construction, so thread_ must be declared after each member that
// watch() reads.
ReplayWatch::ReplayWatch(const CallMarker& marker, const CallLimits& limits,
                         std::chrono::milliseconds gameLimit, Ending ending)
    : marker_(marker),
      limits_(limits),
      gameEnd_(std::chrono::steady_clock::now() + gameLimit),
      gameLimit_(gameLimit),
      ending_(std::move(ending)),
      thread_([this] { watch(); }) {}

ReplayWatch::~ReplayWatch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ReplayWatch::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, LookEvery, [this] { return stopping_; })) {
        const std::optional<CallInProgress> call = marker_.current();
        // A limit of zero or less means none. With a start of 5000 and a limit of 2000, the first
        // look at 7000 or later calls ending_. This test precedes the game's limit, so a call past
        // both is named as the cause.
        if (call && limits_.of(*call).count() > 0 &&
            coarseNowMs() - call->startMs >= limits_.of(*call).count()) {
            // Runs with mutex_ held, so the destructor waits until the callback has returned.
            ending_({call->seat, call->call, limits_.of(*call), call->call});
            return;
        }
        if (std::chrono::steady_clock::now() >= gameEnd_) {
            const int seat = call ? call->seat : marker_.turn.load(std::memory_order_relaxed);
            // None as the second field marks the game's own limit; the last field still tells
            // which call was running.
            ending_({seat, RobotCall::None, gameLimit_, call ? call->call : RobotCall::None});
            return;
        }
    }
}

}  // namespace quarlow::arena
