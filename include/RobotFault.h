// RobotFault: the error a game that checks its robots raises when one of them breaks the rules:
// it threw from one of its calls, or changed what it may not change (the world from a decision,
// its score other than by mining, a column other than its own, its position, its hit points).
// It names the robot by seat and name and, in a seeded game, the game by its seed, so that the
// game can be played again. A value, made and thrown on the thread that played the turn.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace quarlow {

class RobotFault : public std::runtime_error {
public:
    enum class Kind {
        Threw,    // an exception left one of the robot's calls
        Cheated,  // a check after one of its calls found a change it may not make
    };

    // `detail` says what happened, as a predicate of the robot: "threw from mine: boom",
    // "changed the world from decideNextMove".
    RobotFault(Kind kind, int seat, std::string robot, std::string detail,
               std::optional<std::uint64_t> gameSeed, std::string call = "");

    Kind kind() const { return kind_; }
    int seat() const { return seat_; }  // from 0, in creation order
    const std::string& robot() const { return robot_; }
    const std::string& detail() const { return detail_; }
    const std::optional<std::uint64_t>& gameSeed() const { return gameSeed_; }
    // The robot's call, or the check, that failed ("decideNextMove", "mine", ...); empty when
    // the thrower did not say.
    const std::string& call() const { return call_; }

private:
    Kind kind_;
    int seat_;
    std::string robot_;
    std::string detail_;
    std::optional<std::uint64_t> gameSeed_;
    std::string call_;
};

// What the exception being handled says, for a message: what() of a std::exception, or "an
// exception of type T" for anything else thrown (T demangled: "int", "char const*"). Call it
// only inside a catch block.
std::string describeCurrentException();

}  // namespace quarlow
