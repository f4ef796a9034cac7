// RobotLibrary: robots built outside the tree as shared libraries, and the loader that adds
// their strategies to a StrategyRegistry. A library is C++ built with this tree's headers and
// the same compiler; it exports one entry point, quarlow_robot_library, written by the macro
// QUARLOW_ROBOT_LIBRARY below, whose first field is the interface version the library was built
// for. The loader takes only its own version. Loading runs the library's code in this process:
// it is not a sandbox. A program that must survive a library's faults loads it in a child
// first (the arena's probe) and then only declares its strategies: their factories open the
// library in the process that first makes one of their robots. Load, declare and open from one
// thread, before the first game; an opened library stays open until the process ends.
#pragma once

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Robot.h"
#include "StrategyRegistry.h"

namespace quarlow {

// The interface version of robot libraries. It changes whenever Robot, BaseRobot, World or the
// two structs below change in a way that a library built before cannot follow (2: the world's
// cells in one block, its reads inline).
inline constexpr int RobotLibraryVersion = 2;

// One strategy of a library: its name (as its robots report it) and a function that makes one
// robot on (startX, startY) with `new`; the caller owns the robot.
struct RobotLibraryStrategy {
    const char* name;
    Robot* (*make)(int startX, int startY);
};

// What the entry point returns. `version` comes first in every version, so any loader can read
// it before trusting the rest.
struct RobotLibraryInfo {
    int version;
    int count;
    const RobotLibraryStrategy* strategies;
};

// The factory of a library strategy of type R, constructible from (startX, startY).
template <typename R>
Robot* makeRobot(int startX, int startY) {
    return new R(startX, startY);
}

class RobotLibrary {
public:
    // The name of the one function a robot library exports.
    static constexpr const char* EntryPoint = "quarlow_robot_library";

    // Opens the library at `path`, reads its entry point and adds its strategies to `registry`,
    // with `path` as their origin; returns them. Before adding any, it makes one robot of each
    // to see it is made and bears its strategy's name. Throws std::runtime_error saying which
    // library and why when it cannot be opened, exports no entry point, is of another version,
    // lists no strategy or a bad one, or a name is taken; then nothing is added.
    // `beforeMaking`, when given, is told the name of each strategy before its first robot is
    // made.
    static std::vector<const Strategy*> load(
        const std::string& path, StrategyRegistry& registry,
        const std::function<void(const std::string& name)>& beforeMaking = {});

    // Adds strategies `names` of the library at `path` to `registry` without opening it: the
    // factory of each opens the library (once per process) when it is first called, and
    // throws std::runtime_error when it cannot be opened or no longer lists the strategy.
    // For a library a probe in another process has loaded already.
    static std::vector<const Strategy*> declare(const std::string& path,
                                                const std::vector<std::string>& names,
                                                StrategyRegistry& registry);
};

}  // namespace quarlow

// Defines the entry point of a robot library, listing its strategies:
//     QUARLOW_ROBOT_LIBRARY({"Greedy", quarlow::makeRobot<Greedy>},
//                           {"Careful", quarlow::makeRobot<Careful>})
// The version recorded is the one of the headers the library is built with.
#define QUARLOW_ROBOT_LIBRARY(...)                                                                \
    extern "C" [[gnu::visibility("default")]] const ::quarlow::RobotLibraryInfo*                  \
    quarlow_robot_library() {                                                                     \
        static const ::quarlow::RobotLibraryStrategy strategies[] = {__VA_ARGS__};                \
        static const ::quarlow::RobotLibraryInfo info{                                            \
            ::quarlow::RobotLibraryVersion, static_cast<int>(std::size(strategies)), strategies}; \
        return &info;                                                                             \
    }
