// ProcessStatus: how the arena words the end of a process it started (a game process or a
// library's probe), from the status waitpid gave for it. Pure functions; safe from any thread.
#pragma once

#include <string>

namespace quarlow::arena {

// The name of signal `signal` as the C headers spell it ("SIGSEGV"), or "signal N".
std::string signalName(int signal);

// "killed by signal 9 (Killed)" or "exited with status 3".
std::string describeStatus(int status);

// What a robot did to the process of its game, given how the process ended: "crashed the game
// process: SIGSEGV (Segmentation fault)" or "ended the game process without its result (exit
// status 3)".
std::string describeCrash(int status);

}  // namespace quarlow::arena
