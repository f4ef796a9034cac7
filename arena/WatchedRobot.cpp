#include "WatchedRobot.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "RobotLibrary.h"
#include "Seedable.h"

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

class WatchedRobot final : public Robot, public Seedable {
public:
    WatchedRobot(std::unique_ptr<Robot> robot, int seat, CallMarker* marker)
        : robot_(std::move(robot)),
          seedable_(dynamic_cast<Seedable*>(robot_.get())),
          seat_(seat),
          marker_(marker) {}

    void move(int direction, const World& world) override {
        watch(marker_, seat_, RobotCall::Move, [&] { robot_->move(direction, world); });
    }
    int mine(World& world) override {
        return watch(marker_, seat_, RobotCall::Mine, [&] { return robot_->mine(world); });
    }
    int decideNextMove(const World& world) const override {
        return watch(marker_, seat_, RobotCall::Decide,
                     [&] { return robot_->decideNextMove(world); });
    }
    void setPosition(int x, int y) override { robot_->setPosition(x, y); }
    int getScore() const override { return robot_->getScore(); }
    void addScore(int points) override { robot_->addScore(points); }
    int getX() const override { return robot_->getX(); }
    int getY() const override { return robot_->getY(); }
    std::string getName() const override { return robot_->getName(); }
    int getHp() const override { return robot_->getHp(); }
    bool isAlive() const override { return robot_->isAlive(); }
    void takeDamage(int damage) override { robot_->takeDamage(damage); }
    // A robot that draws gets its seed; one that does not draws nothing either way.
    void seed(std::uint64_t seed) override {
        if (seedable_) seedable_->seed(seed);
    }

private:
    std::unique_ptr<Robot> robot_;
    Seedable* seedable_;  // robot_ as a Seedable, or nullptr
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
