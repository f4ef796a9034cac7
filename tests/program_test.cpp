// The quarlow program run as a process, its standard input redirected from a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "SigpipeIgnored.h"
#include "TestText.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

using quarlow::testing::readFile;

// Runs the program with `input` as its standard input. A run that would never end is cut
// short: after five minutes (exit status 124), or once its output passes 20 MB (killed by
// the file size limit), so a dialogue that prompts for ever cannot fill the disk.
ProgramRun runProgram(const std::string& input) {
    std::string pattern = (fs::temp_directory_path() / "quarlow_program_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary directory";
        return {-1, "", ""};
    }
    const fs::path dir = pattern;
    std::ofstream(dir / "in", std::ios::binary) << input;
    const std::string command = "ulimit -f 20000; timeout 300 '" + std::string(QUARLOW_BINARY) +
                                "' < '" + (dir / "in").string() + "' > '" + (dir / "out").string() +
                                "' 2> '" + (dir / "err").string() + "'";
    const int rc = std::system(command.c_str());
    ProgramRun run{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(dir / "out"),
                   readFile(dir / "err")};
    fs::remove_all(dir);
    return run;
}

TEST(Program, ARandomGameExitsZeroWithAConservedWorld) {
    const char* const inputs[] = {
        "5\n1\n2\n3\n4\n5\n",
        "10\n1 2 3 4 5 1 2 3 4 5\n",
        "4\nmany\n6\n0\n5 5 4 4 3\n2\n",
    };
    for (const char* input : inputs) {
        const ProgramRun run = runProgram(input);
        EXPECT_EQ(run.status, 0) << "input \"" << input << "\"\n" << run.err;
        EXPECT_TRUE(run.out.starts_with("=== PARALLEL QUARLOW ===\n\n")) << input;
        EXPECT_TRUE(run.out.ends_with("Conservation check: OK\n")) << input << "\n" << run.out;
        EXPECT_EQ(run.err, "") << input;
    }
}

TEST(Program, InputEndingDuringSetupIsAFatalError) {
    const char* const inputs[] = {
        "", "5\n1\n2\n", "7\n1 2 3 4 5 1", "words only\n", "4\n11\n", "5\n1\n9\n",
    };
    for (const char* input : inputs) {
        const ProgramRun run = runProgram(input);
        EXPECT_EQ(run.status, 1) << "input \"" << input << "\"";
        EXPECT_EQ(run.err, "Fatal Error: Input ended before setup was complete.\n")
            << "input \"" << input << "\"";
        EXPECT_TRUE(run.out.starts_with("=== PARALLEL QUARLOW ===\n\nNumber of robots (5-10): "))
            << input;
        EXPECT_EQ(run.out.find("Initial world sum"), std::string::npos) << input;
    }
}

// Where the program's standard output goes in a run that cannot write it.
enum class Output {
    FullDevice,      // /dev/full
    Closed,          // no descriptor 1 at all
    PipeReaderGone,  // a pipe whose read end was closed before the program started
};

struct FaultRun {
    bool exited;
    int status;  // when exited
    int signal;  // the signal that ended it otherwise
    std::string err;
};

// Adds to `actions` what gives the program's descriptor 1 the fault `output`. A pipe it makes
// is left in `pipeEnds` (its write end open, for the caller to close once the child started).
void redirectOutput(posix_spawn_file_actions_t& actions, Output output, int (&pipeEnds)[2]) {
    switch (output) {
        case Output::FullDevice:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
        case Output::Closed: posix_spawn_file_actions_addclose(&actions, 1); break;
        case Output::PipeReaderGone:
            if (pipe2(pipeEnds, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
            close(pipeEnds[0]);
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
            break;
    }
}

// Waits for the child; one still running after five minutes is killed.
int waitBounded(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// Runs the program on `input` with its standard output set up as `output`, SIGPIPE ignored in
// the program when `ignoreSigpipe`, at its default otherwise.
FaultRun runWithOutput(const std::string& input, Output output, bool ignoreSigpipe) {
    std::string pattern = (fs::temp_directory_path() / "quarlow_output_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary directory";
        return {false, -1, 0, ""};
    }
    const fs::path dir = pattern;
    std::ofstream(dir / "in", std::ios::binary) << input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int pipeEnds[2] = {-1, -1};
    redirectOutput(actions, output, pipeEnds);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (!ignoreSigpipe) sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    char* argv[] = {const_cast<char*>(QUARLOW_BINARY), nullptr};
    pid_t pid = -1;
    int error = 0;
    {
        quarlow::testing::SigpipeIgnored ignored;  // inherited unless reset to the default above
        error = posix_spawn(&pid, QUARLOW_BINARY, &actions, &attributes, argv, environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    FaultRun run{false, -1, 0, ""};
    if (error != 0) {
        ADD_FAILURE() << "cannot start the program: " << std::generic_category().message(error);
    } else {
        const int status = waitBounded(pid);
        run = {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
               WIFSIGNALED(status) ? WTERMSIG(status) : 0, readFile(dir / "err")};
    }
    fs::remove_all(dir);
    return run;
}

std::string outputError(int error) {
    return "Fatal Error: Standard output could not be written: " +
           std::generic_category().message(error) + ".\n";
}

struct OutputFaultCase {
    const char* name;
    std::string input;
    Output output;
    bool ignoreSigpipe;
    std::string err;  // what the program must write on standard error, exiting with 1
};

// The game plays to its end whatever becomes of its output, and then reports the failure.
TEST(Program, OutputThatCannotBeWrittenIsAFatalError) {
    const std::string game = "5\n1\n2\n3\n4\n5\n";
    const std::string inputEnded = "Fatal Error: Input ended before setup was complete.\n";
    const OutputFaultCase cases[] = {
        {"a full device", game, Output::FullDevice, false, outputError(ENOSPC)},
        {"output closed", game, Output::Closed, false, outputError(EBADF)},
        {"the reader gone, SIGPIPE ignored", game, Output::PipeReaderGone, true,
         outputError(EPIPE)},
        {"the input ended too", "5\n1\n2\n", Output::FullDevice, false,
         inputEnded + outputError(ENOSPC)},
    };
    for (const OutputFaultCase& c : cases) {
        const FaultRun run = runWithOutput(c.input, c.output, c.ignoreSigpipe);
        EXPECT_TRUE(run.exited) << c.name << ": ended by signal " << run.signal;
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

// SIGPIPE keeps its default: a pipeline whose reader stopped early ends the program quietly.
TEST(Program, AGoneReaderEndsTheProgramBySigpipe) {
    const FaultRun run = runWithOutput("5\n1\n2\n3\n4\n5\n", Output::PipeReaderGone, false);
    EXPECT_FALSE(run.exited) << "exit status " << run.status;
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(run.err, "");
}

}  // namespace
