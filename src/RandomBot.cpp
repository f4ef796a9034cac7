#include "RandomBot.h"

#include <memory>
#include <optional>

#include "Seeds.h"
#include "StrategyRegistry.h"

namespace quarlow {

namespace {

const StrategyRegistrar registered{3, "RandomBot",
                                   [](int x, int y) { return std::make_unique<RandomBot>(x, y); }};

// The calling thread's generator, created and seeded on first use. If the device fails the
// exception propagates and the generator stays absent, so the next call tries again.
Mt19937& threadEngine() {
    thread_local std::optional<Mt19937> rng;
    if (!rng) rng.emplace(deviceSeed());
    return *rng;
}

}  // namespace

RandomBot::RandomBot(int startX, int startY) : BaseRobot("RandomBot", startX, startY) {}

int RandomBot::mine(World& world) {
    const UniformInt<int> countDist(1, 9);
    const int attempts = countDist(engine_ ? *engine_ : threadEngine());
    return digDown(world, attempts);
}

void RandomBot::seed(std::uint64_t seed) { engine_ = seededEngine(seed); }

}  // namespace quarlow
