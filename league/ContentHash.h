// ContentHash: SHA-256, which names each snapshot in the league's store by its content, so a
// file edited after it was added is a different snapshot and the stored one never changes.
// A plain value fed by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarlow::league {

class ContentHash {
public:
    void add(std::string_view bytes);
    // The hash of everything added, as 64 lowercase hexadecimal digits; ends the hash.
    std::string hex();

private:
    void block(const unsigned char* data);
    std::array<std::uint32_t, 8> state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<unsigned char, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace quarlow::league
