#pragma once
// Tests on eight bytes at once, for scans of mostly plain text. Each gives a
// word with a byte's high bit set where that byte matches; a match may also
// mark a byte above it, so only "any" (non-zero) is exact.
#include <cstdint>
#include <cstring>

namespace kelvanor::byte_words {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t load(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Bytes below `limit`, which must be at most 0x80.
constexpr std::uint64_t below(std::uint64_t word, unsigned char limit) {
    return (word - kOnes * limit) & ~word & kHighs;
}

constexpr std::uint64_t equal(std::uint64_t word, unsigned char byte) {
    return below(word ^ (kOnes * byte), 1);
}

// Bytes of 0x80 and above.
constexpr std::uint64_t high(std::uint64_t word) {
    return word & kHighs;
}

} // namespace kelvanor::byte_words
