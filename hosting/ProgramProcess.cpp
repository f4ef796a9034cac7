#include "ProgramProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ProgramFault.h"
#include "ShownText.h"
#include "StrategyRegistry.h"

namespace quarlow {

namespace {

using Kind = ProgramFault::Kind;

// The unprivileged user a sandboxed robot runs as when the game runs as root.
constexpr uid_t Nobody = 65534;
// Where the users of their own start that sandboxes get when the game runs as root and no group
// bounds their processes: above every user a system hands out, below 2^31.
constexpr uid_t OwnUsersFrom = 0x10000000;
// How much of its standard error one drain reads at most, so that a flood of it cannot keep a
// call past its deadline.
constexpr std::size_t ErrDrainBytes = 64 * 1024;
// How long a program whose output ended may take to exit before it counts as still running.
constexpr std::chrono::milliseconds ExitGrace{500};
// How much of its standard error is kept.
constexpr std::size_t ErrTailBytes = 4096;
// Where programs named without a '/' are looked for, inside the sandbox and out.
constexpr const char* SearchPath = "/usr/local/bin:/usr/bin:/bin";

[[noreturn]] void startFailed(const std::string& what) {
    throw ProgramFault(Kind::StartFailed, what);
}

std::string errnoText(int error) { return std::strerror(error); }

bool isSystemPath(const std::string& path) {
    for (const char* prefix : {"/usr/", "/bin/", "/sbin/", "/lib", "/etc/"}) {
        if (path.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return {};
    return resolved;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether `st` gives user `uid`, of group `uid` as the sandbox runs it, the owner's permission
// `ownerBit` (S_IRUSR or S_IXUSR) through the bits that apply to it.
bool permits(const struct stat& st, uid_t uid, mode_t ownerBit) {
    if (st.st_uid == uid) return (st.st_mode & ownerBit) != 0;
    if (st.st_gid == uid) return (st.st_mode & (ownerBit >> 3)) != 0;
    return (st.st_mode & (ownerBit >> 6)) != 0;
}

// Why user `uid` cannot read the file at the absolute, canonical `path` (a directory above it
// it cannot search, or the file itself), or empty when it can.
std::string unreadableBy(const std::string& path, uid_t uid) {
    struct stat st {};
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
        if (stat(directory.c_str(), &st) == 0 && !permits(st, uid, S_IXUSR)) {
            return directory + " cannot be searched";
        }
    }
    if (stat(path.c_str(), &st) == 0 && !permits(st, uid, S_IRUSR)) return path + " cannot be read";
    return {};
}

// The program of a word without a '/', looked up in SearchPath; the word itself otherwise.
std::string resolveProgram(const std::string& word) {
    if (word.find('/') != std::string::npos) return word;
    std::istringstream dirs(SearchPath);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + word;
        if (access(candidate.c_str(), X_OK) == 0 && isRegularFile(candidate)) return candidate;
    }
    return {};
}

// The number of processes `uid` has now, from /proc.
std::uint64_t processesOf(uid_t uid) {
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    std::uint64_t count = 0;
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        struct stat st {};
        if (fstatat(dirfd(proc), entry->d_name, &st, 0) == 0 && st.st_uid == uid) ++count;
    }
    closedir(proc);
    return count;
}

// The CPU time of `root` and of every process under it, with the children each waited for, as
// /proc counts it (in clock ticks); zero when it does not run.
std::chrono::nanoseconds treeCpuTime(pid_t root) {
    if (root <= 0) return std::chrono::nanoseconds{0};
    std::uint64_t ticks = 0;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const std::string dir = "/proc/" + std::to_string(pending.back());
        pending.pop_back();
        // A process that ends while it is read fails the read (ESRCH): it counts no more.
        std::ifstream statFile(dir + "/stat");
        std::string stat;
        std::getline(statFile, stat);
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string skipped;
        for (int i = 0; i < 11 && fields >> skipped; ++i) {  // state to cmajflt
        }
        std::uint64_t user = 0, system = 0, childUser = 0, childSystem = 0;
        fields >> user >> system >> childUser >> childSystem;
        ticks += user + system + childUser + childSystem;
        DIR* tasks = opendir((dir + "/task").c_str());
        if (!tasks) continue;
        while (const dirent* task = readdir(tasks)) {
            if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
            std::ifstream children(dir + "/task/" + task->d_name + "/children");
            for (long child; children >> child;) pending.push_back(static_cast<pid_t>(child));
        }
        closedir(tasks);
    }
    const auto perSecond = static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
    return std::chrono::nanoseconds{ticks * 1'000'000'000 / (perSecond ? perSecond : 100)};
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGKILL: return "SIGKILL";
        case SIGTERM: return "SIGTERM";
        case SIGXCPU: return "SIGXCPU";
        case SIGXFSZ: return "SIGXFSZ";
        case SIGPIPE: return "SIGPIPE";
        default: return nullptr;
    }
}

std::string describeSignal(int sig) {
    const char* name = signalName(sig);
    std::string text = name ? name : "signal " + std::to_string(sig);
    if (const char* what = strsignal(sig)) text += std::string(" (") + what + ")";
    return text;
}

// The sandbox's options before the program: what it sees and what it shares. `directory` is
// the robot's own directory, or empty.
std::vector<std::string> sandboxArguments(const std::string& bwrap, const std::string& directory,
                                          std::uint64_t tmpBytes) {
    std::vector<std::string> args{bwrap,           "--unshare-all", "--die-with-parent",
                                  "--new-session", "--hostname",    "quarlow-robot",
                                  "--ro-bind",     "/usr",          "/usr"};
    // Top-level system directories: merged into /usr (symlinks) on Debian, or bound as they are.
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        struct stat st {};
        if (lstat(top, &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = readlink(top, target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            args.insert(args.end(), {"--symlink", target, top});
        } else if (S_ISDIR(st.st_mode)) {
            args.insert(args.end(), {"--ro-bind", top, top});
        }
    }
    // From /etc only what loading programs needs.
    for (const char* file : {"/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d",
                             "/etc/alternatives", "/etc/localtime"}) {
        args.insert(args.end(), {"--ro-bind-try", file, file});
    }
    args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--size",
                             std::to_string(tmpBytes), "--tmpfs", "/tmp"});
    if (!directory.empty()) args.insert(args.end(), {"--ro-bind", directory, directory});
    args.insert(args.end(), {"--chdir", directory.empty() ? "/tmp" : directory});
    args.insert(args.end(), {"--info-fd", "3"});
    return args;
}

// The child's part of a start: everything is prepared before fork, after it only
// async-signal-safe calls.
[[noreturn]] void childExec(const LaunchPlan& launch, const SandboxGroup* group, char* const* argv,
                            char* const* envp, int in, int out, int err, int info, int status,
                            pid_t parent) {
    const auto fail = [status] {
        const int error = errno;
        [[maybe_unused]] const ssize_t n = write(status, &error, sizeof error);
        _exit(127);
    };
    // Into its group first, so that everything it starts is counted there.
    if (group && !group->joinHere()) fail();
    if (launch.ownSession) setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    // Each source first moves above 10, so that no dup2 onto 0 to 3 overwrites another.
    const auto high = [](int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 10); };
    const int sources[] = {high(in), high(out), high(err), high(info)};
    status = high(status);
    for (int target = 0; target < 4; ++target) {
        if (sources[target] >= 0) dup2(sources[target], target);
    }
    // Everything else closes at exec, the status pipe included (its end tells exec worked).
    syscall(SYS_close_range, info >= 0 ? 4u : 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
    for (const auto& [resource, value] : launch.resourceLimits) {
        const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
        setrlimit(resource, &limit);
    }
    if (launch.runAs != 0) {
        if (setgroups(0, nullptr) != 0 || setgid(launch.runAs) != 0 || setuid(launch.runAs) != 0)
            fail();
    }
    if (!launch.chdirTo.empty() && chdir(launch.chdirTo.c_str()) != 0) fail();
    execve(launch.program.c_str(), argv, envp);
    fail();
    _exit(127);
}

// The user of its own a sandbox started as root gets when no group bounds its processes: one
// per sandbox of this process, and apart from every other process's.
uid_t ownUser() {
    static std::atomic<unsigned> sequence{0};
    const auto pid = static_cast<unsigned>(getpid()) & 0x3FFFFFu;  // pids stay below 2^22
    return OwnUsersFrom + ((pid << 8) | (sequence++ & 0xFFu));
}

// What this machine gives the start of `setup`.
LaunchHost hostFor(const ProgramSetup& setup, bool groupHoldsProcesses) {
    LaunchHost host;
    host.euid = geteuid();
    host.groupHoldsProcesses = groupHoldsProcesses;
    if (setup.sandboxed) host.bwrap = resolveProgram("bwrap");
    uid_t runAs = host.euid;
    if (setup.sandboxed && host.euid == 0) {
        if (!groupHoldsProcesses) host.ownUser = ownUser();
        runAs = host.ownUser != 0 ? host.ownUser : Nobody;
    }
    if (!groupHoldsProcesses) host.userProcesses = processesOf(runAs);
    return host;
}

// From the first start on, a write to a pipe without a reader fails with EPIPE here, unless the
// process chose what SIGPIPE does itself. The programs get the signal's default back before
// they run (childExec).
void ignoreBrokenPipes() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        (current.sa_flags & SA_SIGINFO) == 0) {
        signal(SIGPIPE, SIG_IGN);
    }
}

// A pipe whose ends close at exec; throws StartFailed naming `what` when there is none.
FdPair makePipe(const char* what) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) startFailed(std::string("could not be given ") + what + ": " +
                                                 errnoText(errno));
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

std::string probeSandbox() {
    const std::string bwrap = resolveProgram("bwrap");
    if (bwrap.empty())
        return "bubblewrap (bwrap) is not installed (Debian: apt-get install bubblewrap)";
    const std::string truth = resolveProgram("true");
    if (truth.empty()) return "no 'true' program to probe the sandbox with";
    ProgramSetup setup;
    setup.name = "Probe";
    setup.command = {truth};
    setup.limits.startup = std::chrono::milliseconds{10'000};
    try {
        ProgramProcess probe(setup);
        probe.receive(ProgramProcess::Clock::now() + setup.limits.startup, "the probe's end");
    } catch (const ProgramFault& fault) {
        if (fault.kind() == Kind::Exited && fault.detail().rfind("exited with status 0", 0) == 0) {
            return {};
        }
        return "bubblewrap cannot start a sandbox here: " + fault.detail();
    }
    return "bubblewrap's probe wrote a line it should not have";
}

}  // namespace

ProgramSetup parseProgramOption(std::string_view text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        throw std::invalid_argument("'" + std::string(text) + "' is not NAME=COMMAND");
    }
    ProgramSetup setup;
    setup.name = std::string(text.substr(0, eq));
    if (const std::string problem = StrategyRegistry::nameProblem(setup.name); !problem.empty()) {
        throw std::invalid_argument("program name '" + setup.name + "': " + problem);
    }
    try {
        setup.command = splitCommand(text.substr(eq + 1));
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument("the command of program " + setup.name + ": " + e.what());
    }
    return setup;
}

const std::string& sandboxProblem() {
    static const std::string problem = probeSandbox();
    return problem;
}

const std::string& sandboxGroupProblem() {
    static const std::string problem = [] {
        const GroupSupport& support = SandboxGroup::support();
        if (support.processes && support.memory && support.cpu) return std::string();
        std::string missing;
        for (const auto& [held, what] : {std::pair{support.processes, "processes"},
                                         std::pair{support.memory, "memory"},
                                         std::pair{support.cpu, "CPU time"}}) {
            if (!held) missing += (missing.empty() ? "" : ", ") + std::string(what);
        }
        return "no control group of its own bounds a sandbox's " + missing + " (" + support.how +
               ")";
    }();
    return problem;
}

const std::vector<std::string>& programEnvironment() {
    static const std::vector<std::string> environment{
        std::string("PATH=") + SearchPath, "HOME=/tmp",         "TMPDIR=/tmp", "LANG=C.UTF-8",
        "PYTHONDONTWRITEBYTECODE=1",       "QUARLOW_PROTOCOL=1"};
    return environment;
}

namespace {

bool runsPython(const std::vector<std::string>& command) {
    return std::any_of(command.begin(), command.end(), [](const std::string& word) {
        const std::string name = word.substr(word.rfind('/') + 1);
        return name.rfind("python", 0) == 0 ||
               (name.size() > 3 && name.compare(name.size() - 3, 3, ".py") == 0);
    });
}

// As root the sandbox runs as another user, who must reach every file of the command that is
// not the system's; bubblewrap would only say it cannot find the path.
void refuseUnreadable(const std::vector<std::string>& words, uid_t runAs) {
    for (const std::string& word : words) {
        if (word.empty() || word[0] != '/' || isSystemPath(word) || !isRegularFile(word)) continue;
        const std::string why = unreadableBy(word, runAs);
        if (why.empty()) continue;
        startFailed("cannot be sandboxed: it runs as user " + std::to_string(runAs) +
                    " when the arena runs as root, and for that user " + why +
                    "; give others read access to the robot's files and search access to its "
                    "directories (chmod o+rx), or put the robot where they have it");
    }
}

}  // namespace

LaunchPlan planLaunch(const ProgramSetup& setup, const LaunchHost& host) {
    if (setup.command.empty()) startFailed("has no command");
    LaunchPlan plan;
    // Words naming existing files become absolute; the first such file outside the system
    // (or the program itself, when it is one) gives the robot its directory.
    std::vector<std::string> words = setup.command;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i == 0 && words[0].find('/') == std::string::npos) continue;
        if (!isRegularFile(words[i])) continue;
        const std::string path = canonical(words[i]);
        if (path.empty()) continue;
        words[i] = path;
        if (plan.directory.empty() && !isSystemPath(path)) {
            plan.directory = path.substr(0, path.rfind('/'));
            if (plan.directory.empty()) plan.directory = "/";
        }
    }
    if (setup.sandboxed) {
        if (host.bwrap.empty()) {
            startFailed("cannot be sandboxed: bubblewrap (bwrap) is not installed");
        }
        if (host.euid == 0) refuseUnreadable(words, host.ownUser != 0 ? host.ownUser : Nobody);
        plan.argv = sandboxArguments(host.bwrap, plan.directory, setup.limits.tmpBytes);
        plan.program = plan.argv[0];
        plan.argv.push_back("--");
        plan.argv.insert(plan.argv.end(), words.begin(), words.end());
        if (host.euid == 0) plan.runAs = host.ownUser != 0 ? host.ownUser : Nobody;
    } else {
        plan.program = resolveProgram(words[0]);
        if (plan.program.empty()) startFailed("names a program not found: " + words[0]);
        plan.argv = words;
        plan.chdirTo = plan.directory.empty() ? "/tmp" : plan.directory;
        plan.ownSession = true;
    }
    plan.environment = programEnvironment();
    const ProgramLimits& limits = setup.limits;
    plan.resourceLimits = {{RLIMIT_AS, limits.memoryBytes},
                           {RLIMIT_CPU, limits.cpuSeconds},
                           {RLIMIT_FSIZE, limits.fileBytes},
                           {RLIMIT_NOFILE, limits.openFiles},
                           {RLIMIT_CORE, 0}};
    // The kernel counts processes per user; a group of its own counts the sandbox's alone.
    if (!host.groupHoldsProcesses) {
        plan.resourceLimits.emplace_back(RLIMIT_NPROC, limits.processes + host.userProcesses);
    }
    return plan;
}

ProgramProcess::ProgramProcess(const ProgramSetup& setup)
    : limits_(setup.limits), sandboxed_(setup.sandboxed), python_(runsPython(setup.command)) {
    if (setup.ownGroup) {
        group_ = SandboxGroup::make({limits_.processes, limits_.sandboxMemoryBytes});
    }
    const bool groupHoldsProcesses = group_ && SandboxGroup::support().processes;
    const LaunchPlan plan = planLaunch(setup, hostFor(setup, groupHoldsProcesses));
    directory_ = plan.directory;
    start(plan);
}

void ProgramProcess::start(const LaunchPlan& plan) {
    std::vector<std::string> words = plan.argv;
    std::vector<char*> argv;
    for (std::string& arg : words) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = plan.environment;
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Its input, output and error are pipes, each close-on-exec here. A write to a program
    // that stopped reading fails with EPIPE instead of killing this process (a pipe's write
    // costs less than a socket's sendmsg with MSG_NOSIGNAL).
    ignoreBrokenPipes();
    FdPair input = makePipe("an input");
    FdPair output = makePipe("an output");
    FdPair error = makePipe("an error output");
    FdPair status = makePipe("a status pipe");
    FdPair info = sandboxed_ ? makePipe("a sandbox report") : FdPair{};
    // bwrap ends without waiting for the sandbox's first process, which would be orphaned to
    // whichever ancestor adopts orphans and never be waited for (the arena's parent waits only
    // for its game processes): this process adopts it instead, and reaps it. Not inherited by
    // fork, so set by each process that starts programs.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t parent = getpid();
    child_ = fork();
    if (child_ < 0) startFailed("could not be forked: " + errnoText(errno));
    if (child_ == 0) {
        childExec(plan, group_.get(), argv.data(), envp.data(), input.read.get(),
                  output.write.get(), error.write.get(), info.write.get(), status.write.get(),
                  parent);
    }
    toChild_ = std::move(input.write);
    fromChild_ = std::move(output.read);
    errFromChild_ = std::move(error.read);
    infoFd_ = std::move(info.read);
    fcntl(toChild_.get(), F_SETFL, O_NONBLOCK);
    fcntl(errFromChild_.get(), F_SETFL, O_NONBLOCK);
    if (infoFd_) fcntl(infoFd_.get(), F_SETFL, O_NONBLOCK);
    pidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, child_, 0)));
    // The child's ends go now, so that the status pipe ends with the exec.
    input.read.reset();
    output.write.reset();
    error.write.reset();
    info.write.reset();
    status.write.reset();
    int failure = 0;
    ssize_t n;
    while ((n = read(status.read.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof failure)) {
        kill();
        startFailed("could not be run (" + plan.program + "): " + errnoText(failure));
    }
    if (!sandboxed_) robotPid_ = child_;
}

ProgramProcess::~ProgramProcess() { kill(); }

void ProgramProcess::kill() {
    if (reaped_ || child_ <= 0) return;
    if (sandboxed_) {
        // The sandbox's first process takes every other one with it when it dies, and it has
        // died only once they all have: so the program is gone when its end is seen.
        if (reaperPid_ < 0) findRobotPid();
        if (reaperFd_) {
            syscall(SYS_pidfd_send_signal, reaperFd_.get(), SIGKILL, nullptr, 0u);
            pollfd fd{reaperFd_.get(), POLLIN, 0};
            poll(&fd, 1, 2000);
        }
    } else {
        ::kill(-child_, SIGKILL);  // the plain program leads its own process group
    }
    if (group_) group_->killAll();  // whatever escaped its session or process group too
    ::kill(child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    reapSandboxInit();
}

void ProgramProcess::reapSandboxInit() {
    // bwrap does not wait for the sandbox's first process; when bwrap ends first, that process
    // is orphaned to the nearest subreaper, which is this process in the arena's games.
    if (!reaperFd_) return;
    siginfo_t info{};
    while (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(reaperFd_.get()), &info,
                  WEXITED) < 0 && errno == EINTR) {
    }
    reaperFd_.reset();
}

void ProgramProcess::drainStderr(Clock::time_point until) {
    char buffer[4096];
    ssize_t n;
    std::size_t drained = 0;
    while (drained < ErrDrainBytes && (n = read(errFromChild_.get(), buffer, sizeof buffer)) > 0) {
        drained += static_cast<std::size_t>(n);
        errTail_.append(buffer, static_cast<std::size_t>(n));
        callStderr_.add({buffer, static_cast<std::size_t>(n)});
        if (tap_) tap_({buffer, static_cast<std::size_t>(n)});
        if (errTail_.size() > 2 * ErrTailBytes) errTail_.erase(0, errTail_.size() - ErrTailBytes);
        if (Clock::now() >= until) break;
    }
}

std::string ProgramProcess::limitNote(std::string_view waitingFor) const {
    if (waitingFor != "greeting") {
        return " (its limit is " + std::to_string(limits_.call.count()) +
               " ms a call, set by --program-call)";
    }
    return " (its limit is " + std::to_string(limits_.startup.count()) +
           " ms from its start, set by --program-startup; a program must flush its output after "
           "each line" +
           (python_ ? std::string(": print(..., flush=True), or run it with python3 -u") : "") +
           ")";
}

CallStderrText ProgramProcess::takeStderr() {
    // What it wrote before its reply is in the pipe by now; a moment bounds a flood's share.
    if (errFromChild_) drainStderr(Clock::now() + std::chrono::milliseconds{1});
    return callStderr_.take();
}

std::string ProgramProcess::lastWords() const {
    std::string tail = errTail_;
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
    if (tail.empty()) return {};
    const std::size_t start = tail.rfind('\n');
    std::string line = start == std::string::npos ? tail : tail.substr(start + 1);
    return "; its standard error ended with \"" + shownText(line, 200) + "\"";
}

void ProgramProcess::ended(std::string_view waitingFor) {
    // Its output has ended: it exits, or it closed its output and runs on.
    int status = 0;
    pid_t done = 0;
    const auto giveUp = Clock::now() + ExitGrace;
    while ((done = waitpid(child_, &status, WNOHANG)) == 0 && Clock::now() < giveUp) {
        pollfd fds[2] = {{pidfd_.get(), POLLIN, 0}, {errFromChild_.get(), POLLIN, 0}};
        poll(fds, pidfd_ ? 2 : 0, pidfd_ ? 50 : 0);
        drainStderr(giveUp);
        if (!pidfd_) std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    drainStderr(giveUp);
    const std::string when = " " + std::string(waitingFor);
    if (done == child_) {
        reaped_ = true;
        if (sandboxed_ && reaperPid_ < 0) findRobotPid();
        if (group_) group_->killAll();
        reapSandboxInit();
        if (WIFSIGNALED(status)) {
            throw ProgramFault(Kind::Crashed,
                               "crashed: " + describeSignal(WTERMSIG(status)) + when + lastWords());
        }
        const int code = WEXITSTATUS(status);
        // bwrap reports a program ended by a signal as 128 plus the signal.
        if (sandboxed_ && code > 128 && code < 128 + NSIG) {
            throw ProgramFault(Kind::Crashed,
                               "crashed: " + describeSignal(code - 128) + when + lastWords());
        }
        throw ProgramFault(Kind::Exited,
                           "exited with status " + std::to_string(code) + when + lastWords());
    }
    kill();
    throw ProgramFault(Kind::ClosedOutput, "closed its standard output" + when + lastWords());
}

void ProgramProcess::send(std::string_view line, Clock::time_point deadline,
                          std::string_view waitingFor) {
    // The line and its newline in one write, without a copy of the line.
    char newline = '\n';
    iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&newline, 1}};
    std::size_t sent = 0;
    while (sent < line.size() + 1) {
        const std::size_t first = std::min(sent, line.size());
        parts[0] = {const_cast<char*>(line.data()) + first, line.size() - first};
        const ssize_t n = sent < line.size() ? ::writev(toChild_.get(), parts, 2)
                                             : ::writev(toChild_.get(), parts + 1, 1);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            ended("instead of reading " + std::string(waitingFor));
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            kill();
            throw ProgramFault(Kind::TimedOut, "stopped reading its input before " +
                                                   std::string(waitingFor) + lastWords());
        }
        pollfd fd{toChild_.get(), POLLOUT, 0};
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        poll(&fd, 1, static_cast<int>(std::min<long long>(ms, INT_MAX)));
    }
}

std::string_view ProgramProcess::unreadOutput() {
    pollfd fd{fromChild_.get(), POLLIN, 0};
    if (input_.empty() && poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0) {
        char buffer[4096];
        const ssize_t n = read(fromChild_.get(), buffer, sizeof buffer);
        if (n > 0) input_.append(buffer, static_cast<std::size_t>(n));
    }
    return input_;
}

std::string ProgramProcess::receive(Clock::time_point deadline, std::string_view waitingFor) {
    char buffer[65536];
    while (true) {
        const std::size_t newline = input_.find('\n', scanned_);
        if (newline != std::string::npos) {
            std::string line = input_.substr(0, newline);
            input_.erase(0, newline + 1);
            scanned_ = 0;
            if (robotPid_ < 0 && reaperPid_ < 0) findRobotPid();
            return line;
        }
        scanned_ = input_.size();
        if (input_.size() > limits_.lineBytes) {
            kill();
            throw ProgramFault(Kind::LineTooLong, "wrote a line longer than " +
                                                      std::to_string(limits_.lineBytes) +
                                                      " bytes for " + std::string(waitingFor));
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            // In the sandbox bwrap holds its output too, so a program that closed it shows no
            // end of output: its own descriptor tells.
            const bool outputClosed = outputGone();
            kill();
            drainStderr(Clock::now());
            if (outputClosed) {
                throw ProgramFault(Kind::ClosedOutput,
                                   "closed its standard output instead of its " +
                                       std::string(waitingFor) + lastWords());
            }
            throw ProgramFault(Kind::TimedOut, "sent no " + std::string(waitingFor) + " in time" +
                                                   limitNote(waitingFor) + lastWords());
        }
        pollfd fds[2] = {{fromChild_.get(), POLLIN, 0}, {errFromChild_.get(), POLLIN, 0}};
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1'000'000'000), ns % 1'000'000'000};
        if (ppoll(fds, 2, &wait, nullptr) < 0 && errno != EINTR) {
            startFailed("could not be waited for: " + errnoText(errno));
        }
        if (fds[1].revents != 0) drainStderr(deadline);
        if (fds[0].revents == 0) continue;
        const ssize_t n = read(fromChild_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ended("instead of its " + std::string(waitingFor));
        input_.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ProgramProcess::outputGone() const {
    if (robotPid_ <= 0) return false;
    char target[64];
    const std::string fd = "/proc/" + std::to_string(robotPid_) + "/fd/1";
    return readlink(fd.c_str(), target, sizeof target) < 0 && errno == ENOENT;
}

void ProgramProcess::findRobotPid() {
    if (!sandboxed_) return;
    // bwrap writes {"child-pid": N, ...} once the sandbox stands; N is the sandbox's first
    // process, whose only child is the robot program.
    char buffer[1024];
    ssize_t n;
    while (infoFd_ && (n = read(infoFd_.get(), buffer, sizeof buffer)) > 0) {
        info_.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t key = info_.find("\"child-pid\"");
    const std::size_t digits =
        key == std::string::npos ? key : info_.find_first_of("0123456789", key);
    const std::size_t end =
        digits == std::string::npos ? digits : info_.find_first_of(",}", digits);
    if (end == std::string::npos) return;
    infoFd_.reset();
    reaperPid_ = static_cast<pid_t>(std::strtol(info_.c_str() + digits, nullptr, 10));
    // It cannot be another process yet: nobody waits for it before bwrap has ended, and this
    // process, which waits for bwrap, has not.
    reaperFd_.reset(static_cast<int>(syscall(SYS_pidfd_open, reaperPid_, 0)));
    std::ifstream children("/proc/" + std::to_string(reaperPid_) + "/task/" +
                           std::to_string(reaperPid_) + "/children");
    long robot = 0;
    if (children >> robot && robot > 0) robotPid_ = static_cast<pid_t>(robot);
}

std::chrono::nanoseconds ProgramProcess::cpuTime() {
    if (group_ && SandboxGroup::support().cpu) return group_->cpuTime();
    // Without a group: the sandbox's first process and everything under it, which holds every
    // process of the sandbox that still runs and, through the waited-for children's times, those
    // that ended.
    if (sandboxed_ && reaperPid_ < 0) findRobotPid();
    return treeCpuTime(sandboxed_ ? reaperPid_ : child_);
}

}  // namespace quarlow
