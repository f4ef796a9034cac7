#include "GamePool.h"

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>
#include <system_error>

namespace quarlow::arena {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TickMs = 100;
constexpr std::size_t ReadChunk = 4096;
constexpr int MaxEncodedRobots = 1000;

// The signal that asked a StopSignals to stop, 0 before one came.
volatile std::sig_atomic_t stopSignal = 0;
struct sigaction previousInt;
struct sigaction previousTerm;

void recordStop(int signal) {
    if (stopSignal == 0) stopSignal = signal;
}

struct Child {
    pid_t pid;
    int fd;  // read end of the child's pipe
    int game;
    Clock::time_point started;
    std::string data;
};

void writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // the parent is gone or the pipe broke: nobody to tell
        written += static_cast<std::size_t>(n);
    }
}

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

[[noreturn]] void playInChild(int fd, int game, const PlayGame& play) {
    // A terminal's ^C or a kill of the process group reaches the children too; they leave it to
    // the parent, which ends them when it stops.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::string message;
    try {
        message = encodeOutcome(play(game));
    } catch (const std::exception& e) {
        message = "error " + oneLine(e.what()) + "\n";
    } catch (...) {
        message = "error unknown exception\n";
    }
    writeAll(fd, message);
    close(fd);
    // _exit, not exit: the parent's buffered output and exit handlers were copied by fork and
    // belong to the parent alone.
    _exit(0);
}

// Starts the child of one game; nothing (with `error` set) when no pipe or process can be
// made right now.
std::optional<Child> launch(int game, const PlayGame& play, int& error) {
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
        playInChild(fds[1], game, play);
    }
    close(fds[1]);  // before the next fork, so only this child holds the write end
    return Child{pid, fds[0], game, Clock::now(), {}};
}

int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string describeStatus(int status) {
    if (WIFSIGNALED(status)) {
        return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

std::string describeLimit(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

GameResult finish(Child& child) {
    close(child.fd);
    const int status = reap(child.pid);
    GameResult result{child.game, {}, {}};
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (clean) result.outcome = decodeOutcome(child.data);
    if (result.outcome) return result;
    if (clean && child.data.starts_with("error ")) {
        result.error = child.data.substr(6);
        if (!result.error.empty() && result.error.back() == '\n') result.error.pop_back();
    } else {
        result.error = "no result: the game process " + describeStatus(status);
    }
    return result;
}

// Kills a child (SIGKILL ends a stopped one too) and reaps it.
void killAndReap(Child& child) {
    kill(child.pid, SIGKILL);
    close(child.fd);
    reap(child.pid);
}

// The running children. Any still running when it is destroyed (after an exception) are
// killed and reaped, so none outlives runGames.
class Children {
public:
    explicit Children(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    ~Children() { endAll(); }

    std::size_t size() const { return running_.size(); }
    void add(Child child) { running_.push_back(std::move(child)); }

    // Waits up to maxWaitMs for output, reads what came and returns the results of the
    // children whose pipes reached their end and of those past the time limit, which are
    // killed; removes them all from the running set.
    std::vector<GameResult> collect(int maxWaitMs);
    // Kills and reaps every running child; they give no result.
    void endAll();

private:
    // Reads once from a child poll found ready; true at the end of its output.
    static bool readSome(Child& child);
    // How long poll may wait: maxWaitMs, or less when a time limit falls due sooner.
    int waitMs(int maxWaitMs) const;
    GameResult timedOut(Child& child) const;

    std::chrono::milliseconds timeout_;
    std::vector<Child> running_;
};

bool Children::readSome(Child& child) {
    char buffer[ReadChunk];
    const ssize_t n = read(child.fd, buffer, sizeof buffer);
    if (n < 0) return errno != EINTR && errno != EAGAIN;
    child.data.append(buffer, static_cast<std::size_t>(n));
    return n == 0;
}

int Children::waitMs(int maxWaitMs) const {
    const auto byStart = [](const Child& a, const Child& b) { return a.started < b.started; };
    const auto oldest = std::min_element(running_.begin(), running_.end(), byStart);
    if (oldest == running_.end()) return maxWaitMs;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(oldest->started + timeout_ - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, maxWaitMs));
}

GameResult Children::timedOut(Child& child) const {
    killAndReap(child);
    return {child.game,
            {},
            "no result: the game ran longer than the limit of " + describeLimit(timeout_) +
                "; its process was killed"};
}

std::vector<GameResult> Children::collect(int maxWaitMs) {
    std::vector<pollfd> fds;
    for (const Child& child : running_) fds.push_back({child.fd, POLLIN, 0});
    // False when the wait ran out or a signal ended it.
    const bool anyReady = poll(fds.data(), fds.size(), waitMs(maxWaitMs)) > 0;
    const Clock::time_point now = Clock::now();
    std::vector<GameResult> results;
    std::vector<Child> stillRunning;
    for (std::size_t i = 0; i < running_.size(); ++i) {
        Child& child = running_[i];
        if (anyReady && fds[i].revents != 0 && readSome(child)) {
            results.push_back(finish(child));
        } else if (now - child.started >= timeout_) {
            results.push_back(timedOut(child));
        } else {
            stillRunning.push_back(std::move(child));
        }
    }
    running_ = std::move(stillRunning);
    return results;
}

void Children::endAll() {
    // Every kill first, then the reaping, so the children die side by side.
    for (const Child& child : running_) kill(child.pid, SIGKILL);
    for (Child& child : running_) killAndReap(child);
    running_.clear();
}

// Starts games while there are jobs free and games left; `next` is the next game to start.
void startGames(Children& children, int& next, const PoolSettings& settings, const PlayGame& play) {
    while (next < settings.games && children.size() < static_cast<std::size_t>(settings.jobs)) {
        int error = 0;
        std::optional<Child> child = launch(next, play, error);
        if (!child && children.size() == 0) {
            throw std::system_error(error, std::generic_category(), "cannot start a game process");
        }
        if (!child) return;  // out of processes for now: wait for one to end
        children.add(std::move(*child));
        ++next;
    }
}

void writeRobot(std::ostream& out, const RobotOutcome& r) {
    out << "robot " << r.name << ' ' << r.startX << ' ' << r.startY << ' ' << r.score << ' ' << r.hp
        << ' ' << r.alive << ' ' << r.turns << ' ' << r.milliseconds << '\n';
}

bool readRobot(std::istream& in, RobotOutcome& r) {
    std::string tag;
    return in >> tag >> r.name >> r.startX >> r.startY >> r.score >> r.hp >> r.alive >> r.turns >>
               r.milliseconds &&
           tag == "robot";
}

}  // namespace

int runGames(const PoolSettings& settings, const PlayGame& play, const OnResult& onResult,
             const OnTick& onTick) {
    const auto stopRequested = [&settings] {
        return settings.stopRequested && settings.stopRequested();
    };
    Children children(settings.gameTimeout);
    int next = 0;
    int done = 0;
    // A stop asked for during a wait is seen when the wait ends, within TickMs: a signal ends
    // poll at once, unless it came just before poll began.
    while (done < settings.games && !stopRequested()) {
        startGames(children, next, settings, play);
        for (const GameResult& result : children.collect(TickMs)) {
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

GameOutcome playSeatedGame(const Plan& plan, int game) {
    std::istringstream noInput;
    std::ostream discard(nullptr);  // no buffer: every write fails quietly and costs nothing
    Game played(noInput, discard, plan.gameOptions(game));
    played.run(plan.seats(game));
    return played.outcome();
}

std::string encodeOutcome(const GameOutcome& o) {
    std::ostringstream out;
    out.precision(9);  // enough digits for a float to read back unchanged
    out << "outcome " << o.initialSum << ' ' << o.livingScore << ' ' << o.deadScore << ' '
        << o.remainingSum << ' ' << o.conserved << ' ' << o.stalled << ' ' << o.robots.size()
        << '\n';
    for (const RobotOutcome& robot : o.robots) writeRobot(out, robot);
    out << "end\n";
    return out.str();
}

std::optional<GameOutcome> decodeOutcome(const std::string& text) {
    std::istringstream in(text);
    GameOutcome o{};
    std::string tag;
    int robots = 0;
    if (!(in >> tag >> o.initialSum >> o.livingScore >> o.deadScore >> o.remainingSum >>
          o.conserved >> o.stalled >> robots) ||
        tag != "outcome" || robots < 0 || robots > MaxEncodedRobots) {
        return {};
    }
    o.robots.resize(static_cast<std::size_t>(robots));
    for (RobotOutcome& robot : o.robots) {
        if (!readRobot(in, robot)) return {};
    }
    if (!(in >> tag) || tag != "end" || (in >> std::ws).peek() != std::char_traits<char>::eof()) {
        return {};
    }
    return o;
}

}  // namespace quarlow::arena
