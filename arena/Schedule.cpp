#include "Schedule.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "Seeds.h"

namespace quarlow::arena {

std::vector<int> seatOrder(const std::vector<int>& list, int game) {
    std::vector<int> seats = list;
    if (seats.empty()) return seats;
    const auto shift = static_cast<std::ptrdiff_t>(game % static_cast<int>(seats.size()));
    std::rotate(seats.begin(), seats.begin() + shift, seats.end());
    return seats;
}

std::int64_t blockOf(int game, int size) { return game / size; }

std::uint64_t gameSeed(std::uint64_t runSeed, int game, int size) {
    // The game's place in its block must fit the low byte that worldKey clears.
    if (size < 1 || size > 0xFF || game < 0) throw std::invalid_argument("gameSeed: bad game");
    const auto block = static_cast<std::uint64_t>(blockOf(game, size));
    const auto place = static_cast<std::uint64_t>(game % size);
    return worldKey(deriveSeed(runSeed, ArenaSeedStream, block)) | place;
}

std::uint64_t drawRunSeed() {
    std::random_device device;
    const std::uint64_t high = device();
    return (high << 32) ^ device();
}

GameOptions Plan::gameOptions(int game) const {
    const bool race = order == TurnOrder::Race;
    return GameOptions{std::chrono::microseconds(race ? pauseUs : 0), seedOf(game), order, nullptr};
}

std::string listText(const std::vector<int>& list) {
    std::string text;
    for (int type : list) {
        if (!text.empty()) text += ',';
        text += std::to_string(type);
    }
    return text;
}

const char* turnOrderName(TurnOrder order) {
    return order == TurnOrder::Race ? "race" : "rotation";
}

}  // namespace quarlow::arena
