#include "ProcessGroup.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quarlow::arena {

void adoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

void leadOwnGroup(pid_t child) { setpgid(child, child); }

bool hasEnded(pid_t leader) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == leader;
}

int endGroup(pid_t leader) {
    // The leader's pid names the group while the leader is not reaped; a leader whose group
    // could not be made is killed alone.
    if (kill(-leader, SIGKILL) != 0) kill(leader, SIGKILL);
    int status = 0;
    while (waitpid(leader, &status, 0) < 0 && errno == EINTR) {
    }
    // The members that were the leader's children are this process's now (adoptOrphans);
    // every member got SIGKILL, so each wait ends soon. ECHILD: none is left.
    for (int ignored = 0; waitpid(-leader, &ignored, 0) > 0 || errno == EINTR;) {
    }
    return status;
}

namespace {

// Each process's pid and its parent's, as /proc lists them now.
std::vector<std::pair<pid_t, pid_t>> processParents() {
    std::vector<std::pair<pid_t, pid_t>> found;
    DIR* const proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::string stat;
        std::getline(in, stat);
        // "PID (NAME) STATE PPID ...": the name may hold anything, ')' too, so the last one
        // ends it.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent) {
            found.emplace_back(static_cast<pid_t>(pid), static_cast<pid_t>(parent));
        }
    }
    closedir(proc);
    return found;
}

// The processes descended from `root`, at any depth.
std::vector<pid_t> descendantsOf(pid_t root) {
    const std::vector<std::pair<pid_t, pid_t>> parents = processParents();
    std::vector<pid_t> found{root};
    for (std::size_t at = 0; at < found.size(); ++at) {
        for (const auto& [pid, parent] : parents) {
            if (parent == found[at]) found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

}  // namespace

void endDescendants() {
    // Without a child, nothing descends from this process (it adopts every orphan below it),
    // and the machine's process table need not be read.
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD) return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const std::vector<pid_t> found = descendantsOf(getpid());
        if (found.empty()) return;
        for (const pid_t pid : found) kill(pid, SIGKILL);
        // The children die at once; the others become children as their parents die.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (std::chrono::steady_clock::now() > giveUp) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void defaultSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    // SIGKILL and SIGSTOP refuse, and keep their one disposition anyway.
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace quarlow::arena
