// ProgramProcess: one running robot program and the lines it exchanges with the game. It
// starts the program (inside the bubblewrap sandbox, or plainly when the setup says so) with an
// empty environment but for the protocol's variables, limits on memory, CPU time, processes,
// file size and open files, its own session, and the guarantee that it dies with the thread
// that started it. Where the machine allows, the sandbox is a control group of its own
// (SandboxGroup), which bounds its processes and memory as a whole and is charged the CPU of
// every process in it. Lines go to its standard input and come from its standard output, each
// within a deadline; its standard error is kept as its last line, for the fault messages, and
// per call within caps (CallStderr), for whoever shows what the program wrote.
// What a start does is planned first (planLaunch), without starting anything.
// Owned by one ProgramSeat; used by one thread at a time. The destructor kills the program and
// reaps every process of it; for that the process that starts programs becomes the subreaper
// of what they leave (PR_SET_CHILD_SUBREAPER). Its input is a pipe, so that process also
// ignores SIGPIPE from its first start on (unless it set SIGPIPE's action itself): a write to
// a program that stopped reading fails with EPIPE, a fault of the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CallStderr.h"
#include "SandboxGroup.h"
#include "ShellWords.h"
#include "UniqueFd.h"

namespace quarlow {

// What a robot program may use. The times of the protocol, then the sandbox's resource limits.
struct ProgramLimits {
    std::chrono::milliseconds startup{10'000};           // from start to its greeting
    std::chrono::milliseconds call{2'000};               // from a request to its reply
    std::chrono::milliseconds cpuPerGame{20'000};        // CPU time within one game
    std::size_t lineBytes = 64 * 1024;                   // longest line it may write
    std::uint64_t memoryBytes = std::uint64_t{1} << 30;  // address space of each process
    std::uint64_t cpuSeconds = 3600;                     // CPU time over the process's life
    // Processes in its sandbox (without a group of its own: more than its user already has).
    std::uint64_t processes = 64;
    std::uint64_t fileBytes = 16u << 20;  // largest file it may write
    std::uint64_t openFiles = 64;
    // Memory of all its processes together, its /tmp included (where a group holds it).
    std::uint64_t sandboxMemoryBytes = std::uint64_t{1} << 30;
    std::uint64_t tmpBytes = 64u << 20;  // size of its private /tmp
};

// A robot program as the user named it.
struct ProgramSetup {
    std::string name;                  // the strategy name it plays under
    std::vector<std::string> command;  // program and arguments, never empty
    bool sandboxed = true;             // false only on the user's explicit request
    // false: no control group of its own even where one can be made, as on a machine without
    // (for tests of what holds there)
    bool ownGroup = true;
    ProgramLimits limits;
};

// "NAME=COMMAND" as a ProgramSetup (sandboxed, default limits). Throws std::invalid_argument
// when there is no '=', the name cannot name a strategy, or the command has no word.
ProgramSetup parseProgramOption(std::string_view text);

// Empty when the sandbox can start robot programs here; otherwise why not (no bwrap on PATH,
// user namespaces refused, ...). Probed once per process.
const std::string& sandboxProblem();

// Empty when each sandbox gets a control group here that bounds its processes and memory and
// counts its CPU; otherwise what is missing. Probed once per process.
const std::string& sandboxGroupProblem();

// What the machine gives a start, as planLaunch needs it; found by the start itself.
struct LaunchHost {
    std::string bwrap;                  // bubblewrap's path, or empty when it is not installed
    uid_t euid = 0;                     // who starts the program
    bool groupHoldsProcesses = false;   // the sandbox's own group bounds its processes
    uid_t ownUser = 0;                  // as root without such a group: its own user; else 0
    std::uint64_t userProcesses = 0;    // processes the user it will run as has already
};

// Everything one start does, worked out before anything starts.
struct LaunchPlan {
    std::string program;                   // the file to execute
    std::vector<std::string> argv;         // bwrap's options and the command, or the command
    std::vector<std::string> environment;  // "NAME=value" each
    std::string directory;  // the robot's own directory, read-only in the sandbox; or empty
    std::string chdirTo;    // where a plain program starts (bwrap changes directory itself)
    uid_t runAs = 0;        // the user it runs as; 0: the starting user's own
    // A plain program leads a session of its own, so that its process group can be killed.
    // bwrap stays in the process group of whoever starts it, which can kill and reap it with
    // its own (the arena's game processes are such groups); bwrap's --new-session gives the
    // program in the sandbox its own session.
    bool ownSession = false;
    std::vector<std::pair<int, std::uint64_t>> resourceLimits;  // setrlimit's resource, value
};

// The start of `setup` on `host`. Throws ProgramFault (StartFailed) when there is no command,
// no bwrap for a sandboxed one, or no program by the name of a plain one.
LaunchPlan planLaunch(const ProgramSetup& setup, const LaunchHost& host);

// The environment every robot program gets, one "NAME=value" each.
const std::vector<std::string>& programEnvironment();

class ProgramProcess {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the program. Throws ProgramFault (StartFailed) when it cannot. Whoever starts
    // the programs of users checks sandboxProblem() first (ProgramSeat does).
    explicit ProgramProcess(const ProgramSetup& setup);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Writes `line` and a newline. Throws ProgramFault when the program stops reading (or
    // ends) or the deadline passes first; `waitingFor` completes the message ("a decide
    // request").
    void send(std::string_view line, Clock::time_point deadline, std::string_view waitingFor);
    // The next line it writes, without its newline. Throws ProgramFault when the deadline
    // passes, the line outgrows the cap, or its output ends first.
    std::string receive(Clock::time_point deadline, std::string_view waitingFor);
    // What it wrote that receive has not returned yet, read without waiting; empty when none.
    std::string_view unreadOutput();

    // What it wrote to its standard error since the last take, read without waiting for more;
    // the next call's begins after it.
    CallStderrText takeStderr();
    // Its standard error is kept within a new game's cap from here on.
    void newGameStderr() { callStderr_.newGame(); }
    // Who is given its standard error as it is read, before the call it belongs to ends, so
    // that what it wrote reaches someone even when that call never ends; empty: nobody.
    using StderrTap = std::function<void(std::string_view bytes)>;
    void tapStderr(StderrTap tap) { tap_ = std::move(tap); }

    // CPU time the robot program has used so far: every process of its sandbox (from its group
    // where it has one of its own, else from /proc, in clock ticks).
    std::chrono::nanoseconds cpuTime();
    // Kills the program and everything it started; idempotent.
    void kill();

    pid_t pid() const { return child_; }
    // The robot program's process id in this process's namespace, once known (after the
    // first line it wrote); -1 before.
    pid_t robotPid() const { return robotPid_; }
    const std::string& directory() const { return directory_; }

private:
    void start(const LaunchPlan& plan);
    [[noreturn]] void ended(std::string_view waitingFor);
    // Reads what its standard error holds, until the pipe is empty, `until` passes or a budget
    // of bytes is read, whichever comes first.
    void drainStderr(Clock::time_point until);
    // Waits for the sandbox's first process, when its end made it a child of this process.
    void reapSandboxInit();
    void findRobotPid();
    // Whether the robot program no longer has a standard output.
    bool outputGone() const;
    std::string lastWords() const;
    // What a time-out of `waitingFor` says of the limit in force and what sets it.
    std::string limitNote(std::string_view waitingFor) const;

    ProgramLimits limits_;
    bool sandboxed_;
    bool python_ = false;  // its command runs Python, whose output is buffered unless flushed
    std::string directory_;  // the robot's own directory, read-only in the sandbox; or empty
    std::unique_ptr<SandboxGroup> group_;  // its own control group, or none
    pid_t child_ = -1;       // the process started: bwrap, or the program itself
    UniqueFd pidfd_;         // of child_, to wait for its end with a timeout
    pid_t robotPid_ = -1;
    pid_t reaperPid_ = -1;  // the sandbox's first process
    UniqueFd reaperFd_;     // its pidfd
    std::string info_;      // what bwrap reported of the sandbox so far
    UniqueFd infoFd_;       // bwrap's report of the sandbox, read once
    UniqueFd toChild_;
    UniqueFd fromChild_;
    UniqueFd errFromChild_;
    std::string input_;        // bytes read from its output, not yet returned as a line
    std::size_t scanned_ = 0;  // bytes of input_ known to hold no newline
    std::string errTail_;      // the end of what it wrote to its standard error
    CallStderr callStderr_;    // what it wrote there, by call
    StderrTap tap_;            // told of every piece of it read; or empty
    bool reaped_ = false;
};

}  // namespace quarlow
