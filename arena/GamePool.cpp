#include "GamePool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstring>
#include <new>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "OutcomeCodec.h"
#include "ProcessGroup.h"
#include "ProcessStatus.h"
#include "RobotFault.h"
#include "WriteAll.h"

namespace quarlow::arena {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TickMs = 100;
constexpr std::size_t ReadChunk = 1 << 16;
// A message announcing more than this is not one of ours: a game's outcome takes a few
// hundred bytes, and an error's reason is cut to MaxReason.
constexpr std::size_t MaxMessage = 1 << 16;
constexpr std::size_t MaxReason = 4096;
// A header line ("game G LENGTH") longer than this is not one of ours either.
constexpr std::size_t MaxHeader = 64;
// While many games are left, a batch is at most a 1/(BatchesPerJob * jobs) share of them, so
// the jobs end within a few short batches of each other.
constexpr int BatchesPerJob = 4;
// How often a child whose pipe has ended is looked at until it can be reaped.
constexpr int ReapWaitMs = 1;
// The least time between two reads of the pipes while children play. A game ends every few
// tens of microseconds, and waking for each would cost the parent more than the rules cost
// the children; what the children send meanwhile waits in the pipes (which hold far more than
// this many milliseconds of outcomes), and survives a child that dies. A signal cuts the pause
// short.
constexpr auto ReadPause = std::chrono::milliseconds(2);
// The least time a batch is given near the end of a run, by the pace of its games so far,
// instead of shrinking to one game: a child's start and end cost about a millisecond (its
// fork, its first touches of the memory it was copied, its exit and reaping), and the jobs
// still end within a few milliseconds of each other. Games that take longer than this each
// still end a run one per batch.
constexpr auto BatchFloor = std::chrono::milliseconds(2);

struct Batch {
    int first;
    int end;

    int size() const { return end - first; }
};

// In a child: the marker and the tail its parent reads.
CallMarker* ownMarker = nullptr;
StderrTail* ownTail = nullptr;

// The call markers of the children, and after them their tails of standard error: one mapping
// of memory shared with every child forked after it, a slot for each child that can be alive
// at once (one playing and one waiting to be reaped per job), so a batch costs no mapping of
// its own. Without the mapping (none could be made) every slot is nullptr and the games play
// unmarked, their programs' standard error kept only in the child.
class Markers {
public:
    explicit Markers(int jobs)
        : slots_(2 * static_cast<std::size_t>(jobs)),
          bytes_(slots_ * (sizeof(CallMarker) + sizeof(StderrTail))) {
        static_assert(sizeof(CallMarker) % alignof(StderrTail) == 0, "tails aligned after markers");
        void* const memory =
            mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        base_ = static_cast<CallMarker*>(memory);
        tails_ = reinterpret_cast<StderrTail*>(static_cast<char*>(memory) +
                                               slots_ * sizeof(CallMarker));
        for (std::size_t i = slots_; i-- > 0;) {
            new (tails_ + i) StderrTail();
            free_.push_back(new (base_ + i) CallMarker());
        }
    }
    Markers(const Markers&) = delete;
    Markers& operator=(const Markers&) = delete;
    ~Markers() {
        if (base_) munmap(base_, bytes_);
    }

    // A free slot, cleared; nullptr when there is none.
    CallMarker* take() {
        if (free_.empty()) return nullptr;
        CallMarker* const slot = free_.back();
        free_.pop_back();
        slot->clear();
        tailOf(slot)->clear();
        return slot;
    }
    // Frees the slot of a child that has been reaped.
    void give(CallMarker* slot) {
        if (slot) free_.push_back(slot);
    }
    // The tail of standard error of the slot of `marker`; nullptr for none.
    StderrTail* tailOf(const CallMarker* marker) const {
        return marker ? tails_ + (marker - base_) : nullptr;
    }

private:
    std::size_t slots_;
    std::size_t bytes_;
    CallMarker* base_ = nullptr;
    StderrTail* tails_ = nullptr;
    std::vector<CallMarker*> free_;
};

struct Child {
    pid_t pid;                  // also the id of its process group
    int fd;                     // read end of the child's pipe; -1 once it reached its end
    Batch games;                // the games not reported yet: games.first is the one in progress
    Clock::time_point started;  // when the game in progress began, as far as the parent knows
    std::string data;           // read from the pipe, not yet taken as whole messages
    CallMarker* marker;         // shared with the child; nullptr if it has none
    StderrTail* tail;           // shared with the child beside its marker; nullptr without
    // The seat whose code the child's game was running: the robot of the call in progress,
    // else the one whose turn it is; -1 for none or when unknown.
    int markedSeat() const {
        if (!marker) return -1;
        if (const std::optional<CallInProgress> call = marker->current()) return call->seat;
        return marker->turn.load(std::memory_order_relaxed);
    }
    std::optional<CallInProgress> call() const { return marker ? marker->current() : std::nullopt; }
};

// The reason of a failed game as one line of at most MaxReason characters.
std::string reasonLine(std::string text) {
    if (text.size() > MaxReason) text.resize(MaxReason);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// What a child sends for one game: "game G LENGTH\n", then LENGTH bytes, the encoded outcome,
// "fault SEAT threw|cheated WHAT\n" for a robot that broke the rules, or "error REASON\n".
// The text lives in the child's buffers, kept from game to game so that its games after the
// first allocate nothing for it; valid until the next call.
const std::string& message(int game, const PlayGame& play) {
    static std::string body;
    static std::string framed;
    try {
        const GameOutcome outcome = play(game);
        body.clear();
        encodeOutcomeTo(outcome, body);
    } catch (const RobotFault& fault) {
        body = "fault " + std::to_string(fault.seat()) +
               (fault.kind() == RobotFault::Kind::Threw ? " threw " : " cheated ") +
               reasonLine(fault.detail()) + "\n";
    } catch (const std::exception& e) {
        body = "error " + reasonLine(e.what()) + "\n";
    } catch (...) {
        body = "error " + reasonLine(describeCurrentException()) + "\n";
    }
    char digits[24];
    framed.assign("game ");
    framed.append(digits, std::to_chars(digits, digits + sizeof digits, game).ptr);
    framed += ' ';
    framed.append(digits, std::to_chars(digits, digits + sizeof digits, body.size()).ptr);
    framed += '\n';
    framed += body;
    return framed;
}

[[noreturn]] void playInChild(int fd, Batch games, const PlayGame& play,
                             const std::function<void()>& atEnd) {
    // Whatever the game's robots start belongs to the child's own group and ends with it.
    leadOwnGroup();
    // The terminal's SIGINT and a kill of the parent's process group reach the parent alone
    // now, which ends the children when it stops; robot code, and what it starts, gets every
    // signal as a program would (an ignored SIGTERM would be inherited by its processes).
    defaultSignals();
    // Each result goes out as soon as its game ends: what reached the pipe survives the child.
    for (int game = games.first; game < games.end; ++game) {
        if (writeAll(fd, message(game, play)) != 0) _exit(1);  // nobody left to tell
    }
    if (atEnd) atEnd();
    close(fd);
    // _exit, not exit: the parent's buffered output and exit handlers were copied by fork and
    // belong to the parent alone.
    _exit(0);
}

// Starts the child of a batch; nothing (with `error` set) when no pipe or process can be made
// right now.
std::optional<Child> launch(Batch games, const PlayGame& play, const PoolSettings& settings,
                            CallMarker* marker, StderrTail* tail, int& error) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = errno;
        return {};
    }
    const pid_t pid = fork();
    if (pid < 0) {
        error = errno;
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        ownMarker = marker;
        ownTail = tail;
        playInChild(fds[1], games, play, settings.atChildEnd);
    }
    leadOwnGroup(pid);
    close(fds[1]);  // before the next fork, so only this child holds the write end
    // Never blocking: a process the child started may hold the pipe open after the child ended,
    // so the parent drains what is there instead of waiting for the end of it.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    return Child{pid, fds[0], games, Clock::now(), {}, marker, tail};
}

// The result of a child's "fault SEAT threw|cheated WHAT" for game `game`; nothing unless it
// is well-formed.
std::optional<GameResult> readFault(int game, std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string tag;
    std::string kind;
    GameResult result{game, {}, {}, Loss::Error, -1};
    if (!(in >> tag >> result.seat >> kind) || tag != "fault" || result.seat < 0 ||
        (kind != "threw" && kind != "cheated")) {
        return {};
    }
    result.loss = kind == "threw" ? Loss::Threw : Loss::Cheated;
    std::getline(in >> std::ws, result.error);
    return result;
}

// Kills a child and every process of its group (SIGKILL ends a stopped one too) and reaps
// them; the child's wait status.
int killAndReap(Child& child) {
    if (child.fd >= 0) close(child.fd);
    child.fd = -1;
    return endGroup(child.pid);
}

// Reads a decimal number that fills `text` exactly.
std::optional<long long> number(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return {};
    return value;
}

// The games not handed to a child yet, as batches in game order, and the size of the next
// batch: guided, a share of the games left, between the floors (at least 1) and maxBatch.
class Pending {
public:
    Pending(int games, int jobs, int maxBatch, int minBatch)
        : left_(std::max(games, 0)),
          shares_(BatchesPerJob * std::max(jobs, 1)),
          maxBatch_(std::max(maxBatch, 1)),
          floor_(std::clamp((left_ + std::max(jobs, 1) - 1) / std::max(jobs, 1), 1LL,
                            static_cast<long long>(std::max(minBatch, 1)))) {
        if (games > 0) batches_.push_back({0, games});
    }

    bool empty() const { return batches_.empty(); }
    // The next batch, from the lowest game left, of at least `floor` games while there are
    // that many, and of the rest too when fewer than that would be left after it, so that the
    // run does not end on a child for a remainder; it stays pending until take().
    Batch next(int floor) const {
        const Batch& front = batches_.front();
        const long long least = std::max(floor_, static_cast<long long>(floor));
        long long share = std::max((left_ + shares_ - 1) / shares_, least);
        if (left_ - share < least) share = left_;
        return {front.first,
                front.first + static_cast<int>(std::min({share, static_cast<long long>(maxBatch_),
                                                         static_cast<long long>(front.size())}))};
    }
    void take(const Batch& batch) {
        left_ -= batch.size();
        if ((batches_.front().first = batch.end) == batches_.front().end) {
            batches_.erase(batches_.begin());
        }
    }
    // Puts back the games a child did not play.
    void giveBack(const Batch& batch) {
        if (batch.size() <= 0) return;
        left_ += batch.size();
        const auto byFirst = [](const Batch& a, const Batch& b) { return a.first < b.first; };
        batches_.insert(std::upper_bound(batches_.begin(), batches_.end(), batch, byFirst), batch);
    }

private:
    std::vector<Batch> batches_;  // disjoint, by first game
    long long left_;              // games in batches_
    long long shares_;
    int maxBatch_;
    long long floor_;  // minBatch, or a job's even share of the run when that is less
};

// The running children. Any still running when it is destroyed (after an exception) are
// killed and reaped, so none outlives runGames.
class Children {
public:
    explicit Children(const PoolSettings& settings)
        : timeout_(settings.gameTimeout),
          callLimit_(settings.callTimeout),
          programStartLimit_(settings.programStartTimeout),
          programCallLimit_(settings.programCallTimeout),
          markers_(settings.jobs) {}
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    ~Children() { endAll(); }

    std::size_t size() const { return running_.size(); }
    // The children with games still to play; one whose batch is done only waits to be reaped.
    std::size_t busy() const {
        return static_cast<std::size_t>(std::count_if(
            running_.begin(), running_.end(), [](const Child& c) { return c.games.size() > 0; }));
    }
    void add(Child child) { running_.push_back(std::move(child)); }
    // The marker for the next child to start, and back again if it could not start.
    CallMarker* takeMarker() { return markers_.take(); }
    void giveMarker(CallMarker* marker) { markers_.give(marker); }
    StderrTail* tailOf(const CallMarker* marker) const { return markers_.tailOf(marker); }

    // Waits up to maxWaitMs for output, reads what came and returns the results it completed.
    // A child that ended, sent what cannot be read, or whose game ran past the time limit (it
    // is killed) is removed and reaped; the game it was playing is returned without a result
    // and the rest of its batch goes back to `pending`.
    std::vector<GameResult> collect(int maxWaitMs, Pending& pending);
    // Kills and reaps every running child; they give no result.
    void endAll();
    // The games in progress, by game, and the robot each waits on.
    std::vector<Waiting> playing() const;

private:
    // Reads once from a child poll found ready; false at the end of its output.
    static bool readSome(Child& child);
    // Takes the whole messages read so far, in order, into `results`; false when the child
    // sent something that is not a message for the game it plays.
    static bool takeMessages(Child& child, Clock::time_point now, std::vector<GameResult>& results);
    // How long poll may wait: maxWaitMs, or less when a time limit falls due sooner or a child
    // waits to be reaped.
    int waitMs(int maxWaitMs) const;
    // The game in progress of a child that is gone (reaped; its slot, freed or not, not yet
    // taken by another), as a result without an outcome: blamed on the seat `seat` for `loss`
    // when seat >= 0, with what its programs last wrote to their standard error; the rest of
    // its batch goes back to `pending`.
    static GameResult lose(const Child& child, const std::string& why, Pending& pending,
                           Loss loss = Loss::Error, int seat = -1);

    // The limit of `call`: a program's own or the plain one; 0: none.
    std::chrono::milliseconds limitOf(const CallInProgress& call) const {
        return CallLimits{callLimit_, programStartLimit_, programCallLimit_}.of(call);
    }

    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds callLimit_;  // 0: none
    std::chrono::milliseconds programStartLimit_;
    std::chrono::milliseconds programCallLimit_;
    Markers markers_;
    std::vector<Child> running_;
    Clock::time_point lastRead_{};  // when the pipes last gave something
};

bool Children::readSome(Child& child) {
    char buffer[ReadChunk];
    while (true) {
        const ssize_t n = read(child.fd, buffer, sizeof buffer);
        if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0) return false;
        child.data.append(buffer, static_cast<std::size_t>(n));
        if (child.data.size() > MaxMessage + MaxHeader) return true;  // take what is there first
    }
}

bool Children::takeMessages(Child& child, Clock::time_point now, std::vector<GameResult>& results) {
    std::size_t at = 0;  // start of the first message not taken
    bool wellFormed = true;
    while (at < child.data.size()) {
        const std::size_t newline = child.data.find('\n', at);
        if (newline == std::string::npos) {
            wellFormed = child.data.size() - at <= MaxHeader;
            break;
        }
        // "game G LENGTH", for the game in progress and a length that can be one of ours.
        const std::string_view header(child.data.data() + at, newline - at);
        const std::size_t space = header.find(' ', 5);
        const auto game = header.starts_with("game ") && space != std::string_view::npos
                              ? number(header.substr(5, space - 5))
                              : std::nullopt;
        const auto length =
            space != std::string_view::npos ? number(header.substr(space + 1)) : std::nullopt;
        if (child.games.size() <= 0 || game != child.games.first || !length || *length < 0 ||
            static_cast<std::size_t>(*length) > MaxMessage) {
            wellFormed = false;
            break;
        }
        const std::size_t body = newline + 1;
        if (child.data.size() - body < static_cast<std::size_t>(*length)) break;  // more to come
        const std::string_view text(child.data.data() + body, static_cast<std::size_t>(*length));
        GameResult result{child.games.first, {}, {}, Loss::None, -1};
        if (text.starts_with("error ")) {
            result.loss = Loss::Error;
            result.error = text.substr(6);
            if (!result.error.empty() && result.error.back() == '\n') result.error.pop_back();
        } else if (std::optional<GameResult> fault = text.starts_with("fault ")
                                                         ? readFault(child.games.first, text)
                                                         : std::nullopt) {
            result = std::move(*fault);
        } else if (!(result.outcome = decodeOutcome(text))) {
            result.loss = Loss::Error;
            result.error = "no result: the game process sent a result that cannot be read";
        }
        results.push_back(std::move(result));
        ++child.games.first;
        child.started = now;  // the next game begins
        at = body + text.size();
    }
    child.data.erase(0, at);
    return wellFormed;
}

int Children::waitMs(int maxWaitMs) const {
    int wait = maxWaitMs;
    for (const Child& child : running_) {
        if (child.fd < 0) return std::min(wait, ReapWaitMs);
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(child.started + timeout_ - Clock::now());
        wait = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, wait));
    }
    return wait;
}

GameResult Children::lose(const Child& child, const std::string& why, Pending& pending, Loss loss,
                          int seat) {
    pending.giveBack({child.games.first + 1, child.games.end});
    return {child.games.first, {}, why, loss, seat,
            child.tail ? child.tail->written() : std::vector<SeatWords>{}};
}

// Sleeps up to `pause` (less if a signal comes); returns the milliseconds slept, rounded up.
int pauseFor(Clock::duration pause) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(pause).count();
    if (ns <= 0) return 0;
    constexpr long long PerSecond = 1'000'000'000;
    const timespec wait{static_cast<time_t>(ns / PerSecond), static_cast<long>(ns % PerSecond)};
    nanosleep(&wait, nullptr);
    return static_cast<int>((ns + 999'999) / 1'000'000);
}

std::vector<GameResult> Children::collect(int maxWaitMs, Pending& pending) {
    // Soon after a read, the next one waits for the pipes to fill, unless a child's time limit
    // or its reaping is due first.
    const int due = waitMs(maxWaitMs);
    const Clock::duration sinceRead = Clock::now() - lastRead_;
    if (due > 0 && sinceRead < ReadPause) {
        maxWaitMs -= pauseFor(std::min<Clock::duration>(ReadPause - sinceRead,
                                                       std::chrono::milliseconds(due)));
        maxWaitMs = std::max(maxWaitMs, 0);
    }
    std::vector<pollfd> fds;
    for (const Child& child : running_) {
        if (child.fd >= 0) fds.push_back({child.fd, POLLIN, 0});
    }
    // False when the wait ran out or a signal ended it.
    const bool anyReady = poll(fds.data(), fds.size(), waitMs(maxWaitMs)) > 0;
    const Clock::time_point now = Clock::now();
    const std::int64_t nowMs = coarseNowMs();
    std::vector<GameResult> results;
    std::vector<Child> stillRunning;
    std::size_t polled = 0;
    for (Child& child : running_) {
        const bool ready = child.fd >= 0 && anyReady && fds[polled].revents != 0;
        if (child.fd >= 0) ++polled;
        // A child whose pipe is quiet may have ended while a process it started holds the pipe
        // open: look at the child itself then, and take what it wrote before it ended.
        const bool ended = (child.fd < 0 || !ready) && hasEnded(child.pid);
        const std::size_t before = child.data.size();
        if ((ready || (ended && child.fd >= 0)) && (!readSome(child) || ended)) {
            close(child.fd);  // the end of its output: the child has ended or soon will
            child.fd = -1;
        }
        if (child.data.size() != before) lastRead_ = now;
        if (child.data.size() != before && !takeMessages(child, now, results)) {
            killAndReap(child);
            markers_.give(child.marker);
            if (child.games.size() > 0) {
                results.push_back(
                    lose(child, "no result: the game process sent output that is not a result",
                         pending));
                // It may have played on past that game before it was killed, so what its
                // programs last wrote may be of another.
                results.back().lastWords.clear();
            }
            continue;
        }
        if (ended) {
            const int status = killAndReap(child);
            const int seat = child.markedSeat();
            markers_.give(child.marker);
            if (child.games.size() > 0 && seat >= 0) {
                results.push_back(lose(child, describeCrash(status), pending, Loss::Crashed, seat));
            } else if (child.games.size() > 0) {
                results.push_back(
                    lose(child, "no result: the game process " + describeStatus(status), pending));
            }
            continue;
        }
        if (const std::optional<CallInProgress> call = child.call();
            call && limitOf(*call).count() > 0 && child.games.size() > 0 &&
            nowMs - call->startMs >= limitOf(*call).count()) {
            killAndReap(child);
            markers_.give(child.marker);
            results.push_back(lose(child,
                                   std::string("did not return from ") + callName(call->call) +
                                       " within the call limit of " +
                                       describeLimit(limitOf(*call)) + "; its process was killed",
                                   pending, Loss::TimedOut, call->seat));
            continue;
        }
        if (now - child.started >= timeout_) {
            killAndReap(child);
            const int seat = child.markedSeat();
            markers_.give(child.marker);
            const std::string limit = describeLimit(timeout_);
            if (child.games.size() > 0 && seat >= 0) {
                results.push_back(lose(child,
                                       "was playing its turn when the game passed the time "
                                       "limit of " +
                                           limit + "; its process was killed",
                                       pending, Loss::TimedOut, seat));
            } else if (child.games.size() > 0) {
                results.push_back(lose(child,
                                       "no result: the game ran longer than the limit of " + limit +
                                           "; its process was killed",
                                       pending));
            }
            continue;
        }
        stillRunning.push_back(std::move(child));
    }
    running_ = std::move(stillRunning);
    return results;
}

std::vector<Waiting> Children::playing() const {
    std::vector<Waiting> games;
    const Clock::time_point now = Clock::now();
    const std::int64_t nowMs = coarseNowMs();
    for (const Child& child : running_) {
        if (child.games.size() <= 0) continue;
        Waiting waiting{child.games.first, child.markedSeat(), RobotCall::None, 0.0,
                        std::chrono::duration<double>(now - child.started).count()};
        if (const std::optional<CallInProgress> call = child.call()) {
            waiting.call = call->call;
            waiting.callSeconds = static_cast<double>(nowMs - call->startMs) / 1000.0;
        }
        games.push_back(waiting);
    }
    std::sort(games.begin(), games.end(),
              [](const Waiting& a, const Waiting& b) { return a.game < b.game; });
    return games;
}

void Children::endAll() {
    // Every kill first, then the reaping, so the children die side by side.
    for (const Child& child : running_) kill(-child.pid, SIGKILL);
    for (Child& child : running_) {
        killAndReap(child);
        markers_.give(child.marker);
    }
    running_.clear();
}

// The fewest games a batch near the end of the run is given: as many as take BatchFloor at
// the pace of the games so far (`done` in `elapsed`, on `jobs` at once), and at least one.
int batchFloor(int done, Clock::duration elapsed, int jobs) {
    if (done <= 0 || elapsed <= Clock::duration::zero()) return 1;
    const double perGame = std::chrono::duration<double>(elapsed).count() * jobs / done;
    const double floor = std::chrono::duration<double>(BatchFloor).count() / perGame;
    return static_cast<int>(std::clamp(floor, 1.0, static_cast<double>(DefaultMaxBatch)));
}

// Starts batches while there are jobs free and games pending, each of at least `floor` games.
void startGames(Children& children, Pending& pending, const PoolSettings& settings,
                const PlayGame& play, int floor) {
    while (!pending.empty() && children.busy() < static_cast<std::size_t>(settings.jobs)) {
        const Batch batch = pending.next(floor);
        int error = 0;
        CallMarker* const marker = children.takeMarker();
        std::optional<Child> child =
            launch(batch, play, settings, marker, children.tailOf(marker), error);
        if (!child) children.giveMarker(marker);
        if (!child && children.size() == 0) {
            throw std::system_error(error, std::generic_category(), "cannot start a game process");
        }
        if (!child) return;  // out of processes for now: wait for one to end and be reaped
        children.add(std::move(*child));
        pending.take(batch);
    }
}

}  // namespace

int runGames(const PoolSettings& settings, const PlayGame& play, const OnResult& onResult,
             const OnTick& onTick) {
    const auto stopRequested = [&settings] {
        return settings.stopRequested && settings.stopRequested();
    };
    adoptOrphans();  // so that what a game's robots started can be reaped with its process
    Children children(settings);
    Pending pending(settings.games, settings.jobs, settings.maxBatch, settings.minBatch);
    int done = 0;
    const Clock::time_point start = Clock::now();
    // A stop asked for during a wait is seen when the wait ends, within TickMs: a signal ends
    // poll at once, unless it came just before poll began.
    while (done < settings.games && !stopRequested()) {
        startGames(children, pending, settings, play,
                   batchFloor(done, Clock::now() - start, settings.jobs));
        for (const GameResult& result : children.collect(TickMs, pending)) {
            ++done;
            onResult(result);
        }
        if (settings.onPlaying) settings.onPlaying(children.playing());
        onTick(done);
    }
    if (settings.onPlaying) settings.onPlaying(children.playing());
    children.endAll();
    return done;
}

CallMarker* childCallMarker() { return ownMarker; }

StderrTail* childStderrTail() { return ownTail; }

std::string describeLimit(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::chrono::milliseconds CallLimits::of(const CallInProgress& call) const {
    const std::chrono::milliseconds own =
        call.call == RobotCall::Make ? programStart : programCall;
    return call.program && own.count() > 0 ? own : plain;
}

}  // namespace quarlow::arena
