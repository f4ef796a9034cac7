// The quarlow program run as a process, its standard input redirected from a file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestText.h"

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

}  // namespace
