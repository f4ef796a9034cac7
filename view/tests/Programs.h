// Running the built programs for the viewer's tests, each test in a directory of its own.
// Tests only.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestText.h"

namespace quarlow::view::testing {

struct ProgramRun {
    int status;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// A directory made for one test (mkdtemp) and removed with it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarlow_view_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs `command` through the shell in `dir` with `input` on standard input, stopped after five
// minutes.
inline ProgramRun run(const ScratchDir& dir, const std::string& command,
                      const std::string& input = "") {
    {
        std::ofstream in(dir / "stdin", std::ios::binary);
        in << input;
    }
    const std::string line = "cd '" + dir.path().string() + "' && timeout 300 " + command +
                             " < stdin > stdout 2> stderr";
    const int rc = std::system(line.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, quarlow::testing::readFile(dir / "stdout"),
            quarlow::testing::readFile(dir / "stderr")};
}

inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace quarlow::view::testing
