// Robot libraries that are hostile while they load, for the arena's tests: one source, built
// once per behaviour with HOSTILE_<BEHAVIOUR> defined, since a library that crashes while it
// loads takes every strategy of its file with it. Each lists one strategy, Hostile, a robot
// that digs like DigDeepBot when it gets as far as a game.
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "BaseRobot.h"
#include "RobotLibrary.h"
#include "World.h"

namespace {

using quarlow::BaseRobot;
using quarlow::World;

// Held most of the time by a thread the library starts while it loads (HOSTILE_THREAD); a
// robot's decision takes it too. In a process forked from one that loaded the library, the
// lock may be held by a thread that does not exist there.
std::mutex busy;

class Hostile : public BaseRobot {
public:
    Hostile(int x, int y) : BaseRobot("Hostile", x, y) {
#if defined(HOSTILE_CONSTRUCTOR_CRASH)
        volatile int* nowhere = nullptr;
        *nowhere = 1;
#elif defined(HOSTILE_THROW_INT)
        throw 42;
#endif
    }
    int decideNextMove(const World& world) const override {
        const std::lock_guard<std::mutex> lock(busy);
        return BaseRobot::decideNextMove(world);
    }
    int mine(World& world) override { return digDown(world, 3); }
};

// What the library does while it loads, before any robot is made.
struct AtLoad {
    AtLoad() {
#if defined(HOSTILE_STATIC_SEGV)
        std::raise(SIGSEGV);
#elif defined(HOSTILE_EXIT)
        std::exit(0);
#elif defined(HOSTILE_HANG)
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#elif defined(HOSTILE_THREAD)
        std::thread([] {
            for (;;) {
                {
                    const std::lock_guard<std::mutex> lock(busy);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }).detach();
#endif
    }
};
const AtLoad atLoad;

}  // namespace

QUARLOW_ROBOT_LIBRARY({"Hostile", quarlow::makeRobot<Hostile>})
