// LibraryProbe: opens the robot libraries of a run in a child process before the arena trusts
// them. The child loads each library in order, as RobotLibrary::load does (its entry point,
// its version, one robot of each strategy, each robot's name), and makes one robot of each
// other strategy the run seats; it reports each step to the parent through a pipe. The parent
// runs no code of a library: it learns the strategies' names and declares them
// (RobotLibrary::declare), so a game process opens the libraries itself. A library that
// crashes, ends the process or hangs while it loads or makes its robot is named with its path
// and what it did. One probe at a time, from the parent's one thread.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarlow::arena {

// A library the probe loaded, and the names of its strategies in its order.
struct ProbedLibrary {
    std::string path;
    std::vector<std::string> strategies;
};

// Why a probe refused the run: one line, "robot library 'PATH' crashed while loading: SIGSEGV
// (Segmentation fault)", "strategy Greedy made a robot named 'Grody'".
class ProbeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads `libraries` in order in a child process, then makes one robot of each strategy named
// in `alsoMake` (strategies of the process's registry); the child is killed when it has not
// finished within `limit`. Returns the strategies of each library. Throws ProbeError when a
// library or a robot fails, or std::system_error when no child can be started.
std::vector<ProbedLibrary> probeLibraries(const std::vector<std::string>& libraries,
                                          const std::vector<std::string>& alsoMake,
                                          std::chrono::milliseconds limit);

}  // namespace quarlow::arena
