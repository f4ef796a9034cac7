// RobotForfeit: thrown from a robot's decision or mining when the robot leaves the game while
// the game stays sound: the robot can play no more (a robot program that broke the protocol, a
// robot whose call threw and left the world as it was), and the world and every robot are as
// the rules left them. The game takes the robot out and plays on without it (Game.h): it takes
// no more turns and is no target in combat, and it keeps its place, hit points and score, which
// the game still counts. A value, made and thrown on the thread that plays the turn.
#pragma once

#include <stdexcept>
#include <string>

#include "ShownText.h"

namespace quarlow {

class RobotForfeit : public std::runtime_error {
public:
    // `call`: the robot's call that failed ("decideNextMove", "mine"); `reason`: what the robot
    // did, as a predicate ("threw from mine: pick broke"), kept as one line safe to show
    // (shownText) of at most 1000 bytes.
    RobotForfeit(std::string call, std::string reason)
        : std::runtime_error(oneLine(reason)), call_(std::move(call)), reason_(what()) {}

    const std::string& call() const { return call_; }
    const std::string& reason() const { return reason_; }

private:
    // One line safe to show of at most MaxReason bytes, whatever a robot put in its message:
    // the game logs it, the arena prints it, and a replay keeps it.
    static std::string oneLine(const std::string& text) {
        return text.empty() ? "left the game" : shownText(text, MaxReason);
    }

    static constexpr std::size_t MaxReason = 1000;

    std::string call_;
    std::string reason_;
};

}  // namespace quarlow
