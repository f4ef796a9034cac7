#include "GamePool.h"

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
#include <cstring>
#include <new>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "RobotFault.h"
#include "Seating.h"

namespace quarlow::arena {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TickMs = 100;
constexpr std::size_t ReadChunk = 1 << 16;
constexpr int MaxEncodedRobots = 1000;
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

// The signal that asked a StopSignals to stop, 0 before one came.
volatile std::sig_atomic_t stopSignal = 0;
struct sigaction previousInt;
struct sigaction previousTerm;

void recordStop(int signal) {
    if (stopSignal == 0) stopSignal = signal;
}

// Games first to end - 1.
struct Batch {
    int first;
    int end;

    int size() const { return end - first; }
};

// In a child: the marker its parent reads.
std::atomic<int>* ownMarker = nullptr;

// The turn markers of the children: one mapping of memory shared with every child forked
// after it, a slot for each child that can be alive at once (one playing and one waiting to be
// reaped per job), so a batch costs no mapping of its own. Without the mapping (none could be
// made) every slot is nullptr and the games play unmarked.
class Markers {
public:
    explicit Markers(int jobs)
        : bytes_(sizeof(std::atomic<int>) * 2 * static_cast<std::size_t>(jobs)) {
        static_assert(std::atomic<int>::is_always_lock_free, "a marker shared between processes");
        void* const memory =
            mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        base_ = static_cast<std::atomic<int>*>(memory);
        for (std::size_t i = bytes_ / sizeof(std::atomic<int>); i-- > 0;) {
            free_.push_back(new (base_ + i) std::atomic<int>(-1));
        }
    }
    Markers(const Markers&) = delete;
    Markers& operator=(const Markers&) = delete;
    ~Markers() {
        if (base_) munmap(base_, bytes_);
    }

    // A free slot, holding -1; nullptr when there is none.
    std::atomic<int>* take() {
        if (free_.empty()) return nullptr;
        std::atomic<int>* const slot = free_.back();
        free_.pop_back();
        slot->store(-1, std::memory_order_relaxed);
        return slot;
    }
    // Frees the slot of a child that has been reaped.
    void give(std::atomic<int>* slot) {
        if (slot) free_.push_back(slot);
    }

private:
    std::size_t bytes_;
    std::atomic<int>* base_ = nullptr;
    std::vector<std::atomic<int>*> free_;
};

struct Child {
    pid_t pid;
    int fd;                     // read end of the child's pipe; -1 once it reached its end
    Batch games;                // the games not reported yet: games.first is the one in progress
    Clock::time_point started;  // when the game in progress began, as far as the parent knows
    std::string data;           // read from the pipe, not yet taken as whole messages
    std::atomic<int>* marker;   // shared with the child; nullptr if it has none
    // The seat whose turn the child's game was playing, -1 for none or when unknown.
    int markedSeat() const { return marker ? marker->load(std::memory_order_relaxed) : -1; }
};

// False when the parent is gone or the pipe broke.
bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The reason of a failed game as one line of at most MaxReason characters.
std::string reasonLine(std::string text) {
    if (text.size() > MaxReason) text.resize(MaxReason);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// What a child sends for one game: "game G LENGTH\n", then LENGTH bytes, the encoded outcome,
// "fault SEAT threw|cheated WHAT\n" for a robot that broke the rules, or "error REASON\n".
std::string message(int game, const PlayGame& play) {
    std::string body;
    try {
        body = encodeOutcome(play(game));
    } catch (const RobotFault& fault) {
        body = "fault " + std::to_string(fault.seat()) +
               (fault.kind() == RobotFault::Kind::Threw ? " threw " : " cheated ") +
               reasonLine(fault.detail()) + "\n";
    } catch (const std::exception& e) {
        body = "error " + reasonLine(e.what()) + "\n";
    } catch (...) {
        body = "error unknown exception\n";
    }
    return "game " + std::to_string(game) + ' ' + std::to_string(body.size()) + '\n' + body;
}

[[noreturn]] void playInChild(int fd, Batch games, const PlayGame& play) {
    // A terminal's ^C or a kill of the process group reaches the children too; they leave it to
    // the parent, which ends them when it stops.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    // Each result goes out as soon as its game ends: what reached the pipe survives the child.
    for (int game = games.first; game < games.end; ++game) {
        if (!writeAll(fd, message(game, play))) _exit(1);  // nobody left to tell
    }
    close(fd);
    // _exit, not exit: the parent's buffered output and exit handlers were copied by fork and
    // belong to the parent alone.
    _exit(0);
}

// Starts the child of a batch; nothing (with `error` set) when no pipe or process can be made
// right now.
std::optional<Child> launch(Batch games, const PlayGame& play, std::atomic<int>* marker,
                            int& error) {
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
        playInChild(fds[1], games, play);
    }
    close(fds[1]);  // before the next fork, so only this child holds the write end
    return Child{pid, fds[0], games, Clock::now(), {}, marker};
}

int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Reaps the child if it has ended; its status, or nothing while it runs.
std::optional<int> reapIfEnded(pid_t pid) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (ended == 0) return {};
    return status;
}

std::string describeStatus(int status) {
    if (WIFSIGNALED(status)) {
        return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

// What a robot did to the process of its game, given how the process ended.
std::string describeCrash(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return "crashed the game process: " + signalName(signal) + " (" + strsignal(signal) + ")";
    }
    return "ended the game process without its result (exit status " +
           std::to_string(WEXITSTATUS(status)) + ")";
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

std::string describeLimit(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Kills a child (SIGKILL ends a stopped one too) and reaps it.
void killAndReap(Child& child) {
    kill(child.pid, SIGKILL);
    if (child.fd >= 0) close(child.fd);
    child.fd = -1;
    reap(child.pid);
}

// Reads a decimal number that fills `text` exactly.
std::optional<long long> number(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return {};
    return value;
}

// The games not handed to a child yet, as batches in game order, and the size of the next
// batch: guided, a share of the games left, between 1 and maxBatch.
class Pending {
public:
    Pending(int games, int jobs, int maxBatch)
        : left_(std::max(games, 0)),
          shares_(BatchesPerJob * std::max(jobs, 1)),
          maxBatch_(std::max(maxBatch, 1)) {
        if (games > 0) batches_.push_back({0, games});
    }

    bool empty() const { return batches_.empty(); }
    // The next batch, from the lowest game left; it stays pending until take().
    Batch next() const {
        const Batch& front = batches_.front();
        const int share = static_cast<int>((left_ + shares_ - 1) / shares_);
        return {front.first, front.first + std::min({share, maxBatch_, front.size()})};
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
};

// The running children. Any still running when it is destroyed (after an exception) are
// killed and reaped, so none outlives runGames.
class Children {
public:
    Children(std::chrono::milliseconds timeout, int jobs) : timeout_(timeout), markers_(jobs) {}
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    ~Children() { endAll(); }

    std::size_t size() const { return running_.size(); }
    // The children with games still to play; one whose batch is done only waits to be reaped.
    std::size_t playing() const {
        return static_cast<std::size_t>(std::count_if(
            running_.begin(), running_.end(), [](const Child& c) { return c.games.size() > 0; }));
    }
    void add(Child child) { running_.push_back(std::move(child)); }
    // The marker for the next child to start, and back again if it could not start.
    std::atomic<int>* takeMarker() { return markers_.take(); }
    void giveMarker(std::atomic<int>* marker) { markers_.give(marker); }

    // Waits up to maxWaitMs for output, reads what came and returns the results it completed.
    // A child that ended, sent what cannot be read, or whose game ran past the time limit (it
    // is killed) is removed and reaped; the game it was playing is returned without a result
    // and the rest of its batch goes back to `pending`.
    std::vector<GameResult> collect(int maxWaitMs, Pending& pending);
    // Kills and reaps every running child; they give no result.
    void endAll();

private:
    // Reads once from a child poll found ready; false at the end of its output.
    static bool readSome(Child& child);
    // Takes the whole messages read so far, in order, into `results`; false when the child
    // sent something that is not a message for the game it plays.
    static bool takeMessages(Child& child, Clock::time_point now, std::vector<GameResult>& results);
    // How long poll may wait: maxWaitMs, or less when a time limit falls due sooner or a child
    // waits to be reaped.
    int waitMs(int maxWaitMs) const;
    // The game in progress of a child that is gone, as a result without an outcome: blamed
    // on the seat `seat` for `loss` when seat >= 0; the rest of its batch goes back to
    // `pending`.
    static GameResult lose(const Child& child, const std::string& why, Pending& pending,
                           Loss loss = Loss::Error, int seat = -1);

    std::chrono::milliseconds timeout_;
    Markers markers_;
    std::vector<Child> running_;
};

bool Children::readSome(Child& child) {
    char buffer[ReadChunk];
    const ssize_t n = read(child.fd, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    child.data.append(buffer, static_cast<std::size_t>(n));
    return n > 0;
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
    return {child.games.first, {}, why, loss, seat};
}

std::vector<GameResult> Children::collect(int maxWaitMs, Pending& pending) {
    std::vector<pollfd> fds;
    for (const Child& child : running_) {
        if (child.fd >= 0) fds.push_back({child.fd, POLLIN, 0});
    }
    // False when the wait ran out or a signal ended it.
    const bool anyReady = poll(fds.data(), fds.size(), waitMs(maxWaitMs)) > 0;
    const Clock::time_point now = Clock::now();
    std::vector<GameResult> results;
    std::vector<Child> stillRunning;
    std::size_t polled = 0;
    for (Child& child : running_) {
        const bool ready = child.fd >= 0 && anyReady && fds[polled].revents != 0;
        if (child.fd >= 0) ++polled;
        if (ready && !readSome(child)) {
            close(child.fd);  // the end of its output: the child has ended or soon will
            child.fd = -1;
        }
        if (ready && !takeMessages(child, now, results)) {
            killAndReap(child);
            markers_.give(child.marker);
            if (child.games.size() > 0) {
                results.push_back(
                    lose(child, "no result: the game process sent output that is not a result",
                         pending));
            }
            continue;
        }
        if (child.fd < 0) {
            if (const std::optional<int> status = reapIfEnded(child.pid)) {
                const int seat = child.markedSeat();
                markers_.give(child.marker);
                if (child.games.size() > 0 && seat >= 0) {
                    results.push_back(
                        lose(child, describeCrash(*status), pending, Loss::Crashed, seat));
                } else if (child.games.size() > 0) {
                    results.push_back(lose(
                        child, "no result: the game process " + describeStatus(*status), pending));
                }
                continue;
            }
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

void Children::endAll() {
    // Every kill first, then the reaping, so the children die side by side.
    for (const Child& child : running_) kill(child.pid, SIGKILL);
    for (Child& child : running_) {
        killAndReap(child);
        markers_.give(child.marker);
    }
    running_.clear();
}

// Starts batches while there are jobs free and games pending.
void startGames(Children& children, Pending& pending, const PoolSettings& settings,
                const PlayGame& play) {
    while (!pending.empty() && children.playing() < static_cast<std::size_t>(settings.jobs)) {
        const Batch batch = pending.next();
        int error = 0;
        std::atomic<int>* const marker = children.takeMarker();
        std::optional<Child> child = launch(batch, play, marker, error);
        if (!child) children.giveMarker(marker);
        if (!child && children.size() == 0) {
            throw std::system_error(error, std::generic_category(), "cannot start a game process");
        }
        if (!child) return;  // out of processes for now: wait for one to end and be reaped
        children.add(std::move(*child));
        pending.take(batch);
    }
}

// Builds the outcome's text without a stream: a stream's set-up costs more than the text.
class Writer {
public:
    Writer& word(std::string_view text) {
        separate();
        text_.append(text);
        return *this;
    }
    template <typename Number>
    Writer& number(Number value) {
        separate();
        char digits[32];
        // A float gets the shortest text that reads back as the same float.
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        text_.append(digits, error == std::errc{} ? end : digits);
        return *this;
    }
    Writer& endLine() {
        text_ += '\n';
        lineStart_ = true;
        return *this;
    }
    std::string take() { return std::move(text_); }

private:
    void separate() {
        if (!lineStart_) text_ += ' ';
        lineStart_ = false;
    }

    std::string text_;
    bool lineStart_ = true;
};

// Reads the words of a text, separated by white space, as an input stream would.
class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    std::optional<std::string_view> word() {
        skipSpace();
        if (rest_.empty()) return {};
        std::size_t length = 0;
        while (length < rest_.size() && !isSpace(rest_[length])) ++length;
        const std::string_view found = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return found;
    }
    bool tag(std::string_view expected) { return word() == expected; }
    template <typename Number>
    bool number(Number& value) {
        const std::optional<std::string_view> text = word();
        if (!text) return false;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        return error == std::errc{} && end == text->data() + text->size();
    }
    bool flag(bool& value) {
        int number = 0;
        if (!this->number(number) || (number != 0 && number != 1)) return false;
        value = number == 1;
        return true;
    }
    bool atEnd() {
        skipSpace();
        return rest_.empty();
    }

private:
    static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    void skipSpace() {
        while (!rest_.empty() && isSpace(rest_.front())) rest_.remove_prefix(1);
    }

    std::string_view rest_;
};

void writeRobot(Writer& out, const RobotOutcome& r) {
    out.word("robot").word(r.name).number(r.startX).number(r.startY).number(r.score);
    out.number(r.hp).number(r.alive ? 1 : 0).number(r.turns).number(r.milliseconds);
    out.word(r.decisionTimes.encode()).word(r.miningTimes.encode()).endLine();
}

// A word holding a histogram's text form into `histogram`; false unless it is one.
bool readTimes(Reader& in, TimeHistogram& histogram) {
    const std::optional<std::string_view> text = in.word();
    if (!text) return false;
    std::optional<TimeHistogram> read = TimeHistogram::decode(*text);
    if (!read) return false;
    histogram = std::move(*read);
    return true;
}

bool readRobot(Reader& in, RobotOutcome& r) {
    if (!in.tag("robot")) return false;
    const std::optional<std::string_view> name = in.word();
    if (!name) return false;
    r.name = *name;
    return in.number(r.startX) && in.number(r.startY) && in.number(r.score) && in.number(r.hp) &&
           in.flag(r.alive) && in.number(r.turns) && in.number(r.milliseconds) &&
           readTimes(in, r.decisionTimes) && readTimes(in, r.miningTimes);
}

}  // namespace

int runGames(const PoolSettings& settings, const PlayGame& play, const OnResult& onResult,
             const OnTick& onTick) {
    const auto stopRequested = [&settings] {
        return settings.stopRequested && settings.stopRequested();
    };
    Children children(settings.gameTimeout, settings.jobs);
    Pending pending(settings.games, settings.jobs, settings.maxBatch);
    int done = 0;
    // A stop asked for during a wait is seen when the wait ends, within TickMs: a signal ends
    // poll at once, unless it came just before poll began.
    while (done < settings.games && !stopRequested()) {
        startGames(children, pending, settings, play);
        for (const GameResult& result : children.collect(TickMs, pending)) {
            ++done;
            onResult(result);
        }
        onTick(done);
    }
    children.endAll();
    return done;
}

StopSignals::StopSignals() {
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = recordStop;
    sigemptyset(&action.sa_mask);
    // SA_RESTART keeps writes and waits going; poll is never restarted, so the pool's wait
    // still ends at once.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

int StopSignals::received() { return stopSignal; }

std::atomic<int>* childTurnMarker() { return ownMarker; }

GameOutcome playSeatedGame(const Plan& plan, int game) {
    std::istringstream noInput;
    std::ostream discard(nullptr);  // no buffer: every write fails quietly and costs nothing
    const Seating seating(plan.gameOptions(game), plan.factories(game), plan.timed(game),
                          ownMarker);
    Game played(noInput, discard, seating.options());
    played.runWith(seating.factories());
    GameOutcome outcome = played.outcome();
    seating.addTimes(outcome);
    return outcome;
}

std::string signalName(int signal) {
    static const std::pair<int, const char*> names[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
        {SIGILL, "SIGILL"},   {SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},
        {SIGPIPE, "SIGPIPE"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},   {SIGXCPU, "SIGXCPU"},
        {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"}, {SIGALRM, "SIGALRM"}, {SIGUSR1, "SIGUSR1"},
        {SIGUSR2, "SIGUSR2"}};
    for (const auto& [number, name] : names) {
        if (number == signal) return name;
    }
    return "signal " + std::to_string(signal);
}

std::string encodeOutcome(const GameOutcome& o) {
    Writer out;
    out.word("outcome").number(o.initialSum).number(o.livingScore).number(o.deadScore);
    out.number(o.remainingSum).number(o.conserved ? 1 : 0).number(o.stalled ? 1 : 0);
    out.number(o.robots.size()).endLine();
    for (const RobotOutcome& robot : o.robots) writeRobot(out, robot);
    out.word("end").endLine();
    return out.take();
}

std::optional<GameOutcome> decodeOutcome(std::string_view text) {
    Reader in(text);
    GameOutcome o{};
    int robots = 0;
    if (!in.tag("outcome") || !in.number(o.initialSum) || !in.number(o.livingScore) ||
        !in.number(o.deadScore) || !in.number(o.remainingSum) || !in.flag(o.conserved) ||
        !in.flag(o.stalled) || !in.number(robots) || robots < 0 || robots > MaxEncodedRobots) {
        return {};
    }
    o.robots.resize(static_cast<std::size_t>(robots));
    for (RobotOutcome& robot : o.robots) {
        if (!readRobot(in, robot)) return {};
    }
    if (!in.tag("end") || !in.atEnd()) return {};
    return o;
}

}  // namespace quarlow::arena
