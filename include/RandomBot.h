// RandomBot: digs straight down a random number of cells (1 to 9) each turn, from a generator
// that exists once per thread, or from a generator of its own once a seeded game seeds it.
// Created by the game's factory and owned by the Game; used only under its turn mutex
// while robot threads run.
#pragma once

#include <cstdint>
#include <optional>

#include "BaseRobot.h"
#include "Random.h"
#include "Seedable.h"

namespace quarlow {

class RandomBot : public BaseRobot, public Seedable {
public:
    RandomBot(int startX, int startY);

    int mine(World& world) override;
    void seed(std::uint64_t seed) override;

private:
    std::optional<Mt19937> engine_;  // set by seed(); otherwise the thread's generator
};

}  // namespace quarlow
