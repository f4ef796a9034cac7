#include "ProgramProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ProgramFault.h"
#include "StrategyRegistry.h"

namespace quarlow {

namespace {

using Kind = ProgramFault::Kind;

// The unprivileged user a sandboxed robot runs as when the game runs as root.
constexpr uid_t Nobody = 65534;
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

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The sandbox's options before the program: what it sees and what it shares. `directory` is
// the robot's own directory, or empty.
std::vector<std::string> sandboxArguments(const std::string& bwrap, const std::string& directory) {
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
    args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
    if (!directory.empty()) args.insert(args.end(), {"--ro-bind", directory, directory});
    args.insert(args.end(), {"--chdir", directory.empty() ? "/tmp" : directory});
    args.insert(args.end(), {"--info-fd", "3"});
    return args;
}

// Everything the child needs, prepared before fork: after it only async-signal-safe calls.
struct Launch {
    std::string program;  // the file to execute
    std::vector<std::string> argv;
    std::string chdirTo;  // for a plain launch
    uid_t dropTo = 0;     // 0: keep the user
    std::vector<std::pair<int, rlim_t>> limits;
};

[[noreturn]] void childExec(const Launch& launch, char* const* argv, char* const* envp, int in,
                            int out, int err, int info, int status, pid_t parent) {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    // Each source first moves above 10, so that no dup2 onto 0 to 3 overwrites another.
    const auto high = [](int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 10); };
    const int sources[] = {high(in), high(out), high(err), high(info)};
    const int statusFd = high(status);
    for (int target = 0; target < 4; ++target) {
        if (sources[target] >= 0) dup2(sources[target], target);
    }
    // Everything else closes at exec, the status pipe included (its end tells exec worked).
    syscall(SYS_close_range, info >= 0 ? 4u : 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
    for (const auto& [resource, value] : launch.limits) {
        const rlimit limit{value, value};
        setrlimit(resource, &limit);
    }
    if (launch.dropTo != 0) {
        if (setgroups(0, nullptr) != 0 || setgid(launch.dropTo) != 0 ||
            setuid(launch.dropTo) != 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t n = write(statusFd, &error, sizeof error);
            _exit(127);
        }
    }
    if (!launch.chdirTo.empty() && chdir(launch.chdirTo.c_str()) != 0) {
        const int error = errno;
        [[maybe_unused]] const ssize_t n = write(statusFd, &error, sizeof error);
        _exit(127);
    }
    execve(launch.program.c_str(), argv, envp);
    const int error = errno;
    [[maybe_unused]] const ssize_t n = write(statusFd, &error, sizeof error);
    _exit(127);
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

std::vector<std::string> splitCommand(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (++i >= text.size()) throw std::invalid_argument("a trailing backslash");
            if (text[i] != '\n') word += text[i];
        } else if (c == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) throw std::invalid_argument("an unterminated '");
            word += text.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) throw std::invalid_argument("an unterminated \"");
                if (text[i] == '"') break;
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::string_view("\"\\$`\n").find(text[i + 1]) != std::string_view::npos) {
                    ++i;
                    if (text[i] != '\n') word += text[i];
                } else {
                    word += text[i];
                }
            }
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(std::move(word));
    if (words.empty()) throw std::invalid_argument("no command");
    return words;
}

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

const std::vector<std::string>& programEnvironment() {
    static const std::vector<std::string> environment{
        std::string("PATH=") + SearchPath, "HOME=/tmp",         "TMPDIR=/tmp", "LANG=C.UTF-8",
        "PYTHONDONTWRITEBYTECODE=1",       "QUARLOW_PROTOCOL=1"};
    return environment;
}

ProgramProcess::ProgramProcess(const ProgramSetup& setup)
    : limits_(setup.limits), sandboxed_(setup.sandboxed) {
    if (setup.command.empty()) startFailed("has no command");
    Launch launch;
    // Words naming existing files become absolute; the first such file outside the system
    // (or the program itself, when it is one) gives the robot its directory.
    std::vector<std::string> words = setup.command;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i == 0 && words[0].find('/') == std::string::npos) continue;
        if (!isRegularFile(words[i])) continue;
        const std::string path = canonical(words[i]);
        if (path.empty()) continue;
        words[i] = path;
        if (directory_.empty() && !isSystemPath(path)) {
            directory_ = path.substr(0, path.rfind('/'));
            if (directory_.empty()) directory_ = "/";
        }
    }
    const uid_t runAs = sandboxed_ && geteuid() == 0 ? Nobody : geteuid();
    if (sandboxed_) {
        const std::string bwrap = resolveProgram("bwrap");
        if (bwrap.empty()) startFailed("cannot be sandboxed: bubblewrap (bwrap) is not installed");
        launch.argv = sandboxArguments(bwrap, directory_);
        launch.program = launch.argv[0];
        launch.argv.push_back("--");
        launch.argv.insert(launch.argv.end(), words.begin(), words.end());
        if (runAs != geteuid()) launch.dropTo = runAs;
    } else {
        launch.program = resolveProgram(words[0]);
        if (launch.program.empty()) startFailed("names a program not found: " + words[0]);
        launch.argv = words;
        launch.chdirTo = directory_.empty() ? "/tmp" : directory_;
    }
    launch.limits = {{RLIMIT_AS, static_cast<rlim_t>(limits_.memoryBytes)},
                     {RLIMIT_CPU, static_cast<rlim_t>(limits_.cpuSeconds)},
                     {RLIMIT_NPROC, static_cast<rlim_t>(limits_.processes + processesOf(runAs))},
                     {RLIMIT_FSIZE, static_cast<rlim_t>(limits_.fileBytes)},
                     {RLIMIT_NOFILE, static_cast<rlim_t>(limits_.openFiles)},
                     {RLIMIT_CORE, 0}};

    std::vector<char*> argv;
    for (std::string& arg : launch.argv) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = programEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Its input is a socket, so that writing to a program that stopped reading raises no
    // SIGPIPE; its output and error are pipes. Every descriptor is close-on-exec here.
    int inPair[2];
    int outPipe[2];
    int errPipe[2];
    int infoPipe[2] = {-1, -1};
    int statusPipe[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inPair) != 0) {
        startFailed("could not be given an input: " + errnoText(errno));
    }
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 ||
        pipe2(statusPipe, O_CLOEXEC) != 0 || (sandboxed_ && pipe2(infoPipe, O_CLOEXEC) != 0)) {
        startFailed("could not be given an output: " + errnoText(errno));
    }
    const pid_t parent = getpid();
    child_ = fork();
    if (child_ < 0) startFailed("could not be forked: " + errnoText(errno));
    if (child_ == 0) {
        childExec(launch, argv.data(), envp.data(), inPair[1], outPipe[1], errPipe[1], infoPipe[1],
                  statusPipe[1], parent);
    }
    close(inPair[1]);
    close(outPipe[1]);
    close(errPipe[1]);
    close(statusPipe[1]);
    if (infoPipe[1] >= 0) close(infoPipe[1]);
    toChild_ = inPair[0];
    fromChild_ = outPipe[0];
    errFromChild_ = errPipe[0];
    infoFd_ = infoPipe[0];
    fcntl(toChild_, F_SETFL, O_NONBLOCK);
    fcntl(errFromChild_, F_SETFL, O_NONBLOCK);
    if (infoFd_ >= 0) fcntl(infoFd_, F_SETFL, O_NONBLOCK);
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, child_, 0));
    int error = 0;
    ssize_t n;
    while ((n = read(statusPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(statusPipe[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        kill();
        startFailed("could not be run (" + launch.program + "): " + errnoText(error));
    }
    if (!sandboxed_) robotPid_ = child_;
}

ProgramProcess::~ProgramProcess() {
    kill();
    closeFd(toChild_);
    closeFd(fromChild_);
    closeFd(errFromChild_);
    closeFd(infoFd_);
    closeFd(pidfd_);
}

void ProgramProcess::kill() {
    if (reaped_ || child_ <= 0) return;
    if (sandboxed_) {
        // The sandbox's first process takes every other one with it when it dies, and it has
        // died only once they all have: so the program is gone when its end is seen.
        if (reaperPid_ < 0) findRobotPid();
        const int reaper =
            reaperPid_ > 0 ? static_cast<int>(syscall(SYS_pidfd_open, reaperPid_, 0)) : -1;
        if (reaper >= 0) {
            syscall(SYS_pidfd_send_signal, reaper, SIGKILL, nullptr, 0u);
            pollfd fd{reaper, POLLIN, 0};
            poll(&fd, 1, 2000);
            close(reaper);
        }
    } else {
        ::kill(-child_, SIGKILL);  // the plain program leads its own process group
    }
    ::kill(child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

void ProgramProcess::drainStderr() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(errFromChild_, buffer, sizeof buffer)) > 0) {
        errTail_.append(buffer, static_cast<std::size_t>(n));
        if (errTail_.size() > 2 * ErrTailBytes) errTail_.erase(0, errTail_.size() - ErrTailBytes);
    }
}

std::string ProgramProcess::lastWords() const {
    std::string tail = errTail_;
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
    if (tail.empty()) return {};
    const std::size_t start = tail.rfind('\n');
    std::string line = start == std::string::npos ? tail : tail.substr(start + 1);
    if (line.size() > 200) line = line.substr(0, 200) + "...";
    std::string printable;
    for (const char c : line) {
        printable += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
    return "; its standard error ended with \"" + printable + "\"";
}

void ProgramProcess::ended(std::string_view waitingFor) {
    // Its output has ended: it exits, or it closed its output and runs on.
    int status = 0;
    pid_t done = 0;
    const auto giveUp = Clock::now() + ExitGrace;
    while ((done = waitpid(child_, &status, WNOHANG)) == 0 && Clock::now() < giveUp) {
        pollfd fds[2] = {{pidfd_, POLLIN, 0}, {errFromChild_, POLLIN, 0}};
        poll(fds, pidfd_ >= 0 ? 2 : 0, pidfd_ >= 0 ? 50 : 0);
        drainStderr();
        if (pidfd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    drainStderr();
    const std::string when = " " + std::string(waitingFor);
    if (done == child_) {
        reaped_ = true;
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
    // The line and its newline in one message, without a copy of the line.
    char newline = '\n';
    iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&newline, 1}};
    std::size_t sent = 0;
    while (sent < line.size() + 1) {
        const std::size_t first = std::min(sent, line.size());
        parts[0] = {const_cast<char*>(line.data()) + first, line.size() - first};
        msghdr message{};
        message.msg_iov = sent < line.size() ? parts : parts + 1;
        message.msg_iovlen = sent < line.size() ? 2 : 1;
        const ssize_t n = ::sendmsg(toChild_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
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
        pollfd fd{toChild_, POLLOUT, 0};
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        poll(&fd, 1, static_cast<int>(std::min<long long>(ms, INT_MAX)));
    }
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
            drainStderr();
            if (outputClosed) {
                throw ProgramFault(Kind::ClosedOutput,
                                   "closed its standard output instead of its " +
                                       std::string(waitingFor) + lastWords());
            }
            throw ProgramFault(Kind::TimedOut,
                               "sent no " + std::string(waitingFor) + " in time" + lastWords());
        }
        pollfd fds[2] = {{fromChild_, POLLIN, 0}, {errFromChild_, POLLIN, 0}};
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1'000'000'000), ns % 1'000'000'000};
        if (ppoll(fds, 2, &wait, nullptr) < 0 && errno != EINTR) {
            startFailed("could not be waited for: " + errnoText(errno));
        }
        if (fds[1].revents != 0) drainStderr();
        if (fds[0].revents == 0) continue;
        const ssize_t n = read(fromChild_, buffer, sizeof buffer);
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
    while (infoFd_ >= 0 && (n = read(infoFd_, buffer, sizeof buffer)) > 0) {
        info_.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t key = info_.find("\"child-pid\"");
    const std::size_t digits =
        key == std::string::npos ? key : info_.find_first_of("0123456789", key);
    const std::size_t end =
        digits == std::string::npos ? digits : info_.find_first_of(",}", digits);
    if (end == std::string::npos) return;
    closeFd(infoFd_);
    reaperPid_ = static_cast<pid_t>(std::strtol(info_.c_str() + digits, nullptr, 10));
    std::ifstream children("/proc/" + std::to_string(reaperPid_) + "/task/" +
                           std::to_string(reaperPid_) + "/children");
    long robot = 0;
    if (children >> robot && robot > 0) robotPid_ = static_cast<pid_t>(robot);
}

std::chrono::nanoseconds ProgramProcess::cpuTime() {
    if (!cpuClockKnown_) {
        if (robotPid_ <= 0 || clock_getcpuclockid(robotPid_, &cpuClock_) != 0) {
            return std::chrono::nanoseconds{0};
        }
        cpuClockKnown_ = true;
    }
    timespec now{};
    if (clock_gettime(cpuClock_, &now) != 0) return std::chrono::nanoseconds{0};
    return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
}

}  // namespace quarlow
