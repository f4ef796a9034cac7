#include "WatchedRobot.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "RobotLibrary.h"
#include "RobotWrapper.h"

namespace quarlow::arena {

namespace {

// Calls `call` between the marker's begin and end; an exception that is not a std::exception
// becomes a std::runtime_error naming its type.
template <typename Call>
auto watch(CallMarker* marker, int seat, RobotCall kind, Call&& call) {
    if (marker) marker->begin(seat, kind);
    try {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            if (marker) marker->end();
        } else {
            auto result = call();
            if (marker) marker->end();
            return result;
        }
    } catch (const std::exception&) {
        if (marker) marker->end();
        throw;
    } catch (...) {
        if (marker) marker->end();
        throw std::runtime_error(describeCurrentException());
    }
}

class WatchedRobot final : public RobotWrapper {
public:
    WatchedRobot(std::unique_ptr<Robot> robot, int seat, CallMarker* marker)
        : RobotWrapper(std::move(robot)), seat_(seat), marker_(marker) {}

    void move(int direction, const World& world) override {
        watch(marker_, seat_, RobotCall::Move, [&] { RobotWrapper::move(direction, world); });
    }
    int mine(World& world) override {
        return watch(marker_, seat_, RobotCall::Mine, [&] { return RobotWrapper::mine(world); });
    }
    int decideNextMove(const World& world) const override {
        return watch(marker_, seat_, RobotCall::Decide,
                     [&] { return RobotWrapper::decideNextMove(world); });
    }

private:
    int seat_;
    CallMarker* marker_;
};

}  // namespace

RobotFactory watchedFactory(RobotFactory make, int seat, CallMarker* marker) {
    return [make = std::move(make), seat, marker](int x, int y) -> std::unique_ptr<Robot> {
        std::unique_ptr<Robot> robot =
            watch(marker, seat, RobotCall::Make, [&] { return make(x, y); });
        if (!robot) return robot;
        return std::make_unique<WatchedRobot>(std::move(robot), seat, marker);
    };
}

const char* callName(RobotCall call) {
    switch (call) {
        case RobotCall::Make: return "its factory";
        case RobotCall::Decide: return "decideNextMove";
        case RobotCall::Move: return "move";
        case RobotCall::Mine: return "mine";
        default: return "no call";
    }
}

}  // namespace quarlow::arena
