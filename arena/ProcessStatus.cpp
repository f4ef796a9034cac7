/*
 * Puts the end of a process into words. describeStatus and describeCrash both split a wait status
 * with WIFSIGNALED first, because the signal number and the exit status each have a meaning in one
 * of the two cases only; describeCrash takes the signal's short name from signalName.
 */
#include "ProcessStatus.h"

#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <utility>

namespace quarlow::arena {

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
    // A signal outside the table still gets a usable text: 40 gives "signal 40".
    return "signal " + std::to_string(signal);
}

std::string describeStatus(int status) {
    if (WIFSIGNALED(status)) {
        return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

std::string describeCrash(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return "crashed the game process: " + signalName(signal) + " (" + strsignal(signal) + ")";
    }
    // Exit status 0 lands here too: to this wording, a process that ended normally is no different
    // from one that ended with an error.
    return "ended the game process without its result (exit status " +
           std::to_string(WEXITSTATUS(status)) + ")";
}

}  // namespace quarlow::arena
