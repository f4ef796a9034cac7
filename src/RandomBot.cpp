#include "RandomBot.h"

#include <optional>
#include <random>

#include "Seeds.h"

namespace quarlow {

namespace {

// The calling thread's generator, created and seeded on first use. If the device fails the
// exception propagates and the generator stays absent, so the next call tries again.
std::mt19937& threadEngine() {
    thread_local std::optional<std::mt19937> rng;
    if (!rng) {
        std::random_device device;
        rng.emplace(device());
    }
    return *rng;
}

}  // namespace

RandomBot::RandomBot(int startX, int startY) : BaseRobot("RandomBot", startX, startY) {}

int RandomBot::mine(World& world) {
    std::uniform_int_distribution<int> countDist(1, 9);
    const int attempts = countDist(engine_ ? *engine_ : threadEngine());
    return digDown(world, attempts);
}

void RandomBot::seed(std::uint64_t seed) { engine_ = seededEngine(seed); }

}  // namespace quarlow
