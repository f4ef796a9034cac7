#include "Seeds.h"

namespace quarlow {

namespace {

// SplitMix64's finaliser: a bijection of 64-bit values that spreads every input bit.
std::uint64_t mix(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

std::uint64_t deriveSeed(std::uint64_t seed, std::uint64_t stream, std::uint64_t index) {
    return mix(mix(mix(seed) ^ stream) ^ index);
}

std::uint64_t deriveSeed(std::uint64_t seed, SeedStream stream, std::uint64_t index) {
    return deriveSeed(seed, static_cast<std::uint64_t>(stream), index);
}

Mt19937 seededEngine(std::uint64_t seed) {
    const std::uint32_t words[] = {static_cast<std::uint32_t>(seed),
                                   static_cast<std::uint32_t>(seed >> 32)};
    return Mt19937::fromSeedSequence(words);
}

Mt19937 engineFor(std::uint64_t seed, SeedStream stream, std::uint64_t index) {
    return seededEngine(deriveSeed(seed, stream, index));
}

}  // namespace quarlow
