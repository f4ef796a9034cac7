/*
 * Derives what a game needs from the plan and the game number alone, keeping no state between
 * calls. Seats come from rotating the list, and the seed from the game's block and its place in
 * that block. Words are resolved through the registry, so an unknown one ends in an exception.
 */
#include "Schedule.h"

#include <algorithm>
#include <stdexcept>

#include "Programs.h"
#include "Random.h"
#include "Seeds.h"

namespace quarlow::arena {

std::string wordOf(const Strategy& strategy) {
    return strategy.number > 0 ? std::to_string(strategy.number) : strategy.name;
}

const Strategy& strategyOf(const std::string& word) {
    const Strategy* strategy = StrategyRegistry::instance().lookup(word);
    if (!strategy) throw std::invalid_argument("no strategy is named '" + word + "'");
    return *strategy;
}

LineUp seatOrder(const LineUp& list, int game) {
    LineUp seats = list;
    // An empty list would make the remainder below divide by zero.
    if (seats.empty()) return seats;
    // With five robots, game 7 shifts by 2, so seat 0 gets list[2] and seat 3 gets list[0].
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
    // For size 5, game 7 is place 2 of block 1: it shares its world key with games 5 to 9 and
    // carries 2 in the low byte.
    return worldKey(deriveSeed(runSeed, ArenaSeedStream, block)) | place;
}

std::uint64_t drawRunSeed() {
    const std::uint64_t high = deviceSeed();
    return (high << 32) ^ deviceSeed();
}

GameOptions Plan::gameOptions(int game) const {
    const bool race = order == TurnOrder::Race;
    // Outside a race the pause is forced to 0, whatever pauseUs holds.
    return GameOptions{std::chrono::microseconds(race ? pauseUs : 0), seedOf(game), order, nullptr};
}

std::vector<RobotFactory> Plan::factories(int game) const { return seatFactories(seats(game)); }

std::vector<bool> Plan::trustedSeats(int game) const {
    std::vector<bool> trusted;
    for (const std::string& word : seats(game)) trusted.push_back(strategyOf(word).number > 0);
    return trusted;
}

std::string listText(const LineUp& list) {
    std::string text;
    for (const std::string& word : list) {
        if (!text.empty()) text += ',';
        text += word;
    }
    return text;
}

const char* turnOrderName(TurnOrder order) {
    return order == TurnOrder::Race ? "race" : "rotation";
}

}  // namespace quarlow::arena
