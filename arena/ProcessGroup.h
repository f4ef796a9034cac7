// ProcessGroup: the processes the arena starts (a game process, a library's probe) each lead a
// process group of their own, so that whatever a robot starts in turn (a forked process that
// ignores SIGTERM, say) belongs to that group and ends with it. The arena reaps those too: it
// asks to be the reaper of its descendants' orphans, and ending a group kills every member
// and reaps the leader and each member that became its child. What leaves its group (setsid)
// is still a descendant of the arena, which ends every descendant left at the end of a run
// and of a replay. Called from the parent's one thread (endDescendants from any thread: the
// replay's watch calls it while the game's thread is stuck in a robot), apart from
// leadOwnGroup and defaultSignals, which the child calls.
#pragma once

#include <sys/types.h>

#include <optional>

namespace quarlow::arena {

// Makes this process the reaper of its descendants' orphans, so a member of a group whose
// leader ended becomes its child and can be reaped; once per process is enough.
void adoptOrphans();

// In a child right after fork, and in its parent with its pid: makes the child the leader of
// a group of its own (both call it, so neither has to wait for the other).
void leadOwnGroup(pid_t child = 0);

// Whether the group leader `leader` has ended, without reaping it: its pid (and so its group's
// id) stays reserved until endGroup.
bool hasEnded(pid_t leader);

// Kills every member of the group of `leader` with SIGKILL, reaps the leader and every member
// that is this process's child; returns the leader's wait status.
int endGroup(pid_t leader);

// Kills every process descended from this one with SIGKILL, in whatever group or session it
// is, and reaps each as it becomes this process's child (adoptOrphans); returns once none is
// left, or after ten seconds of trying.
void endDescendants();

// Gives every signal its default disposition and unblocks them all in the calling thread: in
// a game process before robot code runs, so that what a robot starts inherits nothing the
// arena set for itself.
void defaultSignals();

}  // namespace quarlow::arena
