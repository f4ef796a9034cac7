#include "BlockPlan.h"

#include "Seeds.h"

namespace quarlow::league {

std::uint64_t blockWorldSeed(std::uint64_t key, std::int64_t block) {
    return worldKey(deriveSeed(key, LeagueSeedStream, static_cast<std::uint64_t>(block)));
}

std::uint64_t blockGameSeed(std::uint64_t key, std::int64_t block, int game) {
    return blockWorldSeed(key, block) | static_cast<std::uint64_t>(game);
}

std::vector<std::int64_t> blockBenchmarks(std::uint64_t key, std::int64_t block, int seats,
                                          const std::vector<std::int64_t>& pool) {
    // Fisher-Yates with draws taken straight from the engine's 64-bit words: std::shuffle and
    // the standard distributions differ between libraries, and the sequence must not.
    std::vector<std::int64_t> order = pool;
    std::uint64_t state = deriveSeed(key, LeagueSeedStream + 1, static_cast<std::uint64_t>(block));
    for (std::size_t i = order.size(); i > 1; --i) {
        state = deriveSeed(state, LeagueSeedStream + 2, i);
        std::swap(order[i - 1], order[state % i]);
    }
    std::vector<std::int64_t> drawn;
    for (int seat = 0; seat < seats - 1 && !order.empty(); ++seat)
        drawn.push_back(order[static_cast<std::size_t>(seat) % order.size()]);
    return drawn;
}

std::vector<std::int64_t> gameSeats(const std::vector<std::int64_t>& benchmarks,
                                    std::int64_t candidate, int game) {
    // The arena's seat rotation of the list (candidate, benchmarks...), turned so that the
    // candidate sits at seat `game`: over the block every entry sits once on every seat.
    std::vector<std::int64_t> list{candidate};
    list.insert(list.end(), benchmarks.begin(), benchmarks.end());
    const std::size_t size = list.size();
    std::vector<std::int64_t> seats(size);
    for (std::size_t seat = 0; seat < size; ++seat)
        seats[seat] = list[(seat + size - static_cast<std::size_t>(game) % size) % size];
    return seats;
}

}  // namespace quarlow::league
