// Seedable: the interface of a robot that draws random numbers. A seeded game gives each such
// robot a seed of its own right after creating it, so its draws repeat from game to game; an
// unseeded game never calls it and the robot keeps drawing from its own non-deterministic
// source. Called only by the game, before its robots take turns.
#pragma once

#include <cstdint>

namespace quarlow {

class Seedable {
public:
    virtual ~Seedable() = default;
    // From now on every draw of this robot comes from an engine seeded with `seed`.
    virtual void seed(std::uint64_t seed) = 0;

protected:
    Seedable() = default;
    Seedable(const Seedable&) = default;
    Seedable& operator=(const Seedable&) = default;
};

}  // namespace quarlow
