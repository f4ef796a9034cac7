#include "SandboxGroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

namespace quarlow {

namespace {

constexpr const char* Prefix = "quarlow-sandbox-";
// How long killing a group's processes, or removing the group, may take before it gives up.
constexpr std::chrono::milliseconds KillWait{3000};

// One directory under which this process may make groups, and what a group there holds.
struct Base {
    std::string dir;
    bool v2 = false;
    bool processes = false;
    bool memory = false;
    bool cpu = false;
};

// The text of `path`, empty when it cannot be read: a group or a process may be gone between
// finding it and reading it, and the read then fails (ENODEV, ESRCH), which the stream's buffer
// throws through an iterator.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    try {
        return {std::istreambuf_iterator<char>(in), {}};
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

bool writeFile(const std::string& path, const std::string& text) {
    const UniqueFd fd(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    return fd && write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, by);) parts.push_back(part);
    return parts;
}

bool hasWord(const std::string& list, const std::string& word, char by) {
    for (const std::string& part : split(list, by)) {
        if (part == word) return true;
    }
    return false;
}

// The start time of process `pid` (clock ticks after boot), or empty when it does not run.
std::string startTimeOf(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; ++i) {
    }
    return field;
}

// This process's group in the hierarchy of `controller` (v1), or in the v2 one ("").
std::string ownPath(const std::string& controller) {
    std::istringstream lines(readFile("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const bool match = controller.empty() ? line.substr(0, first) == "0" && controllers.empty()
                                              : hasWord(controllers, controller, ',');
        if (match) return line.substr(second + 1);
    }
    return {};
}

// Whether a group can be made in `dir` and has `file`.
bool canMakeGroupIn(const std::string& dir, const std::string& file) {
    const std::string probe = dir + "/" + Prefix + "probe-" + std::to_string(getpid());
    if (mkdir(probe.c_str(), 0755) != 0 && errno != EEXIST) return false;
    const bool has = exists(probe + "/" + file);
    rmdir(probe.c_str());
    return has;
}

// The v2 directory under `mount` for what no v1 hierarchy holds, if it delegates any of it.
void addV2Base(std::vector<Base>& bases, const std::string& mount, const bool (&v1)[3]) {
    const std::string dir = mount + ownPath("");
    std::string delegated = readFile(dir + "/cgroup.subtree_control");
    std::replace(delegated.begin(), delegated.end(), '\n', ' ');
    Base base{dir, true};
    const auto has = [&delegated](const char* word) { return hasWord(delegated, word, ' '); };
    base.processes = !v1[0] && has("pids");
    base.memory = !v1[1] && has("memory");
    base.cpu = !v1[2] && has("cpu");
    if ((base.processes || base.memory || base.cpu) && canMakeGroupIn(dir, "cgroup.procs")) {
        bases.push_back(base);
    }
}

// Where this process can make groups: its own group in each v1 hierarchy of pids, memory and
// cpuacct it can write, and in the v2 one for what those leave.
std::vector<Base> findBases() {
    std::vector<Base> bases;
    std::string v2Mount;
    std::istringstream mounts(readFile("/proc/self/mounts"));
    bool v1[3] = {false, false, false};  // processes, memory, cpu held by a v1 hierarchy
    const char* controllers[3] = {"pids", "memory", "cpuacct"};
    const char* files[3] = {"pids.max", "memory.limit_in_bytes", "cpuacct.usage"};
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, point, type, options;
        fields >> device >> point >> type >> options;
        if (type == "cgroup2") v2Mount = point;
        if (type != "cgroup") continue;
        for (int c = 0; c < 3; ++c) {
            if (v1[c] || !hasWord(options, controllers[c], ',')) continue;
            const std::string dir = point + ownPath(controllers[c]);
            if (!canMakeGroupIn(dir, files[c])) continue;
            Base* base = nullptr;
            for (Base& known : bases) {
                if (known.dir == dir) base = &known;
            }
            if (!base) base = &bases.emplace_back(Base{dir});
            (c == 0 ? base->processes : c == 1 ? base->memory : base->cpu) = true;
            v1[c] = true;
        }
    }
    if (!v2Mount.empty() && !(v1[0] && v1[1] && v1[2])) addV2Base(bases, v2Mount, v1);
    return bases;
}

const std::vector<Base>& bases() {
    static const std::vector<Base> found = findBases();
    return found;
}

GroupSupport probeSupport() {
    GroupSupport support;
    bool v1 = false, v2 = false;
    for (const Base& base : bases()) {
        support.processes = support.processes || base.processes;
        support.memory = support.memory || base.memory;
        support.cpu = support.cpu || base.cpu;
        (base.v2 ? v2 : v1) = true;
    }
    if (v1 || v2) {
        support.how = v1 && v2 ? "cgroup v1 and v2" : v1 ? "cgroup v1" : "cgroup v2";
    } else {
        support.how = geteuid() == 0 ? "no cgroup hierarchy here can be written"
                                     : "groups need root here";
    }
    return support;
}

std::vector<pid_t> processesIn(const std::string& dir) {
    std::vector<pid_t> pids;
    std::istringstream in(readFile(dir + "/cgroup.procs"));
    for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

// Kills what `dirs` hold until they are empty or KillWait passes; removes them if `remove`.
void emptyGroups(const std::vector<std::string>& dirs, bool remove) {
    const auto giveUp = std::chrono::steady_clock::now() + KillWait;
    for (const std::string& dir : dirs) {
        if (exists(dir + "/pids.max")) writeFile(dir + "/pids.max", "0");  // no new forks
        while (true) {
            const std::vector<pid_t> pids = processesIn(dir);
            if (pids.empty() || std::chrono::steady_clock::now() > giveUp) break;
            for (const pid_t pid : pids) kill(pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds{2});
        }
        if (!remove) continue;
        // A group is removable once the last process in it has exited.
        while (rmdir(dir.c_str()) != 0 && errno == EBUSY &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds{2});
        }
    }
}

// Writes `limits` into the group `dir` made under `base`; false when one could not be set.
bool setLimits(const Base& base, const std::string& dir, const GroupLimits& limits) {
    bool set = true;
    if (base.processes) set = writeFile(dir + "/pids.max", std::to_string(limits.processes));
    if (!base.memory) return set;
    const std::string bytes = std::to_string(limits.memoryBytes);
    // Swap, where the machine has it, counts as memory too.
    if (base.v2) {
        set = writeFile(dir + "/memory.max", bytes) && set;
        if (exists(dir + "/memory.swap.max")) writeFile(dir + "/memory.swap.max", "0");
    } else {
        set = writeFile(dir + "/memory.limit_in_bytes", bytes) && set;
        if (exists(dir + "/memory.memsw.limit_in_bytes")) {
            writeFile(dir + "/memory.memsw.limit_in_bytes", bytes);
        }
    }
    return set;
}

std::string ownerName() {
    return std::to_string(getpid()) + "-" + startTimeOf(getpid());
}

}  // namespace

const GroupSupport& SandboxGroup::support() {
    static const GroupSupport found = probeSupport();
    return found;
}

int sweepStaleSandboxGroups() {
    int removed = 0;
    for (const Base& base : bases()) {
        DIR* dir = opendir(base.dir.c_str());
        if (!dir) continue;
        std::vector<std::string> stale;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind(Prefix, 0) != 0) continue;
            const std::string owner = name.substr(std::string(Prefix).size());
            const std::vector<std::string> parts = split(owner, '-');
            if (parts.size() != 3 || parts[0].empty() ||
                parts[0].find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const auto pid = static_cast<pid_t>(std::stol(parts[0]));
            if (startTimeOf(pid) != parts[1]) stale.push_back(base.dir + "/" + name);
        }
        closedir(dir);
        emptyGroups(stale, true);
        for (const std::string& group : stale) removed += exists(group) ? 0 : 1;
    }
    return removed;
}

std::unique_ptr<SandboxGroup> SandboxGroup::make(const GroupLimits& limits) {
    if (bases().empty()) return nullptr;
    static std::once_flag swept;
    std::call_once(swept, [] { sweepStaleSandboxGroups(); });
    static std::atomic<unsigned> sequence{0};
    const std::string name = Prefix + ownerName() + "-" + std::to_string(++sequence);
    std::unique_ptr<SandboxGroup> group(new SandboxGroup);
    for (const Base& base : bases()) {
        const std::string dir = base.dir + "/" + name;
        if (mkdir(dir.c_str(), 0755) != 0) return nullptr;  // the groups made so far go with it
        group->directories_.push_back(dir);
        const bool set = setLimits(base, dir, limits);
        if (base.cpu) {
            group->cpuFile_ = dir + (base.v2 ? "/cpu.stat" : "/cpuacct.usage");
            group->cpuV2_ = base.v2;
        }
        if (base.v2 && exists(dir + "/cgroup.kill")) group->killFile_ = dir + "/cgroup.kill";
        group->joins_.emplace_back(open((dir + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC));
        if (!set || !group->joins_.back()) return nullptr;
    }
    return group;
}

SandboxGroup::~SandboxGroup() {
    killAll();
    joins_.clear();
    emptyGroups(directories_, true);
}

bool SandboxGroup::joinHere() const {
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    auto pid = static_cast<unsigned long>(getpid());
    for (; at == end || pid != 0; pid /= 10) {
        *--at = static_cast<char>('0' + pid % 10);
    }
    bool joined = true;
    for (const UniqueFd& fd : joins_) {
        joined = write(fd.get(), at, static_cast<std::size_t>(end - at)) == end - at && joined;
    }
    return joined;
}

std::chrono::nanoseconds SandboxGroup::cpuTime() const {
    if (cpuFile_.empty()) return std::chrono::nanoseconds{0};
    std::istringstream in(readFile(cpuFile_));
    if (!cpuV2_) {
        long long ns = 0;
        in >> ns;
        return std::chrono::nanoseconds{ns};
    }
    std::string key;
    for (long long value = 0; in >> key >> value;) {
        if (key == "usage_usec") return std::chrono::microseconds{value};
    }
    return std::chrono::nanoseconds{0};
}

void SandboxGroup::killAll() const {
    if (!killFile_.empty()) writeFile(killFile_, "1");
    emptyGroups(directories_, false);
}

}  // namespace quarlow
