// ProgramProcess: one running robot program and the lines it exchanges with the game. It
// starts the program (inside the bubblewrap sandbox, or plainly when the setup says so) with an
// empty environment but for the protocol's variables, limits on memory, CPU time, processes,
// file size and open files, its own session, and the guarantee that it dies with the thread
// that started it. Lines go to its standard input and come from its standard output, each
// within a deadline; its standard error is kept only as its last line, for the fault messages.
// Owned by one ProgramSeat; used by one thread at a time. The destructor kills the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarlow {

// What a robot program may use. The times of the protocol, then the sandbox's resource limits.
struct ProgramLimits {
    std::chrono::milliseconds startup{10'000};           // from start to its greeting
    std::chrono::milliseconds call{2'000};               // from a request to its reply
    std::chrono::milliseconds cpuPerGame{20'000};        // CPU time within one game
    std::size_t lineBytes = 64 * 1024;                   // longest line it may write
    std::uint64_t memoryBytes = std::uint64_t{1} << 30;  // address space
    std::uint64_t cpuSeconds = 3600;                     // CPU time over the process's life
    std::uint64_t processes = 64;         // processes it may add to those its user already has
    std::uint64_t fileBytes = 16u << 20;  // largest file it may write
    std::uint64_t openFiles = 64;
};

// A robot program as the user named it.
struct ProgramSetup {
    std::string name;                  // the strategy name it plays under
    std::vector<std::string> command;  // program and arguments, never empty
    bool sandboxed = true;             // false only on the user's explicit request
    ProgramLimits limits;
};

// The words of `text` as a POSIX shell splits a simple command, without running one: blanks
// separate words; '...' keeps everything literally; "..." keeps everything but \" \\ \$ \`
// and \newline, which lose their backslash; a backslash outside quotes keeps the next
// character. No expansion of any kind. Throws std::invalid_argument for an unterminated quote
// or escape, or when there is no word.
std::vector<std::string> splitCommand(std::string_view text);

// "NAME=COMMAND" as a ProgramSetup (sandboxed, default limits). Throws std::invalid_argument
// when there is no '=', the name cannot name a strategy, or the command has no word.
ProgramSetup parseProgramOption(std::string_view text);

// Empty when the sandbox can start robot programs here; otherwise why not (no bwrap on PATH,
// user namespaces refused, ...). Probed once per process.
const std::string& sandboxProblem();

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

    // CPU time the robot program has used so far (its own process, all its threads).
    std::chrono::nanoseconds cpuTime();
    // Kills the program and everything it started; idempotent.
    void kill();

    pid_t pid() const { return child_; }
    // The robot program's process id in this process's namespace, once known (after the
    // first line it wrote); -1 before.
    pid_t robotPid() const { return robotPid_; }
    const std::string& directory() const { return directory_; }

private:
    [[noreturn]] void ended(std::string_view waitingFor);
    void drainStderr();
    void findRobotPid();
    // Whether the robot program no longer has a standard output.
    bool outputGone() const;
    std::string lastWords() const;

    ProgramLimits limits_;
    bool sandboxed_;
    std::string directory_;  // the robot's own directory, read-only in the sandbox; or empty
    pid_t child_ = -1;       // the process started: bwrap, or the program itself
    int pidfd_ = -1;         // of child_, to wait for its end with a timeout
    pid_t robotPid_ = -1;
    pid_t reaperPid_ = -1;  // the sandbox's first process
    std::string info_;      // what bwrap reported of the sandbox so far
    int infoFd_ = -1;       // bwrap's report of the sandbox, read once
    int toChild_ = -1;
    int fromChild_ = -1;
    int errFromChild_ = -1;
    bool cpuClockKnown_ = false;
    clockid_t cpuClock_{};
    std::string input_;        // bytes read from its output, not yet returned as a line
    std::size_t scanned_ = 0;  // bytes of input_ known to hold no newline
    std::string errTail_;      // the end of what it wrote to its standard error
    bool reaped_ = false;
};

}  // namespace quarlow
