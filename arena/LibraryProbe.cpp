#include "LibraryProbe.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <system_error>

#include "ProcessGroup.h"
#include "ProcessStatus.h"
#include "RobotFault.h"
#include "RobotLibrary.h"
#include "StrategyRegistry.h"

namespace quarlow::arena {

namespace {

using Clock = std::chrono::steady_clock;

// What the child writes, a line each:
//   load I            before it opens library I
//   make NAME         before it makes the first robot of strategy NAME
//   strategies I N... library I is loaded, with the strategies N...
//   refused TEXT      the load or a robot failed with an exception saying TEXT; nothing follows
//   done              every library is loaded and every robot made
bool writeLine(int fd, std::string line) {
    line += '\n';
    for (std::size_t written = 0; written < line.size();) {
        const ssize_t n = write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

[[noreturn]] void probeInChild(int fd, const std::vector<std::string>& libraries,
                               const std::vector<std::string>& alsoMake) {
    leadOwnGroup();
    StrategyRegistry& registry = StrategyRegistry::instance();
    const auto announce = [fd](const std::string& name) { writeLine(fd, "make " + name); };
    try {
        for (std::size_t i = 0; i < libraries.size(); ++i) {
            writeLine(fd, "load " + std::to_string(i));
            std::string names = "strategies " + std::to_string(i);
            for (const Strategy* strategy : RobotLibrary::load(libraries[i], registry, announce)) {
                names += ' ' + strategy->name;
            }
            writeLine(fd, names);
        }
        for (const std::string& name : alsoMake) {
            const Strategy* strategy = registry.find(name);
            if (!strategy) continue;
            announce(name);
            strategy->create(0, 0);
        }
        writeLine(fd, "done");
    } catch (...) {
        writeLine(fd, "refused " + oneLine(describeCurrentException()));
    }
    close(fd);
    // _exit: the parent's buffered output and exit handlers belong to the parent alone.
    _exit(0);
}

// What the parent makes of the child's lines.
struct Steps {
    std::vector<ProbedLibrary> loaded;
    int loading = -1;     // the library being loaded, -1 for none
    std::string making;   // the strategy whose robot is being made, empty for none
    std::string refusal;  // set by "refused"
    bool done = false;
};

void readLine(const std::string& line, const std::vector<std::string>& libraries, Steps& steps) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "load") {
        in >> steps.loading;
        steps.making.clear();
    } else if (tag == "make") {
        in >> steps.making;
    } else if (tag == "strategies") {
        std::size_t index = 0;
        in >> index;
        ProbedLibrary library{index < libraries.size() ? libraries[index] : "", {}};
        for (std::string name; in >> name;) library.strategies.push_back(name);
        steps.loaded.push_back(std::move(library));
        steps.loading = -1;
        steps.making.clear();
    } else if (tag == "refused") {
        std::getline(in >> std::ws, steps.refusal);
    } else if (tag == "done") {
        steps.done = true;
    }
}

// Who did what, for a probe that did not finish: "robot library 'P'" while it loads or makes
// one of its robots, "strategy NAME" for another strategy's robot.
std::string culprit(const Steps& steps, const std::vector<std::string>& libraries) {
    if (steps.loading >= 0 && static_cast<std::size_t>(steps.loading) < libraries.size()) {
        return "robot library '" + libraries[static_cast<std::size_t>(steps.loading)] + "'";
    }
    return "strategy " + steps.making;
}

std::string action(const Steps& steps) {
    return steps.making.empty() ? "while loading" : "making a robot of " + steps.making;
}

std::string describeLimit(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

std::vector<ProbedLibrary> probeLibraries(const std::vector<std::string>& libraries,
                                          const std::vector<std::string>& alsoMake,
                                          std::chrono::milliseconds limit) {
    if (libraries.empty() && alsoMake.empty()) return {};
    adoptOrphans();
    int fds[2];
    if (pipe(fds) != 0) throw std::system_error(errno, std::generic_category(), "cannot probe");
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        throw std::system_error(error, std::generic_category(), "cannot start a probe process");
    }
    if (pid == 0) {
        close(fds[0]);
        probeInChild(fds[1], libraries, alsoMake);
    }
    leadOwnGroup(pid);
    close(fds[1]);

    Steps steps;
    std::string data;
    const Clock::time_point deadline = Clock::now() + limit;
    bool timedOut = false;
    // Until the child's lines end (its end, or a process it started still holding the pipe
    // once the child is gone) or the limit passes.
    while (!steps.done && steps.refusal.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd watched{fds[0], POLLIN, 0};
        const int ready =
            poll(&watched, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            if (hasEnded(pid)) break;
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t newline; (newline = data.find('\n')) != std::string::npos;) {
            readLine(data.substr(0, newline), libraries, steps);
            data.erase(0, newline + 1);
        }
    }
    close(fds[0]);
    // A child whose lines ended without "done" is ending by itself: let it, so its status is
    // its own and not the kill's.
    while (!timedOut && !steps.done && steps.refusal.empty() && !hasEnded(pid)) {
        timedOut = Clock::now() >= deadline;
        if (!timedOut) usleep(1000);
    }
    const int status = endGroup(pid);
    if (steps.done) return steps.loaded;
    if (!steps.refusal.empty()) throw ProbeError(steps.refusal);
    const std::string who = culprit(steps, libraries);
    if (timedOut) {
        throw ProbeError(who + " did not finish " +
                         (steps.making.empty() ? "loading" : "making a robot of " + steps.making) +
                         " within " + describeLimit(limit) + "; its process was killed");
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        throw ProbeError(who + " crashed " + action(steps) + ": " + signalName(signal) + " (" +
                         strsignal(signal) + ")");
    }
    throw ProbeError(who + " ended the process " + action(steps) +
                     (WIFEXITED(status)
                          ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                          : std::string()));
}

}  // namespace quarlow::arena
