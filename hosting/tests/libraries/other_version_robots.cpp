// A robot library that says it was built for the next interface version: the loader must
// refuse it without calling anything but its entry point.
#include "RobotLibrary.h"

namespace {

quarlow::Robot* neverMade(int, int) { return nullptr; }

const quarlow::RobotLibraryStrategy strategies[] = {{"FromTheFuture", neverMade}};

}  // namespace

extern "C" [[gnu::visibility("default")]] const quarlow::RobotLibraryInfo* quarlow_robot_library() {
    static const quarlow::RobotLibraryInfo info{quarlow::RobotLibraryVersion + 1, 1, strategies};
    return &info;
}
