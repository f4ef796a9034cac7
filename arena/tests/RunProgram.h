// Runs the built quarlow-arena program for tests and captures what it printed and its exit
// status. Standard input is /dev/null; standard output goes to a file (or /dev/full, or is
// closed) and standard error to a file unless a descriptor (a terminal, say) is given for it.
// Each run has a directory of its own for these files, which is also its working directory,
// so a relative name the program is given (or takes by mistake) lands there.
#pragma once

#include <string>
#include <vector>

#include "ProgramRun.h"
#include "ScratchDir.h"
#include "TestText.h"

namespace quarlow::arena::testing {

using quarlow::testing::Output;
using quarlow::testing::ProgramRun;
using quarlow::testing::readFile;
using quarlow::testing::ScratchDir;
using ArenaSetup = quarlow::testing::ProcessSetup;

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One run of the program, started by the constructor.
class ArenaProcess : public quarlow::testing::Process {
public:
    ArenaProcess(const std::vector<std::string>& args, const ArenaSetup& setup)
        : Process(withProgram(args), setup) {}

private:
    static std::vector<std::string> withProgram(const std::vector<std::string>& args) {
        std::vector<std::string> words{QUARLOW_ARENA_BINARY};
        words.insert(words.end(), args.begin(), args.end());
        return words;
    }
};

inline ProgramRun runArena(const std::vector<std::string>& args, const ArenaSetup& setup = {}) {
    return ArenaProcess(args, setup).wait();
}

}  // namespace quarlow::arena::testing
