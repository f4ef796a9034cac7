// Running a built program from a test and keeping what it printed: through the shell in a
// directory of the test's own (runShell), or started directly with its descriptors set up as
// the test needs (Process), so that a test can give it a full device, a closed descriptor or a
// pipe without a reader. Each run is bounded in time. Tests only.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "TestText.h"

extern char** environ;

namespace quarlow::testing {

// What a program printed and how it ended.
struct ProgramRun {
    int status = -1;        // exit status, or -1 when the program did not exit normally
    int signal = 0;         // the signal that ended it, or 0
    bool timedOut = false;  // it overran its bound and was killed
    std::string out;
    std::string err;
};

// `text` quoted as one word for the shell.
inline std::string quoted(const std::string& text) {
    std::string word = "'";
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Runs `command` through the shell in `dir` with `input` on standard input (the files stdin,
// stdout and stderr of `dir` hold them), stopped after five minutes (status 124).
inline ProgramRun runShell(const ScratchDir& dir, const std::string& command,
                           const std::string& input = "") {
    std::ofstream(dir / "stdin", std::ios::binary) << input;
    const std::string line = "cd " + quoted(dir.path().string()) + " && timeout 300 " + command +
                             " < stdin > stdout 2> stderr";
    const int rc = std::system(line.c_str());
    ProgramRun run;
    if (WIFEXITED(rc)) run.status = WEXITSTATUS(rc);
    if (WIFSIGNALED(rc)) run.signal = WTERMSIG(rc);
    run.out = readFile(dir / "stdout");
    run.err = readFile(dir / "stderr");
    return run;
}

// Where a started program's standard output goes.
enum class Output {
    Captured,        // a file, read back by wait()
    DevFull,         // /dev/full
    Closed,          // no descriptor 1 at all
    PipeReaderGone,  // a pipe whose read end was closed before the program started
};

struct ProcessSetup {
    Output out = Output::Captured;
    int stderrFd = -1;      // a descriptor for standard error; -1: captured
    bool ownGroup = false;  // start it in a process group of its own, which its pid names
    // What standard input holds; without it, standard input is /dev/null.
    std::optional<std::string> input = std::nullopt;
    bool sigpipeIgnored = false;  // start it with SIGPIPE ignored, else at its default
};

// One run of a program, started by the constructor in a directory of its own (its working
// directory, so that a relative name it is given lands there), reaped by wait() or at the end.
class Process {
public:
    Process(std::vector<std::string> words, const ProcessSetup& setup) : setup_(setup) {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (setup.input) std::ofstream(inPath_, std::ios::binary) << *setup.input;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                         setup.input ? inPath_.c_str() : "/dev/null", O_RDONLY, 0);
        int pipeEnds[2] = {-1, -1};
        redirectOutput(actions, pipeEnds);
        if (setup.stderrFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, setup.stderrFd, STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (setup.ownGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        sigset_t defaults;
        sigemptyset(&defaults);
        if (!setup.sigpipeIgnored) sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, flags);
        const int error = startIgnoringSigpipe(argv, actions, attributes);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (pipeEnds[1] >= 0) close(pipeEnds[1]);
        if (error != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": "
                          << std::generic_category().message(error);
            pid_ = -1;
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (pid_ > 0) wait(std::chrono::seconds(0));
    }

    // The program's pid, until wait() has reaped it.
    pid_t pid() const { return pid_; }
    // The directory the program runs in.
    const ScratchDir& dir() const { return dir_; }

    // True once the program has ended (or never started); it stays unreaped, so wait() still
    // reads its status.
    bool ended() const {
        if (pid_ <= 0) return true;
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    // Waits for the program to end and returns what it printed. A program still running after
    // `limit` is killed (its whole group, if it has one), fails the test and is marked
    // timedOut.
    ProgramRun wait(std::chrono::seconds limit = std::chrono::seconds(300)) {
        ProgramRun run;
        if (pid_ <= 0) return run;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!ended()) {
            ADD_FAILURE() << "still running at its time limit (" << limit.count()
                          << " s after wait() began): killed";
            kill(setup_.ownGroup ? -pid_ : pid_, SIGKILL);
            run.timedOut = true;
        }
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
        if (setup_.out == Output::Captured) run.out = readFile(outPath_);
        if (setup_.stderrFd < 0) run.err = readFile(errPath_);
        return run;
    }

private:
    void redirectOutput(posix_spawn_file_actions_t& actions, int (&pipeEnds)[2]) const {
        switch (setup_.out) {
            case Output::Captured:
                posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
                break;
            case Output::DevFull:
                posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
                break;
            case Output::Closed: posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO); break;
            case Output::PipeReaderGone:
                if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
                    ADD_FAILURE() << "no pipe";
                    break;
                }
                close(pipeEnds[0]);
                posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
                break;
        }
    }

    // Starts the program while SIGPIPE is ignored here, so that one the attributes leave
    // ignored is inherited as such.
    int startIgnoringSigpipe(std::vector<char*>& argv, const posix_spawn_file_actions_t& actions,
                             const posix_spawnattr_t& attributes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction saved {};
        sigaction(SIGPIPE, &ignore, &saved);
        const int error = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
        sigaction(SIGPIPE, &saved, nullptr);
        return error;
    }

    ProcessSetup setup_;
    ScratchDir dir_{"quarlow_run"};
    std::string inPath_ = dir_.file("in");
    std::string outPath_ = dir_.file("out");
    std::string errPath_ = dir_.file("err");
    pid_t pid_ = -1;
};

// Runs `words` (the program and its arguments) to its end, bounded at five minutes.
inline ProgramRun runProgram(const std::vector<std::string>& words,
                             const ProcessSetup& setup = {}) {
    return Process(words, setup).wait();
}

}  // namespace quarlow::testing
