// Runs the built quarlow-arena program for tests and captures what it printed and its exit
// status. Standard input is /dev/null; standard output goes to a file (or /dev/full, or is
// closed) and standard error to a file unless a descriptor (a terminal, say) is given for it.
// Each run has a directory of its own for these files, which is also its working directory,
// so a relative name the program is given (or takes by mistake) lands there.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quarlow::arena::testing {

// A fresh directory under the system's temporary directory, removed with its content at the
// end, so that two test runs on one machine never share a file.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarlow_arena_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary dir");
        path_ = pattern;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    // The path of `name` in the directory.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The names in the directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::filesystem::path path_;
};

struct ProgramRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Where the program's standard output goes.
enum class Output { Captured, DevFull, Closed };

struct ArenaSetup {
    Output out = Output::Captured;
    int stderrFd = -1;      // a descriptor for standard error; -1: captured
    bool ownGroup = false;  // start it in a process group of its own, which its pid names
};

// One run of the program, started by the constructor.
class ArenaProcess {
public:
    ArenaProcess(const std::vector<std::string>& args, const ArenaSetup& setup) : setup_(setup) {
        std::vector<std::string> words{QUARLOW_ARENA_BINARY};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.file("").c_str());
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        switch (setup.out) {
            case Output::Captured:
                posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
                break;
            case Output::DevFull:
                posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
                break;
            case Output::Closed: posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO); break;
        }
        if (setup.stderrFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, setup.stderrFd, STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (setup.ownGroup) {
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ArenaProcess(const ArenaProcess&) = delete;
    ArenaProcess& operator=(const ArenaProcess&) = delete;
    ~ArenaProcess() {
        if (pid_ > 0) wait(std::chrono::seconds(0));
    }

    // The program's pid, until wait() has reaped it.
    pid_t pid() const { return pid_; }

    // True once the program has ended (or never started); it stays unreaped, so wait() still
    // reads its status.
    bool ended() const {
        if (pid_ <= 0) return true;
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    // Waits for the program to end and returns what it printed. A program still running after
    // `limit` is killed (its whole group, if it has one), fails the test and gives status -1.
    ProgramRun wait(std::chrono::seconds limit = std::chrono::seconds(300)) {
        ProgramRun run;
        if (pid_ <= 0) return run;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended()) {
            ADD_FAILURE() << "quarlow-arena still running after " << limit.count() << " s";
            kill(setup_.ownGroup ? -pid_ : pid_, SIGKILL);
        }
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        run.out = readFile(outPath_);
        if (setup_.stderrFd < 0) run.err = readFile(errPath_);
        return run;
    }

private:
    ArenaSetup setup_;
    ScratchDir dir_;
    std::string outPath_ = dir_.file("out");
    std::string errPath_ = dir_.file("err");
    pid_t pid_ = -1;
};

inline ProgramRun runArena(const std::vector<std::string>& args, const ArenaSetup& setup = {}) {
    return ArenaProcess(args, setup).wait();
}

}  // namespace quarlow::arena::testing
