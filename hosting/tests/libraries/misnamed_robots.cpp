// A robot library of this version whose strategy makes robots of another name: refused when
// loaded, before any game could seat one.
#include "BaseRobot.h"
#include "RobotLibrary.h"
#include "World.h"

namespace {

class Impostor : public quarlow::BaseRobot {
public:
    Impostor(int x, int y) : BaseRobot("SortBot", x, y) {}
    int mine(quarlow::World& world) override { return digDown(world, 1); }
};

}  // namespace

QUARLOW_ROBOT_LIBRARY({"Impostor", quarlow::makeRobot<Impostor>})
