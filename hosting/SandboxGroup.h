// SandboxGroup: the control groups of one robot program's sandbox, which bound its processes
// and its memory as a whole and charge it the CPU time of every process in it, whichever user
// they run as. It makes one group per hierarchy this machine lets it write (cgroup v1's pids,
// memory and cpuacct, or a cgroup v2 directory that delegates those controllers), under the
// group this process is in, and names each quarlow-sandbox-OWNER-START-N after the process
// that made it, so that groups of an owner that died are swept by a later one. The program's
// first process joins the group before it runs anything; the destructor kills whatever is
// left in the group and removes it. Owned by one ProgramProcess; used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UniqueFd.h"

namespace quarlow {

// What one sandbox may use as a whole.
struct GroupLimits {
    std::uint64_t processes = 64;
    std::uint64_t memoryBytes = std::uint64_t{1} << 30;
};

// Which of a sandbox's limits this machine lets a group hold.
struct GroupSupport {
    bool processes = false;
    bool memory = false;
    bool cpu = false;
    std::string how;  // "cgroup v1", "cgroup v2", or why none can be made
};

class SandboxGroup {
public:
    // What groups can hold here; probed once per process.
    static const GroupSupport& support();
    // A group with `limits` on what support() holds; nullptr when it holds nothing, or when
    // the groups cannot be made now.
    static std::unique_ptr<SandboxGroup> make(const GroupLimits& limits);
    ~SandboxGroup();
    SandboxGroup(const SandboxGroup&) = delete;
    SandboxGroup& operator=(const SandboxGroup&) = delete;

    // Moves the calling process into every group of this one, and its future children with it.
    // Only async-signal-safe calls: for the child between fork and exec. False when a write
    // failed.
    bool joinHere() const;
    // The CPU time used by every process that was in the group; zero when support() has no CPU.
    std::chrono::nanoseconds cpuTime() const;
    // Kills every process in the group, until none is left or a few seconds pass.
    void killAll() const;
    // The groups' directories.
    const std::vector<std::string>& directories() const { return directories_; }

private:
    SandboxGroup() = default;

    std::vector<std::string> directories_;
    std::vector<UniqueFd> joins_;  // each group's cgroup.procs, open for writing
    std::string cpuFile_;          // cpuacct.usage (v1, ns) or cpu.stat (v2, usage_usec)
    bool cpuV2_ = false;
    std::string killFile_;  // cgroup.kill (v2), or empty
};

// Removes every sandbox group of an owner no longer running (with whatever it still holds).
// Called once by the first group a process makes; returns how many it removed.
int sweepStaleSandboxGroups();

}  // namespace quarlow
