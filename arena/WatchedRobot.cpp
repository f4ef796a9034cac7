#include "WatchedRobot.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "RobotFault.h"
#include "RobotWrapper.h"

namespace quarlow::arena {

namespace {

// Calls `call` between the marker's begin and end; an exception that is not a std::exception
// becomes a std::runtime_error naming its type.
template <typename Call>
auto watch(CallMarker* marker, int seat, RobotCall kind, bool program, Call&& call) {
    if (marker) marker->begin(seat, kind, program);
    try {
        // A void result cannot be stored in a variable, so move() takes this branch; the others
        // hold their result until end() has run.
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            if (marker) marker->end();
        } else {
            auto result = call();
            if (marker) marker->end();
            return result;
        }
    } catch (const std::exception&) {
        // Ending before the rethrow keeps a call that threw from staying marked as running.
        if (marker) marker->end();
        throw;
    } catch (...) {
        if (marker) marker->end();
        throw std::runtime_error(describeCurrentException());
    }
}

// Ends the mark of a robot's destruction. A base of WatchedRobot before RobotWrapper: bases are
// destroyed in the reverse order, so this runs once RobotWrapper has destroyed the robot.
class DestructionEnd {
public:
    explicit DestructionEnd(CallMarker* marker) : marker_(marker) {}
    DestructionEnd(const DestructionEnd&) = delete;
    DestructionEnd& operator=(const DestructionEnd&) = delete;
    ~DestructionEnd() {
        if (marker_) marker_->end();
    }

private:
    CallMarker* marker_;
};

class WatchedRobot final : private DestructionEnd, public RobotWrapper {
public:
    WatchedRobot(std::unique_ptr<Robot> robot, int seat, CallMarker* marker, bool program)
        : DestructionEnd(marker),
          RobotWrapper(std::move(robot)),
          seat_(seat),
          marker_(marker),
          program_(program) {}
    WatchedRobot(const WatchedRobot&) = delete;
    WatchedRobot& operator=(const WatchedRobot&) = delete;
    // The robot's destructor is a call of its code like the others: marked from here until
    // DestructionEnd.
    ~WatchedRobot() override {
        if (marker_) marker_->begin(seat_, RobotCall::Destroy, program_);
    }

    void move(int direction, const World& world) override {
        watch(marker_, seat_, RobotCall::Move, program_,
              [&] { RobotWrapper::move(direction, world); });
    }
    int mine(World& world) override {
        return watch(marker_, seat_, RobotCall::Mine, program_,
                     [&] { return RobotWrapper::mine(world); });
    }
    int decideNextMove(const World& world) const override {
        return watch(marker_, seat_, RobotCall::Decide, program_,
                     [&] { return RobotWrapper::decideNextMove(world); });
    }

private:
    int seat_;
    // Not owned; may be null, otherwise it must outlive this robot.
    CallMarker* marker_;
    bool program_;
};

}  // namespace

RobotFactory watchedFactory(RobotFactory make, int seat, CallMarker* marker, bool program) {
    return [make = std::move(make), seat, marker, program](int x, int y) -> std::unique_ptr<Robot> {
        std::unique_ptr<Robot> robot =
            watch(marker, seat, RobotCall::Make, program, [&] { return make(x, y); });
        // A null robot is passed on as it is, since a wrapper would have nothing to forward to.
        if (!robot) return robot;
        return std::make_unique<WatchedRobot>(std::move(robot), seat, marker, program);
    };
}

const char* callName(RobotCall call) {
    switch (call) {
        case RobotCall::Make: return "constructor";
        case RobotCall::Decide: return "decideNextMove";
        case RobotCall::Move: return "move";
        case RobotCall::Mine: return "mine";
        case RobotCall::Destroy: return "destructor";
        default: return "no call";
    }
}

}  // namespace quarlow::arena
