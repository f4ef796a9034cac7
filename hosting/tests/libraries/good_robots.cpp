// A robot library of this interface version with two strategies, for the loader's tests.
#include "BaseRobot.h"
#include "RobotLibrary.h"
#include "World.h"

namespace {

// Digs two cells a turn.
class LibraryDigger : public quarlow::BaseRobot {
public:
    LibraryDigger(int x, int y) : BaseRobot("LibraryDigger", x, y) {}
    int mine(quarlow::World& world) override { return digDown(world, 2); }
};

// Digs one cell a turn and never moves.
class LibrarySitter : public quarlow::BaseRobot {
public:
    LibrarySitter(int x, int y) : BaseRobot("LibrarySitter", x, y) {}
    int mine(quarlow::World& world) override { return digDown(world, 1); }
    int decideNextMove(const quarlow::World&) const override { return quarlow::DirStay; }
};

}  // namespace

QUARLOW_ROBOT_LIBRARY({"LibraryDigger", quarlow::makeRobot<LibraryDigger>},
                      {"LibrarySitter", quarlow::makeRobot<LibrarySitter>})
