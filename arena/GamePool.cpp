#include "GamePool.h"

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <system_error>

namespace quarlow::arena {

namespace {

constexpr int TickMs = 100;
constexpr std::size_t ReadChunk = 4096;
constexpr int MaxEncodedRobots = 1000;

struct Child {
    pid_t pid;
    int fd;  // read end of the child's pipe
    int game;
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
    return Child{pid, fds[0], game, {}};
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

// The running children; any still running when it is destroyed (after an exception) are
// killed and reaped, so none outlives runGames.
class Children {
public:
    Children() = default;
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    ~Children() {
        for (Child& child : running_) {
            kill(child.pid, SIGKILL);
            close(child.fd);
            reap(child.pid);
        }
    }

    std::size_t size() const { return running_.size(); }
    void add(Child child) { running_.push_back(std::move(child)); }

    // Waits up to timeoutMs for output, reads what came and returns the results of the
    // children whose pipes reached their end, removing them from the running set.
    std::vector<GameResult> collect(int timeoutMs);

private:
    // Reads once from a child poll found ready; true at the end of its output.
    static bool readSome(Child& child);

    std::vector<Child> running_;
};

bool Children::readSome(Child& child) {
    char buffer[ReadChunk];
    const ssize_t n = read(child.fd, buffer, sizeof buffer);
    if (n < 0) return errno != EINTR && errno != EAGAIN;
    child.data.append(buffer, static_cast<std::size_t>(n));
    return n == 0;
}

std::vector<GameResult> Children::collect(int timeoutMs) {
    std::vector<pollfd> fds;
    for (const Child& child : running_) fds.push_back({child.fd, POLLIN, 0});
    std::vector<GameResult> results;
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return results;  // timeout or EINTR
    std::vector<Child> stillRunning;
    for (std::size_t i = 0; i < running_.size(); ++i) {
        const bool ready = fds[i].revents != 0;
        if (ready && readSome(running_[i])) {
            results.push_back(finish(running_[i]));
        } else {
            stillRunning.push_back(std::move(running_[i]));
        }
    }
    running_ = std::move(stillRunning);
    return results;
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

void runGames(int count, int jobs, const PlayGame& play, const OnResult& onResult,
              const OnTick& onTick) {
    Children children;
    int next = 0;
    int done = 0;
    while (done < count) {
        while (next < count && children.size() < static_cast<std::size_t>(jobs)) {
            int error = 0;
            std::optional<Child> child = launch(next, play, error);
            if (!child && children.size() == 0) {
                throw std::system_error(error, std::generic_category(),
                                        "cannot start a game process");
            }
            if (!child) break;  // out of processes for now: wait for one to end
            children.add(std::move(*child));
            ++next;
        }
        for (const GameResult& result : children.collect(TickMs)) {
            ++done;
            onResult(result);
        }
        onTick(done);
    }
}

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
