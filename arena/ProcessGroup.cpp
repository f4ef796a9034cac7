#include "ProcessGroup.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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

}  // namespace quarlow::arena
