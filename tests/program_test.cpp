// The quarlow program run as a process, its standard input redirected from a file.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "ProgramRun.h"
#include "ScratchDir.h"

namespace {

using quarlow::testing::Output;
using quarlow::testing::ProgramRun;
using quarlow::testing::quoted;
using quarlow::testing::ScratchDir;

// Runs the program with `input` as its standard input. A run that would never end is cut
// short: after five minutes (exit status 124), or once its output passes 20 MB (killed by
// the file size limit), so a dialogue that prompts for ever cannot fill the disk.
ProgramRun runProgram(const std::string& input) {
    const ScratchDir dir("quarlow_program");
    return quarlow::testing::runShell(dir, "ulimit -f 20000; " + quoted(QUARLOW_BINARY), input);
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

// Runs the program on `input` with its standard output set up as `output`, SIGPIPE ignored in
// the program when `ignoreSigpipe`, at its default otherwise.
ProgramRun runWithOutput(const std::string& input, Output output, bool ignoreSigpipe) {
    return quarlow::testing::runProgram(
        {QUARLOW_BINARY}, {.out = output, .input = input, .sigpipeIgnored = ignoreSigpipe});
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
        {"a full device", game, Output::DevFull, false, outputError(ENOSPC)},
        {"output closed", game, Output::Closed, false, outputError(EBADF)},
        {"the reader gone, SIGPIPE ignored", game, Output::PipeReaderGone, true,
         outputError(EPIPE)},
        {"the input ended too", "5\n1\n2\n", Output::DevFull, false,
         inputEnded + outputError(ENOSPC)},
    };
    for (const OutputFaultCase& c : cases) {
        const ProgramRun run = runWithOutput(c.input, c.output, c.ignoreSigpipe);
        EXPECT_EQ(run.signal, 0) << c.name << ": ended by signal " << run.signal;
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

// SIGPIPE keeps its default: a pipeline whose reader stopped early ends the program quietly.
TEST(Program, AGoneReaderEndsTheProgramBySigpipe) {
    const ProgramRun run = runWithOutput("5\n1\n2\n3\n4\n5\n", Output::PipeReaderGone, false);
    EXPECT_EQ(run.status, -1) << "exit status " << run.status;
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(run.err, "");
}

}  // namespace
