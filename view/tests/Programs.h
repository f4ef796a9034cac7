// Running the built programs for the viewer's tests, each test in a directory of its own.
// Tests only.
#pragma once

#include <string>

#include "ProgramRun.h"
#include "ScratchDir.h"

namespace quarlow::view::testing {

using quarlow::testing::ProgramRun;
using quarlow::testing::quoted;
using quarlow::testing::ScratchDir;

// Runs `command` through the shell in `dir` with `input` on standard input, stopped after five
// minutes.
inline ProgramRun run(const ScratchDir& dir, const std::string& command,
                      const std::string& input = "") {
    return quarlow::testing::runShell(dir, command, input);
}

}  // namespace quarlow::view::testing
