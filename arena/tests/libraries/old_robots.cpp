// A robot library that says it was built for interface version 0, before the one the arena
// loads.
#include "RobotLibrary.h"

namespace {

quarlow::Robot* neverMade(int, int) { return nullptr; }

const quarlow::RobotLibraryStrategy strategies[] = {{"Fossil", neverMade}};

}  // namespace

extern "C" [[gnu::visibility("default")]] const quarlow::RobotLibraryInfo* quarlow_robot_library() {
    static const quarlow::RobotLibraryInfo info{0, 1, strategies};
    return &info;
}
